// Turns one rendered page, a 24-bit BMP file image in memory, into one output file: chooses the colour depth per
// format, loads the page into an image, converts to gray and reduces the palette as the target asks, sets the
// resolution, rotates, resamples and saves it. TIFF, the metafiles and the outside library's formats have writers
// of their own. A converter makes one writer per page, and keeps one that appends the pages of a multipage TIFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/UnfinishedFiles.h"

class PixImage;
class PixImageTIF;
class ReplacementFile;
struct OutputFormat;

// The largest page, in pixels, that an output format holds as the page writer makes it; INT32_MAX where the
// format sets no bound of its own below what a page bitmap can hold.
struct OutputSizeLimit {
  int32_t width = INT32_MAX;
  int32_t height = INT32_MAX;
  const char* holder = nullptr;  // the format (and the setting) that sets the bound, null when unbounded
};

// The settings that decide how large a page the output format is asked to hold.
struct OutputSizeSettings {
  int32_t format = 1;
  int32_t depth = 24;        // as asked for
  bool grayscale = false;
  int32_t compression = 0;   // the compression code
  bool separation = false;   // CMYK plates
  int32_t rotation = 0;      // degrees
  bool resized = false;      // a resize to a fixed size is set
};

class PageWriter {
 public:
  // Pages whose pixels take more bytes than this are spilled to a temporary BMP file and loaded from it.
  static constexpr int64_t kDefaultSpillBytes = 0x10000000;
  // The TIFF compression the TIFF image writes as JPEG with YCbCr strips of its own for colour pages.
  static constexpr int32_t kTiffOwnJpeg = 19999;

  PageWriter();
  // Closes a multipage TIFF (its TIFF handle first, then the file) and removes the temporary files.
  ~PageWriter();
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  // Takes the page (bmp: a whole BMP file of bmpSize bytes, read in place and not owned) and the settings that
  // decide its depth. Returns 1.
  int32_t Setup(int32_t width, int32_t height, int32_t depth, int32_t grayscale, int32_t reservedFlag,
                int32_t fillColor, int32_t format, const char* path, uint8_t* bmp, int64_t bmpSize, int32_t multipage,
                int32_t separation);
  void SetCompression(int32_t code) { compression_ = code; }
  // 1..100.
  void SetQuality(int32_t quality);
  // Each stored only when above 0.
  void SetResize(int32_t width, int32_t height);
  void SetPlateShift(int32_t r, int32_t g, int32_t b);
  // Any angle, kept as 0..359.
  void SetRotation(int32_t angle);
  // Only while a page is attached: at least 72, also written into the page's header as pixels per metre.
  void SetDpiX(int32_t dpi);
  void SetDpiY(int32_t dpi);

  // Writes the page to path (the path given to Setup when empty). The file is written whole under a temporary
  // name beside path and then renamed over it, so whatever is at path (an older file, a link) stays as it was
  // until then and is kept when the page cannot be written; the pages of a multipage TIFF go under the name when
  // the file is finished (FinishMultipageFile). 1 when the file was written;
  // kConverterWriteFailed (-7) when it could not be (no codec, a file that cannot be made or written, no outside
  // library); kConverterKeptElsewhere (-9) when the whole file could not take path's place and, as
  // KeepUnplacedPages asked, was kept under a free name (KeptPath). Running out of memory throws AllocException
  // or std::bad_alloc.
  int32_t Write(const std::string& path = std::string());

  // A single page whose finished file may not or cannot replace what is at its name (another user's file, a
  // folder) is kept whole under the first free name "<folder><name><before>NNN<after><extension>" rather than
  // lost. Without this call such a page is not written, nor is one that cannot take a name where nothing is.
  void KeepUnplacedPages(const std::string& before, const std::string& after);
  // The name the last Write kept its page under (kConverterKeptElsewhere); empty otherwise.
  const std::string& KeptPath() const { return keptPath_; }

