// TIFF output of the page writer: ordinary pages (single files, or pages appended to one multipage file) and
// the plates of a CMYK separation, with the compression chosen from the compression code and the depth.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/ReplacementFile.h"
#include "convert/ConverterTypes.h"
#include "convert/PageWriter.h"
#include "image/ImageStream.h"
#include "image/PixImage.h"
#include "image/PixImageTIF.h"
#include "platform/EndSignals.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/UnfinishedFiles.h"

namespace {

// libtiff compression values.
constexpr int32_t kTiffNone = 1;
constexpr int32_t kTiffHuffman = 2;
constexpr int32_t kTiffGroup3 = 3;
constexpr int32_t kTiffGroup4 = 4;
constexpr int32_t kTiffLzw = 5;
constexpr int32_t kTiffPackBits = 32773;

// Reads or writes a classic TIFF's 32-bit value at offset in the file's byte order.
bool TiffWord(FILE* file, bool bigEndian, int64_t offset, uint32_t* value, bool write) {
  uint8_t b[4];
  if (!platform::SeekFile(file, offset, SEEK_SET)) return false;
  if (write) {
    for (int i = 0; i < 4; ++i) b[bigEndian ? 3 - i : i] = static_cast<uint8_t>(*value >> (8 * i));
    return std::fwrite(b, 1, 4, file) == 4;
  }
  if (std::fread(b, 1, 4, file) != 4) return false;
  *value = 0;
  for (int i = 0; i < 4; ++i) *value |= uint32_t{b[bigEndian ? 3 - i : i]} << (8 * i);
  return true;
}

// True when anything other than an empty file is at path: an older file, a link, a folder.
bool HoldsData(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (error || !std::filesystem::exists(status)) return false;
  if (!std::filesystem::is_regular_file(status)) return true;
  return std::filesystem::file_size(path, error) != 0 || error;
}

// Ends the directory chain of a classic TIFF cut to length bytes: the first link that leads to a directory
// not wholly inside the file becomes 0, so that the directories before it are the whole file.
void EndTiffDirectoryChain(const std::string& path, int64_t length) {
  FILE* file = platform::OpenFile(path.c_str(), "r+b");
  if (!file) return;
  uint8_t header[4] = {};
  const bool big = std::fread(header, 1, 4, file) == 4 && header[0] == 'M';
  int64_t link = 4;  // the header's offset of the first directory
  // Each directory lies past the one before it, so the walk ends within the file.
  for (int64_t at = 0; link + 4 <= length;) {
    uint32_t next = 0;
    if (!TiffWord(file, big, link, &next, false) || next == 0) break;
    uint32_t countWord = 0;
    const bool whole = next > at && next + int64_t{2} <= length &&
                       TiffWord(file, big, next, &countWord, false);
    const uint32_t count = big ? countWord >> 16 : countWord & 0xFFFF;
    if (!whole || next + 2 + 12 * int64_t{count} + 4 > length) {
      uint32_t zero = 0;
      TiffWord(file, big, link, &zero, true);
      break;
    }
    at = next;
    link = next + 2 + 12 * int64_t{count};
  }
  std::fclose(file);
}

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

int32_t PageWriter::WriteTiffPage(FILE* file) {
  if (!PrepareTiffPage(*tiffImage_)) return kConverterWriteFailed;
  return EncodeTiff(file, false) ? kConverterOk : kConverterWriteFailed;
}

bool PageWriter::StartMultipageFile(const std::string& path) {
  // Pages for another file end the one in progress.
  if (!multipagePartPath_.empty() && path != multipagePath_) FinishMultipageFile();
  if (multipageFile_) return true;
  // A file in progress that could not be reopened after a cut is tried again, never started afresh.
  if (!multipagePartPath_.empty()) {
    multipageFile_ = platform::OpenFile(multipagePartPath_.c_str(), "r+b");
    if (!multipageFile_) lastError_ = errno;
    return multipageFile_ != nullptr;
  }
  multipagePath_ = path;
  multipageWholeBytes_ = 0;
  multipagePages_ = 0;
  // The temporary name is one nothing has yet: a file of that name (another run's file in progress, or anyone's)
  // is never written over. A file of the final name stays as it is until the rename replaces it. A name near the
  // system's limit gets a shortened temporary name, as single pages do. Made and listed as unfinished in one step
  // for the end signals.
  platform::EndSignalsHeld held;
  const std::string part = CreateTemporaryBeside(path, "", "w+b", &multipageFile_);
  if (!multipageFile_) {
    lastError_ = errno;
    return false;
  }
  multipagePartPath_ = part;
  multipagePartListed_.List(part, platform::UnfinishedKind::kTemporary);
  return true;
}

void PageWriter::CutMultipageFile() {
  // The encoder closed its TIFF handle on the failure; whatever stdio still holds is dropped with the file.
  std::fclose(multipageFile_);
  multipageFile_ = nullptr;
  std::error_code error;
  std::filesystem::resize_file(multipagePartPath_, static_cast<uintmax_t>(multipageWholeBytes_), error);
  if (!error) EndTiffDirectoryChain(multipagePartPath_, multipageWholeBytes_);
  // Left at its start: the TIFF handle opened for the next page reads the header from where the file stands.
  multipageFile_ = platform::OpenFile(multipagePartPath_.c_str(), "r+b");
}

PageWriter::MultipageOutcome PageWriter::FinishMultipageFile(bool whole, const std::string& before,
                                                            const std::string& after) {
  // The TIFF handle writes through the file, so it is closed first.
  tiffImage_->CloseHandle();
  MultipageOutcome outcome;
  whole = whole && multipageWhole_;
  multipageWhole_ = true;
  if (multipagePartPath_.empty()) return outcome;
  if (multipageFile_) std::fclose(multipageFile_);
  multipageFile_ = nullptr;
  outcome.pages = multipagePages_;
  const std::string part = multipagePartPath_;
  multipagePartPath_.clear();
  multipagePages_ = 0;
  if (outcome.pages == 0) {
    platform::RemoveFile(part);
    multipagePartListed_.Forget();
    return outcome;
  }
  // Whatever a close may have added after the last whole page goes.
  std::error_code error;
  std::filesystem::resize_file(part, static_cast<uintmax_t>(multipageWholeBytes_), error);
  if (!error) EndTiffDirectoryChain(part, multipageWholeBytes_);
  multipageWholeBytes_ = 0;
  // An incomplete file replaces nothing that holds data: the older file stays whole beside the pages.
  if (whole || !HoldsData(multipagePath_)) {
    outcome.error = ReplaceWithFile(part, multipagePath_);
    if (outcome.error == 0) {
      multipagePartListed_.Forget();
      return outcome;
    }
  }
  outcome.placed = false;
  outcome.keptAt = KeepUnderFreeName(part, multipagePath_, before, after);
  multipagePartListed_.Forget();
  return outcome;
}

int32_t PageWriter::WriteTiff(const std::string& path) {
  const int32_t result = AppendTiffPage(path);
  if (result != kConverterOk) multipageWhole_ = false;
  return result;
}

int32_t PageWriter::AppendTiffPage(const std::string& path) {
  // A multipage file that cannot be made leaves this page unwritten; the next page tries again.
  if (!StartMultipageFile(path)) return kConverterWriteFailed;
  if (!PrepareTiffPage(*tiffImage_)) return kConverterWriteFailed;
  bool ok = EncodeTiff(multipageFile_, true);
  if (!ok) lastError_ = WriteFailure(multipageFile_);
  if (ok && std::fflush(multipageFile_) != 0) {
    lastError_ = errno;
    ok = false;
  }
  // A write the encoder did not notice leaves the page damaged all the same.
  if (ok && ImageFileStreamError() != 0) {
    lastError_ = ImageFileStreamError();
    ok = false;
  }
  if (!tempBmpPath_.empty()) {
    platform::RemoveTemporaryFile(tempBmpPath_);
    tempBmpPath_.clear();
  }
  // libtiff leaves the position wherever it patched the last link; the file's whole length is what counts.
  const int64_t length = ok ? platform::OpenFileSize(multipageFile_) : -1;
  ok = ok && length > 0;
  if (!ok) {
    tiffImage_->CloseHandle();
    CutMultipageFile();
    return kConverterWriteFailed;
  }
  multipageWholeBytes_ = length;
  ++multipagePages_;
  return kConverterOk;
}

int32_t PageWriter::WriteTiffPlate(FILE* file) {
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
  return EncodeTiff(file, false) ? kConverterOk : kConverterWriteFailed;
}
