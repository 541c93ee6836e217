// TIFF output of the page writer: ordinary pages (single files, or pages appended to one multipage file) and
// the plates of a CMYK separation, with the compression chosen from the compression code and the depth.
#include "convert/ConverterTypes.h"
#include "convert/PageWriter.h"
#include "image/PixImage.h"
#include "image/PixImageTIF.h"
#include "platform/Files.h"
#include "platform/Folders.h"

namespace {

// libtiff compression values.
constexpr int32_t kTiffNone = 1;
constexpr int32_t kTiffHuffman = 2;
constexpr int32_t kTiffGroup3 = 3;
constexpr int32_t kTiffGroup4 = 4;
constexpr int32_t kTiffLzw = 5;
constexpr int32_t kTiffPackBits = 32773;
// The TIFF image writes this as JPEG with YCbCr strips of its own for colour pages.
constexpr int32_t kTiffOwnJpeg = 19999;

}  // namespace

int32_t PageWriter::TiffCompression(int32_t code, int32_t depth) {
  const int column = depth == 1 ? 0 : depth == 4 ? 1 : depth == 8 ? 2 : depth == 24 ? 3 : -1;
  if (column < 0) return kTiffNone;
  // Rows by compression code 0 to 7; Group 4 (4), Zip (7, never deflate), not set and any other code share the
  // last row. Columns: depth 1, 4, 8, 24.
  static constexpr int32_t kTable[8][4] = {
      {kTiffNone, kTiffNone, kTiffNone, kTiffNone},                  // 0 none
      {kTiffLzw, kTiffLzw, kTiffLzw, kTiffLzw},                      // 1 LZW
      {kTiffGroup4, kTiffLzw, kTiffOwnJpeg, kTiffOwnJpeg},           // 2 JPEG
      {kTiffGroup4, kTiffPackBits, kTiffPackBits, kTiffPackBits},    // 3 PackBits
      {kTiffGroup4, kTiffLzw, kTiffLzw, kTiffOwnJpeg},               // 4 Group 4
      {kTiffGroup3, kTiffLzw, kTiffLzw, kTiffOwnJpeg},               // 5 Group 3
      {kTiffHuffman, kTiffLzw, kTiffLzw, kTiffOwnJpeg},              // 6 RLE
      {kTiffGroup4, kTiffLzw, kTiffLzw, kTiffOwnJpeg},               // 7 and every other code
  };
  const int row = code >= kCompressionNone && code <= kCompressionZip ? code : kCompressionZip;
  return kTable[row][column];
}

bool PageWriter::PrepareTiffPage(PixImage& image) {
  if (!LoadPage(image)) return false;
  const bool palette = paletteTarget_ == 1 || paletteTarget_ == 4 || paletteTarget_ == 8;
  const bool jpeg = compression_ == kCompressionJpeg;
  if (palette) {
    const bool gray = grayscale_ || (paletteTarget_ == 8 && jpeg);
    if (gray && paletteTarget_ != 1 && !image.GrayScale()) return false;
    // JPEG compresses 8-bit gray and 24-bit pages only: an 8-bit target stays gray without a palette, while 1-
    // and 4-bit targets are still reduced, so they get a page (Group 4 or LZW) at the depth asked for.
    if ((!jpeg || paletteTarget_ != 8) && !ReducePalette(image, paletteTarget_)) return false;
  }
  image.SetXDpi(dpiX_);
  image.SetYDpi(dpiY_);
  const int32_t depth = palette ? paletteTarget_ : image.GetBpp();
  image.SetCodecOption(static_cast<uint32_t>(TiffCompression(compression_, depth)), kPixTIF);
  image.SetQuality(static_cast<uint8_t>(quality_));
  if (!ApplyRotation(image)) return false;
  return !(resizeWidth_ > 0 && resizeHeight_ > 0 && !image.Resample(resizeWidth_, resizeHeight_, 0));
}

bool PageWriter::EncodeTiff(FILE* file, bool append) {
  if (!file) return false;
  if (append) return tiffImage_->EncodeFile(file, true);
  // A single page goes through a codec object of its own, so a multipage file this writer keeps open never
  // takes it in.
  return tiffImage_->PixImage::EncodeFile(file, kPixTIF);
}

bool PageWriter::EncodeTiffFile(const std::string& path) {
  FILE* file = platform::OpenFile(path.c_str(), "wb");
  if (!file) return false;
  bool ok = EncodeTiff(file, false);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) platform::RemoveFile(path);
  return ok;
}

int32_t PageWriter::WriteTiff(const std::string& path) {
  if (path.empty()) return kConverterWriteFailed;
  if (multipage_ && !multipageFile_) {
    multipageFile_ = platform::OpenFile(path.c_str(), "w+b");
    // A multipage file that cannot be made leaves this page unwritten; the next page tries again.
    if (!multipageFile_) return kConverterWriteFailed;
  }
  if (!PrepareTiffPage(*tiffImage_)) return kConverterWriteFailed;
  if (!multipage_) return EncodeTiffFile(path) ? kConverterOk : kConverterWriteFailed;
  const bool ok = EncodeTiff(multipageFile_, true) && std::fflush(multipageFile_) == 0;
  if (!tempBmpPath_.empty()) {
    platform::RemoveFile(tempBmpPath_);
    tempBmpPath_.clear();
  }
  return ok ? kConverterOk : kConverterWriteFailed;
}

int32_t PageWriter::WriteTiffPlate(const std::string& path) {
  if (path.empty()) return kConverterWriteFailed;
  PixImage& image = *tiffImage_;
  if (!LoadPage(image)) return kConverterWriteFailed;
  if (grayscale_ && paletteTarget_ != 1 && !image.GrayScale()) return kConverterWriteFailed;
  image.SetXDpi(dpiX_);
  image.SetYDpi(dpiY_);
  image.SetCodecOption(kTiffLzw, kPixTIF);
  if (!ApplyRotation(image)) return kConverterWriteFailed;
  if (resizeWidth_ > 0 && resizeHeight_ > 0 && !image.Resample(resizeWidth_, resizeHeight_, 0))
    return kConverterWriteFailed;
  if (plateShift_[0] >= 0 && plateShift_[1] >= 0 && plateShift_[2] >= 0 &&
      !image.ShiftRgb(plateShift_[0], plateShift_[1], plateShift_[2]))
    return kConverterWriteFailed;
  if (!ReducePalette(image, paletteTarget_)) return kConverterWriteFailed;
  return EncodeTiffFile(path) ? kConverterOk : kConverterWriteFailed;
}
