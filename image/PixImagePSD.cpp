/*
 * Decodes the merged composite picture of a Photoshop document into the container's picture.
 * Decode hands the work to DecodeDocument, which returns null on success or a message string.
 * DecodeDocument reads the fixed header from the start of the stream and checks it. It then skips
 * three length-prefixed sections and either stops after the dimensions (when Info.Escape is -1) or
 * goes on. In that case it reads up to four channel planes, raw or through UnpackBits, into one
 * zeroed buffer, interleaves them into picture rows, and sets the palette last.
 */
#include "image/PixImagePSD.h"

#include <cstring>
#include <vector>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageBytes.h"

namespace {

// Caps checked against the header before anything is allocated.
constexpr uint32_t kMaxSide = 30000;
constexpr uint32_t kMaxChannels = 24;
// Only the first four channels make the picture.
constexpr uint32_t kUsedChannels = 4;
// A PackBits run of 128 bytes takes two.
constexpr uint64_t kPackBitsRatio = 64;
constexpr uint64_t kRawRatio = 256;

enum Mode : uint16_t { kBitmap = 0, kGray = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kMultichannel = 7, kDuotone = 8, kLab = 9 };

// Big-endian 16-bit read; all PSD header fields are big-endian.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Only these mode and depth pairs pass; any other pair, or an unknown mode, is reported as "Not a
// PSD".
bool ValidModeDepth(uint16_t mode, uint16_t depth) {
  switch (mode) {
    case kBitmap: return depth == 1;
    case kIndexed:
    case kMultichannel: return depth == 8;
    case kGray:
    case kRgb:
    case kCmyk:
    case kDuotone:
    case kLab: return depth == 8 || depth == 16;
    default: return false;
  }
}

// Skips the colour mode data, image resources and layer sections and reads the compression; false on failure.
bool SkipSections(ImageStream* stream, uint16_t* compression) {
  // Each of the three sections starts with a 4-byte big-endian length; a zero length needs no
  // seek.
  for (int i = 0; i < 3; ++i) {
    uint8_t length[4];
    if (stream->Read(length, 4, 1) != 1) return false;
    const uint32_t n = PixBe32(length);
    if (n && !stream->Seek(n, 1)) return false;
  }
  uint8_t c[2];
  if (stream->Read(c, 2, 1) != 1) return false;
  *compression = Be16(c);
  return true;
}

}  // namespace

bool PixImagePSD::Encode(ImageStream*) { return false; }

size_t PixImagePSD::UnpackBits(const uint8_t* source, size_t count, uint8_t* destination, size_t size) {
  size_t in = 0, out = 0;
  // Header byte h: 128 does nothing, above 128 repeats the next byte 257 - h times (0xFE gives 3
  // copies), below 128 copies h + 1 literal bytes. Output is clipped to size and literals to what
  // the source still holds.
  while (in < count && out < size) {
    const uint8_t h = source[in++];
    if (h == 128) continue;
    if (h > 128) {
      // A repeat header with no value byte after it ends the unpacking.
      if (in >= count) break;
      size_t n = 257 - h;
      if (n > size - out) n = size - out;
      std::memset(destination + out, source[in++], n);
      out += n;
    } else {
      size_t n = h + 1u;
      if (n > count - in) n = count - in;
      if (n > size - out) n = size - out;
      std::memcpy(destination + out, source + in, n);
      in += h + 1u;
      out += n;
    }
  }
  return out;
}

bool PixImagePSD::Decode(ImageStream* stream) {
  if (!stream) return false;
  const char* message = DecodeDocument(stream);
  if (!message) return true;
  SetLastError(message);
  // The dimensions-only stop counts as success; every other message is recorded and fails.
  return Info.Escape == -1 && std::strcmp(message, "output dimensions returned") == 0;
}

