// Values, arrays and dictionaries: ownership, reference counts and lookups.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfValue.h"

namespace {

// Print writes into an open_memstream buffer, and buf and size are only final once the stream is
// closed, so the string is built after fclose. The buffer is then released with free.
std::string Printed(const PdfValue& v) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  v.Print(f);
  std::fclose(f);
  std::string s(buf, size);
  std::free(buf);
  return s;
}

// Add takes over the value's payload and a duplicated key string. The expectation checks that the
// caller's value is left as none.
void AddInt(PdfDictionary* d, const char* key, int32_t i) {
  PdfValue v;
  v.InitInt(i);
  d->Add(DuplicateCString(key), &v);
  EXPECT_TRUE(v.IsNone());
}

}  // namespace

// Free returns a value to none, and a second Free on a none value has no effect.
TEST(PdfValue, StartsNoneAndFreeingTwiceIsHarmless) {
  PdfValue v;
  EXPECT_TRUE(v.IsNone());
  EXPECT_EQ(v.GetKind(), PdfValueKind::kNone);
  v.InitName("Font");
  v.Free();
  EXPECT_TRUE(v.IsNone());
  v.Free();
  EXPECT_TRUE(v.IsNone());
}

TEST(PdfValue, KindsAndAccessors) {
  PdfValue v;
  // Each Init call replaces the previous content and returns the value itself, which lets the
  // accessor be chained on the same line.
  EXPECT_TRUE(v.InitBool(true)->GetBool());
  // An int of -7 reads back through GetNumber as -7.0, so ints also count as numbers.
  EXPECT_EQ(v.InitInt(-7)->GetNumber(), -7.0);
  EXPECT_TRUE(v.IsNumber());
  EXPECT_EQ(v.InitReal(2.5)->GetNumber(), 2.5);
  EXPECT_TRUE(v.InitName("Type")->IsName("Type"));
  EXPECT_FALSE(v.IsName("Typ"));
  EXPECT_TRUE(v.InitCommand("BT")->IsCommand("BT"));
  // IsName compares the kind as well as the text, so the command BT is not the name BT.
  EXPECT_FALSE(v.IsName("BT"));
  v.InitRef(12, 3);
  EXPECT_EQ(v.GetRef(), (PdfRef{12, 3}));
  EXPECT_TRUE(v.InitNull()->IsNull());
  EXPECT_TRUE(v.InitError()->IsError());
  EXPECT_TRUE(v.InitEof()->IsEof());
  EXPECT_STREQ(v.InitNull()->KindName(), "null");
  EXPECT_STREQ(PdfValue().KindName(), "none");
}

TEST(PdfValue, CopiedStringIsIndependent) {
  PdfValue a, b;
  a.InitString(new ByteString("hello"));
  // Copy gives b its own ByteString. Appending to b leaves a at "hello", and freeing a afterwards
  // does not touch b's text.
  a.Copy(&b);
  b.GetString()->AppendCString(" world");
  EXPECT_STREQ(a.GetString()->GetData(), "hello");
  a.Free();
  EXPECT_STREQ(b.GetString()->GetData(), "hello world");
}

TEST(PdfValue, CopiedDictionaryIsSharedWithOneMoreReference) {
  PdfValue a, b;
  // The cast picks the InitDictionary overload that creates a new dictionary, with a count of 1,
  // rather than the one that takes an existing dictionary as c does below.
  a.InitDictionary(static_cast<PdfXrefTable*>(nullptr));
  PdfDictionary* d = a.GetDictionary();
  EXPECT_EQ(d->GetRefCount(), 1);
  a.Copy(&b);
  EXPECT_EQ(b.GetDictionary(), d);
  EXPECT_EQ(d->GetRefCount(), 2);
  {
    PdfValue c;
    c.InitDictionary(d);
    EXPECT_EQ(d->GetRefCount(), 3);
  }  // c released its reference when it went out of scope
  EXPECT_EQ(d->GetRefCount(), 2);
  a.Free();
  EXPECT_EQ(d->GetRefCount(), 1);
  b.InitDictionary(d);  // re-initialising with the dictionary it holds keeps it alive
  // The count stays at 1. The AddInt that follows writes into d, which shows the dictionary
  // survived being handed to its own holder.
  EXPECT_EQ(d->GetRefCount(), 1);
  AddInt(d, "A", 1);
  EXPECT_EQ(b.GetDictionary()->GetLength(), 1);
}

