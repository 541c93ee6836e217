// Writes a Windows metafile (WMF) file: the 18-byte header, then one record per drawing call in 16-bit
// coordinates, and the end record. Like a metafile recorded on disk it has no placeable header.
#pragma once

#include <string>

#include "image/MetafileRecorder.h"

namespace platform {

class WindowsMetafile : public MetafileRecorder {
 public:
  WindowsMetafile() = default;

  bool Create(const std::string& path);
  // The same into an open stream, which stays the caller's (MetafileRecorder::BeginFile).
  bool Create(FILE* file);

  // The WMF record functions written here.
  enum RecordFunction : uint16_t {
    kEof = 0x0000,
    kSetStretchBltMode = 0x0107,
    kSelectObject = 0x012D,
    kDeleteObject = 0x01F0,
    kCreatePenIndirect = 0x02FA,
    kCreateBrushIndirect = 0x02FC,
    kRectangle = 0x041B,
    kStretchDib = 0x0F43,
  };

 protected:
  void RecordPen(uint32_t slot, int32_t width, COLORREF color) override;
  void RecordBrush(uint32_t slot, COLORREF color) override;
  void RecordSelect(uint32_t object) override;
  void RecordDelete(uint32_t slot) override;
  void RecordRectangle(const MetafileRect& box) override;
  void RecordStretchMode(int32_t mode) override;
  bool RecordStretchDib(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw,
                        int32_t sh, const MetafileDib& dib, uint32_t usage, uint32_t rop) override;
  void Finish() override;
  bool SelectsStockObjects() const override { return false; }

 private:
  // Starts a record of the given size in 16-bit words.
  void BeginRecord(uint16_t function, uint64_t words);
  void Put16Signed(int32_t v) { Put16(static_cast<uint16_t>(v)); }

  uint64_t maxRecordWords_ = 0;
};

}  // namespace platform
