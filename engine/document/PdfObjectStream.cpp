#include "engine/document/PdfObjectStream.h"

#include <memory>
#include <new>

#include "base/CheckedAlloc.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfEmbeddedStream.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfXrefTable.h"
#include "engine/document/ReportError.h"

namespace {

// Holds one reference to a stream for as long as it lives.
struct StreamReference {
  explicit StreamReference(PdfStream* s) : stream(s) { stream->AddRef(); }
  ~StreamReference() { stream->Release(); }
  StreamReference(const StreamReference&) = delete;
  StreamReference& operator=(const StreamReference&) = delete;
  PdfStream* stream;
};

// Reads a limited embedded stream to its end, so that its parent stands right after its range.
void Drain(PdfStream* stream) {
  uint8_t buffer[512];
  while (stream->ReadBlock(buffer, sizeof buffer) > 0) {
  }
}

// Skips n bytes of a stream; false when it ends first.
bool Skip(PdfStream* stream, int64_t n) {
  uint8_t buffer[512];
  while (n > 0) {
    int want = n < static_cast<int64_t>(sizeof buffer) ? static_cast<int>(n) : static_cast<int>(sizeof buffer);
    int got = stream->ReadBlock(buffer, want);
    if (got <= 0) return false;
    n -= got;
  }
  return true;
}

}  // namespace

PdfObjectStream::PdfObjectStream(PdfXrefTable* xref, int32_t streamNum) : streamNum_(streamNum) {
  ok_ = Build(xref);
}

PdfObjectStream::~PdfObjectStream() {
  for (int32_t i = 0; i < count_; ++i) objects_[i].~PdfValue();
  CheckedFree(objects_);
  CheckedFree(numbers_);
}

bool PdfObjectStream::Build(PdfXrefTable* xref) {
  PdfValue streamValue;
  xref->Fetch(streamNum_, 0, &streamValue, 0);
  if (!streamValue.IsStream()) return false;
  PdfStream* stream = streamValue.GetStream();
  PdfDictionary* dict = stream->GetDictionary();
  if (!dict) return false;
  PdfValue nValue, firstValue;
  dict->Lookup("N", &nValue, 0);
  dict->Lookup("First", &firstValue, 0);
  if (!nValue.IsInt() || nValue.GetInt() <= 0 || nValue.GetInt() > kMaxObjects || !firstValue.IsInt() ||
      firstValue.GetInt() < 0) {
    ReportError(1, -1, "object stream {0:d} has no usable N or First", streamNum_);
    return false;
  }
  const int32_t n = nValue.GetInt();
  const int32_t first = firstValue.GetInt();
  stream->Reset();

  // The header: n pairs of object number and offset within the first First bytes. The arrays grow with the
  // pairs actually present, not with what N announces.
  int32_t* offsets = nullptr;
  std::unique_ptr<int32_t, void (*)(void*)> offsetsOwner(nullptr, CheckedFree);
  int32_t capacity = 0;
  int32_t pairs = 0;
  {
    auto* header = new PdfEmbeddedStream(stream, nullptr, true, first);
    StreamReference keep(header);  // the lexer takes over the first reference; this one outlives the parser
    PdfParser parser(nullptr, new PdfLexer(nullptr, header), false);
    for (; pairs < n; ++pairs) {
      PdfValue numValue, offsetValue;
      parser.ReadValue(&numValue, true);
      parser.ReadValue(&offsetValue, true);
      if (!numValue.IsInt() || !offsetValue.IsInt() || numValue.GetInt() < 0 || offsetValue.GetInt() < 0 ||
          (pairs > 0 && offsetValue.GetInt() < offsets[pairs - 1])) {
        ReportError(1, -1, "damaged header in object stream {0:d}", streamNum_);
        stream->Close();
        return false;
      }
      if (pairs == capacity) {
        capacity = capacity == 0 ? 64 : capacity * 2;
        if (capacity > n) capacity = n;
        numbers_ = CheckedReallocArrayOf<int32_t>(numbers_, capacity);
        offsets = CheckedReallocArrayOf<int32_t>(offsetsOwner.release(), capacity);
        offsetsOwner.reset(offsets);
      }
      numbers_[pairs] = numValue.GetInt();
      offsets[pairs] = offsetValue.GetInt();
    }
    Drain(header);
  }

  // Offsets count from First, where the stream now stands.
  if (!Skip(stream, offsets[0])) {
    stream->Close();
    return false;
  }
  objects_ = CheckedAllocArrayOf<PdfValue>(n);
  for (int32_t i = 0; i < n; ++i) new (&objects_[i]) PdfValue();
  count_ = n;
  for (int32_t i = 0; i < n; ++i) {
    // Each object is read within its own range (the last one to the end); the objects themselves are not
    // decrypted, since the stream's data were as a whole.
    const bool last = i + 1 == n;
    auto* part = new PdfEmbeddedStream(stream, nullptr, !last, last ? 0 : offsets[i + 1] - offsets[i]);
    StreamReference keep(part);
    PdfParser parser(xref, new PdfLexer(xref, part), false);
    parser.ReadValue(&objects_[i], false);
    if (!last) Drain(part);
  }
  stream->Close();
  return true;
}

PdfValue* PdfObjectStream::GetObject(int32_t index, int32_t num, PdfValue* out) const {
  if (index < 0 || index >= count_ || numbers_[index] != num) return out->InitNull();
  return objects_[index].Copy(out);
}