TEST(PdfValue, MoveHandsThePayloadOver) {
  PdfValue a;
  a.InitName("X");
  // Moving leaves the source none, so only one value ever owns the payload.
  PdfValue b(std::move(a));
  EXPECT_TRUE(a.IsNone());
  EXPECT_TRUE(b.IsName("X"));
  PdfValue c;
  c.InitString(new ByteString("old"));
  c = std::move(b);  // frees the old string
  EXPECT_TRUE(c.IsName("X"));
  // A copy onto itself must not release the payload before reading it.
  c.Copy(&c);  // copying onto itself changes nothing
  EXPECT_TRUE(c.IsName("X"));
}

TEST(PdfValue, ResolveWithoutXrefCopiesEvenReferences) {
  PdfValue ref, out;
  ref.InitRef(5, 0);
  // With no table the result is a plain copy: a reference stays reference 5, not the object it
  // names.
  ref.Resolve(nullptr, &out, 0);
  EXPECT_TRUE(out.IsRef());
  EXPECT_EQ(out.GetRefNum(), 5);
  PdfValue name;
  name.InitName("N");
  name.Resolve(nullptr, &out, 0);  // out's old content is released first
  EXPECT_TRUE(out.IsName("N"));
}

TEST(PdfArray, GrowthAndRangeChecks) {
  PdfValue v;
  v.InitArray(nullptr);
  PdfArray* a = v.GetArray();
  EXPECT_EQ(a->GetCapacity(), 0);
  // Indexes 0, 3 and 6 hold heap strings and the rest hold ints. Capacity goes from 0 to 8 on the
  // first Add and doubles to 16 on the ninth (i == 8).
  for (int i = 0; i < 9; ++i) {
    PdfValue item;
    if (i % 3 == 0) {
      item.InitString(new ByteString(std::to_string(i).c_str()));
    } else {
      item.InitInt(i);
    }
    a->Add(&item);
    EXPECT_TRUE(item.IsNone());
    EXPECT_EQ(a->GetCapacity(), i < 8 ? 8 : 16);
  }
  PdfValue out;
  // Index 9 equals the length, and the two extremes probe signed overflow. out is set to 99 each
  // time to show that a failed Get overwrites it with null.
  for (int32_t bad : {-1, 9, INT32_MAX, INT32_MIN}) {
    out.InitInt(99);
    EXPECT_TRUE(a->Get(bad, &out)->IsNull()) << bad;
    out.InitInt(99);
    EXPECT_TRUE(a->GetUnresolved(bad, &out)->IsNull()) << bad;
  }
  EXPECT_EQ(a->Get(4, &out)->GetInt(), 4);
  EXPECT_STREQ(a->Get(6, &out)->GetString()->GetData(), "6");
  a->Validate();
}

