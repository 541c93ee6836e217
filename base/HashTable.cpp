/*
 * Keeps each entry as a heap link in a singly linked chain chosen by the key's hash modulo the
 * bucket count. Pointer and int values are both stored as one uintptr_t slot, so every Add,
 * Lookup, Remove and Next variant funnels into AddSlot, Find, RemoveSlot or NextSlot. The bucket
 * array grows before an add once the entries reach the bucket count. Iteration state lives on the
 * heap and is freed by the walk itself when it reaches the end.
 */
#include "base/HashTable.h"

#include <cstdlib>
#include <cstring>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"

// One chain link: key is deleted with the entry only when the table owns keys, and next leads to
// entries added to this bucket earlier.
struct HashTableEntry {
  ByteString* key;
  uintptr_t value;
  HashTableEntry* next;
};

// A bucket of -1 with a null entry means the walk has not started yet.
struct HashTableIterator {
  int32_t bucket;
  HashTableEntry* entry;
};

// Worked example for "ab": 0 * 17 + 97 = 97, then 97 * 17 + 98 = 1747, which with 7 buckets lands
// in bucket 1747 % 7 = 4.
uint32_t HashTable::HashBytes(const char* bytes, int32_t length) {
  uint32_t h = 0;
  for (int32_t i = 0; i < length; ++i) h = h * 17 + static_cast<unsigned char>(bytes[i]);
  return h;
}

// Yields the same value as HashBytes over the string's bytes without its NUL.
uint32_t HashTable::HashCString(const char* s) {
  uint32_t h = 0;
  for (; *s; ++s) h = h * 17 + static_cast<unsigned char>(*s);
  return h;
}

// bucketCount_ is already 7 from its member initializer, and every chain must start empty for Find
// to stop.
HashTable::HashTable(bool ownsKeys) : ownsKeys_(ownsKeys) {
  buckets_ = CheckedAllocArrayOf<HashTableEntry*>(bucketCount_);
  for (int32_t i = 0; i < bucketCount_; ++i) buckets_[i] = nullptr;
}

// Each entry is unlinked before it is freed; values are left alone.
HashTable::~HashTable() {
  for (int32_t i = 0; i < bucketCount_; ++i) {
    while (HashTableEntry* e = buckets_[i]) {
      buckets_[i] = e->next;
      DeleteEntry(e);
    }
  }
  CheckedFree(buckets_);
}

void HashTable::DeleteEntry(HashTableEntry* entry) {
  if (ownsKeys_) delete entry->key;
  CheckedFree(entry);
}

// Bucket counts go 7, 15, 31 and so on. The only throw comes before any entry moves, so a failed
// Expand leaves the table unchanged. Entries are relinked, never copied.
void HashTable::Expand() {
  int64_t newCount = static_cast<int64_t>(bucketCount_) * 2 + 1;
  if (newCount > INT32_MAX) throw AllocException();
  auto* fresh = CheckedAllocArrayOf<HashTableEntry*>(static_cast<int32_t>(newCount));
  for (int64_t i = 0; i < newCount; ++i) fresh[i] = nullptr;
  for (int32_t i = 0; i < bucketCount_; ++i) {
    while (HashTableEntry* e = buckets_[i]) {
      buckets_[i] = e->next;
      uint32_t b = HashBytes(e->key->GetData(), e->key->GetLength()) % static_cast<uint32_t>(newCount);
      e->next = fresh[b];
      fresh[b] = e;
    }
  }
  CheckedFree(buckets_);
  buckets_ = fresh;
  bucketCount_ = static_cast<int32_t>(newCount);
}

// The length is compared first, so memcmp only runs on keys of equal size.
HashTableEntry* HashTable::Find(const char* bytes, int32_t length, uint32_t* bucket) const {
  *bucket = HashBytes(bytes, length) % static_cast<uint32_t>(bucketCount_);
  for (HashTableEntry* e = buckets_[*bucket]; e; e = e->next) {
    if (e->key->GetLength() == length && std::memcmp(e->key->GetData(), bytes, static_cast<size_t>(length)) == 0) {
      return e;
    }
  }
  return nullptr;
}

// Both steps that can throw come before the table is touched. A table of 7 buckets holding 7
// entries expands to 15 on the next add.
void HashTable::AddSlot(ByteString* key, Slot value) {
  HashTableEntry* e;
  try {
    if (count_ >= bucketCount_) Expand();
    e = static_cast<HashTableEntry*>(CheckedAlloc(static_cast<int32_t>(sizeof(HashTableEntry))));
  } catch (...) {
    if (ownsKeys_) delete key;  // an owned key is taken over whatever happens
    throw;
  }
  // The bucket is computed only here because Expand may just have changed the modulus.
  uint32_t b = HashBytes(key->GetData(), key->GetLength()) % static_cast<uint32_t>(bucketCount_);
  e->key = key;
  e->value = value;
  e->next = buckets_[b];
  buckets_[b] = e;
  ++count_;
}

