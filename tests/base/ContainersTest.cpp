// PointerList, HashTable and NameCodeMap.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "base/ByteString.h"
#include "base/HashTable.h"
#include "base/NameCodeMap.h"
#include "base/PointerList.h"

namespace {

void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

}  // namespace

TEST(PointerList, GrowsByDoublingAndShrinksByHalves) {
  PointerList list;
  // A new list starts with 8 slots, and the ninth append doubles them to 16.
  EXPECT_EQ(list.GetCapacity(), 8);
  for (int i = 1; i <= 8; ++i) list.Append(P(i));
  EXPECT_EQ(list.GetCapacity(), 8);
  list.Append(P(9));
  EXPECT_EQ(list.GetCapacity(), 16);
  EXPECT_EQ(list.GetCount(), 9);
  EXPECT_EQ(list.RemoveAt(0), P(1));  // 8 left of 16: shrinks at once
  EXPECT_EQ(list.GetCapacity(), 8);
  // RemoveAt closes the gap, so what was at index i + 1 now sits at i.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list.Get(i), P(i + 2));
  EXPECT_EQ(list.RemoveAt(7), P(9));
  // Halving comes when the count falls to half the capacity, as 8 of 16 did; 6 of 8 is still above
  // half.
  EXPECT_EQ(list.RemoveAt(3), P(5));
  EXPECT_EQ(list.GetCapacity(), 8);  // 6 of 8: not yet
  list.Validate();
}

TEST(PointerList, NeverShrinksBelowOneSlot) {
  PointerList list;
  // Each round leaves the list empty, which is at or below half, so the capacity halves from 8 to
  // 4, 2 and 1, then stays at one slot.
  const int expected[] = {4, 2, 1, 1, 1};
  for (int want : expected) {
    list.Append(P(1));
    list.RemoveAt(0);
    EXPECT_EQ(list.GetCapacity(), want);
    EXPECT_EQ(list.GetCount(), 0);
  }
  list.Append(P(7));
  list.Append(P(8));
  EXPECT_EQ(list.GetCapacity(), 2);
  EXPECT_EQ(list.Get(1), P(8));
  list.Validate();
}

TEST(PointerList, AppendListGrowsAsOftenAsNeeded) {
  PointerList a, b;
  for (int i = 0; i < 3; ++i) a.Append(P(i));
  for (int i = 0; i < 40; ++i) b.Append(P(100 + i));
  EXPECT_EQ(a.AppendList(&b), 40);
  EXPECT_EQ(a.GetCount(), 43);
  // 43 entries need three doublings within one call: 8 to 16, 32 and 64.
  EXPECT_EQ(a.GetCapacity(), 64);
  EXPECT_EQ(a.Get(3), P(100));
  EXPECT_EQ(a.Get(42), P(139));
  // Appending a list to itself copies only the 43 entries it had, so it ends at 86 and index 43
  // repeats the first entry, P(0).
  EXPECT_EQ(a.AppendList(&a), 43);  // a list appended to itself
  EXPECT_EQ(a.GetCount(), 86);
  EXPECT_EQ(a.Get(43), P(0));
  EXPECT_EQ(a.Get(85), P(139));
  a.Validate();
}

TEST(HashTable, ExpandsBeforeTheEntryThatWouldExceedTheBuckets) {
  HashTable table(true);
  for (int i = 0; i < 7; ++i) table.Add(new ByteString(std::to_string(i).c_str()), P(i + 1));
  // Seven buckets take seven entries; the eighth Add expands to 15 before inserting.
  EXPECT_EQ(table.GetBucketCount(), 7);
  table.Add(new ByteString("7"), P(8));
  EXPECT_EQ(table.GetBucketCount(), 15);
  // Keys built by appending: GCC 12 warns falsely (-Wrestrict) on "k" + std::to_string(i) at -O2.
  auto key = [](int i) {
    std::string text = "k";
    text += std::to_string(i);
    return text;
  };
  for (int i = 0; i < 1000; ++i) table.Add(new ByteString(key(i).c_str()), P(i + 1));
  // There are 1008 entries in all. The bucket counts go 7, 15, 31 and on to 511 and 1023, each 2n
  // + 1, and 511 is below 1008.
  EXPECT_EQ(table.GetBucketCount(), 1023);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(table.LookupCString(std::to_string(i).c_str()), P(i + 1));
  for (int i = 0; i < 1000; ++i) {
    ByteString found(key(i).c_str());
    EXPECT_EQ(table.Lookup(&found), P(i + 1));
  }
  table.Validate();
}

TEST(HashTable, LaterDuplicateHidesTheEarlierUntilRemoved) {
  HashTable table(true);
  table.Add(new ByteString("Key"), P(1));
  table.Add(new ByteString("Key"), P(2));
  EXPECT_EQ(table.GetCount(), 2);
  EXPECT_EQ(table.LookupCString("Key"), P(2));
  // Removing by name takes only the later entry, which uncovers P(1).
  EXPECT_EQ(table.RemoveCString("Key"), P(2));
  EXPECT_EQ(table.LookupCString("Key"), P(1));
  ByteString key("Key");
  EXPECT_EQ(table.Remove(&key), P(1));
  EXPECT_EQ(table.Remove(&key), nullptr);
  EXPECT_EQ(table.GetCount(), 0);
}

