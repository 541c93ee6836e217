/*
 * Reads the font name and encoding from a Type 1 font, given either as PFA text or as PFB
 * segments. FromMemory first joins the PFB segment bodies into one contiguous buffer without their
 * headers, so the line scanner works on plain data. GetName and GetEncoding parse lazily on the
 * first call. Parsing scans at most 100 lines of up to 255 characters each, looking for /FontName
 * and /Encoding. A custom encoding is owned and freed with the object, while the standard encoding
 * points at a shared static table.
 */
#include "engine/fonts/FontFileType1.h"

#include <cstring>

#include "base/CheckedAlloc.h"
#include "engine/fonts/FontFileTables.h"

namespace {

constexpr int kMaxParseLines = 100;
constexpr int kMaxEncodingLines = 300;
constexpr int kMaxLineLength = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Counts '\0' as white, so scans over a terminated line copy stop at its end.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

char* CopyRange(const char* begin, const char* end) {
  int32_t n = static_cast<int32_t>(end - begin);
  char* s = static_cast<char*>(CheckedAlloc(n + 1));
  std::memcpy(s, begin, static_cast<size_t>(n));
  s[n] = '\0';
  return s;
}

}  // namespace

FontFileType1::FontFileType1(const uint8_t* data, int32_t length) : FontFileBuffer(data, length, false) {}

FontFileType1* FontFileType1::FromMemory(const uint8_t* data, int32_t length) {
  FontFileType1* t1 = new FontFileType1(data, length);
  try {
    // If joining throws, for instance on an allocation failure, this frees the half-built parser
    // and passes the exception on.
    t1->JoinPfbSegments();
  } catch (...) {
    delete t1;
    throw;
  }
  return t1;
}

FontFileType1::~FontFileType1() {
  CheckedFree(name_);
  if (encodingOwned_) FreeGlyphNameTable(encoding_);
}

void FontFileType1::JoinPfbSegments() {
  // Only PFB input begins with 0x80; PFA text is kept as it is.
  if (length_ == 0 || data_[0] != 0x80) return;
  // length_ bytes are enough, since each segment body is a part of the input without its six-byte
  // header.
  uint8_t* joined = static_cast<uint8_t*>(CheckedAlloc(length_));
  int32_t size = 0;
  int32_t pos = 0;
  bool ok = true;
  while (pos < length_ && data_[pos] == 0x80) {
    int type = GetU8(pos + 1, &ok);
    uint32_t segment = GetU32LE(pos + 2, &ok);
    // Stops at the first segment that is neither ASCII (1) nor binary (2), or that runs past the
    // data; the segments joined so far are kept.
    if (!ok || (type != 1 && type != 2) || segment > 0x7FFFFFFF ||
        !CheckRegion(pos + 6, static_cast<int32_t>(segment)))
      break;
    std::memcpy(joined + size, data_ + pos + 6, segment);
    size += static_cast<int32_t>(segment);
    pos += 6 + static_cast<int32_t>(segment);
  }
  ReplaceData(joined, size);
}

int32_t FontFileType1::LineAt(int32_t pos, int32_t* next) const {
  int32_t end = pos;
  while (end < length_ && data_[end] != '\r' && data_[end] != '\n') ++end;
  int32_t after = end;
  if (after < length_ && data_[after] == '\r') ++after;
  if (after < length_ && data_[after] == '\n') ++after;
  *next = after < length_ && after > end ? after : -1;
  return end - pos;
}

void FontFileType1::ReadDupLine(const char* line) {
  const char* p = SkipBlanks(line);
  while (StartsWith(p, "dup")) {
    p = SkipBlanks(p + 3);
    int base = 10;
    if (p[0] == '8' && p[1] == '#') {
      base = 8;
      p += 2;
    }
    if (*p < '0' || *p >= '0' + base) return;
    int code = 0;
    // Stops growing once code reaches 0x10000, so long digit runs cannot overflow; such codes are
    // then skipped as over 255. For example, "8#101" gives 65.
    for (; *p >= '0' && *p < '0' + base; ++p) code = code < 0x10000 ? code * base + (*p - '0') : code;
    p = SkipBlanks(p);
    if (*p != '/') return;
    const char* nameStart = ++p;
    while (*p && !IsBlank(*p)) ++p;
    if (code <= 255) {
      // A repeated code frees the earlier name and keeps the last one.
      CheckedFree(const_cast<char*>(encoding_[code]));
      encoding_[code] = CopyRange(nameStart, p);
    }
    p = SkipBlanks(p);
    if (!StartsWith(p, "put")) return;
    // Several dup ... put entries may share one line.
    p = SkipBlanks(p + 3);
  }
}

int32_t FontFileType1::ReadCustomEncoding(int32_t pos) {
  // Codes that no dup line names stay null.
  encoding_ = CheckedAllocArrayOf<const char*>(256);
  encodingOwned_ = true;
  for (int i = 0; i < 256; ++i) encoding_[i] = nullptr;
  char line[kMaxLineLength + 1];
  for (int count = 0; count < kMaxEncodingLines && pos >= 0; ++count) {
    int32_t next = 0;
    int32_t n = LineAt(pos, &next);
    // Longer lines are cut to fit the buffer; the rest is skipped, because pos moves on to the
    // next line.
    if (n > kMaxLineLength) n = kMaxLineLength;
    std::memcpy(line, data_ + pos, static_cast<size_t>(n));
    line[n] = '\0';
    pos = next;
    const char* p = SkipBlanks(line);
    if (StartsWith(p, "dup")) {
      ReadDupLine(p);
      continue;
    }
    // Any other line whose second token is def (readonly def, for instance) closes the array.
    while (*p && IsWhite(*p)) ++p;
    while (*p && !IsWhite(*p)) ++p;
    while (*p && IsWhite(*p)) ++p;
    if (StartsWith(p, "def") && IsWhite(p[3])) break;
  }
  return pos;
}

void FontFileType1::Parse() {
  parsed_ = true;
  int32_t pos = length_ > 0 ? 0 : -1;
  char line[kMaxLineLength + 1];
  // Stops once the name and encoding are both known, after 100 lines, or at the end of the data.
  for (int step = 0; step < kMaxParseLines && pos >= 0 && !(name_ && encoding_); ++step) {
    int32_t next = 0;
    int32_t n = LineAt(pos, &next);
    if (n > kMaxLineLength) n = kMaxLineLength;
    std::memcpy(line, data_ + pos, static_cast<size_t>(n));
    line[n] = '\0';
    if (!name_ && StartsWith(line, "/FontName")) {
      const char* slash = std::strchr(line + 9, '/');
      if (slash) {
        const char* end = slash + 1;
        while (!IsWhite(*end)) ++end;
        name_ = CopyRange(slash + 1, end);
      }
    }
    if (!encoding_) {
      if (StartsWith(line, "/Encoding StandardEncoding def")) {
        // Points at the shared table, so encodingOwned_ stays false and the destructor leaves it
        // alone.
        encoding_ = const_cast<const char**>(kFontStandardEncoding);
      } else if (StartsWith(line, "/Encoding 256 array")) {
        // Resumes after the line that closed the array, or ends the scan with -1.
        next = ReadCustomEncoding(next);
      }
    }
    pos = next;
  }
}

const char* FontFileType1::GetName() {
  if (!parsed_) Parse();
  return name_;
}

const char* const* FontFileType1::GetEncoding() {
  if (!parsed_) Parse();
  return encoding_;
}
