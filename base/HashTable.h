// A chained hash table keyed by byte strings. Each value is a pointer or a 32-bit int; the table never frees
// values, and frees keys only when it was told it owns them.
#pragma once

#include <cstdint>

class ByteString;

struct HashTableEntry;
// Iteration state of HashTable::StartIteration; freed by HashTable::Next at the end or by EndIteration.
struct HashTableIterator;

class HashTable {
 public:
  explicit HashTable(bool ownsKeys);
  ~HashTable();
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  // The hash shared by the engine's string-keyed tables: h = h * 17 + byte over the unsigned bytes, wrapping.
  static uint32_t HashBytes(const char* bytes, int32_t length);
  static uint32_t HashCString(const char* s);

  int32_t GetCount() const { return count_; }
  int32_t GetBucketCount() const { return bucketCount_; }

  // Adds an entry at the head of its chain; no duplicate check, so a later Add of an equal key hides the
  // earlier one until the later is removed. With ownsKeys the table takes key over (it must come from new), even when Add throws.
  void Add(ByteString* key, void* value);
  void AddInt(ByteString* key, int32_t value);
  // The value of the first entry with an equal key, or null / 0.
  void* Lookup(const ByteString* key) const;
  void* LookupCString(const char* key) const;
  int32_t LookupInt(const ByteString* key) const;
  int32_t LookupIntCString(const char* key) const;
  // Unlinks the first entry with an equal key (deleting its key when owned) and returns its value, or null / 0.
  void* Remove(const ByteString* key);
  void* RemoveCString(const char* key);
  int32_t RemoveInt(const ByteString* key);
  int32_t RemoveIntCString(const char* key);

  // Walks the entries in bucket order, then chain order. The table must not change during a walk.
  void StartIteration(HashTableIterator** iter) const;
  // The next entry; at the end frees *iter, sets it to null and returns false (a null *iter gives false).
  bool Next(HashTableIterator** iter, ByteString** key, void** value) const;
  bool NextInt(HashTableIterator** iter, ByteString** key, int32_t* value) const;
  // Frees an iterator that was not run to its end.
  void EndIteration(HashTableIterator** iter) const;

  void Validate() const;

 private:
  // The stored value: wide enough for a 64-bit pointer; an int is kept in its low 32 bits.
  using Slot = uintptr_t;

  void AddSlot(ByteString* key, Slot value);
  Slot RemoveSlot(const char* bytes, int32_t length);
  bool NextSlot(HashTableIterator** iter, ByteString** key, Slot* value) const;
  // Doubles the buckets plus one and re-chains every entry.
  void Expand();
  // The first entry whose key equals the bytes, with its bucket.
  HashTableEntry* Find(const char* bytes, int32_t length, uint32_t* bucket) const;
  void DeleteEntry(HashTableEntry* entry);

  bool ownsKeys_;
  int32_t bucketCount_ = 7;
  int32_t count_ = 0;
  HashTableEntry** buckets_ = nullptr;
};
