// PdfXrefTable: the cross-reference table of one document. It maps object numbers to where the objects are
// stored (classic tables, cross-reference streams, or a map rebuilt by scanning a damaged file) and fetches
// objects on demand, from the file or from compressed object streams, decrypting them when the document is
// encrypted.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/document/PdfCryptAlgorithm.h"
#include "engine/document/PdfParserHooks.h"
#include "engine/document/PdfValue.h"

class ByteString;
class PdfDictionary;
class PdfObjectStream;
class PdfParser;
class PdfSourceStream;

// Where one object is stored:
//   type 0: free (offset = next free object number), or unset while offset is -1;
//   type 1: uncompressed, at byte offset `offset` from the table's start offset, with generation `gen`;
//   type 2: inside the object stream numbered `offset`, at index `gen`.
struct PdfXrefEntry {
  int32_t offset;
  int32_t gen;
  int32_t type;

  bool IsUnset() const { return type == 0 && offset == -1; }
};

// Non-negative keys (object numbers or file offsets) mapped to entries by open addressing. The table keeps the
// entries of object numbers far from the others here, so that a file announcing huge numbers stays small; the
// readers also use it as a set (of offsets read, of objects visited).
class PdfXrefEntryMap {
 public:
  PdfXrefEntryMap() = default;
  ~PdfXrefEntryMap();
  PdfXrefEntryMap(const PdfXrefEntryMap&) = delete;
  PdfXrefEntryMap& operator=(const PdfXrefEntryMap&) = delete;

  // The entry of key, or null.
  PdfXrefEntry* Find(int32_t key) const;
  // The entry of key, added unset ({-1, 0, 0}) when absent. *added (when given) tells which. key >= 0.
  PdfXrefEntry* Insert(int32_t key, bool* added = nullptr);
  // Adds key; false when it was there already.
  bool Add(int32_t key) {
    bool added;
    Insert(key, &added);
    return added;
  }
  void Clear();
  int32_t GetCount() const { return count_; }

  // Iteration over the slots: a slot is used when its key is >= 0.
  int32_t GetSlotCount() const { return capacity_; }
  int32_t KeyAt(int32_t slot) const { return slots_[slot].key; }
  const PdfXrefEntry& EntryAt(int32_t slot) const { return slots_[slot].entry; }
  PdfXrefEntry& EntryAt(int32_t slot) { return slots_[slot].entry; }

 private:
  struct Slot {
    int32_t key;  // -1 when free
    PdfXrefEntry entry;
  };
  void Rehash(int32_t capacity);

  Slot* slots_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
};

class PdfXrefTable {
 public:
  // The highest object number the table keeps: the PDF standard's limit on the number of indirect objects.
  // Entries announced beyond it are ignored, so no announced number can make the table large.
  static constexpr int32_t kMaxObjectNumber = 8388607;
  // Deepest nesting of fetches (a stream's Length fetched while the stream is read, and so on).
  static constexpr int32_t kMaxFetchNesting = 16;

  // What the map was built from: the newest section read, or a scan of the whole file.
  enum class Origin { kClassic, kStream, kRebuilt };

  // Builds the map over the document's base stream (not owned; its start offset is the PDF header's
  // position). With rebuild set, or when the sections cannot be read, the map is rebuilt by scanning. The
  // result is in IsOk, GetErrorCode, GetRootRef and GetTrailer.
  PdfXrefTable(PdfSourceStream* base, bool rebuild);
  ~PdfXrefTable();
  PdfXrefTable(const PdfXrefTable&) = delete;
  PdfXrefTable& operator=(const PdfXrefTable&) = delete;

  // The object (num, gen) into out, read at the given parser nesting depth; kNull when there is none. The
  // generation is compared only for uncompressed objects. Returns out.
  PdfValue* Fetch(int32_t num, int32_t gen, PdfValue* out, int32_t depth);

