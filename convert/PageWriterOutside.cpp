// Output through the outside conversion library: the page goes to a temporary TIFF (Group 4 for 1-bit targets,
// LZW otherwise) and the library converts it into the output file.
#include "convert/ConverterTypes.h"
#include "convert/OutsideConverter.h"
#include "convert/PageWriter.h"
#include "image/PixImage.h"
#include "image/PixImageTIF.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

#include <mutex>
#include <random>

namespace {

// A new temporary TIFF, made exclusively in the temporary folder (the program folder may be read-only).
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
    platform::CreateResult made = platform::CreateNewFile(name.c_str(), "w+b", file);
    if (made == platform::CreateResult::kExists) continue;
    if (made != platform::CreateResult::kCreated) return false;
    *path = name;
    return true;
  }
  return false;
}

}  // namespace

int32_t PageWriter::WriteWithOutsideConverter(const std::string& path) {
  // Without the library these formats cannot be made: the page is reported unwritten, not converted.
  if (!HaveOutsideConverter() || path.empty()) return kConverterWriteFailed;
  std::string tiffPath;
  FILE* tiff = nullptr;
  if (!MakeTemporaryTiff(&tiffPath, &tiff)) return kConverterWriteFailed;

  const int32_t code = compression_;
  compression_ = paletteTarget_ == 1 ? kCompressionGroup4 : kCompressionLzw;
  bool ok = PrepareTiffPage(*tiffImage_) && EncodeTiff(tiff, false);
  compression_ = code;
  ok = std::fclose(tiff) == 0 && ok;

  if (ok) {
    const OutsideCallSettings settings = {format_, code, dpiX_, dpiY_,
                                          resizeWidth_ > 0 && resizeHeight_ > 0, quality_};
    // The library's result says nothing dependable; the output file does, so an older file of that name goes
    // first, as any other format's writer would replace it.
    platform::RemoveFile(path);
    ok = CallOutsideConverter(OutsideConverterArguments(settings, tiffPath, path)) && platform::IsReadableFile(path);
  }
  platform::RemoveFile(tiffPath);
  return ok ? kConverterOk : kConverterWriteFailed;
}
