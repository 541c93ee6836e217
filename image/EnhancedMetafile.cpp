/*
 * Turns the drawing calls a MetafileRecorder receives into EMF records. Create stores the
 * description, frame and reference metrics and reserves room for the header. Each Record method
 * appends one record and counts it. Finish appends the end record, then rewrites the reserved
 * header with the totals that are only known at the end: bounds, file size, record count and
 * object slots. Create must therefore run first and Finish last, and the header bytes are only
 * valid after Finish.
 */
#include "image/EnhancedMetafile.h"

#include <limits>

namespace platform {

namespace {

// Header with both extensions (pixel format and micrometre sizes), before the description.
constexpr uint32_t kHeaderFixedBytes = 108;
constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kVersion = 0x00010000;
constexpr uint32_t kStretchDibFixedBytes = 80;
constexpr uint64_t kMaxFileBytes = std::numeric_limits<uint32_t>::max();

// Rounds up to a multiple of four, e.g. 13 becomes 16 and 16 stays 16.
uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Writes low byte first, because the header is assembled in memory here rather than through Put32.
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool EnhancedMetafile::Create(const std::string& path, const MetafileRect& frame, const ScreenMetrics& reference,
                              const std::string& description) {
  SetUp(frame, reference, description);
  return BeginFile(path, headerSize_);
}

bool EnhancedMetafile::Create(FILE* file, const MetafileRect& frame, const ScreenMetrics& reference,
                              const std::string& description) {
  SetUp(frame, reference, description);
  return BeginFile(file, headerSize_);
}

void EnhancedMetafile::SetUp(const MetafileRect& frame, const ScreenMetrics& reference,
                             const std::string& description) {
  // Each byte of the text widens to one UTF-16 unit, and two zero units close the string. A
  // 5-character description gives 7 units, which is 14 bytes, so headerSize_ = Align4(108 + 14) =
  // 124.
  description_.clear();
  for (char c : description) description_.push_back(static_cast<unsigned char>(c));
  description_.push_back(0);
  description_.push_back(0);
  headerSize_ = Align4(kHeaderFixedBytes + description_.size() * 2);
  frame_ = frame;
  reference_ = reference;
  // The count starts at one for the header record, which is counted now although its bytes are
  // written last.
  records_ = 1;
}

void EnhancedMetafile::BeginRecord(uint32_t type, uint32_t size) {
  Put32(type);
  Put32(size);
  ++records_;
}

void EnhancedMetafile::RecordPen(uint32_t slot, int32_t width, COLORREF color) {
  BeginRecord(kCreatePen, 28);
  Put32(HandleIndex(slot));
  Put32(kPenSolid);
  Put32(static_cast<uint32_t>(width));
  Put32(0);
  Put32(color);
}

void EnhancedMetafile::RecordBrush(uint32_t slot, COLORREF color) {
  BeginRecord(kCreateBrushIndirect, 24);
  Put32(HandleIndex(slot));
  Put32(kBrushSolid);
  Put32(color);
  Put32(0);
}

void EnhancedMetafile::RecordSelect(uint32_t object) {
  BeginRecord(kSelectObject, 12);
  // Values with the top bit set pass through unchanged; any other value is treated as a slot and
  // gets the table offset of one.
  Put32((object & 0x80000000u) ? object : HandleIndex(object));
}

void EnhancedMetafile::RecordDelete(uint32_t slot) {
  BeginRecord(kDeleteObject, 12);
  Put32(HandleIndex(slot));
}

void EnhancedMetafile::RecordRectangle(const MetafileRect& box) {
  BeginRecord(kRectangle, 24);
  Put32(static_cast<uint32_t>(box.left));
  Put32(static_cast<uint32_t>(box.top));
  Put32(static_cast<uint32_t>(box.right));
  Put32(static_cast<uint32_t>(box.bottom));
}

void EnhancedMetafile::RecordStretchMode(int32_t mode) {
  BeginRecord(kSetStretchBltMode, 12);
  Put32(static_cast<uint32_t>(mode));
}

bool EnhancedMetafile::RecordStretchDib(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                                        int32_t sw, int32_t sh, const MetafileDib& dib, uint32_t usage,
                                        uint32_t rop) {
  const uint64_t infoBytes = Align4(dib.infoBytes);
  const uint64_t bitsBytes = Align4(dib.bitsBytes);
  // The 20 bytes added in the check below leave room for the end record that Finish appends.
  const uint64_t size = kStretchDibFixedBytes + infoBytes + bitsBytes;
  // The record and the whole file carry 32-bit sizes.
  if (BytesWritten() + size + 20 > kMaxFileBytes) return false;
  BeginRecord(kStretchDIBits, static_cast<uint32_t>(size));
  // Bounds in device units, inclusive.
  const int64_t right = static_cast<int64_t>(dx) + dw - (dw >= 0 ? 1 : -1);
  const int64_t bottom = static_cast<int64_t>(dy) + dh - (dh >= 0 ? 1 : -1);
  // Device bounds are inclusive. dx 5 with width 10 covers 5 to 14. With width -10, right = 5 - 10
  // + 1 = -4, so min and max put -4 on the left and 5 on the right.
  Put32(static_cast<uint32_t>(std::min<int64_t>(dx, right)));
  Put32(static_cast<uint32_t>(std::min<int64_t>(dy, bottom)));
  Put32(static_cast<uint32_t>(std::max<int64_t>(dx, right)));
  Put32(static_cast<uint32_t>(std::max<int64_t>(dy, bottom)));
  Put32(static_cast<uint32_t>(dx));
  Put32(static_cast<uint32_t>(dy));
  Put32(static_cast<uint32_t>(sx));
  Put32(static_cast<uint32_t>(sy));
  Put32(static_cast<uint32_t>(sw));
  Put32(static_cast<uint32_t>(sh));
  Put32(kStretchDibFixedBytes);                             // offset of the header
  Put32(static_cast<uint32_t>(dib.infoBytes));               // its size
  Put32(static_cast<uint32_t>(kStretchDibFixedBytes + infoBytes));  // offset of the bits
  Put32(static_cast<uint32_t>(dib.bitsBytes));               // their size
  Put32(usage);
  Put32(rop);
  Put32(static_cast<uint32_t>(dw));
  Put32(static_cast<uint32_t>(dh));
  // The header and the bits are each zero-padded to the aligned sizes counted in the record size,
  // so the next record begins on a four-byte boundary.
  PutBytes(dib.info, dib.infoBytes);
  PutZeros(infoBytes - dib.infoBytes);
  PutBytes(dib.bits, dib.bitsBytes);
  PutZeros(bitsBytes - dib.bitsBytes);
  return true;
}

void EnhancedMetafile::Finish() {
  BeginRecord(kEof, 20);
  Put32(0);   // no palette entries
  Put32(16);  // where they would start
  Put32(20);  // this record's size, repeated at its end
  // The size is checked after the end record so that its own 20 bytes are counted; failing here
  // leaves the reserved header unwritten.
  if (BytesWritten() > kMaxFileBytes) {
    Fail();
    return;
  }
  // With nothing drawn, the bounds are an empty rectangle whose right and bottom lie below its
  // left and top.
  const MetafileRect bounds = HasBounds() ? Bounds() : MetafileRect{0, 0, -1, -1};
  std::vector<uint8_t> h;
  h.reserve(headerSize_);
  PutLe32(h, kHeader);
  PutLe32(h, static_cast<uint32_t>(headerSize_));
  for (int32_t v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) PutLe32(h, static_cast<uint32_t>(v));
  for (int32_t v : {frame_.left, frame_.top, frame_.right, frame_.bottom}) PutLe32(h, static_cast<uint32_t>(v));
  PutLe32(h, kSignature);
  PutLe32(h, kVersion);
  PutLe32(h, static_cast<uint32_t>(BytesWritten()));
  PutLe32(h, records_);
  // Object table entries (index 0 is the metafile) and a reserved word, as two 16-bit fields.
  PutLe32(h, (SlotsUsed() + 1) & 0xFFFF);
  PutLe32(h, static_cast<uint32_t>(description_.size()));
  PutLe32(h, kHeaderFixedBytes);
  PutLe32(h, 0);  // palette entries
  PutLe32(h, static_cast<uint32_t>(reference_.widthPixels));
  PutLe32(h, static_cast<uint32_t>(reference_.heightPixels));
  PutLe32(h, static_cast<uint32_t>(reference_.widthMm));
  PutLe32(h, static_cast<uint32_t>(reference_.heightMm));
  PutLe32(h, 0);  // no pixel format
  PutLe32(h, 0);
  PutLe32(h, 0);  // no OpenGL records
  // The reference size is repeated in micrometres, e.g. 320 mm becomes 320000.
  PutLe32(h, static_cast<uint32_t>(int64_t{reference_.widthMm} * 1000));
  PutLe32(h, static_cast<uint32_t>(int64_t{reference_.heightMm} * 1000));
  for (char16_t c : description_) {
    h.push_back(static_cast<uint8_t>(c));
    h.push_back(static_cast<uint8_t>(c >> 8));
  }
  // Pads the description out to the aligned size reserved in SetUp, then overwrites the reserved
  // bytes at offset 0 in place.
  h.resize(headerSize_, 0);
  Rewrite(0, h);
}

}  // namespace platform
