// The output formats of the conversion service in one table: for each OutputFormatId its names, extension, the
// image container's code for the same file format, and how the page writer makes it. The command line, the
// converter, the page writer, the outside-library bridge and the windowed program all read it.
#pragma once

#include <cstdint>
#include <span>

#include "image/PixImageFormat.h"

// The path of the page writer that makes a format.
enum class OutputWriter : uint8_t {
  kImageLibrary,      // a picture saved by the image container's codec for imageFormat
  kTiff,              // the TIFF writer (single pages, multipage files, separation plates)
  kWindowsMetafile,   // WMF drawn through the metafile interface
  kEnhancedMetafile,  // EMF drawn through the metafile interface
  kOutsideLibrary,    // a temporary TIFF converted by the outside conversion library
};

// How the depth asked for becomes the page's depth. Every rule keeps a palette depth (1, 4 or 8) unless it says
// otherwise.
enum class DepthRule : uint8_t {
  kAsAsked,       // 1, 4 or 8 kept, anything else 24
  kGifPalette,    // 1, 4 or 8 kept, anything else 8
  kGrayOrColour,  // 8 when grayscale is set, else 24, whatever was asked
  kBilevel,       // always 1
  kTarga,         // 8 when 8 was asked, else 24
  kSka,           // 4 for 1 or 4, 8 for 8 or more
  kGray,          // always 8, and grayscale is switched on
};

// What happens to the colours of the loaded page before it is saved.
enum class ColourStep : uint8_t {
  kNone,             // the page as rendered (metafiles)
  kGrayThenPalette,  // palette targets: gray first when grayscale is set and the target is not 1, then reduced
  kJpeg,             // the progressive JPEG option, then gray whenever grayscale is set; never reduced
  kTarga,            // palette target 8 only: gray when grayscale is set, else reduced
  kPaletteOnly,      // palette targets: reduced, never gray
  kGrayWhenAsked,    // gray whenever grayscale is set; never reduced
  kGrayAlways,       // always gray
  kPalette,          // always reduced to the palette target
  kTiff,             // the TIFF writer's own step (also for the outside library's temporary TIFF)
};

// The codec settings the writer applies, or the options the outside library is given.
enum class CodecSettings : uint8_t {
  kNone,
  kGifCompression,     // GIF option from the compression code: none -> 1, RLE -> 2, else 0
  kQuality,            // the quality setting
  kTiffCompression,    // TIFF compression from the compression code and depth, and the quality
  kOutsidePlain,       // the quality only
  kOutsideMng,         // "-compress" JPEG or ZIP
  kOutsidePalm,        // "-compress" Fax, RLE or None
  kOutsidePict,        // "-compress" JPEG or RLE
  kOutsidePtif,        // "-compress" with the TIFF-like choices
  kOutsidePostScript,  // "-density" only
  kOutsidePostScript2, // "-compress" of level 2, and "-density"
  kOutsidePostScript3, // "-compress" of level 3, and "-density"
};

struct OutputFormat {
  int32_t id;                   // OutputFormatId
  const char* name;             // the command line's name for -t, compared without regard to case
  const char* alias;            // a second name the command line accepts ("JPEG", "TIFF"), or null
  const char* listName;         // the text of the windowed program's type list
  const char* extension;        // appended to the files written, without the dot
  PixImageFormat imageFormat;   // the image container's code of the same file format; kPixUnknown when none
  OutputWriter writer;
  DepthRule depth;
  ColourStep colour;
  CodecSettings codec;
  bool multipage;               // pages can be appended to one file
};

// Formats 1 to 52 in id order.
std::span<const OutputFormat> AllOutputFormats();
// The row of an id; any id outside 1..52 reads as 1 (BMP).
const OutputFormat& FindOutputFormat(int64_t id);
// The id as the converter and page writer store it: outside 1..52 it becomes 1.
inline int32_t NormalizedOutputFormat(int64_t id) { return FindOutputFormat(id).id; }
// True for the formats the outside conversion library makes.
inline bool IsOutsideFormat(int64_t id) {
  const OutputFormat& format = FindOutputFormat(id);
  return format.id == id && format.writer == OutputWriter::kOutsideLibrary;
}