  // The system's error number (errno) of the last Write that gave kConverterWriteFailed because a file could not
  // be made, written or put under its name (a full disk, a name too long, a refused rename), or that gave
  // kConverterKeptElsewhere (why the name could not be replaced); 0 when Write succeeded or failed for a reason
  // of its own (no codec, no outside library).
  int32_t LastError() const { return lastError_; }

  // Forgets the page and removes a temporary BMP written for it.
  void ReleaseTempFiles();

  // How a multipage TIFF ended.
  struct MultipageOutcome {
    bool placed = true;      // under its own name, or there was no page to place
    int32_t pages = 0;       // pages in the file
    std::string keptAt;      // not placed: the name its pages are kept under
    int32_t error = 0;       // not placed because the name could not be replaced: the system's error number
  };
  // A page meant for the multipage file was not written (also one that never reached the writer): the file is
  // incomplete.
  void MarkMultipageIncomplete() { multipageWhole_ = false; }
  // Closes the multipage file. It goes under its own name, replacing what is there, when it holds every page
  // meant for it (whole, and none marked missing) or when nothing there would be lost (no file, or an empty one
  // such as a name claimed for it). Otherwise, or when that rename fails, the older file stays and the pages are
  // kept under the first free name "<folder><name><before>NNN<after>.tif", failing that under the temporary
  // name. A file without a page is removed.
  MultipageOutcome FinishMultipageFile(bool whole = true, const std::string& before = "_",
                                       const std::string& after = "");

  // What Setup decided, and the settings as stored.
  int32_t GetFormat() const { return format_; }
  int32_t GetDepth() const { return depth_; }
  int32_t GetPaletteTarget() const { return paletteTarget_; }
  bool GetGrayscale() const { return grayscale_; }
  int32_t GetQuality() const { return quality_; }
  int32_t GetRotation() const { return rotation_; }
  int32_t GetDpiX() const { return dpiX_; }
  int32_t GetDpiY() const { return dpiY_; }
  int32_t GetCompression() const { return compression_; }
  bool HasSpillFile() const { return !tempBmpPath_.empty(); }
  bool HasMultipageFile() const { return multipageFile_ != nullptr; }

  // The TIFF compression (a libtiff value, or kTiffOwnJpeg) for a compression code and a depth of 1, 4, 8 or 24;
  // 1 (none) for other depths.
  static int32_t TiffCompression(int32_t code, int32_t depth);
  // The depth a format is written at (1, 4, 8 or 24) for the depth asked for, as Setup decides it.
  static int32_t WrittenDepth(int32_t format, int32_t depth, bool grayscale);
  // The largest page the output format holds when written with these settings. The bounds are the file
  // format's own fields (16-bit sizes, a metafile's 16-bit coordinates, a bytes-per-line count) and those of the
  // JPEG coder (65500 pixels a side, so also in TIFF with JPEG compression). The picture formats hold the page
  // turned and resized as the settings ask (a resized page is bounded by its new size only); a metafile holds
  // the page's own rectangle.
  static OutputSizeLimit LargestPage(const OutputSizeSettings& settings);
  // Why a page was refused for its size, for messages: "JPG holds at most 65500 pixels on a side and a page
  // bitmap at most 2 GB", or only the bitmap's bound when the format sets none.
  static std::string DescribeLimit(const OutputSizeLimit& limit);

  // Replaces the spill size (tests use small pages); 0 or less puts the default back.
  static void SetSpillBytes(int64_t bytes);

 private:
  void AttachBmpImage(uint8_t* bmp, int64_t size);
  // Stores a resolution of at least 72 and writes it into the attached page's header at headerOffset.
  void StoreDpi(int32_t dpi, int32_t* field, size_t headerOffset);
  void SpillToTempBmp();
  // Loads the page (from the spill file when there is one); false when it cannot be read.
  bool LoadPage(PixImage& image) const;
  bool ReducePalette(PixImage& image, int32_t target) const;
  bool ApplyRotation(PixImage& image) const;

