/*
 * Reads a JPEG stream marker by marker, keeping the sections the read mode asks for in sections_
 * and filling the ExifInfo record from frame headers, the first comment and EXIF APP1 blocks.
 * WriteSections can then write the kept sections back out as a JPEG. This requires a ReadSections
 * call with image reading on, because writing needs the scan marker and the image data after it.
 * EXIF parsing walks TIFF directories recursively, limited by depth and a total count, and reads
 * integers in the byte order named in the block's header. Failures store a message in lastError_
 * and return false.
 */
#include "image/ExifReader.h"

#include <cmath>
#include <cstring>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"

namespace {

constexpr int32_t kMarkerSos = 0xDA;
constexpr int32_t kMarkerEoi = 0xD9;
constexpr int32_t kMarkerCom = 0xFE;
constexpr int32_t kMarkerApp0 = 0xE0;
constexpr int32_t kMarkerApp1 = 0xE1;
// Up to six extra 0xFF fill bytes may come before a marker code; a seventh fails the read.
constexpr int kMaxPadding = 6;
constexpr int kMaxNesting = 4;
// Sub-directory links may point back at their own directory or fan out; a real EXIF block has a handful.
constexpr int kMaxDirectories = 32;
constexpr uint32_t kUserCommentMax = 199;

// Bytes per component of the 12 TIFF formats (format 0 counts nothing).
constexpr uint8_t kBytesPerFormat[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

enum ExifFormat : uint32_t {
  kUByte = 1,
  kString = 2,
  kUShort = 3,
  kULong = 4,
  kURational = 5,
  kSByte = 6,
  kSShort = 8,
  kSLong = 9,
  kSRational = 10,
  kSingle = 11,
  kDouble = 12,
};

// The fixed JFIF header written when a file has no APP0 or APP1 first: version 1.01, 300 x 300 dots per inch.
constexpr uint8_t kJfifHeader[18] = {0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                                     0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};

// 0xC4, 0xC8 and 0xCC are not in the list, so those markers take ReadSections' default path
// unparsed.
bool IsFrameHeader(int32_t marker) {
  switch (marker) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
    case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
      return true;
    default:
      return false;
  }
}

// The per-inch divisor of a resolution unit code.
float UnitDivisor(int32_t code) {
  // Code 3 gives 0.3937008, the inches in a centimetre, and codes 4 and 5 are a tenth and a
  // ten-thousandth of that. Any other code gives 0, which zeroes every product it takes part in.
  switch (code) {
    case 1:
    case 2: return 1.0f;
    case 3: return 0.3937008f;
    case 4: return 0.03937008f;
    case 5: return 0.00003937008f;
    default: return 0.0f;
  }
}

// Integer fields take the value truncated toward zero; values a file makes absurd stay in range.
int32_t ToInt(double v) {
  // NaN is the one value unequal to itself and becomes 0; out-of-range values clamp, e.g. 3e9
  // gives INT32_MAX.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Copies at most max characters of a text value (stopping at a zero byte) and terminates it.
void CopyText(char* to, size_t max, const uint8_t* from, uint64_t count) {
  // The destination must hold max + 1 bytes: with max 31 and a 40-byte value, 31 characters are
  // copied and the terminator goes at index 31.
  size_t n = 0;
  while (n < max && n < count && from[n]) {
    to[n] = static_cast<char>(from[n]);
    ++n;
  }
  to[n] = 0;
}

}  // namespace

// With no record given, the reader allocates its own and deletes it in the destructor; a record
// passed in stays the caller's.
ExifReader::ExifReader(ExifInfo* info) : info_(info), ownsInfo_(info == nullptr) {
  if (!info_) info_ = new ExifInfo();
  lastError_[0] = 0;
  exifImageWidth_ = 0;
  bigEndian_ = false;
  std::memset(sections_, 0, sizeof sections_);
  count_ = 0;
  directoriesParsed_ = 0;
  std::memset(resolutionSeen_, 0, sizeof resolutionSeen_);
}

ExifReader::~ExifReader() {
  for (int i = 0; i < kMaxSections; ++i) ImageFree(sections_[i].Data);
  if (ownsInfo_) delete info_;
}

bool ExifReader::Fail(const char* message) {
  std::strncpy(lastError_, message, sizeof lastError_ - 1);
  lastError_[sizeof lastError_ - 1] = 0;
  return false;
}

void ExifReader::FreeSection(int i) {
  ImageFree(sections_[i].Data);
  sections_[i] = Section{nullptr, 0, 0};
}

// ---- Sections ----

bool ExifReader::ReadSections(ImageStream* stream, uint32_t mode) {
  if (!stream) return false;
  // The stream must begin with the bytes FF D8; otherwise the read returns false without setting a
  // message.
  if (stream->GetChar() != 0xFF || stream->GetChar() != 0xD8) return false;
  bool haveComment = false;
  for (;;) {
    if (count_ >= kMaxSections) return Fail("Too many sections in jpg file");
    int32_t marker = 0;
    int padding = 0;
    for (;;) {
      marker = stream->GetChar();
      if (marker != 0xFF) break;
      if (++padding > kMaxPadding) return Fail("too many padding bytes");
    }
    const int32_t high = stream->GetChar();
    const int32_t low = stream->GetChar();
    if (marker < 0 || high < 0 || low < 0) return Fail("invalid marker");
    // The two length bytes count themselves, so 2 means an empty section and anything smaller is
    // corrupt. Bytes 0x00 0x10 give 16, of which 14 remain to be read.
    const uint32_t length = static_cast<uint32_t>((high << 8) | low);
    if (length < 2) return Fail("invalid marker");

    uint8_t* data = static_cast<uint8_t*>(ImageAlloc(length));
    if (!data) return Fail("Could not allocate memory");
    // The section is registered before its payload is read, so the destructor frees the buffer
    // even when the read fails.
    Section& section = sections_[count_];
    section = Section{data, marker, length};
    ++count_;
    // Data keeps the length bytes at its start, so Data plus a two-byte marker head reproduces the
    // section exactly on writing.
    data[0] = static_cast<uint8_t>(high);
    data[1] = static_cast<uint8_t>(low);
    if (stream->Read(data + 2, 1, length - 2) != length - 2) return Fail("Premature end of file?");

    switch (marker) {
      case kMarkerSos:
        if (mode & kReadImage) {
          // The whole rest of the stream becomes one pseudo-section.
          if (count_ >= kMaxSections) return Fail("Too many sections in jpg file");
          const int64_t here = stream->Tell();
          const int64_t end = stream->Size();
          const int64_t rest = end > here ? end - here : 0;
          uint8_t* image = rest > 0 ? static_cast<uint8_t*>(ImageAlloc(rest)) : nullptr;
          if (!image) return Fail("could not allocate data for entire image");
          // This pseudo-section has no length bytes. It holds everything from the current position
          // to the end of the stream, and an empty remainder counts as an allocation failure.
          sections_[count_] = Section{image, kImageData, static_cast<uint32_t>(rest)};
          ++count_;
          if (stream->Read(image, 1, static_cast<size_t>(rest)) != static_cast<size_t>(rest))
            return Fail("could not read the rest of the image");
        }
        // Reading stops at the first scan marker either way. With kReadImage off, the SOS section
        // is the last one kept.
        return true;
      case kMarkerEoi:
        return Fail("No image in jpeg!");
      case kMarkerCom:
        // Only the first comment is parsed and kept. Later comments, and every comment when EXIF
        // reading is off, are freed again at once.
        if ((mode & kReadExif) && !haveComment) {
          haveComment = true;
          ParseComment(data, length);
        } else {
          FreeSection(--count_);
        }
        break;
      case kMarkerApp0:
        // APP0 sections are never kept. WriteSections writes the fixed JFIF header instead
        // whenever the first kept section is not APP1.
        FreeSection(--count_);
        break;
      case kMarkerApp1:
        // Only APP1 blocks that start with "Exif" are kept, and each one is parsed, so IsExif
        // reflects the last such block.
        if ((mode & kReadExif) && length >= 6 && std::memcmp(data + 2, "Exif", 4) == 0) {
          info_->IsExif = ParseExif(data, length);
        } else {
          FreeSection(--count_);
        }
        break;
      default:
        // Frame headers update the info but stay in the list, as does every other marker not
        // handled above.
        if (IsFrameHeader(marker)) ParseFrameHeader(data, length, marker);
        break;
    }
  }
}

bool ExifReader::WriteSections(ImageStream* stream) {
  // FindSection leaves out the last section, so this succeeds only when the image-data
  // pseudo-section follows the scan marker, which happens after a read with kReadImage.
  if (!FindSection(kMarkerSos)) return Fail("Can't write exif : didn't read all");
  if (!stream) return false;
  static constexpr uint8_t kSoi[2] = {0xFF, 0xD8};
  bool ok = stream->Write(kSoi, 2, 1) == 1;
  if (ok && sections_[0].Type != kMarkerApp1 && sections_[0].Type != kMarkerApp0)
    ok = stream->Write(kJfifHeader, sizeof kJfifHeader, 1) == 1;
  // Every section but the last gets its FF-and-type head before the stored length and payload; the
  // last is the raw image data and is written as it is.
  for (int i = 0; ok && i < count_ - 1; ++i) {
    const uint8_t head[2] = {0xFF, static_cast<uint8_t>(sections_[i].Type)};
    ok = stream->Write(head, 2, 1) == 1 && stream->Write(sections_[i].Data, sections_[i].Size, 1) == 1;
  }
  const Section& last = sections_[count_ - 1];
  if (ok) ok = stream->Write(last.Data, last.Size, 1) == 1;
  if (!ok) return Fail("Could not write jpg file");
  return true;
}

// Keeps the first APP1 and the first comment, always in that order at slots 0 and 1, and frees all
// the rest.
void ExifReader::KeepExifAndComment() {
  int exif = -1, comment = -1;
  for (int i = 0; i < count_; ++i) {
    if (sections_[i].Type == kMarkerApp1 && exif < 0) exif = i;
    else if (sections_[i].Type == kMarkerCom && comment < 0) comment = i;
  }
  Section kept[2];
  int n = 0;
  if (exif >= 0) kept[n++] = sections_[exif];
  if (comment >= 0) kept[n++] = sections_[comment];
  for (int i = 0; i < count_; ++i) {
    if (i != exif && i != comment) ImageFree(sections_[i].Data);
    sections_[i] = Section{nullptr, 0, 0};
  }
  for (int i = 0; i < n; ++i) sections_[i] = kept[i];
  count_ = n;
}

const ExifReader::Section* ExifReader::FindSection(int32_t type) const {
  for (int i = 0; i < count_ - 1; ++i) {
    if (sections_[i].Type == type) return &sections_[i];
  }
  return nullptr;
}

// ---- Parsing ----

void ExifReader::ParseFrameHeader(const uint8_t* data, uint32_t size, int32_t marker) {
  // Height, width and component count sit in the first eight bytes; a shorter header says nothing.
  if (size < 8) return;
  // SOF layout: byte 2 is the sample precision after the two length bytes, so height comes from
  // bytes 3–4 and width from bytes 5–6, big-endian. Three components count as colour.
  info_->Height = (data[3] << 8) | data[4];
  info_->Width = (data[5] << 8) | data[6];
  info_->IsColor = data[7] == 3;
  info_->Process = marker;
}

void ExifReader::ParseComment(const uint8_t* data, uint32_t size) {
  char* out = info_->Comments;
  const uint32_t end = size < sizeof info_->Comments ? size : sizeof info_->Comments;
  size_t n = 0;
  for (uint32_t a = 2; a < end && n < sizeof info_->Comments - 1; ++a) {
    const uint8_t ch = data[a];
    // A CR directly followed by LF is dropped, leaving the LF. Other control bytes, and bytes of
    // 127 and above, become '?'.
    if (ch == '\r' && a + 1 < size && data[a + 1] == '\n') continue;
    out[n++] = (ch >= 32 || ch == '\n' || ch == '\t') && ch < 127 ? static_cast<char>(ch) : '?';
  }
  out[n] = 0;
}

// bigEndian_ is set by ParseExif from the TIFF header, so Get16 and Get32 read a block correctly
// only once that header has been seen.
uint16_t ExifReader::Get16(const uint8_t* p) const {
  return bigEndian_ ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>((p[1] << 8) | p[0]);
}

uint32_t ExifReader::Get32(const uint8_t* p) const {
  return bigEndian_ ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                    : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

double ExifReader::ReadValue(const uint8_t* p, uint32_t format) const {
  switch (format) {
    case kUByte: return p[0];
    case kSByte: return static_cast<int8_t>(p[0]);
    case kUShort: return Get16(p);
    case kSShort: return static_cast<int16_t>(Get16(p));
    case kULong: return Get32(p);
    case kSLong: return static_cast<int32_t>(Get32(p));
    case kURational:
    case kSRational: {
      const uint32_t num = Get32(p), den = Get32(p + 4);
      // A zero denominator gives 0 rather than dividing; 1/250 reads as 0.004, and for kSRational
      // both halves are taken as signed.
      if (den == 0) return 0;
      if (format == kSRational) return static_cast<double>(static_cast<int32_t>(num)) / static_cast<int32_t>(den);
      return static_cast<double>(num) / den;
    }
    case kSingle: {
      float f;
      std::memcpy(&f, p, sizeof f);
      return f;
    }
    case kDouble: {
      double d;
      std::memcpy(&d, p, sizeof d);
      return d;
    }
    default: return 0;
  }
}

bool ExifReader::ParseExif(const uint8_t* data, uint32_t size) {
  // These fields are reset before any header check, so a block that fails still leaves them at
  // zero, and a second EXIF block starts fresh.
  info_->FlashUsed = 0;
  info_->Comments[0] = 0;
  exifImageWidth_ = 0;
  directoriesParsed_ = 0;
  std::memset(resolutionSeen_, 0, sizeof resolutionSeen_);
  // Length bytes, "Exif\0\0", then the TIFF header (byte order, 42, first directory offset).
  if (!data || size < 2 + 6 + 8) return Fail("Incorrect Exif header");
  if (std::memcmp(data + 2, "Exif\0\0", 6) != 0) return Fail("Incorrect Exif header");
  // Offsets inside the block count from the TIFF header at data + 8, and length is the number of
  // bytes from there to the end of the section.
  const uint8_t* tiff = data + 8;
  const uint64_t length = size - 8;
  if (tiff[0] == 'I' && tiff[1] == 'I') bigEndian_ = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M') bigEndian_ = true;
  else return Fail("Invalid Exif alignment marker.");
  if (Get16(tiff + 2) != 42) return Fail("Invalid Exif start (1)");
  const uint64_t first = Get32(tiff + 4);
  // The first directory must lie beyond the 8-byte TIFF header and leave room for its 2-byte entry
  // count.
  if (first < 8 || first + 2 > length) return Fail("Invalid Exif first directory offset");
  if (!ParseDirectory(first, tiff, length, 0)) return false;
  // CCD width = largest image width × unit divisor / focal-plane X resolution. Width 3000, divisor
  // 0.03937008 (code 4) and resolution 100 give about 1.18.
  if (info_->FocalPlaneXRes != 0)
    info_->CCDWidth = static_cast<float>(exifImageWidth_ * static_cast<double>(info_->FocalPlaneUnits) /
                                         info_->FocalPlaneXRes);
  return true;
}

bool ExifReader::ParseDirectory(uint64_t start, const uint8_t* data, uint64_t length, int nesting) {
  // Depth limits chains of links, and the running total limits loops and fan-out. Either limit
  // fails this directory.
  if (nesting > kMaxNesting) return Fail("Maximum directory nesting exceeded (corrupt exif header)");
  if (++directoriesParsed_ > kMaxDirectories) return Fail("Too many directories (corrupt exif header)");
  if (start + 2 > length) return Fail("Illegally sized directory");
  const uint32_t entries = Get16(data + start);
  // Each entry takes 12 bytes after the 2-byte count, so 10 entries starting at 8 end at 8 + 2 +
  // 120 = 130.
  const uint64_t end = start + 2 + 12ull * entries;
  if (end > length) return Fail("Illegally sized directory");

  uint32_t thumbnailOffset = 0, thumbnailLength = 0;
  for (uint32_t e = 0; e < entries; ++e) {
    const uint8_t* entry = data + start + 2 + 12ull * e;
    const uint32_t tag = Get16(entry);
    const uint32_t format = Get16(entry + 2);
    const uint64_t components = Get32(entry + 4);
    if (format >= 13) return Fail("Illegal format code in EXIF dir");
    // components can reach 2^32 − 1 and a format up to 8 bytes, so the product is kept in 64 bits
    // and the offset check below cannot wrap.
    const uint64_t byteCount = components * kBytesPerFormat[format];
    const uint8_t* value = entry + 8;
    // Values of up to four bytes sit inside the entry itself; larger ones are read at an offset
    // from the TIFF header.
    if (byteCount > 4) {
      const uint64_t offset = Get32(entry + 8);
      if (offset + byteCount > length) return Fail("Illegal pointer offset value in EXIF.");
      value = data + offset;
    }
    // Numbers are read only where the value holds one.
    auto number = [&]() { return byteCount >= kBytesPerFormat[format] && format ? ReadValue(value, format) : 0.0; };

    switch (tag) {
      // Text fields are cut to the maximum lengths given here, and CopyText puts the terminator
      // one byte beyond each.
      case 0x010F: CopyText(info_->CameraMake, 31, value, byteCount); break;
      case 0x0110: CopyText(info_->CameraModel, 39, value, byteCount); break;
      case 0x9003: CopyText(info_->DateTime, 19, value, byteCount); break;
      case 0x9000: CopyText(info_->Version, 4, value, byteCount); break;
      case 0x0112: {
        // An orientation outside 1 to 8 is stored as 0 and leaves a message in lastError_, but
        // parsing continues.
        const int32_t o = ToInt(number());
        info_->Orientation = o;
        if (o < 1 || o > 8) {
          Fail("Undefined rotation value");
          info_->Orientation = 0;
        }
        break;
      }
      case 0x011A:
        // Only the first resolution or unit tag across all directories of this block counts, so a
        // later directory, such as the thumbnail's, cannot overwrite it.
        if (!resolutionSeen_[0]) info_->XResolution = static_cast<float>(number());
        resolutionSeen_[0] = true;
        break;
      case 0x011B:
        if (!resolutionSeen_[1]) info_->YResolution = static_cast<float>(number());
        resolutionSeen_[1] = true;
        break;
      case 0x0128:
        if (!resolutionSeen_[2]) info_->ResolutionUnit = UnitDivisor(ToInt(number()));
        resolutionSeen_[2] = true;
        break;
      // The thumbnail's offset and length are kept per directory and applied only after all its
      // entries are read.
      case 0x0201: thumbnailOffset = static_cast<uint32_t>(ToInt(number())); break;
      case 0x0202: thumbnailLength = static_cast<uint32_t>(ToInt(number())); break;
      case 0x829A: info_->ExposureTime = static_cast<float>(number()); break;
      case 0x829D: info_->ApertureFNumber = static_cast<float>(number()); break;
      case 0x8822: info_->ExposureProgram = ToInt(number()); break;
      case 0x8827: {
        int32_t iso = ToInt(number());
        // Values below 50 are multiplied by 200, e.g. 2 becomes 400.
        if (iso < 50) iso *= 200;
        info_->ISOequivalent = iso;
        break;
      }
      case 0x9102: info_->CompressionLevel = ToInt(number()); break;
      case 0x9201:
        // This is used only when no exposure time was set. A value v gives 1 / 2^v, e.g. 8 gives
        // 1/256.
        if (info_->ExposureTime == 0) info_->ExposureTime = static_cast<float>(1.0 / std::exp2(number()));
        break;
      case 0x9202:
      case 0x9205:
        // This fills in only a missing aperture. A value v gives 2^(v/2), e.g. 4 gives 4.
        if (info_->ApertureFNumber == 0) info_->ApertureFNumber = static_cast<float>(std::exp2(number() / 2));
        break;
      case 0x9203: info_->Brightness = static_cast<float>(number()); break;
      case 0x9204: info_->ExposureBias = static_cast<float>(number()); break;
      case 0x9206: info_->Distance = static_cast<float>(number()); break;
      case 0x9207: info_->MeteringMode = ToInt(number()); break;
      case 0x9208: info_->WhiteBalance = ToInt(number()); break;
      // Any of the low three bits being set counts as flash used, e.g. 0x10 gives 0 and 0x19 gives
      // 1.
      case 0x9209: info_->FlashUsed = (ToInt(number()) & 7) ? 1 : 0; break;
      case 0x920A: info_->FocalLength = static_cast<float>(number()); break;
      case 0x9286: {
        // Trailing blanks are dropped; an "ASCII" character-code prefix and the padding after it are skipped.
        uint64_t n = byteCount;
        while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == 0)) --n;
        // For "ASCII", three NULs, "Hello" and two spaces, trimming leaves n = 13 and the scan
        // below finds 'H' at index 8, so Comments becomes "Hello".
        uint64_t from = 0;
        if (n >= 5 && std::memcmp(value, "ASCII", 5) == 0) {
          from = n;
          for (uint64_t a = 5; a < 10 && a < n; ++a) {
            if (value[a] != 0 && value[a] != ' ') {
              from = a;
              break;
            }
          }
        }
        // When bytes 5 through 9 are all zero or blank, from stays at n and the copied comment is
        // empty.
        CopyText(info_->Comments, kUserCommentMax, value + from, n - from);
        break;
      }
      case 0xA002:
      case 0xA003: {
        const int32_t w = ToInt(number());
        // The largest value from tags 0xA002 and 0xA003 across all directories is kept as the
        // width used for the CCD width.
        if (w > exifImageWidth_) exifImageWidth_ = w;
        break;
      }
      case 0xA20E: info_->FocalPlaneXRes = static_cast<float>(number()); break;
      case 0xA20F: info_->FocalPlaneYRes = static_cast<float>(number()); break;
      case 0xA210: info_->FocalPlaneUnits = UnitDivisor(ToInt(number())); break;
      case 0x8769:
      case 0xA005: {
        const uint64_t sub = Get32(value);
        if (byteCount < 4) break;
        // Links of 8 or less are ignored. A sub-directory that fails does not stop this one,
        // though its message stays in lastError_.
        if (sub > 8) {
          if (sub >= length) return Fail("Illegal subdirectory link");
          ParseDirectory(sub, data, length, nesting + 1);
        }
        break;
      }
      default: break;
    }
  }

  // The link to the next directory (the thumbnail's) follows the entries when there is room for it.
  if (end + 4 <= length) {
    // A directory ending at 130 reads its next link from bytes 130 to 133, which requires a length
    // of at least 134. As with sub-directory links, the result of the parse is ignored.
    const uint64_t next = Get32(data + end);
    if (next) {
      if (next >= length) return Fail("Illegal subdirectory link");
      ParseDirectory(next, data, length, nesting + 1);
    }
  }
  // A thumbnail is recorded only when both tags were found in this same directory and the span
  // fits in the block. The pointer then points into the section's own buffer rather than a copy.
  if (thumbnailOffset && thumbnailLength && uint64_t{thumbnailOffset} + thumbnailLength <= length) {
    info_->ThumbnailPointer = data + thumbnailOffset;
    info_->ThumbnailSize = thumbnailLength;
  }
  return true;
}
