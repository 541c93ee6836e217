// PdfObjectStream: the objects of one compressed object stream, parsed in full when it is built; the
// cross-reference table caches one of them.
#pragma once

#include <cstdint>

#include "engine/document/PdfValue.h"

class PdfObjectStream {
 public:
  // The largest number of objects an object stream may announce.
  static constexpr int32_t kMaxObjects = 1000000;

  // Fetches object streamNum (generation 0) through xref and parses its objects; IsOk tells whether it worked.
  PdfObjectStream(PdfXrefTable* xref, int32_t streamNum);
  ~PdfObjectStream();
  PdfObjectStream(const PdfObjectStream&) = delete;
  PdfObjectStream& operator=(const PdfObjectStream&) = delete;

  bool IsOk() const { return ok_; }
  int32_t GetStreamObjectNumber() const { return streamNum_; }
  int32_t GetCount() const { return count_; }
  // The object number stored at index (0 <= index < count).
  int32_t GetObjectNumber(int32_t index) const { return numbers_[index]; }
  // A copy of object index when 0 <= index < count and it is object num; kNull otherwise. Returns out.
  PdfValue* GetObject(int32_t index, int32_t num, PdfValue* out) const;

 private:
  bool Build(PdfXrefTable* xref);

  int32_t streamNum_;
  int32_t count_ = 0;
  PdfValue* objects_ = nullptr;
  int32_t* numbers_ = nullptr;
  bool ok_ = false;
};