void HashTable::Add(ByteString* key, void* value) { AddSlot(key, reinterpret_cast<Slot>(value)); }

void HashTable::AddInt(ByteString* key, int32_t value) {
  AddSlot(key, static_cast<Slot>(static_cast<uint32_t>(value)));
}

void* HashTable::Lookup(const ByteString* key) const {
  uint32_t b;
  HashTableEntry* e = Find(key->GetData(), key->GetLength(), &b);
  return e ? reinterpret_cast<void*>(e->value) : nullptr;
}

void* HashTable::LookupCString(const char* key) const {
  uint32_t b;
  HashTableEntry* e = Find(key, static_cast<int32_t>(std::strlen(key)), &b);
  return e ? reinterpret_cast<void*>(e->value) : nullptr;
}

// Ints travel through the low 32 bits, so -1 is stored as 0xFFFFFFFF and read back as -1. An
// absent key reads as 0.
int32_t HashTable::LookupInt(const ByteString* key) const {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<Slot>(Lookup(key))));
}

int32_t HashTable::LookupIntCString(const char* key) const {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<Slot>(LookupCString(key))));
}

HashTable::Slot HashTable::RemoveSlot(const char* bytes, int32_t length) {
  uint32_t b;
  HashTableEntry* e = Find(bytes, length, &b);
  if (!e) return 0;
  // Find gives only the entry and its bucket, so the chain is walked again to find the link that
  // points at it.
  HashTableEntry** link = &buckets_[b];
  while (*link != e) link = &(*link)->next;
  *link = e->next;
  Slot value = e->value;
  DeleteEntry(e);
  --count_;
  return value;
}

void* HashTable::Remove(const ByteString* key) {
  return reinterpret_cast<void*>(RemoveSlot(key->GetData(), key->GetLength()));
}

void* HashTable::RemoveCString(const char* key) {
  return reinterpret_cast<void*>(RemoveSlot(key, static_cast<int32_t>(std::strlen(key))));
}

int32_t HashTable::RemoveInt(const ByteString* key) {
  return static_cast<int32_t>(static_cast<uint32_t>(RemoveSlot(key->GetData(), key->GetLength())));
}

int32_t HashTable::RemoveIntCString(const char* key) {
  return static_cast<int32_t>(static_cast<uint32_t>(RemoveSlot(key, static_cast<int32_t>(std::strlen(key)))));
}

void HashTable::StartIteration(HashTableIterator** iter) const {
  *iter = static_cast<HashTableIterator*>(CheckedAlloc(static_cast<int32_t>(sizeof(HashTableIterator))));
  (*iter)->bucket = -1;
  (*iter)->entry = nullptr;
}

// The first call moves from the null entry into bucket 0 and skips empty buckets. Running past the
// last bucket frees the iterator.
bool HashTable::NextSlot(HashTableIterator** iter, ByteString** key, Slot* value) const {
  if (!*iter) return false;
  HashTableIterator* it = *iter;
  if (it->entry) it->entry = it->entry->next;
  while (!it->entry) {
    if (++it->bucket >= bucketCount_) {
      EndIteration(iter);
      return false;
    }
    it->entry = buckets_[it->bucket];
  }
  *key = it->entry->key;
  *value = it->entry->value;
  return true;
}

bool HashTable::Next(HashTableIterator** iter, ByteString** key, void** value) const {
  Slot slot = 0;
  bool more = NextSlot(iter, key, &slot);
  if (more) *value = reinterpret_cast<void*>(slot);
  return more;
}

bool HashTable::NextInt(HashTableIterator** iter, ByteString** key, int32_t* value) const {
  Slot slot = 0;
  bool more = NextSlot(iter, key, &slot);
  if (more) *value = static_cast<int32_t>(static_cast<uint32_t>(slot));
  return more;
}

void HashTable::EndIteration(HashTableIterator** iter) const {
  CheckedFree(*iter);
  *iter = nullptr;
}

// Without VELLUMOR_VALIDATE this does nothing. With it, the check aborts on any entry in the wrong
// bucket or a count that differs from the entries found.
void HashTable::Validate() const {
#ifdef VELLUMOR_VALIDATE
  int32_t seen = 0;
  for (int32_t i = 0; i < bucketCount_; ++i) {
    for (HashTableEntry* e = buckets_[i]; e; e = e->next) {
      if (HashBytes(e->key->GetData(), e->key->GetLength()) % static_cast<uint32_t>(bucketCount_) !=
          static_cast<uint32_t>(i)) {
        std::abort();
      }
      ++seen;
    }
  }
  if (seen != count_) std::abort();
#endif
}
