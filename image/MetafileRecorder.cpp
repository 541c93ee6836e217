/*
 * Writes a metafile straight to a file or to a caller's stream, while the format subclasses supply
 * the Record hooks and Finish. BeginFile writes a zeroed header placeholder, and the drawing calls
 * keep the object table, selection and bounds before calling the hooks. Close has Finish write the
 * end record and header, then reports whether every write reached the file. Handles given out are
 * a slot number plus one, so 0 never names an object, and stock handles have the top bit set.
 * Write errors are latched in failed_, and an owned file that fails or is never closed is removed.
 */
#include "image/MetafileRecorder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Files.h"
#include "platform/Folders.h"

namespace platform {

namespace {

// Created handles are small slot numbers plus one, so the top bit marks only the kStock constants.
bool IsStock(uint32_t handle) { return (handle & 0x80000000u) != 0; }

}  // namespace

MetafileRecorder::~MetafileRecorder() {
  // A metafile never closed is incomplete: it is dropped rather than left half written.
  // A stream the caller gave stays the caller's to close and remove.
  if (file_ && ownsFile_) {
    std::fclose(file_);
    file_ = nullptr;
    RemoveFile(path_);
  }
}

// Fails while another metafile is open or for an empty path; "w+b" creates or truncates the file.
bool MetafileRecorder::BeginFile(const std::string& path, size_t headerBytes) {
  if (file_ || path.empty()) return false;
  FILE* file = platform::OpenFile(path.c_str(), "w+b");
  if (!file) return false;
  path_ = path;
  ownsFile_ = true;
  return BeginStream(file, headerBytes);
}

bool MetafileRecorder::BeginFile(FILE* file, size_t headerBytes) {
  if (file_ || !file) return false;
  path_.clear();
  ownsFile_ = false;
  return BeginStream(file, headerBytes);
}

// Resets every per-metafile field, so a closed recorder can begin again. It returns true even if
// the placeholder write failed; that failure only shows at Close.
bool MetafileRecorder::BeginStream(FILE* file, size_t headerBytes) {
  file_ = file;
  failed_ = false;
  written_ = 0;
  slots_.clear();
  pen_ = kStockBlackPen;
  brush_ = kStockWhiteBrush;
  stretchMode_ = 1;
  hasBounds_ = false;
  bounds_ = {0, 0, -1, -1};
  PutZeros(headerBytes);
  return true;
}

void MetafileRecorder::Put16(uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  PutBytes(b, 2);
}

void MetafileRecorder::Put32(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  PutBytes(b, 4);
}

void MetafileRecorder::PutBytes(const void* data, uint64_t size) {
  if (!file_ || size == 0) return;
  // written_ advances by the full size even when fwrite falls short; the shortfall is latched only
  // in failed_.
  if (std::fwrite(data, 1, size, file_) != size) failed_ = true;
  written_ += size;
}

void MetafileRecorder::PutZeros(uint64_t count) {
  static const uint8_t kZeros[256] = {};
  while (count > 0) {
    // 600 zero bytes go out as 256, 256 and 88.
    uint64_t n = std::min<uint64_t>(count, sizeof kZeros);
    PutBytes(kZeros, n);
    count -= n;
  }
}

void MetafileRecorder::Rewrite(uint64_t offset, const std::vector<uint8_t>& bytes) {
  if (!file_) return;
  // The seek back to the end lets later Put calls keep appending after the rewrite.
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || fseeko(file_, 0, SEEK_END) != 0)
    failed_ = true;
}

void MetafileRecorder::AddBounds(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  // Edges are put in order and clamped to the int32 range, so (10, 5, -3, 20) gives left -3 and
  // right 10.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  MetafileRect r = {clamp(left), clamp(top), clamp(right), clamp(bottom)};
  // The first box replaces the empty placeholder {0, 0, -1, -1}; later boxes widen the union.
  if (!hasBounds_) {
    bounds_ = r;
    hasBounds_ = true;
    return;
  }
  bounds_.left = std::min(bounds_.left, r.left);
  bounds_.top = std::min(bounds_.top, r.top);
  bounds_.right = std::max(bounds_.right, r.right);
  bounds_.bottom = std::max(bounds_.bottom, r.bottom);
}

uint32_t MetafileRecorder::NewSlot(Kind kind, COLORREF color) {
  // The lowest free slot, as the metafile players fill their object tables.
  uint32_t slot = 0;
  while (slot < slots_.size() && slots_[slot].kind != Kind::kFree) ++slot;
  if (slot == slots_.size()) slots_.push_back({});
  slots_[slot] = {kind, color, false};
  return slot;
}

int64_t MetafileRecorder::SlotOf(uint32_t handle) const {
  // Handle 3 is slot 2. Handle 0, stock handles, handles past the table and freed slots give -1.
  if (handle == 0 || IsStock(handle) || handle > slots_.size()) return -1;
  return slots_[handle - 1].kind == Kind::kFree ? -1 : static_cast<int64_t>(handle - 1);
}

uint32_t MetafileRecorder::CreatePen(int32_t width, COLORREF color) {
  if (!file_) return 0;
  uint32_t slot = NewSlot(Kind::kPen, color);
  RecordPen(slot, width, color);
  return slot + 1;
}

uint32_t MetafileRecorder::CreateSolidBrush(COLORREF color) {
  if (!file_) return 0;
  uint32_t slot = NewSlot(Kind::kBrush, color);
  RecordBrush(slot, color);
  return slot + 1;
}

