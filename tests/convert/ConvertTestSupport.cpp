/*
 * Helpers for the conversion tests: they build a reference page as a 24-bit BMP whose colours come
 * from PageColor, render a PDF's first page to a BMP through PageRenderer, and read pictures back
 * by running a Python checks script under /usr/bin/python3. The script prints its fields on
 * standard output and writes the pixels to a dump file named after the input plus ".rgb".
 * ReadRgbDump parses that dump, and the caller removes it afterwards. Metafiles are turned into
 * SVG by wmf2svg or emf2svg-conv, then read the same way as an SVG.
 */
#include "ConvertTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "image/WinBitmap.h"
#include "convert/PageRenderer.h"
#include "support/TestSupport.h"

namespace converttest {

namespace {

const std::string& Script() {
  static const std::string script = testsupport::SourceDir() + "/tests/convert/convert_checks.py";
  return script;
}

// The dump is a text line "width height", a newline, then raw RGB bytes; without a newline the
// picture is left as it was.
void ReadRgbDump(const std::string& path, Picture* picture) {
  std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  auto newline = std::find(bytes.begin(), bytes.end(), '\n');
  if (newline == bytes.end()) return;
  std::istringstream head(std::string(bytes.begin(), newline));
  head >> picture->width >> picture->height;
  picture->rgb.assign(newline + 1, bytes.end());
}

}  // namespace

// A one-pixel black border surrounds four quadrants split at width/2 and height/2: red top-left,
// green top-right, blue bottom-left, white bottom-right. For example, with width 5, x 1 is left (1
// < 2) while x 2 and 3 are right.
Rgb PageColor(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return {0, 0, 0};
  const bool left = x < width / 2;
  const bool top = y < height / 2;
  if (top) return left ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
  return left ? Rgb{0, 0, 255} : Rgb{255, 255, 255};
}

std::vector<uint8_t> MakePageBmp(int32_t width, int32_t height) {
  const int64_t rowBytes = DibRowBytes(width, 24);
  // 54 is the 14-byte file header plus the 40-byte info header; each row is padded to DibRowBytes.
  const int64_t size = 54 + rowBytes * height;
  std::vector<uint8_t> bmp(static_cast<size_t>(size), 0);
  BITMAPFILEHEADER file = {0x4D42, static_cast<uint32_t>(size), 0, 0, 54};
  BITMAPINFOHEADER info = {40, width, height, 1, 24, BI_RGB, static_cast<uint32_t>(rowBytes * height), 0, 0, 0, 0};
  std::memcpy(bmp.data(), &file, sizeof file);
  std::memcpy(bmp.data() + 14, &info, sizeof info);
  for (int32_t y = 0; y < height; ++y) {
    // A positive height means rows are stored bottom-up, so page row y lands in file row
    // height-1-y; each pixel is written blue, green, red.
    uint8_t* row = bmp.data() + 54 + (height - 1 - y) * rowBytes;
    for (int32_t x = 0; x < width; ++x) {
      Rgb c = PageColor(x, y, width, height);
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  return bmp;
}

Rgb Picture::At(int32_t x, int32_t y) const {
  const size_t at = (static_cast<size_t>(y) * width + x) * 3;
  // A position past the dump yields {1,2,3} instead of reading out of range.
  if (at + 2 >= rgb.size()) return {1, 2, 3};
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

int Run(const std::string& command, std::string* output) {
  // Standard error is merged into the captured output.
  return testsupport::RunCommand(command + " 2>&1", output);
}

Picture ReadWithPillow(const std::string& path) {
  Picture picture;
  std::string out;
  const std::string dump = path + ".rgb";
  const int status =
      testsupport::RunCommand("/usr/bin/python3 " + Script() + " info '" + path + "' '" + dump + "' 2>/dev/null", &out);
  if (status == 0) {
    std::istringstream fields(out);
    fields >> picture.format >> picture.width >> picture.height >> picture.mode >> picture.xDpi >> picture.yDpi >>
        picture.colours;
    // A negative colour count makes the pixel dump be skipped.
    if (picture.colours >= 0) {
      Picture pixels;
      ReadRgbDump(dump, &pixels);
      picture.rgb = std::move(pixels.rgb);
    }
  }
  // The dump is removed whether or not the script succeeded.
  std::remove(dump.c_str());
  return picture;
}

bool RenderPageToBmp(const std::string& pdf, int dpi, const std::string& out) {
  PageRenderer r;
  if (r.Open(pdf.c_str(), nullptr, nullptr) != 1) return false;
  if (r.SetOption(kRendererResolution, dpi, dpi) != 1 || r.RenderPage(1) != 1) return false;
  int32_t size = 0;
  const uint8_t* image = r.GetImage(&size);
  if (!image) return false;
  testsupport::WriteFileBytes(out, image, static_cast<size_t>(size));
  return true;
}

bool MakePdf(const std::string& path, double width, double height, int pages) {
  return testsupport::RunCommand("/usr/bin/python3 " + Script() + " pdf '" + path + "' " + std::to_string(width) +
                                 " " + std::to_string(height) + " " + std::to_string(pages)) == 0;
}

SvgImage ReadSvgImage(const std::string& svgPath) {
  SvgImage result;
  const std::string dump = svgPath + ".rgb";
  std::string out;
  if (testsupport::RunCommand("/usr/bin/python3 " + Script() + " svgimage '" + svgPath + "' '" + dump + "'", &out) !=
      0)
    return result;
  std::istringstream fields(out);
  int32_t w = 0, h = 0;
  fields >> w >> h >> result.drawnWidth >> result.drawnHeight;
  ReadRgbDump(dump, &result.picture);
  std::remove(dump.c_str());
  // found is set only when the dump's size matches the size the script reported and the width is
  // positive.
  result.found = result.picture.width == w && result.picture.height == h && w > 0;
  return result;
}

SvgImage MetafileImage(const std::string& metafilePath, std::string* output) {
  const std::string svg = metafilePath + ".svg";
  const bool wmf = metafilePath.size() > 4 && metafilePath.compare(metafilePath.size() - 4, 4, ".wmf") == 0;
  // wmf2svg writes the pictures it finds as files beside the SVG, named from the working folder.
  const std::string command =
      wmf ? "cd '" + metafilePath.substr(0, metafilePath.rfind('/') + 1) + "' && wmf2svg -o '" + svg + "' '" +
                metafilePath + "'"
          : "emf2svg-conv -i '" + metafilePath + "' -o '" + svg + "'";
  // If the converter fails, an empty SvgImage is returned and no dump is read.
  if (Run(command, output) != 0) return SvgImage();
  return ReadSvgImage(svg);
}

}  // namespace converttest
