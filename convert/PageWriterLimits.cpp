// The largest page each output format holds as the page writer makes it, so that a page too large for its file
// is refused before it is drawn instead of being written into fields that cannot hold its size.
#include <string>
#include <utility>

#include "convert/ConverterTypes.h"
#include "convert/OutputFormatTable.h"
#include "convert/PageWriter.h"

namespace {

// libjpeg refuses a side longer than this, whatever the file format around the JPEG data.
constexpr int32_t kJpegMaxSide = 65500;
constexpr int32_t kUint16Side = 65535;

OutputSizeLimit Square(int32_t side, const char* holder) { return {side, side, holder}; }

// The largest picture the format's file holds, in the orientation it is written.
OutputSizeLimit LargestPicture(const OutputSizeSettings& s, int32_t written) {
  switch (NormalizedOutputFormat(s.format)) {
    case kFormatGif:
      return Square(kUint16Side, "GIF");  // 16-bit screen and image sizes
    case kFormatJpg:
      return Square(kJpegMaxSide, "JPG");
    case kFormatTga:
      return Square(kUint16Side, "TGA");  // 16-bit width and height
    case kFormatSka:
      return Square(kUint16Side, "SKA");  // 16-bit width and height
    case kFormatPcx:
      // The last column and row are 16-bit; so is the even bytes-per-line count of a plane, which at 8 bits a
      // pixel (and for each plane of a 24-bit page) is the width rounded up to even.
      if (written >= 8) return {65534, 65536, "PCX at 8 and 24 bits"};
      return Square(65536, "PCX");
    case kFormatTif:
      // The JPEG strips are as wide as the page; their height is the writer's own choice.
      if (!s.separation && PageWriter::TiffCompression(s.compression, written) == PageWriter::kTiffOwnJpeg) {
        return {kJpegMaxSide, INT32_MAX, "TIF with JPEG compression"};
      }
      return {};
    default:
      return {};
  }
}

}  // namespace

OutputSizeLimit PageWriter::LargestPage(const OutputSizeSettings& settings) {
  // The metafiles draw the page into its own unturned rectangle, whatever the rotation and resize.
  if (NormalizedOutputFormat(settings.format) == kFormatWmf) return Square(32767, "WMF");  // 16-bit coordinates
  if (settings.resized) return {};
  OutputSizeLimit limit = LargestPicture(settings, WrittenDepth(settings.format, settings.depth, settings.grayscale));
  const int32_t turn = settings.rotation % 180;
  if (turn == 90 || turn == -90) std::swap(limit.width, limit.height);
  return limit;
}

std::string PageWriter::DescribeLimit(const OutputSizeLimit& limit) {
  if (!limit.holder) return "a page bitmap holds at most 2 GB";
  std::string text = std::string(limit.holder) + " holds at most " + std::to_string(limit.width);
  if (limit.width == limit.height) {
    text += " pixels on a side";
  } else if (limit.height == INT32_MAX) {
    text += " pixels in width";
  } else {
    text += " pixels in width and " + std::to_string(limit.height) + " in height";
  }
  return text + " and a page bitmap at most 2 GB";
}
