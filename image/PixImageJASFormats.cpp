// The simple members of the JPEG 2000 family: PGX (one gray component), PNM (PBM, PGM and PPM, plain and raw)
// and Sun raster, read into and written from the family's component model.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "image/ImageStream.h"
#include "image/PixImageBytes.h"
#include "image/PixImageJAS.h"

namespace {

// Samples cost four bytes each in the model: no header may ask for more than this many.
constexpr uint64_t kMaxSamples = uint64_t{1} << 28;
// The same raster magic DetectFormat looks for.
constexpr uint32_t kRasMagic = 0x59A66A95;

// Bits needed to hold maximum: 1 gives 1, 255 gives 8, 256 gives 9, 65535 gives 16; 0 still gives
// 1.
uint32_t BitsFor(uint32_t maximum) {
  uint32_t bits = 1;
  while (bits < 32 && (maximum >> bits) != 0) ++bits;
  return bits;
}

// Makes count components of one size; false when the data could not back them: a short file still reads (what
// it lacks stays black), but not one of a small fraction (ratio) of what its header describes.
bool Shape(JasImage* image, uint32_t count, uint32_t width, uint32_t height, uint32_t precision, bool sizeOnly,
           ImageStream* stream, uint64_t ratio) {
  // Components are replaced, and their sizes are set even for a size-only request so the caller
  // can read them.
  image->components.assign(count, JasComponent{});
  for (JasComponent& c : image->components) {
    c.width = width;
    c.height = height;
    c.precision = precision;
  }
  if (sizeOnly) return true;
  const uint64_t samples = uint64_t{width} * height * count;
  // Zero sizes and totals above kMaxSamples are refused only when samples will be read.
  if (width == 0 || height == 0 || samples > kMaxSamples) return false;
  if (!PixStreamBacks(stream, samples, ratio)) return false;
  // Samples start at 0, so data that ends early leaves the rest at 0.
  for (JasComponent& c : image->components) c.samples.assign(uint64_t{width} * height, 0);
  return true;
}

constexpr uint64_t kRawRatio = 256;
// A byte run of the raster coding repeats one byte up to 256 times in three bytes.
constexpr uint64_t kRunRatio = 256 * 86;

// Whitespace- and comment-separated header fields of PNM and PGX.
class HeaderReader {
 public:
  explicit HeaderReader(PixByteReader& in) : in_(in) {}
  // Skips whitespace and comments, then reads decimal digits; the character after the last digit
  // is consumed, so "255\n" also takes the newline before raw data.
  bool Number(uint32_t* value) {
    int c = SkipSpace();
    if (c < 0 || !std::isdigit(c)) return false;
    uint64_t v = 0;
    while (c >= 0 && std::isdigit(c)) {
      v = v * 10 + static_cast<uint32_t>(c - '0');
      // Values that do not fit 32 bits are refused as soon as they pass the limit.
      if (v > 0xFFFFFFFFull) return false;
      c = Get();
    }
    *value = static_cast<uint32_t>(v);
    return true;
  }
  // Returns the first character that is neither whitespace nor inside a comment, already consumed,
  // or -1 at the end; a '#' runs to the end of its line.
  int SkipSpace() {
    int c = Get();
    while (c >= 0) {
      if (c == '#') {
        while (c >= 0 && c != '\n' && c != '\r') c = Get();
      } else if (!std::isspace(c)) {
        break;
      } else {
        c = Get();
      }
    }
    return c;
  }
  int Get() {
    uint8_t b;
    return in_.Next(&b) ? b : -1;
  }

 private:
  PixByteReader& in_;
};

bool WriteText(ImageStream* stream, const std::string& text) {
  return stream->Write(text.data(), 1, text.size()) == text.size();
}

}  // namespace

// ---- PNM ----