  // Called once by the document after the security handler accepted a password: every object fetched from then
  // on is decrypted with the first min(keyLength, 32) bytes of fileKey and the algorithm. The handler's other
  // results are kept for whoever asks.
  void SetEncryption(int32_t permissions, bool ownerAuthorized, const uint8_t* fileKey, int32_t keyLength,
                     int32_t encryptionVersion, PdfCryptAlgorithm algorithm, const ByteString* ownerKey,
                     const ByteString* userKey, const ByteString* fileId);

  // The smallest position >= pos of a line that begins with the keyword endstream (known only after a
  // rebuild); false when there is none.
  bool FindStreamEnd(int32_t pos, int32_t* end) const;
  // The data end of a stream at pos by a search of the file for the keyword endstream (PdfParserXref). Each
  // search reads at most kMaxStreamEndSearch bytes and a table at most kStreamEndSearchBudget in all; the last
  // result answers later searches that start inside the range it covered.
  bool SearchStreamEnd(int32_t pos, int32_t* end);
  static constexpr int64_t kMaxStreamEndSearch = int64_t{64} << 20;
  static constexpr int64_t kStreamEndSearchBudget = int64_t{512} << 20;

  bool IsOk() const { return ok_; }
  // PdfOpenError: 0, or 3 when the table could not be read.
  int32_t GetErrorCode() const { return errorCode_; }
  PdfRef GetRootRef() const { return root_; }
  // The trailer dictionary (the newest one read, or the one a rebuild chose), or null.
  PdfDictionary* GetTrailer() const;
  int32_t GetMaxObjectNumber() const { return maxObjectNumber_; }
  // One more than the highest object number the sections announced (or the rebuild found).
  int32_t GetSize() const { return size_; }
  // The entry of num into *out; false when num has none (unset).
  bool GetEntry(int32_t num, PdfXrefEntry* out) const;
  // Objects stored in the file or in object streams (types 1 and 2).
  int32_t CountObjectsInUse() const;
  Origin GetOrigin() const { return origin_; }
  int32_t GetStartOffset() const { return startOffset_; }

  bool IsEncrypted() const { return encrypted_; }
  // With EncryptMetadata false, Metadata streams are stored in the clear and must not be decrypted.
  void SetPlainMetadata(bool plain) { plainMetadata_ = plain; }
  const uint8_t* GetFileKey() const { return fileKey_; }
  int32_t GetKeyLength() const { return keyLength_; }
  PdfCryptAlgorithm GetCryptAlgorithm() const { return algorithm_; }
  int32_t GetPermissions() const { return permissions_; }
  bool IsOwnerAuthorized() const { return ownerAuthorized_; }
  int32_t GetEncryptionVersion() const { return encryptionVersion_; }

  // What the object parser asks of the table (references in stream dictionaries, the stream-end list).
  PdfParserXref* GetParserServices() { return &services_; }

  // What a layer above keeps for the document as a whole (the font layer's parsed fonts), as that layer's own
  // type; let go before anything else of the table.
  std::shared_ptr<void>& GetDocumentCache() { return documentCache_; }

  // Checks the entry storage (active with VELLUMOR_VALIDATE).
  void Validate() const;

 private:
  class ParserServices : public PdfParserXref {
   public:
    explicit ParserServices(PdfXrefTable* table) : table_(table) {}
    void Fetch(int32_t num, int32_t gen, PdfValue* out, int32_t depth) override;
    bool FindStreamEnd(int32_t pos, int32_t* end) override;
    bool SearchStreamEnd(int32_t pos, int32_t* end) override;

   private:
    PdfXrefTable* table_;
  };

  // Entry storage: a dense array for the numbers that are close together, the map for outliers.
  const PdfXrefEntry* FindEntry(int32_t num) const;
  // The entry of num for writing (added unset when absent); null beyond kMaxObjectNumber.
  PdfXrefEntry* EntryForWrite(int32_t num);
  // Stores an entry when num's is still unset, so that newer sections win over older ones.
  void SetIfUnset(int64_t num, int32_t offset, int32_t gen, int32_t type);
  void GrowDense(int32_t num);
  void CoverNumbers(int64_t end);
  void DropEntries();

