/*
 * Feeds a value tree into SHA-256 as a self-delimiting stream: each item adds a kind byte and a
 * 32-bit count or number, then its own bytes, and arrays and dictionaries recurse into their
 * elements in order. References go in as object and generation numbers. A false return leaves a
 * partial digest to be discarded.
 */
#include "engine/fonts/PdfWrittenFormDigest.h"

#include <cstring>

#include "base/ByteString.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfValue.h"

namespace {

// Nesting followed: deeper than the parser builds, so every dictionary read from a file is followed to its end.
constexpr int32_t kMaxDepth = PdfParser::kMaxDepth + 1;

}  // namespace

// Each item goes in with its kind and length, so that no two forms run together into the same bytes.
bool PdfWrittenFormDigest::Write(const PdfValue& value, int32_t depth) {
  // Each array element and dictionary entry counts as one level, so kMaxDepth bounds the
  // recursion.
  if (depth > kMaxDepth) return false;
  switch (value.GetKind()) {
    case PdfValueKind::kBool:
      Put('b', value.GetBool() ? 1 : 0);
      return true;
    case PdfValueKind::kInt:
      Put('i', value.GetInt());
      return true;
    case PdfValueKind::kReal: {
      // The double's raw bytes go in, so 0.0 and -0.0 give different digests.
      uint8_t bytes[1 + sizeof(double)] = {'r'};
      const double r = value.GetReal();
      std::memcpy(bytes + 1, &r, sizeof r);
      sha_.Update(bytes, sizeof bytes);
      return true;
    }
    case PdfValueKind::kString:
      PutText('s', value.GetString()->GetData(), value.GetString()->GetLength());
      return true;
    case PdfValueKind::kName:
      PutText('n', value.GetName(), static_cast<int32_t>(std::strlen(value.GetName())));
      return true;
    case PdfValueKind::kNull:
      Put('z', 0);
      return true;
    case PdfValueKind::kRef:
      Put('R', value.GetRefNum());
      Put('g', value.GetRefGen());
      return true;
    case PdfValueKind::kArray: {
      const PdfArray* array = value.GetArray();
      // The count first keeps nestings apart: [[1] 2] adds a2 a1 i1 i2, while [[1 2]] adds a1 a2
      // i1 i2.
      Put('a', array->GetLength());
      for (int32_t i = 0; i < array->GetLength(); ++i) {
        if (!Write(*array->PeekUnresolved(i), depth + 1)) return false;
      }
      return true;
    }
    case PdfValueKind::kDictionary:
      return WriteDictionary(*value.GetDictionary(), depth);
    // Streams and any other kind fail here, and the false return passes up through every level.
    default:
      return false;
  }
}

bool PdfWrittenFormDigest::WriteDictionary(const PdfDictionary& dict, int32_t depth) {
  Put('d', dict.GetLength());
  for (int32_t i = 0; i < dict.GetLength(); ++i) {
    const char* key = dict.KeyAt(i);
    PutText('k', key, static_cast<int32_t>(std::strlen(key)));
    if (!Write(*dict.PeekValueAt(i), depth + 1)) return false;
  }
  return true;
}

void PdfWrittenFormDigest::AddBytes(const void* data, size_t length) {
  Put('x', static_cast<int32_t>(length));
  sha_.Update(static_cast<const uint8_t*>(data), length);
}

std::string PdfWrittenFormDigest::Finish() {
  // The 32 raw bytes may contain NUL, so the string is built with an explicit length.
  uint8_t digest[32];
  sha_.Finish(digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

void PdfWrittenFormDigest::Put(char kind, int32_t n) {
  // Kind byte then n in native byte order, 5 bytes; e.g. Put('i', 5) adds 'i' and the four bytes
  // of 5.
  uint8_t bytes[1 + sizeof n] = {static_cast<uint8_t>(kind)};
  std::memcpy(bytes + 1, &n, sizeof n);
  sha_.Update(bytes, sizeof bytes);
}

void PdfWrittenFormDigest::PutText(char kind, const char* text, int32_t length) {
  // The length before the bytes keeps neighbours apart: names "ab" then "c" add n,2,ab,n,1,c,
  // never n,1,a,n,2,bc.
  Put(kind, length);
  sha_.Update(reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(length));
}
