// Drawing into a metafile file, record by record: the base of the enhanced (EMF) and the Windows (WMF) metafile
// writers. It keeps the object table (pens and brushes, with the stock black pen and white brush selected at the
// start), checks the packed DIBs handed to StretchDIBits and writes little-endian records straight to the file,
// so a page is never held twice in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/ImageDrawTarget.h"
#include "image/WinBitmap.h"

namespace platform {

// A rectangle in the metafile's logical units; right and bottom are the far edges.
struct MetafileRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// A packed DIB as StretchDIBits received it, with its sizes worked out and checked.
struct MetafileDib {
  const BITMAPINFO* info = nullptr;
  const void* bits = nullptr;
  uint64_t infoBytes = 0;  // header, colour masks and colour table
  uint64_t bitsBytes = 0;  // pixel rows
};

class MetafileRecorder : public ImageDrawTarget {
 public:
  // The objects selected before anything else is: GDI's stock black pen and white brush.
  static constexpr uint32_t kStockWhiteBrush = 0x80000000u;
  static constexpr uint32_t kStockBlackPen = 0x80000007u;
  static constexpr uint32_t kPenSolid = 0;
  static constexpr uint32_t kBrushSolid = 0;

  ~MetafileRecorder() override;
  MetafileRecorder(const MetafileRecorder&) = delete;
  MetafileRecorder& operator=(const MetafileRecorder&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

  // A solid pen or brush; the handle (never 0), or 0 when nothing is open or the record failed.
  uint32_t CreatePen(int32_t width, COLORREF color);
  uint32_t CreateSolidBrush(COLORREF color);
  // Selects a pen or brush (made here or stock); returns the one of its kind selected before, or 0.
  uint32_t SelectObject(uint32_t object);
  bool DeleteObject(uint32_t object);
  // Outlines with the pen and fills with the brush; right and bottom are excluded as in GDI.
  bool Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);

  int32_t SetStretchBltMode(int32_t mode) override;
  int32_t StretchDIBits(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw,
                        int32_t sh, const void* bits, const BITMAPINFO* info, uint32_t usage,
                        uint32_t rop) override;

  // Writes the end record, completes the header and closes the file. True only when every record reached the
  // file; a metafile that failed is removed, so no truncated picture is left behind.
  bool Close();

 protected:
  MetafileRecorder() = default;

  // Creates the file and writes a header placeholder of headerBytes zero bytes.
  bool BeginFile(const std::string& path, size_t headerBytes);
  // The same into an open stream at its start, which stays the caller's: Close flushes it but neither closes nor
  // removes it.
  bool BeginFile(FILE* file, size_t headerBytes);

  // Little-endian output; a failure is remembered and makes Close fail.
  void Put16(uint16_t v);
  void Put32(uint32_t v);
  void PutBytes(const void* data, uint64_t size);
  void PutZeros(uint64_t count);
  // Overwrites bytes at an offset from the start (the header at Close), then goes back to the end.
  void Rewrite(uint64_t offset, const std::vector<uint8_t>& bytes);
  uint64_t BytesWritten() const { return written_; }
  void Fail() { failed_ = true; }

  // Record writers of the format. Slot numbers count from 0 in the order the table hands them out.
  virtual void RecordPen(uint32_t slot, int32_t width, COLORREF color) = 0;
  virtual void RecordBrush(uint32_t slot, COLORREF color) = 0;
  // object is a slot number, or a stock object when the format can select those directly.
  virtual void RecordSelect(uint32_t object) = 0;
  virtual void RecordDelete(uint32_t slot) = 0;
  virtual void RecordRectangle(const MetafileRect& box) = 0;
  virtual void RecordStretchMode(int32_t mode) = 0;
  // False when the format cannot hold the blit (sizes or coordinates out of its range); nothing is written then.
  virtual bool RecordStretchDib(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw,
                                int32_t sh, const MetafileDib& dib, uint32_t usage, uint32_t rop) = 0;
  // Writes the end record and the finished header.
  virtual void Finish() = 0;
  // Whether stock objects can be selected by their number; otherwise a stand-in object is made for them.
  virtual bool SelectsStockObjects() const = 0;

  // Object-table slots needed: the most objects (with stock stand-ins) alive at one time.
  uint32_t SlotsUsed() const { return static_cast<uint32_t>(slots_.size()); }
  // Extent of everything drawn, inclusive, in logical units; empty until something is drawn.
  bool HasBounds() const { return hasBounds_; }
  MetafileRect Bounds() const { return bounds_; }
  void AddBounds(int64_t left, int64_t top, int64_t right, int64_t bottom);

 private:
  enum class Kind : uint8_t { kFree, kPen, kBrush };
  struct Slot {
    Kind kind;
    COLORREF color;
    bool stockStandIn;
  };

  uint32_t NewSlot(Kind kind, COLORREF color);
  // The slot behind a handle, or -1.
  int64_t SlotOf(uint32_t handle) const;
  bool CheckDib(const void* bits, const BITMAPINFO* info, uint32_t usage, MetafileDib* dib) const;

  bool BeginStream(FILE* file, size_t headerBytes);

  FILE* file_ = nullptr;
  std::string path_;
  bool ownsFile_ = true;
  bool failed_ = false;
  uint64_t written_ = 0;
  std::vector<Slot> slots_;
  uint32_t pen_ = kStockBlackPen;
  uint32_t brush_ = kStockWhiteBrush;
  int32_t stretchMode_ = 1;  // BLACKONWHITE, GDI's initial mode
  bool hasBounds_ = false;
  MetafileRect bounds_ = {0, 0, -1, -1};
};

}  // namespace platform