  // Reading the sections from the newest to the oldest.
  int64_t FindStartXref();
  // A parser over the base stream from startOffset + offset (when that lies in the file), limited to length
  // bytes when length >= 0; null otherwise.
  PdfParser* MakeParser(int64_t offset, int64_t length, PdfXrefTable* xref, bool allowStreams);
  // Reads the section at offset. True with *next set when an older section follows; false at the end of the
  // chain, or with ok cleared on failure.
  bool ReadSection(int64_t offset, int64_t* next);
  bool ReadClassicSection(PdfParser* parser, int64_t offset, int64_t* next);
  bool ReadXrefStream(PdfValue* stream, int64_t* next);

  // Scanning the file for object headers and trailers.
  bool Rebuild();
  void ScanLines(int32_t** trailerPositions, int32_t* trailerCount);
  // The dictionary after the trailer keyword at pos when it has a Root reference.
  bool ParseScannedTrailer(int32_t pos, PdfValue* out);
  // Looks into every object found: object streams, cross-reference stream dictionaries, catalogs.
  void IndexScannedObjects(PdfValue* trailer, int64_t* trailerPosition, PdfRef* catalog);
  void AddObjectStreamEntries(int32_t streamNum, PdfRef* catalog);
  void AppendStreamEnd(int32_t pos);
  void BindToTable(PdfValue* value, int32_t depth);

  // The object stream numbered streamNum, from the cache or built (null when it cannot be).
  PdfObjectStream* GetObjectStream(int32_t streamNum);

  PdfSourceStream* base_;
  int32_t startOffset_ = 0;

  PdfXrefEntry* dense_ = nullptr;
  int32_t denseSize_ = 0;
  PdfXrefEntryMap sparse_;
  int32_t size_ = 0;
  int32_t stored_ = 0;
  int32_t maxObjectNumber_ = -1;

  PdfRef root_{-1, -1};
  bool ok_ = true;
  int32_t errorCode_ = 0;
  PdfValue trailer_;
  Origin origin_ = Origin::kClassic;
  bool lastSectionWasStream_ = false;
  // Offsets of the cross-reference streams read through a classic trailer's XRefStm.
  PdfXrefEntryMap xrefStreamsRead_;

  int32_t* streamEnds_ = nullptr;
  int32_t streamEndCount_ = 0;
  int32_t streamEndCapacity_ = 0;
  // The last search: from searchFrom_ the first endstream keyword begins at searchKeyword_ (the data end at
  // searchEnd_), or none was found up to searchKeyword_ (searchEnd_ -1).
  int32_t searchFrom_ = -1;
  int32_t searchKeyword_ = -1;
  int32_t searchEnd_ = -1;
  int64_t searchBudget_ = kStreamEndSearchBudget;

  // The object streams a rebuild found, in file order.
  int32_t* scannedObjectStreams_ = nullptr;
  int32_t scannedObjectStreamCount_ = 0;

  PdfObjectStream* objectStream_ = nullptr;
  // Object streams being built right now (a nested fetch must not build one of them again).
  int32_t building_[kMaxFetchNesting];
  int32_t buildingCount_ = 0;
  int32_t fetchNesting_ = 0;

  bool encrypted_ = false;
  uint8_t fileKey_[32] = {};
  bool plainMetadata_ = false;
  int32_t keyLength_ = 0;
  PdfCryptAlgorithm algorithm_ = PdfCryptAlgorithm::kRc4;
  int32_t permissions_ = 0;
  bool ownerAuthorized_ = false;
  int32_t encryptionVersion_ = 0;

  ParserServices services_{this};
  std::shared_ptr<void> documentCache_;
};
