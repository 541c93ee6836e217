// Writes an enhanced metafile (EMF) file: the header with its frame, reference-device metrics and description,
// then one record per drawing call, and the end record.
#pragma once

#include <string>

#include "image/MetafileRecorder.h"
#include "platform/Screen.h"

namespace platform {

class EnhancedMetafile : public MetafileRecorder {
 public:
  EnhancedMetafile() = default;

  // Creates the file. frame is the picture's extent in hundredths of a millimetre; reference is the device the
  // logical units are pixels of; description is ASCII text whose NULs separate the program's name from the
  // picture's title (the closing two NULs are added here).
  bool Create(const std::string& path, const MetafileRect& frame, const ScreenMetrics& reference,
              const std::string& description);
  // The same into an open stream, which stays the caller's (MetafileRecorder::BeginFile).
  bool Create(FILE* file, const MetafileRect& frame, const ScreenMetrics& reference, const std::string& description);

  // The EMF record types written here.
  enum RecordType : uint32_t {
    kHeader = 1,
    kEof = 14,
    kSetStretchBltMode = 21,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kRectangle = 43,
    kStretchDIBits = 81,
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
  bool SelectsStockObjects() const override { return true; }

 private:
  void SetUp(const MetafileRect& frame, const ScreenMetrics& reference, const std::string& description);
  void BeginRecord(uint32_t type, uint32_t size);
  // Table index of a slot: index 0 of an EMF object table stands for the metafile itself.
  static uint32_t HandleIndex(uint32_t slot) { return slot + 1; }

  MetafileRect frame_ = {};
  ScreenMetrics reference_ = {};
  std::u16string description_;
  uint32_t records_ = 0;
  uint64_t headerSize_ = 0;
};

}  // namespace platform