const char* JasReadPnm(ImageStream* stream, bool sizeOnly, JasImage* image) {
  PixByteReader in(stream);
  HeaderReader header(in);
  // The magic is 'P' and a digit from 1 to 6, read one byte at a time.
  if (header.Get() != 'P') return "error: cannot load image data";
  const int kind = header.Get() - '0';
  if (kind < 1 || kind > 6) return "error: cannot load image data";
  uint32_t width = 0, height = 0, maximum = 1;
  if (!header.Number(&width) || !header.Number(&height)) return "error: cannot load image data";
  const bool bilevel = kind == 1 || kind == 4;
  // Bilevel formats have no maximum field and keep 1; the others need one from 1 to 65535.
  if (!bilevel && (!header.Number(&maximum) || maximum == 0 || maximum > 65535)) return "error: cannot load image data";
  // The single whitespace after the header was taken by the number reader.
  const uint32_t count = (kind == 3 || kind == 6) ? 3 : 1;
  const bool text = kind <= 3;
  // Raw samples with a maximum above 255 take two bytes, high byte first.
  const uint64_t bytes = maximum > 255 ? 2 : 1;
  // Packed bilevel data holds 8 pixels a byte, so its allowed ratio is 8 times larger.
  if (!Shape(image, count, width, height, BitsFor(maximum), sizeOnly, stream, bilevel ? kRawRatio * 8 : kRawRatio))
    return "error: cannot load image data";
  if (sizeOnly) return nullptr;
  for (uint32_t y = 0; y < height; ++y) {
    if (kind == 4) {
      // Packed rows, a set bit black: stored as 0 of a 1-bit gray.
      int32_t* out = image->components[0].samples.data() + uint64_t{y} * width;
      for (uint32_t x = 0; x < width; x += 8) {
        uint8_t b;
        // Data that ends early is not an error; unread samples stay 0.
        if (!in.Next(&b)) return nullptr;
        // A set bit is black: it becomes 0 and a clear bit becomes 1.
        for (uint32_t k = 0; k < 8 && x + k < width; ++k) out[x + k] = (b & (0x80 >> k)) ? 0 : 1;
      }
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t k = 0; k < count; ++k) {
        uint32_t v = 0;
        if (text) {
          if (kind == 1) {
            const int c = header.SkipSpace();
            if (c < 0) return nullptr;
            // In plain bilevel each pixel is one non-space character, '1' giving 0 and any other
            // 1, so digits need not be separated.
            v = c == '1' ? 0 : 1;
          } else if (!header.Number(&v)) {
            return nullptr;  // short data leaves the rest black
          }
        } else {
          uint8_t hi = 0, lo = 0;
          if (!in.Next(&hi)) return nullptr;
          if (bytes == 2 && !in.Next(&lo)) return nullptr;
          v = bytes == 2 ? (hi << 8 | lo) : hi;
        }
        // Samples above the maximum are clamped to it.
        image->components[k].samples[uint64_t{y} * width + x] = static_cast<int32_t>(v > maximum ? maximum : v);
      }
    }
  }
  return nullptr;
}

const char* JasWritePnm(ImageStream* stream, const JasImage& image) {
  const JasComponent& c = image.components[0];
  const bool rgb = image.components.size() == 3;
  // Writes raw 8-bit PPM for three components and raw PGM otherwise, with a maximum of 255.
  if (!WriteText(stream, std::string(rgb ? "P6" : "P5") + "\n" + std::to_string(c.width) + " " +
                             std::to_string(c.height) + "\n255\n"))
    return "error: cannot encode image";
  const size_t count = image.components.size();
  // One row holds each pixel's components side by side.
  std::string row(c.width * count, '\0');
  for (uint32_t y = 0; y < c.height; ++y) {
    for (uint32_t x = 0; x < c.width; ++x)
      for (size_t k = 0; k < count; ++k)
        row[x * count + k] = static_cast<char>(image.components[k].samples[uint64_t{y} * c.width + x]);
    if (stream->Write(row.data(), 1, row.size()) != row.size()) return "error: cannot encode image";
  }
  return nullptr;
}

// ---- PGX ----

const char* JasReadPgx(ImageStream* stream, bool sizeOnly, JasImage* image) {
  PixByteReader in(stream);
  HeaderReader header(in);
  // The header is "PG", then ML or LM for byte order, a sign, the depth, width and height.
  if (header.Get() != 'P' || header.Get() != 'G') return "error: cannot load image data";
  const int first = header.SkipSpace();
  const int second = header.Get();
  bool bigEndian;
  if (first == 'M' && second == 'L') bigEndian = true;
  else if (first == 'L' && second == 'M') bigEndian = false;
  else return "error: cannot load image data";
  int c = header.SkipSpace();
  bool sign = false;
  if (c == '+' || c == '-') {
    sign = c == '-';
  } else {
    return "error: cannot load image data";
  }
  uint32_t depth = 0, width = 0, height = 0;
  if (!header.Number(&depth) || !header.Number(&width) || !header.Number(&height) || depth == 0 || depth > 32)
    return "error: cannot load image data";
  // Depths up to 8 take one byte, up to 16 two, above that four.
  const uint64_t bytes = depth <= 8 ? 1 : depth <= 16 ? 2 : 4;
  if (!Shape(image, 1, width, height, depth, sizeOnly, stream, kRawRatio)) return "error: cannot load image data";
  image->components[0].sign = sign;
  if (sizeOnly) return nullptr;
  int32_t* samples = image->components[0].samples.data();
  const uint64_t total = uint64_t{width} * height;
  uint8_t raw[4];
  for (uint64_t i = 0; i < total; ++i) {
    // A short read ends decoding without error; unread samples stay 0.
    if (in.Take(raw, bytes) < bytes) return nullptr;
    uint32_t v = 0;
    // With LM the last byte is the highest: two bytes 0x34 0x12 give 0x1234.
    for (uint64_t k = 0; k < bytes; ++k) v |= static_cast<uint32_t>(raw[bigEndian ? k : bytes - 1 - k]) << (8 * (bytes - 1 - k));
    // A set top bit fills the higher bits: depth 12 turns 0x800 into -2048.
    if (sign && depth < 32 && (v >> (depth - 1)) & 1) v |= ~0u << depth;  // sign-extend
    samples[i] = static_cast<int32_t>(v);
  }
  return nullptr;
}