TEST(HashTable, KeysCompareAllBytes) {
  HashTable table(true);
  table.Add(new ByteString("a\0b", 3), P(1));
  table.Add(new ByteString("a"), P(2));
  // Keys are compared by length and every byte, NUL included: "a\0" of length 2 matches neither
  // "a\0b" nor "a".
  ByteString withNul("a\0b", 3), prefix("a\0", 2);
  EXPECT_EQ(table.Lookup(&withNul), P(1));
  EXPECT_EQ(table.Lookup(&prefix), nullptr);
  EXPECT_EQ(table.LookupCString("a"), P(2));
  EXPECT_EQ(table.LookupCString("ab"), nullptr);
}

TEST(HashTable, HoldsWidePointersAndNegativeInts) {
  // These keys live on the stack, unlike the heap keys given to the tables built with true.
  HashTable table(false);
  ByteString p("pointer"), n("int");
  void* wide = P(static_cast<intptr_t>(0x7fff12345678LL));
  table.Add(&p, wide);
  table.AddInt(&n, -123456789);
  EXPECT_EQ(table.Lookup(&p), wide);
  EXPECT_EQ(table.LookupInt(&n), -123456789);
  EXPECT_EQ(table.LookupIntCString("int"), -123456789);
  // A missing key reads as 0, the same as a stored 0.
  EXPECT_EQ(table.LookupIntCString("absent"), 0);
  EXPECT_EQ(table.RemoveIntCString("int"), -123456789);
  // Read as an int, the pointer value 0x7fff12345678 gives its low 32 bits, 0x12345678.
  EXPECT_EQ(table.RemoveInt(&p), static_cast<int32_t>(0x12345678));
}

TEST(HashTable, IterationVisitsEveryEntryOnce) {
  HashTable table(true);
  std::map<std::string, intptr_t> added;
  for (int i = 0; i < 50; ++i) {
    std::string k = "name" + std::to_string(i * 7);
    added[k] = i + 1;
    table.Add(new ByteString(k.c_str()), P(i + 1));
  }
  std::map<std::string, intptr_t> seen;
  HashTableIterator* iter = nullptr;
  table.StartIteration(&iter);
  ByteString* key;
  void* value;
  while (table.Next(&iter, &key, &value)) seen[key->GetData()] = reinterpret_cast<intptr_t>(value);
  // After the last entry, Next returns false and clears the iterator; a cleared iterator gives
  // false again.
  EXPECT_EQ(iter, nullptr);
  EXPECT_FALSE(table.Next(&iter, &key, &value));
  EXPECT_EQ(seen, added);

  table.StartIteration(&iter);
  ASSERT_TRUE(table.Next(&iter, &key, &value));
  table.EndIteration(&iter);  // abandoned half way: freed, no leak
  EXPECT_EQ(iter, nullptr);

  HashTable empty(false);
  empty.StartIteration(&iter);
  int32_t n;
  // An empty table ends iteration on the first call and clears the iterator there too.
  EXPECT_FALSE(empty.NextInt(&iter, &key, &n));
  EXPECT_EQ(iter, nullptr);
}

TEST(HashTable, SharedHash) {
  EXPECT_EQ(HashTable::HashCString(""), 0u);
  EXPECT_EQ(HashTable::HashCString("A"), 65u);
  // Starting from 0, each byte does h = h * 17 + byte, so "AB" is 65 * 17 + 66 = 1171.
  EXPECT_EQ(HashTable::HashCString("AB"), 65u * 17 + 66);
  EXPECT_EQ(HashTable::HashBytes("\xff", 1), 255u);  // bytes are unsigned
  // 100 bytes wrap the uint32_t hash many times, and the expected value wraps the same way.
  std::string longKey(100, 'z');
  uint32_t h = 0;
  for (char c : longKey) h = h * 17 + static_cast<unsigned char>(c);
  EXPECT_EQ(HashTable::HashCString(longKey.c_str()), h);
}

TEST(NameCodeMap, GrowsWhenHalfFullCountingEveryAdd) {
  NameCodeMap map;
  EXPECT_EQ(map.GetSize(), 31);
  // Fifteen adds leave the map at 31 slots; the sixteenth pushes it past half, at 16 of 31.
  for (int i = 0; i < 15; ++i) map.Add((std::string("g") + std::to_string(i)).c_str(), i + 100);
  EXPECT_EQ(map.GetSize(), 31);
  map.Add("g0", 5);  // replaces, still counts as the sixteenth add
  EXPECT_EQ(map.GetSize(), 63);
  EXPECT_EQ(map.GetCount(), 16);
  EXPECT_EQ(map.Lookup("g0"), 5);
  for (int i = 1; i < 15; ++i) EXPECT_EQ(map.Lookup((std::string("g") + std::to_string(i)).c_str()), i + 100);
  EXPECT_EQ(map.Lookup("absent"), 0);
  map.Validate();
}

TEST(NameCodeMap, ManyNamesWithCollidingProbes) {
  NameCodeMap map;
  for (int i = 0; i < 5000; ++i) map.Add(("uni" + std::to_string(i)).c_str(), i);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(map.Lookup(("uni" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(map.Lookup("uni5000"), 0);
  // Growth keeps the adds under half the size, so 5000 names need at least 10000 slots.
  EXPECT_GE(map.GetSize(), 10000);
  map.Validate();
}
