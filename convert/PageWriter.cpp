#include "convert/PageWriter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "base/ReplacementFile.h"
#include "convert/ConverterTypes.h"
#include "convert/OutputFormatTable.h"
#include "image/OctreeQuantizer.h"
#include "image/ImageStream.h"
#include "image/PixImage.h"
#include "image/PixImageTIF.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/UnfinishedFiles.h"

namespace {

std::atomic<int64_t> gSpillBytes{PageWriter::kDefaultSpillBytes};

// The codec option of the JPEG writer: progressive coding with optimised Huffman tables.
constexpr uint32_t kJpegProgressiveOptimized = 0x18;

int32_t PaletteEntryCount(int32_t depth) {
  switch (depth) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

bool IsPaletteDepth(int32_t depth) { return depth == 1 || depth == 4 || depth == 8; }

}  // namespace

int32_t PageWriter::WriteFailure(FILE* file) {
  if (const int error = ImageFileStreamError()) return error;
  // Written past the image streams (the metafile writers): a stream in error was last failed by the system.
  return file && std::ferror(file) ? errno : 0;
}

PageWriter::PageWriter() : tiffImage_(std::make_unique<PixImageTIF>()) {}

PageWriter::~PageWriter() {
  FinishMultipageFile();
  tiffImage_.reset();
  ReleaseTempFiles();
}

void PageWriter::ReleaseTempFiles() {
  image_ = nullptr;
  imageSize_ = 0;
  header_ = nullptr;
  pixels_ = nullptr;
  if (!tempBmpPath_.empty()) {
    platform::RemoveTemporaryFile(tempBmpPath_);
    tempBmpPath_.clear();
  }
}

void PageWriter::SetSpillBytes(int64_t bytes) { gSpillBytes = bytes > 0 ? bytes : kDefaultSpillBytes; }

int32_t PageWriter::Setup(int32_t width, int32_t height, int32_t depth, int32_t grayscale, int32_t reservedFlag,
                          int32_t fillColor, int32_t format, const char* path, uint8_t* bmp, int64_t bmpSize,
                          int32_t multipage, int32_t separation) {
  // A writer used for several pages drops the previous page's spill file first.
  ReleaseTempFiles();
  width_ = width;
  height_ = height;
  fillColor_ = fillColor;
  grayscale_ = grayscale != 0;
  reservedFlag_ = reservedFlag != 0;
  multipage_ = multipage != 0;
  separation_ = separation != 0;
  // An id outside 1..52 is stored and treated as BMP, whose rule keeps the depth asked for.
  const OutputFormat& row = FindOutputFormat(format);
  format_ = row.id;
  const int32_t d = WrittenDepth(format_, depth, grayscale_);
  if (row.depth == DepthRule::kGray) grayscale_ = true;
  // The page is always loaded at 24 bits and reduced afterwards.
  paletteTarget_ = IsPaletteDepth(d) ? d : 0;
  depth_ = IsPaletteDepth(d) ? 24 : d;

  if (path) outputPath_ = path;
  AttachBmpImage(bmp, bmpSize);
  SetDpiX(dpiX_);
  SetDpiY(dpiY_);
  if (static_cast<int64_t>(width_) * height_ * 3 > gSpillBytes.load()) SpillToTempBmp();
  return 1;
}

int32_t PageWriter::WrittenDepth(int32_t format, int32_t depth, bool grayscale) {
  const DepthRule rule = FindOutputFormat(format).depth;
  const int32_t d = IsPaletteDepth(depth) ? depth : rule == DepthRule::kGifPalette ? 8 : 24;
  switch (rule) {
    case DepthRule::kAsAsked:
    case DepthRule::kGifPalette:
      return d;
    case DepthRule::kGrayOrColour:
      return grayscale ? 8 : 24;
    case DepthRule::kBilevel:
      return 1;
    case DepthRule::kTarga:
      return d == 8 ? 8 : 24;
    case DepthRule::kSka:
      return d < 4 ? 4 : d > 8 ? 8 : d;
    case DepthRule::kGray:
      return 8;
  }
  return d;
}

void PageWriter::AttachBmpImage(uint8_t* bmp, int64_t size) {
  image_ = bmp;
  imageSize_ = bmp ? size : 0;
  header_ = bmp && size >= 14 + static_cast<int64_t>(sizeof(BITMAPINFOHEADER)) ? bmp + 14 : nullptr;
  pixels_ = header_ ? bmp + 54 : nullptr;
  rowBytes_ = DibRowBytes(width_, depth_);
  headerSize_ = 40 + 4 * PaletteEntryCount(depth_);
  imageByteSize_ = static_cast<int64_t>(height_) * rowBytes_;
}

void PageWriter::SetQuality(int32_t quality) { quality_ = quality < 1 ? 1 : quality > 100 ? 100 : quality; }

void PageWriter::SetResize(int32_t width, int32_t height) {
  if (width > 0) resizeWidth_ = width;
  if (height > 0) resizeHeight_ = height;
}

void PageWriter::SetPlateShift(int32_t r, int32_t g, int32_t b) {
  plateShift_[0] = r;
  plateShift_[1] = g;
  plateShift_[2] = b;
}

void PageWriter::SetRotation(int32_t angle) {
  int32_t r = angle % 360;
  rotation_ = r < 0 ? r + 360 : r;
}

void PageWriter::StoreDpi(int32_t dpi, int32_t* field, size_t headerOffset) {
  if (!image_) return;
  *field = dpi < 72 ? 72 : dpi;
  if (header_) {
    const int32_t ppm = PixDpiToPelsPerMeter(*field);
    std::memcpy(header_ + headerOffset, &ppm, sizeof ppm);
  }
}

void PageWriter::SetDpiX(int32_t dpi) { StoreDpi(dpi, &dpiX_, offsetof(BITMAPINFOHEADER, biXPelsPerMeter)); }
void PageWriter::SetDpiY(int32_t dpi) { StoreDpi(dpi, &dpiY_, offsetof(BITMAPINFOHEADER, biYPelsPerMeter)); }

void PageWriter::SpillToTempBmp() {
  if (!image_ || imageSize_ <= 0) return;
  // The name is made exclusively in the temporary folder, and listed from its creation until ReleaseTempFiles
  // removes it, so that a second end signal removes it too; when no file can be made or written there, the page
  // is simply loaded from memory.
  const std::string folder = platform::TempDir() + "/";
  for (uint32_t attempt = 0; attempt < 100; ++attempt) {
    const std::string path = folder + "kest_" + std::to_string(platform::TickCount() + attempt) + ".bmp";
    FILE* file = nullptr;
    platform::CreateResult made = platform::CreateTemporaryFile(path, "wb", &file);
    if (made == platform::CreateResult::kExists) continue;
    if (made != platform::CreateResult::kCreated) return;
    // The image stream writes in moderate pieces: a signal is taken only between two writes, and one write of
    // the whole page to a slow disk keeps it waiting for seconds.
    bool ok = ImageFileStream(file).Write(image_, static_cast<size_t>(imageSize_), 1) == 1;
    ok = std::fclose(file) == 0 && ok;
    if (ok) tempBmpPath_ = path;
    else platform::RemoveTemporaryFile(path);
    return;
  }
}

bool PageWriter::LoadPage(PixImage& image) const {
  // A rendered page is no hostile file: every size the raster device draws loads, as do the pictures the
  // colour steps and transforms make of it.
  image.SetMaxPictureBits(PixImage::kMaxDibBytes * 8);
  if (!tempBmpPath_.empty()) return image.Load(tempBmpPath_.c_str(), kPixBMP);
  if (!image_ || imageSize_ <= 14) return false;
  return image.CreateFromDib(image_ + 14, imageSize_ - 14);
}

bool PageWriter::ReducePalette(PixImage& image, int32_t target) const {
  switch (target) {
    case 1:
      return image.DecreaseBpp(1, false, nullptr, 2);
    case 4:
    case 8: {
      const uint32_t colors = target == 4 ? 16 : 256;
      OctreeQuantizer quantizer(colors, target == 4 ? 8 : 7);
      if (!quantizer.ProcessImage(image.GetDib())) return false;
      RGBQUAD palette[256] = {};
      quantizer.SetColorTable(palette);
      return image.DecreaseBpp(static_cast<uint32_t>(target), false, palette, colors);
    }
    default:
      // A 24-bit target has nothing to reduce: the picture keeps its colours.
      return true;
  }
}

bool PageWriter::ApplyRotation(PixImage& image) const {
  switch (rotation_) {
    case 0: return true;
    case 90: return image.RotateRight();
    case 180: return image.RotateRight() && image.RotateRight();
    case 270: return image.RotateLeft();
    default: return image.Rotate(static_cast<float>(rotation_));
  }
}

bool PageWriter::SaveImage(PixImage& image, FILE* file, uint32_t type) { return image.EncodeFile(file, type); }

int32_t PageWriter::Write(const std::string& path) {
  const std::string& target = path.empty() ? outputPath_ : path;
  lastError_ = 0;
  keptPath_.clear();
  ClearImageFileStreamError();
  if (target.empty()) return kConverterWriteFailed;
  const OutputFormat& format = FindOutputFormat(format_);
  // The pages of a multipage TIFF go into one file of their own, put under its name when it is finished.
  if (format.writer == OutputWriter::kTiff && multipage_ && !separation_) return WriteTiff(target);
  // Every other file is written whole under a temporary name beside its own and only then renamed over it: a
  // file there stays as it was until its replacement is complete, and a link there is replaced, never written
  // through. The outside library tells the format by the name's extension, so its temporary name keeps it.
  const bool outside = format.writer == OutputWriter::kOutsideLibrary;
  ReplacementFile file(target, outside ? std::string(".") + format.extension : std::string());
  if (!file.Create("w+b")) {
    lastError_ = file.LastError();
    return kConverterWriteFailed;
  }
  int32_t written = kConverterWriteFailed;
  switch (format.writer) {
    case OutputWriter::kTiff:
      written = separation_ ? WriteTiffPlate(file.File()) : WriteTiffPage(file.File());
      break;
    case OutputWriter::kWindowsMetafile:
      written = WriteWmf(file.File());
      break;
    case OutputWriter::kEnhancedMetafile:
      written = WriteEmf(file.File());
      break;
    case OutputWriter::kOutsideLibrary:
      written = WriteWithOutsideConverter(file);
      break;
    case OutputWriter::kImageLibrary:
      written = WriteWithLibrary(format, file.File());
      break;
  }
  if (written != kConverterOk) {
    lastError_ = WriteFailure(file.File());
    return written;
  }
  // A write the encoder did not notice fails the close.
  if (const int error = ImageFileStreamError()) file.SetError(error);
  // Kept beside the name only when something there could not be replaced: a name that cannot be made at all
  // (too long) has nothing to keep the page beside, and the page is not written.
  const bool keep = keepUnplaced_ && platform::NameExists(target);
  const bool placed = keep ? file.CommitOrKeep(keepBefore_, keepAfter_) : file.Commit();
  if (placed) return kConverterOk;
  lastError_ = file.LastError();
  keptPath_ = file.KeptPath();
  return keptPath_.empty() ? kConverterWriteFailed : kConverterKeptElsewhere;
}

void PageWriter::KeepUnplacedPages(const std::string& before, const std::string& after) {
  keepUnplaced_ = true;
  keepBefore_ = before;
  keepAfter_ = after;
}

bool PageWriter::PageIsItsOwnBmp() const {
  if (paletteTarget_ != 0 || depth_ != 24 || rotation_ != 0 || (resizeWidth_ > 0 && resizeHeight_ > 0) ||
      !tempBmpPath_.empty() || !image_ || !header_ || image_[0] != 'B' || image_[1] != 'M') {
    return false;
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, header_, sizeof h);
  return h.biSize == sizeof h && h.biWidth == width_ && h.biHeight == height_ && h.biPlanes == 1 &&
         h.biBitCount == 24 && h.biCompression == BI_RGB && h.biClrUsed == 0 && width_ > 0 && height_ > 0 &&
         imageSize_ == 54 + imageByteSize_;
}

int32_t PageWriter::WritePageBytes(FILE* file) const {
  ImageFileStream stream(file);
  return stream.Write(image_, static_cast<size_t>(imageSize_), 1) == 1 ? kConverterOk : kConverterWriteFailed;
}

int32_t PageWriter::WriteWithLibrary(const OutputFormat& format, FILE* file) {
  // A plain 24-bit BMP of the page is the page's own file: written as it is, without a picture made of it.
  if (format.imageFormat == kPixBMP && PageIsItsOwnBmp()) return WritePageBytes(file);
  PixImage image;
  if (!LoadPage(image)) return kConverterWriteFailed;

  const bool palette = IsPaletteDepth(paletteTarget_);
  bool ok = true;
  switch (format.colour) {
    case ColourStep::kGrayThenPalette:
      if (palette) {
        if (grayscale_ && paletteTarget_ != 1) ok = image.GrayScale();
        ok = ok && ReducePalette(image, paletteTarget_);
      }
      break;
    case ColourStep::kJpeg:
      image.SetCodecOption(kJpegProgressiveOptimized, kPixJPG);
      if (grayscale_) ok = image.GrayScale();
      break;
    case ColourStep::kTarga:
      if (paletteTarget_ == 8) ok = grayscale_ ? image.GrayScale() : ReducePalette(image, 8);
      break;
    case ColourStep::kPaletteOnly:
      if (palette) ok = ReducePalette(image, paletteTarget_);
      break;
    case ColourStep::kGrayWhenAsked:
      if (grayscale_) ok = image.GrayScale();
      break;
    case ColourStep::kGrayAlways:
      ok = image.GrayScale();
      break;
    case ColourStep::kPalette:
      ok = ReducePalette(image, paletteTarget_);
      break;
    case ColourStep::kNone:
    case ColourStep::kTiff:
      break;
  }
  if (!ok) return kConverterWriteFailed;

  image.SetXDpi(dpiX_);
  image.SetYDpi(dpiY_);
  switch (format.codec) {
    case CodecSettings::kGifCompression:
      image.SetCodecOption(compression_ == kCompressionNone ? 1 : compression_ == kCompressionRle ? 2 : 0, kPixGIF);
      break;
    case CodecSettings::kQuality:
      image.SetQuality(static_cast<uint8_t>(quality_));
      break;
    default:
      break;
  }
  if (!ApplyRotation(image)) return kConverterWriteFailed;
  if (resizeWidth_ > 0 && resizeHeight_ > 0 && !image.Resample(resizeWidth_, resizeHeight_, 1))
    return kConverterWriteFailed;
  return SaveImage(image, file, format.imageFormat) ? kConverterOk : kConverterWriteFailed;
}