const char* PixImagePSD::DecodeDocument(ImageStream* stream) {
  uint8_t h[26];
  // Always reads from the stream's start. Signature at 0, version 1 at 4, channels at 12, rows at
  // 14, columns at 18, depth at 22, mode at 24.
  if (!stream->Seek(0, 0) || stream->Read(h, sizeof h, 1) != 1 || std::memcmp(h, "8BPS", 4) != 0 || Be16(h + 4) != 1)
    return "Not a PSD";
  const uint32_t channels = Be16(h + 12);
  const uint32_t rows = PixBe32(h + 14);
  const uint32_t columns = PixBe32(h + 18);
  const uint16_t depth = Be16(h + 22);
  const uint16_t mode = Be16(h + 24);
  if (channels == 0 || channels > kMaxChannels || rows == 0 || rows > kMaxSide || columns == 0 || columns > kMaxSide ||
      !ValidModeDepth(mode, depth))
    return "Not a PSD";
  uint32_t pictureDepth = 0;
  switch (mode) {
    case kBitmap:
    case kGray:
    case kIndexed:
    case kDuotone: pictureDepth = depth; break;
    case kRgb:
    // RGB and Lab need three channels and CMYK four; with fewer the document is rejected.
    case kLab: pictureDepth = channels > 2 ? 24 : 0; break;
    case kCmyk: pictureDepth = channels > 3 ? 24 : 0; break;
    case kMultichannel: pictureDepth = 24; break;
    default: break;
  }
  if (pictureDepth == 0) return "Error reading PSD info";
  Header.biWidth = static_cast<int32_t>(columns);
  Header.biHeight = static_cast<int32_t>(rows);
  uint16_t compression = 0;
  if (!SkipSections(stream, &compression)) return "Error reading PSD info";
  Info.FrameCount = 1;
  // An Escape of -1 asks only for size and type, so return before any pixel data is read.
  if (Info.Escape == -1) {
    Info.Type = kPixPSD;
    return "output dimensions returned";
  }
  // Bytes per channel row, rounded up: 10 columns at depth 1 give 2, at depth 16 give 20.
  const uint64_t rowBytes = (uint64_t{depth} * columns + 7) / 8;
  const uint32_t used = channels < kUsedChannels ? channels : kUsedChannels;
  const uint64_t planeBytes = rowBytes * rows;
  if (!PixStreamBacks(stream, planeBytes * used, compression ? kPackBitsRatio : kRawRatio)) return "Error reading PSD data";
  if (!Create(columns, rows, pictureDepth, kPixPSD)) return "Can't allocate memory";
  if (Info.Escape) return "Cancelled";

  // The planes of the channels the picture uses, unpacked.
  ImageBlock planes(static_cast<uint8_t*>(ImageAllocZeroed(static_cast<int64_t>(planeBytes * used))));
  if (!planes) return "Error reading PSD data";
  if (compression) {
    // The count table holds one 16-bit count per row of every channel, unused ones included, so it
    // is read whole. Only the first used * rows entries are consumed.
    const uint64_t n = uint64_t{channels} * rows;
    std::vector<uint8_t> counts(n * 2);
    if (stream->Read(counts.data(), 2, n) != n) return "Error reading PSD data";
    const int64_t size = stream->Size();
    const int64_t here = stream->Tell();
    const uint64_t rest = size > here ? static_cast<uint64_t>(size - here) : 0;
    // At least one byte is allocated, so an empty remainder still gets a block.
    ImageBlock data(static_cast<uint8_t*>(ImageAlloc(static_cast<int64_t>(rest ? rest : 1))));
    if (!data) return "Error reading PSD data";
    const size_t got = stream->Read(data.get(), 1, rest);
    uint64_t at = 0;
    for (uint64_t i = 0; i < uint64_t{used} * rows && at < got; ++i) {
      uint64_t count = Be16(&counts[2 * i]);
      if (count > got - at) count = got - at;
      // Entry i is row i % rows of channel i / rows. Planes sit back to back, so i * rowBytes
      // lands on that row.
      UnpackBits(data.get() + at, count, planes.get() + i * rowBytes, rowBytes);
      // Counts are clamped to the bytes read, so a truncated file leaves the remaining rows zero.
      at += count;
    }
  } else {
    stream->Read(planes.get(), 1, planeBytes * used);  // what a short file lacks stays black
  }

  auto plane = [&](uint32_t c) { return planes.get() + uint64_t{c} * planeBytes; };
  const uint32_t step = depth == 16 ? 2 : 1;  // 16-bit samples give their high byte
  for (uint32_t y = 0; y < rows; ++y) {
    // File row y goes to picture row rows - 1 - y.
    uint8_t* row = GetBits(rows - 1 - y);
    const uint64_t base = uint64_t{y} * rowBytes;
    if (pictureDepth <= 8) {
      std::memcpy(row, plane(0) + base, rowBytes < GetEffectiveWidth() ? rowBytes : GetEffectiveWidth());
      continue;
    }
    for (uint32_t x = 0; x < columns; ++x) {
      const uint64_t s = base + uint64_t{x} * step;
      uint8_t r = 0, g = 0, b = 0;
      switch (mode) {
        case kGray:
        case kDuotone:
        case kLab: r = g = b = plane(0)[s]; break;
        case kRgb: r = plane(0)[s], g = plane(1)[s], b = plane(2)[s]; break;
        case kCmyk: {
          const uint32_t k = plane(3)[s];
          // Each colour channel is scaled by K: 200 with K 128 gives 200 * 128 / 255 = 100.
          r = static_cast<uint8_t>(plane(0)[s] * k / 255);
          g = static_cast<uint8_t>(plane(1)[s] * k / 255);
          b = static_cast<uint8_t>(plane(2)[s] * k / 255);
          break;
        }
        case kMultichannel:
          r = plane(0)[s];
          g = used > 1 ? plane(1)[s] : 0;
          b = used > 2 ? plane(2)[s] : 0;
          break;
        default: break;
      }
      // Picture pixels are stored blue, green, red.
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
  switch (mode) {
    case kBitmap:
      // Bitmap value 0 is white, 1 black.
      SetPaletteColor(0, 255, 255, 255);
      SetPaletteColor(1, 0, 0, 0);
      break;
    case kGray:
    case kDuotone:
      if (pictureDepth == 8) SetGrayPalette();
      break;
    case kIndexed: {
      uint8_t length[4];
      uint8_t map[768];
      // The indexed palette is the colour mode data right after the header: 768 bytes of 256 reds,
      // then greens, then blues.
      if (!stream->Seek(26, 0) || stream->Read(length, 4, 1) != 1 || PixBe32(length) != 768 ||
          stream->Read(map, 768, 1) != 1)
        return "Error reading PSD data";
      for (int i = 0; i < 256; ++i) SetPaletteColor(static_cast<uint8_t>(i), map[i], map[i + 256], map[i + 512]);
      break;
    }
    default: break;
  }
  return nullptr;
}