TEST(PdfArray, NestedContainersAreFreedWithTheirLastReference) {
  PdfValue outer;
  outer.InitArray(nullptr);
  PdfValue inner;
  inner.InitDictionary(static_cast<PdfXrefTable*>(nullptr));
  PdfDictionary* d = inner.GetDictionary();
  AddInt(d, "K", 3);
  PdfValue keep;
  inner.Copy(&keep);
  // keep holds a second reference and Add moves inner's into the array, giving 2. Freeing outer
  // drops only the array's reference, so the entry K is still readable through keep.
  outer.GetArray()->Add(&inner);
  EXPECT_EQ(d->GetRefCount(), 2);
  outer.Free();
  EXPECT_EQ(d->GetRefCount(), 1);
  PdfValue k;
  EXPECT_EQ(keep.GetDictionary()->Lookup("K", &k, 0)->GetInt(), 3);

  // A deep chain is released in full (the leak checker sees any survivor).
  PdfValue root;
  root.InitArray(nullptr);
  PdfArray* cur = root.GetArray();
  // The next array is taken from child before Add, because Add empties child. The whole 500-deep
  // chain is released when root leaves scope.
  for (int i = 0; i < 500; ++i) {
    PdfValue child;
    child.InitArray(nullptr);
    PdfArray* next = child.GetArray();
    cur->Add(&child);
    cur = next;
  }
}

TEST(PdfDictionary, FirstOfDuplicateKeysWins) {
  PdfValue v;
  v.InitDictionary(static_cast<PdfXrefTable*>(nullptr));
  PdfDictionary* d = v.GetDictionary();
  AddInt(d, "Length", 10);
  AddInt(d, "Filter", 1);
  // Add appends even when the key exists. The dictionary ends with three entries: Length 10,
  // Filter 1, Length 20.
  AddInt(d, "Length", 20);
  PdfValue out;
  EXPECT_EQ(d->Lookup("Length", &out, 0)->GetInt(), 10);
  EXPECT_EQ(d->LookupUnresolved("Length", &out)->GetInt(), 10);
  EXPECT_EQ(d->GetLength(), 3);
  // Positional access still reaches the second Length at index 2. Index 3 is one past the end and
  // gives a null key.
  EXPECT_STREQ(d->KeyAt(2), "Length");
  EXPECT_EQ(d->ValueAtUnresolved(2, &out)->GetInt(), 20);
  EXPECT_EQ(d->KeyAt(3), nullptr);
  EXPECT_TRUE(d->ValueAtUnresolved(-1, &out)->IsNull());
  // Absent keys give null, not none; keys compare as whole texts.
  EXPECT_TRUE(d->Lookup("Len", &out, 0)->IsNull());
  EXPECT_TRUE(d->LookupUnresolved("LengthX", &out)->IsNull());
  d->Validate();
}

TEST(PdfDictionary, IsTypeLooksOnlyAtTheFirstTypeEntry) {
  // Each case names its fill function and whether IsType("Page") should hold afterwards.
  struct Case {
    const char* description;
    void (*fill)(PdfDictionary*);
    bool expected;
  };
  const Case cases[] = {
      {"name", [](PdfDictionary* d) { PdfValue t; t.InitName("Page"); d->Add(DuplicateCString("Type"), &t); }, true},
      {"reference",
       [](PdfDictionary* d) { PdfValue t; t.InitRef(4, 0); d->Add(DuplicateCString("Type"), &t); }, false},
      {"other name",
       [](PdfDictionary* d) { PdfValue t; t.InitName("Pages"); d->Add(DuplicateCString("Type"), &t); }, false},
      {"first is not a name",
       [](PdfDictionary* d) {
         // The first Type entry is an int and a name Page follows it. IsType stops at the first
         // entry, so the result is false.
         PdfValue t;
         t.InitInt(1);
         d->Add(DuplicateCString("Type"), &t);
         t.InitName("Page");
         d->Add(DuplicateCString("Type"), &t);
       },
       false},
      {"absent", [](PdfDictionary* d) { AddInt(d, "Count", 1); }, false},
  };
  for (const Case& c : cases) {
    PdfValue v;
    // Every case fills its own new dictionary, so no entries carry over between cases.
    v.InitDictionary(static_cast<PdfXrefTable*>(nullptr));
    c.fill(v.GetDictionary());
    EXPECT_EQ(v.GetDictionary()->IsType("Page"), c.expected) << c.description;
  }
}

