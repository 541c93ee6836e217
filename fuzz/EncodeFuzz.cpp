// Every format the image container writes: a small picture of any depth, palette, alpha plane, transparent
// index, resolution, quality and codec option word, written in one format and read back by the same format's
// reader. A file our writer reports as written that our reader refuses, or reads at another size, is a fault.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "image/ImageStream.h"
#include "image/PixImage.h"
#include "image/PixImageFormat.h"

namespace {

// The formats with a writer; the rest (metafiles, camera RAW, PSD) only read.
constexpr uint32_t kWritten[] = {kPixBMP, kPixGIF, kPixJPG, kPixPNG, kPixICO, kPixTIF, kPixTGA, kPixPCX, kPixWBMP,
                                 kPixJP2, kPixJPC, kPixPGX, kPixPNM, kPixRAS, kPixJBG, kPixMNG, kPixSKA, kPixDCX};
constexpr uint32_t kDepths[] = {1, 4, 8, 24};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ParameterReader in(data, size);
  const uint32_t type = kWritten[in.Byte() % (sizeof kWritten / sizeof kWritten[0])];
  const uint32_t width = static_cast<uint32_t>(in.InRange(1, 48)), height = static_cast<uint32_t>(in.InRange(1, 48));
  const uint32_t bits = kDepths[in.Byte() % 4];
  const uint8_t extras = in.Byte();

  PixImage picture;
  if (!picture.Create(width, height, bits, type)) return 0;
  if (bits <= 8) {
    if (extras & 1) {
      picture.SetGrayPalette();
    } else {
      for (uint32_t i = 0; i < (1u << bits); ++i) {
        const uint8_t rgb[3] = {in.Byte(), in.Byte(), in.Byte()};
        picture.SetPaletteColor(static_cast<uint8_t>(i), rgb[0], rgb[1], rgb[2]);
      }
    }
  }
  if (extras & 2) picture.SetTransparentIndex(in.Byte() % (bits <= 8 ? (1 << bits) : 256));
  if (extras & 4) picture.CreateAlpha();
  if (extras & 8) {
    picture.SetXDpi(in.InRange(0, 1200));
    picture.SetYDpi(in.InRange(0, 1200));
  }
  picture.SetQuality(static_cast<uint8_t>(in.Byte() % 101));
  // The option word: small values for the codecs that pick by number, or any bits.
  const uint32_t option = extras & 16 ? in.Word() : in.Byte() % 8;
  picture.SetCodecOption(option, type);

  // The rows and the alpha plane from the rest of the input, repeated.
  const uint8_t* pixels = in.Rest();
  const size_t pixelCount = in.RestSize();
  size_t at = 0;
  auto next = [&]() -> uint8_t { return pixelCount ? pixels[at++ % pixelCount] : 0; };
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = picture.GetBits(y);
    for (uint32_t i = 0; i < picture.GetEffectiveWidth(); ++i) row[i] = next();
  }
  if (extras & 4) {
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) picture.SetAlpha(x, y, next());
    }
  }

  uint8_t* encoded = nullptr;
  int64_t encodedSize = 0;
  if (!picture.EncodeMemory(&encoded, &encodedSize, type)) {
    std::free(encoded);
    return 0;
  }
  // The memory stream reads a block from the C heap that stays the caller's.
  ImageMemoryStream stream(encoded, encodedSize);
  PixImage back;
  const bool read = back.Decode(&stream, type);
  std::free(stream.GetBuffer(true));
  if (!read) {
    std::fprintf(stderr, "format %u: wrote %lld bytes, read back: %s\n", type, static_cast<long long>(encodedSize),
                 back.GetLastError());
    __builtin_trap();
  }
  if (back.GetWidth() != static_cast<int32_t>(width) || back.GetHeight() != static_cast<int32_t>(height)) {
    std::fprintf(stderr, "format %u: %ux%u read back as %dx%d\n", type, width, height, back.GetWidth(),
                 back.GetHeight());
    __builtin_trap();
  }
  return 0;
}
