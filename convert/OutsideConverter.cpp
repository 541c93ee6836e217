/*
 * Loads the outside conversion library once per process, builds the command-line style argument
 * vector for one page, and calls the library's export with it. Loading and unloading take the
 * shared lock exclusively, while checking for the export and calling it take it shared, so an
 * unload waits for every call in progress. The argument builder looks up the output format's codec
 * settings to pick a "-compress" value and, for the PostScript family, a "-density" value. Callers
 * load first; a call made while no export is loaded returns false.
 */
#include "convert/OutsideConverter.h"

#include <mutex>
#include <shared_mutex>

#include "convert/ConverterFiles.h"
#include "convert/ConverterTypes.h"
#include "convert/OutputFormatTable.h"
#include "platform/SharedLibrary.h"

namespace {

// The library is shared by every converter of the process. Calls hold the lock shared, so the library cannot be
// unloaded under a running call.
struct OutsideLibrary {
  std::shared_mutex lock;
  platform::SharedLibrary library;
  OutsideConvertFunction function = nullptr;
};

OutsideLibrary& Library() {
  // A function-local static is built on first use with thread-safe initialisation and lives until
  // the process exits.
  static OutsideLibrary library;
  return library;
}

// The "-compress" value of a format's options for the compression code c, or null when it takes none.
const char* CompressionArgument(CodecSettings options, int32_t c) {
  switch (options) {
    case CodecSettings::kOutsideMng:
      // JPEG only for the JPEG code; every other code, none included, gives ZIP.
      return c == kCompressionJpeg ? "JPEG" : "ZIP";
    case CodecSettings::kOutsidePalm:
      return c == kCompressionGroup3 ? "Fax" : c == kCompressionRle ? "RLE" : "None";
    case CodecSettings::kOutsidePict:
      return c == kCompressionJpeg ? "JPEG" : "RLE";
    case CodecSettings::kOutsidePtif:
      switch (c) {
        case kCompressionNone: return "None";
        case kCompressionGroup3: return "Fax";
        case kCompressionGroup4: return "Group4";
        case kCompressionLzw: return "LZW";
        // PackBits and RLE both become "RLE", and any code not listed here becomes "JPEG".
        case kCompressionPackBits:
        case kCompressionRle: return "RLE";
        case kCompressionZip: return "Zip";
        default: return "JPEG";
      }
    case CodecSettings::kOutsidePostScript2:
      switch (c) {
        case kCompressionGroup3: return "Fax";
        case kCompressionJpeg: return "JPEG";
        case kCompressionLzw: return "LZW";
        case kCompressionRle: return "RLE";
        default: return "None";
      }
    case CodecSettings::kOutsidePostScript3:
      switch (c) {
        case kCompressionGroup3: return "Fax";
        case kCompressionJpeg: return "JPEG";
        case kCompressionLzw: return "LZW";
        case kCompressionZip: return "Zip";
        case kCompressionRle: return "RLE";
        default: return "None";
      }
    // Every other codec setting takes no "-compress" argument at all.
    default:
      return nullptr;
  }
}

// The PostScript family is told the resolution of the page.
bool TakesDensity(CodecSettings options) {
  return options == CodecSettings::kOutsidePostScript || options == CodecSettings::kOutsidePostScript2 ||
         options == CodecSettings::kOutsidePostScript3;
}

}  // namespace

int32_t LoadOutsideConverter() { return LoadOutsideConverterFrom(GetProgramFolder()); }

int32_t LoadOutsideConverterFrom(const std::string& folder) {
  // Checked before path.back(), which an empty string does not allow; an empty folder loads
  // nothing and returns 0.
  if (folder.empty()) return 0;
  OutsideLibrary& lib = Library();
  std::unique_lock<std::shared_mutex> hold(lib.lock);
  // A load while one is open changes nothing and returns 0, so repeated calls open the library
  // once.
  if (lib.library.IsOpen()) return 0;
  std::string path = folder;
  // For example, "bin" becomes "bin/libkestrune5.so", while "bin/" gets no second slash.
  if (path.back() != '/') path += '/';
  path += kOutsideLibraryName;
  if (!lib.library.Open(path)) return 0;
  lib.function = reinterpret_cast<OutsideConvertFunction>(lib.library.Find(kOutsideExportName));
  return 1;
}

void UnloadOutsideConverter() {
  OutsideLibrary& lib = Library();
  std::unique_lock<std::shared_mutex> hold(lib.lock);
  // The pointer is cleared with the close, so HaveOutsideConverter reports false afterwards.
  lib.function = nullptr;
  lib.library.Close();
}

bool HaveOutsideConverter() {
  OutsideLibrary& lib = Library();
  std::shared_lock<std::shared_mutex> hold(lib.lock);
  return lib.function != nullptr;
}

std::vector<std::string> OutsideConverterArguments(const OutsideCallSettings& s, const std::string& temporaryTiff,
                                                   const std::string& outputPath) {
  std::vector<std::string> args = {"kestrune.dll", "convert", temporaryTiff};
  const CodecSettings options = FindOutputFormat(s.format).codec;
  if (const char* compression = CompressionArgument(options, s.compression)) {
    args.emplace_back("-compress");
    args.emplace_back(compression);
  }
  if (TakesDensity(options)) {
    args.emplace_back("-density");
    // A resized page is always sent as 72x72; otherwise dpiX 300 and dpiY 200 give "300x200".
    args.emplace_back(s.resized ? "72x72" : std::to_string(s.dpiX) + "x" + std::to_string(s.dpiY));
  }
  args.emplace_back("-quality");
  args.emplace_back(std::to_string(s.quality));
  args.push_back(outputPath);
  return args;
}

bool CallOutsideConverter(const std::vector<std::string>& arguments) {
  OutsideLibrary& lib = Library();
  std::shared_lock<std::shared_mutex> hold(lib.lock);
  if (!lib.function) return false;
  // The callee gets its own writable copies, as a program's main would.
  std::vector<std::vector<char>> storage;
  storage.reserve(arguments.size());
  std::vector<char*> argv;
  for (const std::string& a : arguments) {
    storage.emplace_back(a.begin(), a.end());
    storage.back().push_back('\0');
    argv.push_back(storage.back().data());
  }
  // The vector ends with a null entry, like a main's argv, and argc counts only the real
  // arguments.
  argv.push_back(nullptr);
  // The export's result is ignored, so true means only that the call was made; the shared lock is
  // held until it returns.
  lib.function(static_cast<int>(arguments.size()), argv.data());
  return true;
}