TEST(PdfDictionary, NullKeyIsStoredAsEmpty) {
  PdfValue v, item, out;
  v.InitDictionary(static_cast<PdfXrefTable*>(nullptr));
  item.InitInt(1);
  // A null key is stored as the empty string, which is why looking up "" finds the value.
  v.GetDictionary()->Add(nullptr, &item);
  EXPECT_EQ(v.GetDictionary()->Lookup("", &out, 0)->GetInt(), 1);
}

TEST(PdfValue, PrintShowsReferencesWithoutFollowingThem) {
  PdfValue dict, arr, item;
  dict.InitDictionary(static_cast<PdfXrefTable*>(nullptr));
  arr.InitArray(nullptr);
  item.InitInt(1);
  arr.GetArray()->Add(&item);
  item.InitReal(0.5);
  arr.GetArray()->Add(&item);
  item.InitRef(7, 0);
  // The reference prints as "7 0 R" and is not followed. Item is reused for each entry because
  // every Add leaves it none.
  arr.GetArray()->Add(&item);
  item.InitString(new ByteString("s"));
  arr.GetArray()->Add(&item);
  dict.GetDictionary()->Add(DuplicateCString("Kids"), &arr);
  item.InitBool(false);
  dict.GetDictionary()->Add(DuplicateCString("B"), &item);
  item.InitNull();
  dict.GetDictionary()->Add(DuplicateCString("N"), &item);
  EXPECT_EQ(Printed(dict), "<< /Kids [1 0.5 7 0 R (s)] /B false /N null >>");
  item.InitCommand("Tj");
  EXPECT_EQ(Printed(item), "Tj");
}

// Commands of up to seven characters are held in the value itself, longer ones on the heap: both survive
// copies, moves and being replaced by each other (ASan sees any leak or double free).
TEST(PdfValue, ShortAndLongCommandsThroughCopiesAndMoves) {
  // Lengths 0, 1, 3, 7, 8 and 18 fall on both sides of the seven-character inline limit.
  for (const char* command : {"", "q", "BDC", "1234567", "12345678", "AVeryLongJunkToken"}) {
    PdfValue v;
    v.InitCommand(command);
    PdfValue copy;
    v.Copy(&copy);
    EXPECT_STREQ(copy.GetCommand(), command);
    PdfValue moved(std::move(v));
    EXPECT_TRUE(moved.IsCommand(command)) << command;
    PdfValue assigned;
    // assigned starts with a heap-held command, so the move assignment must release it before
    // taking the moved one.
    assigned.InitCommand("AnotherLongCommand");
    assigned = std::move(moved);
    EXPECT_STREQ(assigned.GetCommand(), command);
    assigned.InitCommand("Tj");
    EXPECT_TRUE(assigned.IsCommand("Tj"));
    // Replacing copy with a name releases whichever command form it held.
    copy.InitName("Name");
    EXPECT_TRUE(copy.IsName("Name"));
  }
}

TEST(PdfValue, AnExceptionReleasesEveryValueOnce) {
  PdfValue held;
  held.InitDictionary(static_cast<PdfXrefTable*>(nullptr));
  PdfDictionary* d = held.GetDictionary();
  try {
    PdfValue copy, arr, str;
    held.Copy(&copy);
    arr.InitArray(nullptr);
    // copy's reference moves into the array. With held and again the dictionary then has three
    // references.
    arr.GetArray()->Add(&copy);
    str.InitString(new ByteString("text"));
    PdfValue again;
    held.Copy(&again);
    EXPECT_EQ(d->GetRefCount(), 3);
    // CheckedAlloc(-1) throws AllocException. Locals unwind in reverse order: again, str, then
    // arr, which drops the array's reference; copy is already none.
    CheckedAlloc(-1);  // what any allocation deep in the engine may do
    FAIL() << "no exception";
  } catch (const AllocException&) {
  }
  // Every local released its reference exactly once on the way out (the sanitizer would see a double free).
  EXPECT_EQ(d->GetRefCount(), 1);
}
