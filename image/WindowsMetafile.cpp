/*
 * Writes a Windows disk metafile. Create reserves the 18-byte header, and each record then starts
 * with its size in 16-bit words and its function. The largest record size is tracked as records
 * are written. Finish must come last: it appends the end record and writes the header over the
 * reserved bytes with the total size, SlotsUsed and the largest record. Coordinates must fit in 16
 * bits. Otherwise a rectangle marks the file failed through Fail, and a stretched DIB is refused
 * with false.
 */
#include "image/WindowsMetafile.h"

#include <limits>

namespace platform {

namespace {

constexpr uint16_t kHeaderWords = 9;
constexpr uint16_t kDiskMetafile = 2;
constexpr uint16_t kVersion3 = 0x0300;
// The header's size field holds 16-bit words in 32 bits.
constexpr uint64_t kMaxWords = std::numeric_limits<uint32_t>::max();

bool Fits16(int32_t v) { return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max(); }

// Lowest byte first: 0x0300 in two bytes is 00 03.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool WindowsMetafile::Create(const std::string& path) {
  if (!BeginFile(path, kHeaderWords * 2)) return false;
  // Reset so a reused writer does not carry the previous file's largest record.
  maxRecordWords_ = 0;
  return true;
}

bool WindowsMetafile::Create(FILE* file) {
  if (!BeginFile(file, kHeaderWords * 2)) return false;
  maxRecordWords_ = 0;
  return true;
}

// words counts the whole record, including this three-word prefix. For example, a select record is
// 3 + 1 = 4.
void WindowsMetafile::BeginRecord(uint16_t function, uint64_t words) {
  Put32(static_cast<uint32_t>(words));
  Put16(function);
  if (words > maxRecordWords_) maxRecordWords_ = words;
}

void WindowsMetafile::RecordPen(uint32_t /*slot*/, int32_t width, COLORREF color) {
  BeginRecord(kCreatePenIndirect, 8);
  Put16(static_cast<uint16_t>(kPenSolid));
  Put16Signed(width);
  Put16(0);
  Put32(color);
}

void WindowsMetafile::RecordBrush(uint32_t /*slot*/, COLORREF color) {
  BeginRecord(kCreateBrushIndirect, 7);
  Put16(static_cast<uint16_t>(kBrushSolid));
  Put32(color);
  // Hatch, unused by a solid brush.
  Put16(0);
}

void WindowsMetafile::RecordSelect(uint32_t object) {
  BeginRecord(kSelectObject, 4);
  Put16(static_cast<uint16_t>(object));
}

void WindowsMetafile::RecordDelete(uint32_t slot) {
  BeginRecord(kDeleteObject, 4);
  Put16(static_cast<uint16_t>(slot));
}

void WindowsMetafile::RecordRectangle(const MetafileRect& box) {
  // A rectangle that does not fit marks the file failed and writes nothing.
  if (!Fits16(box.left) || !Fits16(box.top) || !Fits16(box.right) || !Fits16(box.bottom)) {
    Fail();
    return;
  }
  // Parameters are stored last first.
  BeginRecord(kRectangle, 7);
  Put16Signed(box.bottom);
  Put16Signed(box.right);
  Put16Signed(box.top);
  Put16Signed(box.left);
}

void WindowsMetafile::RecordStretchMode(int32_t mode) {
  BeginRecord(kSetStretchBltMode, 4);
  Put16Signed(mode);
}

bool WindowsMetafile::RecordStretchDib(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                                       int32_t sw, int32_t sh, const MetafileDib& dib, uint32_t usage,
                                       uint32_t rop) {
  // Coordinates are 16-bit in this format: a larger page cannot be described, only cut, so it is refused.
  for (int32_t v : {dx, dy, dw, dh, sx, sy, sw, sh})
    if (!Fits16(v)) return false;
  const uint64_t dibBytes = dib.infoBytes + dib.bitsBytes;
  // Twenty-eight fixed bytes (prefix 6, raster operation 4, usage 2, eight coordinates 16) plus
  // the DIB, rounded up. For example, 40 + 3 DIB bytes give (28 + 43 + 1) / 2 = 36 words.
  const uint64_t words = (28 + dibBytes + 1) / 2;
  // Counts this record and the 3-word end record before writing anything, so a refused record
  // leaves the file unchanged.
  if (BytesWritten() / 2 + words + 3 > kMaxWords) return false;
  BeginRecord(kStretchDib, words);
  Put32(rop);
  Put16(static_cast<uint16_t>(usage));
  Put16Signed(sh);
  Put16Signed(sw);
  Put16Signed(sy);
  Put16Signed(sx);
  Put16Signed(dh);
  Put16Signed(dw);
  Put16Signed(dy);
  Put16Signed(dx);
  PutBytes(dib.info, dib.infoBytes);
  PutBytes(dib.bits, dib.bitsBytes);
  // Pads an odd DIB to a whole word, matching the rounded-up count.
  if (dibBytes & 1) PutZeros(1);
  return true;
}

void WindowsMetafile::Finish() {
  // The end record is written first so that it is counted in the total.
  BeginRecord(kEof, 3);
  const uint64_t words = BytesWritten() / 2;
  if (words > kMaxWords) {
    Fail();
    return;
  }
  std::vector<uint8_t> h;
  // Disk type, header size, version 3, total words, object count, largest record, then a zero
  // member count.
  PutLe(h, kDiskMetafile, 2);
  PutLe(h, kHeaderWords, 2);
  PutLe(h, kVersion3, 2);
  PutLe(h, static_cast<uint32_t>(words), 4);
  PutLe(h, SlotsUsed(), 2);
  PutLe(h, static_cast<uint32_t>(maxRecordWords_), 4);
  PutLe(h, 0, 2);  // no members
  // Overwrites the header bytes reserved when the file was created.
  Rewrite(0, h);
}

}  // namespace platform
