/*
 * Finds which of five formats a stream holds from its leading bytes, decodes it through the
 * matching reader into a JasImage of components and turns that into the pixel buffer; encoding
 * runs the other way. Decode and Encode wrap DecodeImage and EncodeImage, which return null on
 * success or a message that becomes the last error. Three components of equal size and precision
 * become a 24-bit blue, green, red picture; any other layout makes each component a gray frame of
 * its own, chosen by Info.Frame. Component rows come top row first, so each is written to the
 * buffer row counted from the bottom.
 */
#include "image/PixImageJAS.h"

#include <cstring>

#include "image/ImageStream.h"
#include "image/PixImageBytes.h"
#include "image/PixImageRows.h"

namespace {

constexpr int kMaxComponents = 64;
// The leading bytes DetectFormat compares for the JP2 box, the JPC code stream and Sun raster.
constexpr uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kJpcSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};
constexpr uint32_t kRasMagic = 0x59A66A95;

// A sample brought to 8 bits.
inline uint8_t Sample8(int32_t value, uint32_t shift) {
  // Negative samples become 0; the shift drops bits above 8, so a 12-bit 4095 with shift 4 gives
  // 255.
  if (value < 0) return 0;
  const int32_t v = value >> shift;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

uint32_t PixImageJAS::DetectFormat(ImageStream* stream) {
  const int64_t start = stream->Tell();
  uint8_t head[12] = {};
  const size_t got = stream->Read(head, 1, sizeof head);
  // The stream is put back so the reader starts at the format's first byte.
  stream->Seek(start, 0);
  if (got >= 12 && std::memcmp(head, kJp2Signature, 12) == 0) return kPixJP2;
  if (got >= 4 && std::memcmp(head, kJpcSignature, 4) == 0) return kPixJPC;
  // PGX starts with "PG" and a space or tab; PNM with P1 to P6 and then whitespace or a comment.
  if (got >= 3 && head[0] == 'P' && head[1] == 'G' && (head[2] == ' ' || head[2] == '\t')) return kPixPGX;
  if (got >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
      (head[2] == ' ' || head[2] == '\t' || head[2] == '\n' || head[2] == '\r' || head[2] == '#'))
    return kPixPNM;
  if (got >= 4 && PixBe32(head) == kRasMagic)
    return kPixRAS;
  return 0;
}

bool PixImageJAS::Decode(ImageStream* stream, uint32_t type) {
  if (!stream) return false;
  const char* message = DecodeImage(stream, type);
  // A null message means the image was decoded.
  if (!message) return true;
  SetLastError(message);
  // The size-only request counts as done when the format was recognised.
  return Info.Escape == -1 && std::strcmp(message, "output dimensions returned") == 0 && Info.Type > 0;
}

const char* PixImageJAS::DecodeImage(ImageStream* stream, uint32_t type) {
  const uint32_t detected = DetectFormat(stream);
  // A type of 0 takes the detected format; any other type must match it.
  if (detected == 0 || (type != 0 && type != detected)) return "error: unknowm format";
  const bool sizeOnly = Info.Escape == -1;
  JasImage image;
  const char* message = nullptr;
  switch (detected) {
    case kPixJP2:
    case kPixJPC: message = JasReadOpenJpeg(stream, detected, sizeOnly, &image); break;
    case kPixPGX: message = JasReadPgx(stream, sizeOnly, &image); break;
    case kPixPNM: message = JasReadPnm(stream, sizeOnly, &image); break;
    // RAS is the only detected format left for the default.
    default: message = JasReadRas(stream, sizeOnly, &image); break;
  }
  if (message) return message;
  if (image.components.empty()) return "error: cannot load image data";
  const JasComponent& first = image.components[0];
  if (sizeOnly) {
    Header.biWidth = static_cast<int32_t>(first.width);
    Header.biHeight = static_cast<int32_t>(first.height);
    Info.FrameCount = 1;
    Info.Type = detected;
    return "output dimensions returned";
  }
  const int count = static_cast<int>(image.components.size());
  if (count > kMaxComponents) return "error: too many components";
  // The first component's precision sets the shift for all three colour planes.
  const uint32_t shift = first.precision > 8 ? first.precision - 8 : 0;
  const bool sameThree = count >= 3 &&
                         image.components[1].width == first.width && image.components[2].width == first.width &&
                         image.components[1].height == first.height && image.components[2].height == first.height &&
                         image.components[1].precision == first.precision &&
                         image.components[2].precision == first.precision;
  // Three components are red, green and blue; more of 8 bits or fewer are colour with extra planes.
  if (sameThree && (count == 3 || first.precision <= 8)) {
    // An empty message is still not null, so Decode reports failure.
    if (!Create(first.width, first.height, 24, detected)) return "";
    const int32_t* red = image.components[0].samples.data();
    const int32_t* green = image.components[1].samples.data();
    const int32_t* blue = image.components[2].samples.data();
    for (uint32_t j = 0; j < first.height; ++j) {
      uint8_t* row = GetBits(first.height - 1 - j);
      const uint64_t base = uint64_t{j} * first.width;
      for (uint32_t x = 0; x < first.width; ++x) {
        // The buffer holds blue, green, red in that order.
        row[3 * x] = Sample8(blue[base + x], shift);
        row[3 * x + 1] = Sample8(green[base + x], shift);
        row[3 * x + 2] = Sample8(red[base + x], shift);
      }
    }
    return nullptr;
  }
  // Every other layout: each component is a gray frame of its own.
  Info.FrameCount = count;
  if (Info.Frame < 0 || Info.Frame >= count) return "wrong frame!";
  const JasComponent& c = image.components[Info.Frame];
  // Precision is capped at 8 bits for the created depth.
  const uint32_t bits = c.precision < 8 ? c.precision : 8;
  if (!Create(c.width, c.height, bits, detected)) return "";
  SetGrayPalette();
  const uint32_t depth = GetBpp();
  // Samples of fewer bits spread over the gray palette the picture was made with.
  const uint32_t levels = (1u << depth) - 1;
  const uint32_t maximum = (1u << (c.precision < 8 ? c.precision : 8)) - 1;
  const uint32_t componentShift = c.precision > 8 ? c.precision - 8 : 0;
  for (uint32_t j = 0; j < c.height; ++j) {
    uint8_t* row = GetBits(c.height - 1 - j);
    const int32_t* samples = c.samples.data() + uint64_t{j} * c.width;
    for (uint32_t x = 0; x < c.width; ++x) {
      uint32_t v = Sample8(samples[x], componentShift);
      if (v > maximum) v = maximum;
      // A maximum of 0 (precision 0) maps every sample to 0 instead of dividing by it.
      if (maximum != levels) v = maximum ? v * levels / maximum : 0;
      if (depth == 8) row[x] = static_cast<uint8_t>(v);
      else PixRowSetIndex(row, depth, x, static_cast<uint8_t>(v));
    }
  }
  return nullptr;
}

bool PixImageJAS::Encode(ImageStream* stream, uint32_t type) {
  if (PrecheckEncode(stream)) return false;
  const char* message = EncodeImage(stream, type);
  if (!message) return true;
  SetLastError(message);
  return false;
}

const char* PixImageJAS::EncodeImage(ImageStream* stream, uint32_t type) {
  const bool gray = HasPalette();
  // A palette image is accepted only with a gray palette and is written as one component.
  if (gray && !HasGrayPalette()) return "JasPer can save only RGB or GrayScale images";
  if (type == kPixPGX && !gray) return "PGX can save only GrayScale images";
  // Only the five family types, 11 to 15, can be written.
  if (type < kPixJP2 || type > kPixRAS) return "error: cannot encode image";
  const uint32_t width = static_cast<uint32_t>(GetWidth());
  const uint32_t height = static_cast<uint32_t>(GetHeight());
  JasImage image;
  image.components.resize(gray ? 1 : 3);
  for (JasComponent& c : image.components) {
    c.width = width;
    c.height = height;
    c.precision = 8;
    c.samples.resize(uint64_t{width} * height);
  }
  const uint32_t bits = GetBpp();
  const RGBQUAD* palette = GetPalette();
  for (uint32_t j = 0; j < height; ++j) {
    const uint8_t* row = GetBits(height - 1 - j);
    const uint64_t base = uint64_t{j} * width;
    if (gray) {
      // A gray palette of fewer than 256 entries spreads its levels; the entry's own gray is written.
      int32_t* out = image.components[0].samples.data() + base;
      // The red byte of the pixel's palette entry is taken as its gray level.
      for (uint32_t x = 0; x < width; ++x) out[x] = palette[PixRowIndex(row, bits, x)].rgbRed;
    } else {
      int32_t* red = image.components[0].samples.data() + base;
      int32_t* green = image.components[1].samples.data() + base;
      int32_t* blue = image.components[2].samples.data() + base;
      for (uint32_t x = 0; x < width; ++x) {
        blue[x] = row[3 * x];
        green[x] = row[3 * x + 1];
        red[x] = row[3 * x + 2];
      }
    }
  }
  switch (type) {
    case kPixJP2:
    // Quality is a percentage turned into a fraction: 75 gives 0.75.
    case kPixJPC: return JasWriteOpenJpeg(stream, type, image, Info.Quality * 0.01f);
    case kPixPGX: return JasWritePgx(stream, image);
    case kPixPNM: return JasWritePnm(stream, image);
    default: return JasWriteRas(stream, image);
  }
}