  // The writers of single files write into file, the temporary file that replaces the output file once it is
  // complete (ReplacementFile); a failure leaves the output file as it was.
  int32_t WriteWithLibrary(const OutputFormat& format, FILE* file);
  // True when the attached page, as it stands, is the file a 24-bit BMP of it would be: no colour step,
  // rotation, resize or spill file, and a plain 24-bit bottom-up header of the page's size.
  bool PageIsItsOwnBmp() const;
  // Writes the attached page's bytes.
  int32_t WritePageBytes(FILE* file) const;
  // Loads the page into image and applies the TIFF colour step, resolution, compression, rotation and resize.
  bool PrepareTiffPage(PixImage& image);
  // The TIFF image as a single-page TIFF into file (left open), or as the next page of the multipage file.
  bool EncodeTiff(FILE* file, bool append);
  // One page as a single-page TIFF.
  int32_t WriteTiffPage(FILE* file);
  // The next page of the multipage TIFF at path; a page that fails leaves the file incomplete.
  int32_t WriteTiff(const std::string& path);
  int32_t AppendTiffPage(const std::string& path);
  // A multipage TIFF is written under a temporary name beside its final one ("<path>.part", or
  // "<path>.001.part" and on when that is taken) and renamed when the writer finishes it, replacing a file of the
  // final name only then; a page that fails is cut off again, so the file only ever holds whole pages.
  bool StartMultipageFile(const std::string& path);
  // Closes the file and cuts it back to its whole pages; the next page appends to it after a reopen.
  void CutMultipageFile();
  int32_t WriteTiffPlate(FILE* file);
  int32_t WriteEmf(FILE* file);
  int32_t WriteWmf(FILE* file);
  // The library writes the file by its name: the temporary file's.
  int32_t WriteWithOutsideConverter(ReplacementFile& file);
  // Loads and rotates the page for the metafile writers.
  bool LoadMetafilePage(PixImage& image) const;
  static bool SaveImage(PixImage& image, FILE* file, uint32_t type);
  // Why a write into file failed: the last failed write of an image stream, else the stream's own error.
  static int32_t WriteFailure(FILE* file);

  uint8_t* image_ = nullptr;
  int64_t imageSize_ = 0;
  uint8_t* header_ = nullptr;
  uint8_t* pixels_ = nullptr;
  std::string tempBmpPath_;
  std::string outputPath_;
  int32_t format_ = 1;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t depth_ = 24;
  int32_t fillColor_ = 0xFFFFFF;
  int32_t dpiX_ = 120;
  int32_t dpiY_ = 120;
  int32_t quality_ = 75;
  int32_t compression_ = 19999;
  bool grayscale_ = false;
  bool reservedFlag_ = false;
  bool multipage_ = false;
  bool separation_ = false;
  int32_t plateShift_[3] = {0, 0, 0};
  int32_t rotation_ = 0;
  int32_t resizeWidth_ = 0;
  int32_t resizeHeight_ = 0;
  int64_t headerSize_ = 0;
  int64_t imageByteSize_ = 0;
  int64_t rowBytes_ = 0;
  int32_t paletteTarget_ = 0;
  int32_t lastError_ = 0;
  bool keepUnplaced_ = false;
  std::string keepBefore_;
  std::string keepAfter_;
  std::string keptPath_;
  FILE* multipageFile_ = nullptr;
  std::string multipagePath_;      // the final name
  std::string multipagePartPath_;  // the name it is written under
  platform::UnfinishedFile multipagePartListed_;  // for a second end signal to remove
  int64_t multipageWholeBytes_ = 0;  // length of the file's whole pages
  int32_t multipagePages_ = 0;
  bool multipageWhole_ = true;  // no page meant for the file went missing
  // The image the TIFF paths load into and encode from; it keeps a multipage file's TIFF handle open.
  std::unique_ptr<PixImageTIF> tiffImage_;
};