const char* JasWritePgx(ImageStream* stream, const JasImage& image) {
  const JasComponent& c = image.components[0];
  // Written as big-endian, unsigned, 8 bits, one byte per sample.
  if (!WriteText(stream, "PG ML + 8 " + std::to_string(c.width) + " " + std::to_string(c.height) + "\n"))
    return "error: cannot encode image";
  std::string row(c.width, '\0');
  for (uint32_t y = 0; y < c.height; ++y) {
    for (uint32_t x = 0; x < c.width; ++x) row[x] = static_cast<char>(c.samples[uint64_t{y} * c.width + x]);
    if (stream->Write(row.data(), 1, row.size()) != row.size()) return "error: cannot encode image";
  }
  return nullptr;
}

// ---- Sun raster ----

namespace {

// The data bytes of a raster, plain or in its byte-run coding (0x80 n v repeats v n + 1 times; 0x80 0 is 0x80).
class RasBytes {
 public:
  RasBytes(PixByteReader& in, bool runs) : in_(in), runs_(runs) {}
  // In run coding 0x80 3 0x41 gives four 0x41 bytes: the first at once and the other three from
  // left_.
  bool Next(uint8_t* b) {
    if (!runs_) return in_.Next(b);
    if (left_ > 0) {
      --left_;
      *b = value_;
      return true;
    }
    uint8_t c;
    if (!in_.Next(&c)) return false;
    if (c != 0x80) {
      *b = c;
      return true;
    }
    uint8_t n;
    if (!in_.Next(&n)) return false;
    // A count of 0 stands for one literal 0x80 byte.
    if (n == 0) {
      *b = 0x80;
      return true;
    }
    if (!in_.Next(&value_)) return false;
    left_ = n;
    *b = value_;
    return true;
  }

 private:
  PixByteReader& in_;
  bool runs_;
  uint32_t left_ = 0;
  uint8_t value_ = 0;
};

}  // namespace

