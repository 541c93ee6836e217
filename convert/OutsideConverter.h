// The bridge to the outside conversion library: libkestrune5.so in the program folder, loaded once per process,
// whose export "kestrune5" converts a temporary TIFF of a page into one of the 34 formats this system does not
// write itself. The call looks like an image converter's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The export: argument count and vector ("kestrune.dll", "convert", input, options..., output); its result
// says nothing this system relies on.
extern "C" {
typedef int (*OutsideConvertFunction)(int argc, char** argv);
}

// The library's file name and its export's name.
constexpr const char* kOutsideLibraryName = "libkestrune5.so";
constexpr const char* kOutsideExportName = "kestrune5";

// Loads the library from the program folder. 1 when it was loaded now; 0 when one is already loaded or it
// cannot be loaded. Both programs call it first thing and need not look at the result.
int32_t LoadOutsideConverter();
// The same from a given folder (with or without a trailing "/").
int32_t LoadOutsideConverterFrom(const std::string& folder);
// Frees the library, if one is loaded.
void UnloadOutsideConverter();
// True when the library and its export are both there.
bool HaveOutsideConverter();

// What the page writer knows of the page when it builds the argument vector.
struct OutsideCallSettings {
  int32_t format;       // OutputFormatId
  int32_t compression;  // the converter's CompressionCode (before the temporary TIFF's own was chosen)
  int32_t dpiX;
  int32_t dpiY;
  bool resized;         // resize width and height both above 0
  int32_t quality;
};

// The argument vector for one page: "kestrune.dll", "convert", the temporary TIFF, the format's compression
// option, the density for the PostScript family, the quality and the output path.
std::vector<std::string> OutsideConverterArguments(const OutsideCallSettings& settings,
                                                   const std::string& temporaryTiff, const std::string& outputPath);

// Calls the export with the vector. False when no library or export is loaded.
bool CallOutsideConverter(const std::vector<std::string>& arguments);