uint32_t MetafileRecorder::SelectObject(uint32_t object) {
  if (!file_) return 0;
  bool pen;
  if (object == kStockBlackPen || object == kStockWhiteBrush) {
    pen = object == kStockBlackPen;
    if (SelectsStockObjects()) {
      RecordSelect(object);
    } else {
      // The format has no stock objects: an equal object is made and selected in their place.
      uint32_t slot = NewSlot(pen ? Kind::kPen : Kind::kBrush, pen ? RGB(0, 0, 0) : RGB(255, 255, 255));
      slots_[slot].stockStandIn = true;
      if (pen) RecordPen(slot, 0, RGB(0, 0, 0));
      else RecordBrush(slot, RGB(255, 255, 255));
      RecordSelect(slot);
    }
  } else {
    int64_t slot = SlotOf(object);
    // An unknown or freed handle writes nothing and returns 0.
    if (slot < 0) return 0;
    pen = slots_[slot].kind == Kind::kPen;
    RecordSelect(static_cast<uint32_t>(slot));
  }
  // pen_ and brush_ hold the caller's handles, stock or created, not slot numbers; before any
  // selection they are the stock pair.
  uint32_t& current = pen ? pen_ : brush_;
  uint32_t previous = current;
  current = object;
  return previous;
}

bool MetafileRecorder::DeleteObject(uint32_t object) {
  if (!file_) return false;
  // Stock objects are never deleted, and nothing is written for them.
  if (IsStock(object)) return true;  // stock objects are never deleted
  int64_t slot = SlotOf(object);
  if (slot < 0) return false;
  RecordDelete(static_cast<uint32_t>(slot));
  slots_[slot].kind = Kind::kFree;
  // Deleting the selected object marks the stock one as selected without writing a select record.
  if (pen_ == object) pen_ = kStockBlackPen;
  if (brush_ == object) brush_ = kStockWhiteBrush;
  return true;
}

bool MetafileRecorder::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!file_) return false;
  RecordRectangle({left, top, right, bottom});
  // Rectangle(0, 0, 10, 5) adds the bounds 0, 0, 9, 4; the subtraction is done in 64 bits.
  AddBounds(std::min(left, right), std::min(top, bottom), static_cast<int64_t>(std::max(left, right)) - 1,
            static_cast<int64_t>(std::max(top, bottom)) - 1);
  return true;
}

int32_t MetafileRecorder::SetStretchBltMode(int32_t mode) {
  if (!file_) return 0;
  RecordStretchMode(mode);
  int32_t previous = stretchMode_;
  stretchMode_ = mode;
  return previous;
}

bool MetafileRecorder::CheckDib(const void* bits, const BITMAPINFO* info, uint32_t usage,
                                MetafileDib* dib) const {
  // Only usage 0 or 1 is accepted. The header must be 40 to 1024 bytes (sizeof of the header up to
  // 1024), with a positive width, a nonzero height and one plane.
  if (!bits || !info || usage > 1) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biPlanes != 1)
    return false;
  const uint32_t bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  uint64_t masks = 0;
  if (h.biCompression == BI_BITFIELDS) {
    if (bpp != 16 && bpp != 32) return false;
    // With a plain 40-byte header, three 32-bit masks (12 bytes) follow it; larger headers hold
    // the masks inside.
    if (h.biSize == sizeof(BITMAPINFOHEADER)) masks = 12;
  } else if (h.biCompression != BI_RGB) {
    return false;
  }
  uint64_t colors = h.biClrUsed;
  if (bpp <= 8) {
    // For 8 bpp with biClrUsed 0 or above 256, the table has 256 entries.
    if (colors == 0 || colors > (1u << bpp)) colors = 1u << bpp;
  } else if (colors > 256) {
    return false;
  }
  const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  dib->info = info;
  dib->bits = bits;
  // Entries take 4 bytes for usage 0 and 2 for usage 1. A 40-byte 8 bpp header with usage 0 gives
  // 40 + 1024 = 1064 bytes.
  dib->infoBytes = h.biSize + masks + colors * (usage == 0 ? 4 : 2);
  dib->bitsBytes = static_cast<uint64_t>(DibRowBytes(h.biWidth, bpp)) * static_cast<uint64_t>(height);
  return true;
}

int32_t MetafileRecorder::StretchDIBits(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                                        int32_t sw, int32_t sh, const void* bits, const BITMAPINFO* info,
                                        uint32_t usage, uint32_t rop) {
  if (!file_) return 0;
  MetafileDib dib;
  if (!CheckDib(bits, info, usage, &dib)) return 0;
  // A rejected blit leaves no bounds behind.
  if (!RecordStretchDib(dx, dy, dw, dh, sx, sy, sw, sh, dib, usage, rop)) {
    // A page the format cannot hold makes the whole metafile a failure, not a picture without its page.
    Fail();
    return 0;
  }
  // The far edge is inclusive: dx 10 and dw 5 cover 10 to 14, and dw -5 covers 6 to 10 once
  // AddBounds orders them.
  AddBounds(dx, dy, static_cast<int64_t>(dx) + dw - (dw >= 0 ? 1 : -1),
            static_cast<int64_t>(dy) + dh - (dh >= 0 ? 1 : -1));
  const int32_t rows = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  // Returns the rows drawn: a negative sh gives -sh, and sh 300 on a 200-row bitmap gives 200.
  return sh < 0 ? -sh : std::min(sh, rows);
}

bool MetafileRecorder::Close() {
  if (!file_) return false;
  // Finish runs first, so the end record and the header go through the same failure latch as every
  // other write.
  Finish();
  if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
  if (ownsFile_) {
    if (std::fclose(file_) != 0) failed_ = true;
    if (failed_) RemoveFile(path_);
  }
  // file_ is cleared in every case, so the destructor never removes a file that Close has handled.
  file_ = nullptr;
  return !failed_;
}

}  // namespace platform