const char* JasReadRas(ImageStream* stream, bool sizeOnly, JasImage* image) {
  uint8_t header[32];
  // The header is eight big-endian 32-bit words.
  if (stream->Read(header, sizeof header, 1) != 1 || PixBe32(header) != kRasMagic) return "error: cannot load image data";
  const uint32_t width = PixBe32(header + 4);
  const uint32_t height = PixBe32(header + 8);
  const uint32_t depth = PixBe32(header + 12);
  const uint32_t type = PixBe32(header + 20);
  const uint32_t mapType = PixBe32(header + 24);
  const uint32_t mapLength = PixBe32(header + 28);
  // Depth must be 1, 8, 24 or 32, type 0 to 3 and map type 0 or 1; a colour map holds at most 256
  // entries of three bytes.
  if ((depth != 1 && depth != 8 && depth != 24 && depth != 32) || type > 3 || mapType > 1 ||
      (mapType == 1 && (mapLength > 768 || mapLength % 3 != 0)))
    return "error: cannot load image data";
  uint8_t map[768] = {};
  if (mapType == 0 && mapLength > 0) {
    // A map of type 0 is skipped.
    stream->Seek(mapLength, 1);
  } else if (mapType == 1 && stream->Read(map, 1, mapLength) != mapLength) {
    return "error: cannot load image data";
  }
  // The map stores every red, then every green, then every blue, so each plane is mapLength / 3
  // bytes long.
  const uint32_t entries = mapType == 1 ? mapLength / 3 : 0;
  // An 8-bit raster with a colour map that is not gray gives colour components.
  bool grayMap = true;
  // The map is gray when all three planes agree at every entry.
  for (uint32_t i = 0; i < entries; ++i) grayMap &= map[i] == map[entries + i] && map[i] == map[2 * entries + i];
  const bool color = depth >= 24 || (depth == 8 && entries > 0 && !grayMap);
  const uint32_t count = color ? 3 : 1;
  const uint32_t precision = depth == 1 ? 1 : 8;
  // Type 2 is the run coding.
  const bool runs = type == 2;
  if (!Shape(image, count, width, height, precision, sizeOnly, stream, runs ? kRunRatio : kRawRatio))
    return "error: cannot load image data";
  if (sizeOnly) return nullptr;
  PixByteReader in(stream);
  RasBytes data(in, runs);
  // Rows are padded to 16 bits: 5 pixels at 8 bits take (40 + 15) / 16 * 2 = 6 bytes.
  const uint64_t rowBytes = (((uint64_t{width} * depth + 15) / 16) * 2);
  // Type 3 stores red first; other types store blue first.
  const bool rgbOrder = type == 3;
  for (uint32_t y = 0; y < height; ++y) {
    const uint64_t base = uint64_t{y} * width;
    uint64_t used = 0;
    for (uint32_t x = 0; x < width;) {
      uint8_t b;
      if (!data.Next(&b)) return nullptr;
      ++used;
      if (depth == 1) {
        // In 1-bit data a set bit is black and becomes 0.
        for (uint32_t k = 0; k < 8 && x < width; ++k, ++x) image->components[0].samples[base + x] = (b & (0x80 >> k)) ? 0 : 1;
      } else if (depth == 8) {
        if (color) {
          // An index past the map's end gives 0 in every component.
          for (uint32_t k = 0; k < 3; ++k) image->components[k].samples[base + x] = b < entries ? map[k * entries + b] : 0;
        } else {
          // Without a map the byte is the gray level.
          image->components[0].samples[base + x] = entries > 0 ? (b < entries ? map[b] : 0) : b;
        }
        ++x;
      } else {
        uint8_t pixel[4] = {b, 0, 0, 0};
        const uint32_t size = depth / 8;
        for (uint32_t k = 1; k < size; ++k) {
          if (!data.Next(&pixel[k])) return nullptr;
          ++used;
        }
        // A 32-bit pixel skips its first byte.
        const uint8_t* bgr = pixel + (depth == 32 ? 1 : 0);
        image->components[0].samples[base + x] = rgbOrder ? bgr[0] : bgr[2];
        image->components[1].samples[base + x] = bgr[1];
        image->components[2].samples[base + x] = rgbOrder ? bgr[2] : bgr[0];
        ++x;
      }
    }
    // The padding is read too, counted after run decoding, so each row starts at its own first
    // byte.
    for (; used < rowBytes; ++used) {
      uint8_t pad;
      if (!data.Next(&pad)) return nullptr;
    }
  }
  return nullptr;
}

// Writes an 8-bit gray or 24-bit raster of standard type with no colour map.
const char* JasWriteRas(ImageStream* stream, const JasImage& image) {
  const JasComponent& c = image.components[0];
  const bool rgb = image.components.size() == 3;
  const uint32_t depth = rgb ? 24 : 8;
  const uint64_t rowBytes = ((uint64_t{c.width} * depth + 15) / 16) * 2;
  uint8_t header[32];
  PixPutBe32(header, kRasMagic);
  PixPutBe32(header + 4, c.width);
  PixPutBe32(header + 8, c.height);
  PixPutBe32(header + 12, depth);
  // The fourth word holds the length of the pixel data.
  PixPutBe32(header + 16, static_cast<uint32_t>(rowBytes * c.height));
  PixPutBe32(header + 20, 1);  // standard: blue, green, red
  PixPutBe32(header + 24, 0);
  PixPutBe32(header + 28, 0);
  if (stream->Write(header, sizeof header, 1) != 1) return "error: cannot encode image";
  // The row starts zeroed, so its padding bytes are written as 0.
  std::string row(rowBytes, '\0');
  for (uint32_t y = 0; y < c.height; ++y) {
    const uint64_t base = uint64_t{y} * c.width;
    for (uint32_t x = 0; x < c.width; ++x) {
      if (rgb) {
        row[3 * x] = static_cast<char>(image.components[2].samples[base + x]);
        row[3 * x + 1] = static_cast<char>(image.components[1].samples[base + x]);
        row[3 * x + 2] = static_cast<char>(image.components[0].samples[base + x]);
      } else {
        row[x] = static_cast<char>(c.samples[base + x]);
      }
    }
    if (stream->Write(row.data(), 1, row.size()) != row.size()) return "error: cannot encode image";
  }
  return nullptr;
}
