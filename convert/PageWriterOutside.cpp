// Output through the outside conversion library: the page goes to a temporary TIFF (Group 4 for 1-bit targets,
// LZW otherwise) and the library converts it into the output file.
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include "base/ReplacementFile.h"
#include "convert/ConverterTypes.h"
#include "convert/OutsideConverter.h"
#include "convert/PageWriter.h"
#include "image/PixImage.h"
#include "image/PixImageTIF.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/UnfinishedFiles.h"

namespace {

bool NonEmptyFile(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return !error && size > 0;
}

// A new temporary TIFF, made exclusively in the temporary folder (the program folder may be read-only) and listed
// for a second end signal to remove until RemoveTemporaryFile.
bool MakeTemporaryTiff(std::string* path, FILE** file) {
  static std::mutex lock;
  static std::mt19937 numbers{std::random_device{}()};
  const std::string folder = platform::TempDir() + "/";
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint32_t number;
    {
      std::lock_guard<std::mutex> hold(lock);
      number = numbers() & 0x7FFFFFFF;
    }
    const std::string name = folder + "kestrune" + std::to_string(number) + ".tif";
    platform::CreateResult made = platform::CreateTemporaryFile(name, "w+b", file);
    if (made == platform::CreateResult::kExists) continue;
    if (made != platform::CreateResult::kCreated) return false;
    *path = name;
    return true;
  }
  return false;
}

// The temporary TIFF, closed and removed on every way out, running out of memory included.
class TemporaryTiff {
 public:
  TemporaryTiff() = default;
  ~TemporaryTiff() {
    Close();
    if (!path_.empty()) platform::RemoveTemporaryFile(path_);
  }
  TemporaryTiff(const TemporaryTiff&) = delete;
  TemporaryTiff& operator=(const TemporaryTiff&) = delete;

  bool Make() { return MakeTemporaryTiff(&path_, &file_); }
  FILE* File() const { return file_; }
  const std::string& Path() const { return path_; }
  // False when what the file still buffers could not be written.
  bool Close() {
    FILE* file = file_;
    file_ = nullptr;
    return !file || std::fclose(file) == 0;
  }

 private:
  std::string path_;
  FILE* file_ = nullptr;
};

}  // namespace

int32_t PageWriter::WriteWithOutsideConverter(ReplacementFile& file) {
  // Without the library these formats cannot be made: the page is reported unwritten, not converted.
  if (!HaveOutsideConverter()) return kConverterWriteFailed;
  TemporaryTiff tiff;
  if (!tiff.Make()) return kConverterWriteFailed;

  const int32_t code = compression_;
  compression_ = paletteTarget_ == 1 ? kCompressionGroup4 : kCompressionLzw;
  bool ok = PrepareTiffPage(*tiffImage_) && EncodeTiff(tiff.File(), false);
  compression_ = code;
  ok = tiff.Close() && ok;

  if (ok) {
    const OutsideCallSettings settings = {format_, code, dpiX_, dpiY_,
                                          resizeWidth_ > 0 && resizeHeight_ > 0, quality_};
    // The library writes the file by its name: the new empty temporary file, which replaces the output file once
    // the library has filled it. Its result says nothing dependable; the file does.
    ok = file.CloseFile() &&
         CallOutsideConverter(OutsideConverterArguments(settings, tiff.Path(), file.TemporaryPath())) &&
         platform::IsReadableFile(file.TemporaryPath()) && NonEmptyFile(file.TemporaryPath());
  }
  return ok ? kConverterOk : kConverterWriteFailed;
}
