// Helpers of the conversion service tests: rendered-page stand-ins as BMP files in memory, and outside readers
// (Pillow, the metafile converters) of what the service writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace converttest {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The colour of the test page at (x, y), top row 0: a black frame one pixel wide around four quadrants, red
// top left, green top right, blue bottom left, white bottom right.
Rgb PageColor(int32_t x, int32_t y, int32_t width, int32_t height);

// A whole 24-bit BMP file (14 + 40 byte headers, bottom-up rows padded to 4 bytes) of the test page, as the
// page renderer hands a page out.
std::vector<uint8_t> MakePageBmp(int32_t width, int32_t height);

struct Picture {
  std::string format;  // Pillow's format name
  int32_t width = 0;
  int32_t height = 0;
  std::string mode;
  int32_t xDpi = 0;
  int32_t yDpi = 0;
  int32_t colours = -1;
  std::vector<uint8_t> rgb;  // top row first
  Rgb At(int32_t x, int32_t y) const;
};

// The file as Pillow reads it; format empty when Pillow cannot open it.
Picture ReadWithPillow(const std::string& path);

// The first image of an SVG that an outside metafile converter wrote, with the size it is drawn at.
struct SvgImage {
  bool found = false;
  Picture picture;
  int32_t drawnWidth = 0;
  int32_t drawnHeight = 0;
};
SvgImage ReadSvgImage(const std::string& svgPath);

// Converts an EMF (emf2svg-conv) or a WMF (wmf2svg, by the ".wmf" extension) into an SVG beside it and reads its
// first image; found is false when the converter failed (its output goes to *output).
SvgImage MetafileImage(const std::string& metafilePath, std::string* output = nullptr);

// Writes a PDF of pages of width x height points (see convert_checks.py); false when it could not be made.
bool MakePdf(const std::string& path, double width, double height, int pages);

// Renders page 1 of pdf through the page renderer at dpi into out (a BMP file); false when the renderer refuses.
bool RenderPageToBmp(const std::string& pdf, int dpi, const std::string& out);

// Runs a command with its standard error joined to its output; returns the exit status.
int Run(const std::string& command, std::string* output = nullptr);

}  // namespace converttest
