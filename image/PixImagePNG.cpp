#include "image/PixImagePNG.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageRows.h"
#include "image/PngIdatEncoder.h"

// The functions that set a recovery point, and everything libpng may long-jump out of, hold only plain C
// data: no object with a destructor lives in a frame that a long jump can skip.

namespace {

// Deflate never packs more than about 1032 bytes into one; a picture that needs more than this many times the
// bytes left in the stream cannot be backed by it.
constexpr uint64_t kMaxInflateRatio = 1040;
constexpr uint64_t kInflateSlack = 1 << 16;

// What a decode or encode owns while libpng may long-jump: freed on every way out.
struct PngState {
  png_structp png;
  png_infop info;
  uint8_t* rows;  // one row, or every row of an interlaced file
  uint8_t* work;  // a built row of the encoder
  PngIdatEncoder idat;  // the encoder's own filtering and deflating, where it applies
  char message[256];
};

void StreamRead(png_structp png, png_bytep buffer, size_t length) {
  ImageStream* stream = static_cast<ImageStream*>(png_get_io_ptr(png));
  if (!stream || stream->Read(buffer, 1, length) != length) png_error(png, "Read Error");
}

void StreamWrite(png_structp png, png_bytep buffer, size_t length) {
  ImageStream* stream = static_cast<ImageStream*>(png_get_io_ptr(png));
  if (!stream || stream->Write(buffer, 1, length) != length) png_error(png, "Write Error");
}

void StreamFlush(png_structp png) {
  ImageStream* stream = static_cast<ImageStream*>(png_get_io_ptr(png));
  if (!stream || !stream->Flush()) png_error(png, "Flush Error");
}

[[noreturn]] void RaiseError(png_structp png, png_const_charp message) {
  PngState* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message ? message : "");
  png_longjmp(png, 1);
}

// libpng's warnings (damaged ancillary chunks and the like) do not stop a decode and are not printed.
void IgnoreWarning(png_structp, png_const_charp) {}

void ReleaseRead(PngState& state) {
  ImageFree(state.rows);
  state.rows = nullptr;
  png_destroy_read_struct(&state.png, &state.info, nullptr);
}

void ReleaseWrite(PngState& state) {
  state.idat.Release();
  ImageFree(state.rows);
  ImageFree(state.work);
  state.rows = state.work = nullptr;
  png_destroy_write_struct(&state.png, &state.info);
}

int32_t Resolution(png_uint_32 value) { return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value); }

void WriteIdatChunk(void* context, const uint8_t* data, size_t size) {
  static const png_byte kIdat[5] = {'I', 'D', 'A', 'T', 0};
  png_write_chunk(static_cast<png_structp>(context), kIdat, data, size);
}

#if defined(__x86_64__)
// Five pixels of B, G, R at a time through a byte shuffle, where the processor has one (nearly all do); each
// step writes a sixteenth byte that the next step overwrites. Returns the pixels done.
__attribute__((target("ssse3"))) int64_t SwapRedBlueShuffle(const uint8_t* row, uint8_t* out, int64_t width) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  int64_t x = 0;
  for (; x + 6 <= width; x += 5) {  // 16 bytes read and written from pixel x: pixels x to x + 5 exist
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, order));
  }
  return x;
}

int64_t SwapRedBlueWide(const uint8_t* row, uint8_t* out, int64_t width) {
  static const bool shuffle = __builtin_cpu_supports("ssse3");
  return shuffle ? SwapRedBlueShuffle(row, out, width) : 0;
}
#else
int64_t SwapRedBlueWide(const uint8_t*, uint8_t*, int64_t) { return 0; }
#endif

// One row to the file: through libpng, or (fast) reordered to R, G, B where the picture is B, G, R and handed
// to the encoder's own filter and deflate, which write the same bytes.
void WriteRow(PngState& state, uint8_t* row, bool fast, int channels, int64_t width) {
  if (!fast) {
    png_write_row(state.png, row);
    return;
  }
  const uint8_t* file = row;
  if (channels == 3) {
    uint8_t* o = state.rows;
    int64_t x = SwapRedBlueWide(row, o, width);
    o += 3 * x;
    row += 3 * x;
    for (; x < width; ++x, o += 3, row += 3) {
      const uint8_t b = row[0];
      o[0] = row[2];
      o[1] = row[1];
      o[2] = b;
    }
    file = state.rows;
  } else if (channels == 4) {
    uint8_t* o = state.rows;
    for (int64_t x = 0; x < width; ++x, o += 4, row += 4) {
      uint32_t v;
      std::memcpy(&v, row, 4);
      // B, G, R, A to R, G, B, A: the outer bytes of the low three trade places.
      v = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
      std::memcpy(o, &v, 4);
    }
    file = state.rows;
  }
  if (!state.idat.AddRow(file)) png_error(state.png, "Error saving PNG file");
}

// How the encoder lays out a picture.
enum class PngLayout { kGray, kPalette, kRgb };

}  // namespace

void PixImagePNG::WidenTwoBitRow(uint8_t* row, int64_t width) {
  for (int64_t n = width - 1; n >= 0; --n) {
    const uint8_t pixel = static_cast<uint8_t>((row[n / 4] >> (6 - 2 * (n % 4))) & 3);
    uint8_t& b = row[n / 2];
    b = (n % 2) ? static_cast<uint8_t>((b & 0xF0) | pixel) : static_cast<uint8_t>((b & 0x0F) | (pixel << 4));
  }
}

// ---- Decoding ----

bool PixImagePNG::Decode(ImageStream* stream) {
  if (!stream) {
    SetLastError("null file handler");
    return false;
  }
  PngState state;
  std::memset(&state, 0, sizeof state);
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, RaiseError, IgnoreWarning);
  if (!state.png) {
    SetLastError("Failed to create PNG structure");
    return false;
  }
  state.info = png_create_info_struct(state.png);
  if (!state.info) {
    png_destroy_read_struct(&state.png, nullptr, nullptr);
    SetLastError("Failed to initialize PNG info structure");
    return false;
  }
  if (setjmp(png_jmpbuf(state.png))) {
    ReleaseRead(state);
    SetLastError(state.message);
    return false;
  }
  png_set_read_fn(state.png, stream, StreamRead);
  png_read_info(state.png, state.info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(state.png, state.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (Info.Escape == -1) {
    Header.biWidth = Resolution(width);
    Header.biHeight = Resolution(height);
    Info.Type = kPixPNG;
    Info.FrameCount = 1;
    ReleaseRead(state);
    SetLastError("output dimensions returned");
    return true;
  }
  int channels;
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: channels = 1; break;
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    default: png_error(state.png, "unknown PNG color type");
  }
  // A few bytes that describe a huge picture cannot hold its pixels: refuse before making it.
  const int64_t streamSize = stream->Size();
  if (streamSize >= 0) {
    const int64_t left = streamSize - stream->Tell();
    const uint64_t raw = (uint64_t{png_get_rowbytes(state.png, state.info)} + 1) * height;
    if (raw > kMaxInflateRatio * static_cast<uint64_t>(left > 0 ? left : 0) + kInflateSlack)
      png_error(state.png, "PNG data too short for the picture size");
  }
  const int pixelDepth = bitDepth * channels;
  const uint32_t depth = channels == 1 ? (pixelDepth > 8 ? 8 : pixelDepth) : channels == 2 ? 8 : 24;
  if (!Create(width, height, depth, kPixPNG)) png_longjmp(state.png, 1);

  png_uint_32 xRes = 0, yRes = 0;
  int unit = 0;
  if (png_get_pHYs(state.png, state.info, &xRes, &yRes, &unit)) {
    if (unit == PNG_RESOLUTION_UNKNOWN) {
      SetXDpi(Resolution(xRes));
      SetYDpi(Resolution(yRes));
    } else if (unit == PNG_RESOLUTION_METER) {
      SetXDpi(static_cast<int32_t>(std::floor(xRes * 0.0254 + 0.5)));
      SetYDpi(static_cast<int32_t>(std::floor(yRes * 0.0254 + 0.5)));
    }
  }

  png_colorp plte = nullptr;
  int plteCount = 0;
  RGBQUAD* palette = GetPalette();
  if (png_get_PLTE(state.png, state.info, &plte, &plteCount) && plteCount > 0) {
    const int n = plteCount < static_cast<int>(GetColorCount()) ? plteCount : static_cast<int>(GetColorCount());
    for (int i = 0; i < n; ++i) palette[i] = RGBQUAD{plte[i].blue, plte[i].green, plte[i].red, 0};
    Info.NearestValid = false;
    SetImportantColors(static_cast<uint32_t>(plteCount));
  } else if (bitDepth == 2 && channels == 1) {
    for (uint8_t i = 0; i < 4; ++i) SetPaletteColor(i, i * 85, i * 85, i * 85);
  } else {
    SetGrayPalette();
  }

  png_bytep trans = nullptr;
  int transCount = 0;
  png_color_16p transColor = nullptr;
  const int shift = bitDepth == 16 ? 8 : 0;
  if (png_get_tRNS(state.png, state.info, &trans, &transCount, &transColor)) {
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
      if (transCount == 1 && trans[0] == 0) {
        // One fully transparent entry, entry 0: the form the encoder writes.
        Info.TransparentIndex = 0;
      } else if (transCount > 0) {
        const int n = transCount < static_cast<int>(GetColorCount()) ? transCount : static_cast<int>(GetColorCount());
        for (uint32_t i = 0; i < GetColorCount(); ++i)
          palette[i].rgbReserved = static_cast<int>(i) < n ? trans[i] : 255;
        Info.AlphaPaletteEnabled = true;
      }
    } else if (colorType == PNG_COLOR_TYPE_GRAY && transColor) {
      Info.TransparentIndex = transColor->gray >> shift;
    } else if (colorType == PNG_COLOR_TYPE_RGB && transColor) {
      Info.TransparentColor = RGBQUAD{static_cast<uint8_t>(transColor->blue >> shift),
                                      static_cast<uint8_t>(transColor->green >> shift),
                                      static_cast<uint8_t>(transColor->red >> shift), 0};
      Info.TransparentIndex = 0;
    }
  }
  if ((channels == 2 || channels == 4) && !CreateAlpha()) png_error(state.png, "PixImage::Create can't allocate memory");
  if (channels >= 3) png_set_bgr(state.png);
  // Samples of 16 bits keep their most significant byte.
  if (bitDepth == 16) png_set_strip_16(state.png);
  if (Info.Escape) png_longjmp(state.png, 1);
  const int passes = png_set_interlace_handling(state.png);
  SetCodecOption(passes > 1 ? kInterlaced : 0, kPixPNG);
  png_read_update_info(state.png, state.info);

  // An interlaced file is gathered whole in libpng's layout, each pass adding its pixels to the rows of the
  // passes before it; a plain file needs one row.
  const size_t rowBytes = png_get_rowbytes(state.png, state.info);
  const int64_t bufferRows = passes > 1 ? height : 1;
  state.rows = static_cast<uint8_t*>(ImageAllocZeroed(static_cast<int64_t>(rowBytes) * bufferRows));
  if (!state.rows) png_error(state.png, "PixImage::Create can't allocate memory");

  const int64_t w = width;
  const size_t imageRowBytes = Info.EffectiveWidth;
  const size_t copy = rowBytes < imageRowBytes ? rowBytes : imageRowBytes;
  for (int pass = 0; pass < passes; ++pass) {
    const bool last = pass == passes - 1;
    for (png_uint_32 y = 0; y < height; ++y) {
      if (Info.Escape) png_longjmp(state.png, 1);
      uint8_t* source = state.rows + (passes > 1 ? y * rowBytes : 0);
      png_read_row(state.png, source, nullptr);
      if (!last) continue;
      const uint32_t row = height - 1 - y;
      uint8_t* target = GetBits(row);
      uint8_t* alpha = Alpha ? Alpha + int64_t{row} * w : nullptr;
      switch (channels) {
        case 1:
          std::memcpy(target, source, copy);
          // 2-bit pixels become the nibbles of the 4-bit picture.
          if (bitDepth == 2) WidenTwoBitRow(target, w);
          break;
        case 2:
          for (int64_t x = 0; x < w; ++x) {
            target[x] = source[2 * x];
            alpha[x] = source[2 * x + 1];
          }
          break;
        case 3: std::memcpy(target, source, static_cast<size_t>(w) * 3); break;
        default:
          for (int64_t x = 0; x < w; ++x) {
            std::memcpy(target + 3 * x, source + 4 * x, 3);
            alpha[x] = source[4 * x + 3];
          }
          break;
      }
    }
  }
  png_read_end(state.png, nullptr);
  ReleaseRead(state);
  return true;
}

// ---- Encoding ----

bool PixImagePNG::Encode(ImageStream* stream) {
  if (PrecheckEncode(stream)) return false;
  PngState state;
  std::memset(&state, 0, sizeof state);
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, RaiseError, IgnoreWarning);
  if (!state.png) {
    SetLastError("Failed to create PNG structure");
    return false;
  }
  state.info = png_create_info_struct(state.png);
  if (!state.info) {
    png_destroy_write_struct(&state.png, nullptr);
    SetLastError("Failed to initialize PNG info structure");
    return false;
  }
  if (setjmp(png_jmpbuf(state.png))) {
    ReleaseWrite(state);
    SetLastError("Error saving PNG file");
    return false;
  }
  png_set_write_fn(state.png, stream, StreamWrite, StreamFlush);

  const int64_t width = GetWidth();
  const int64_t height = GetHeight();
  const uint32_t bits = GetBpp();
  const bool alpha = Alpha != nullptr;
  const RGBQUAD* palette = GetPalette();
  // Gray only when the palette is the full 8-bit ramp: a PNG gray sample of fewer bits spans black to white,
  // which a palette of entries (i, i, i) does not.
  const PngLayout layout = !HasPalette() ? PngLayout::kRgb
                           : bits == 8 && HasGrayPalette() ? PngLayout::kGray
                           : PngLayout::kPalette;
  // A colour palette with an alpha plane is written as RGB with alpha: PNG palettes carry no per-pixel alpha.
  const bool expandPalette = layout == PngLayout::kPalette && alpha;
  int colorType, bitDepth, channels;
  if (layout == PngLayout::kGray) {
    colorType = alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
    channels = alpha ? 2 : 1;
    bitDepth = 8;
  } else if (layout == PngLayout::kPalette && !alpha) {
    colorType = PNG_COLOR_TYPE_PALETTE;
    channels = 1;
    bitDepth = static_cast<int>(bits);
  } else {
    colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    channels = alpha ? 4 : 3;
    bitDepth = 8;
  }
  const int interlace = GetCodecOption(kPixPNG) == kInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
  const int32_t transparent = Info.TransparentIndex;

  png_color_16 background;
  std::memset(&background, 0, sizeof background);
  background.red = background.green = background.blue = 255;
  if (transparent >= 0) {
    const RGBQUAD t = GetTransparentColor();
    background.red = t.rgbRed;
    background.green = t.rgbGreen;
    background.blue = t.rgbBlue;
  }
  png_set_bKGD(state.png, state.info, &background);
  png_set_pHYs(state.png, state.info, static_cast<png_uint_32>(Header.biXPelsPerMeter),
               static_cast<png_uint_32>(Header.biYPelsPerMeter), PNG_RESOLUTION_METER);
  png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
               colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

  // The transparent entry of a colour palette is written as entry 0, the one entry the single transparency
  // value covers; the pixels are remapped row by row as they are written, never in the picture itself.
  int swapWith = 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    uint32_t n = GetImportantColors() ? GetImportantColors() : GetColorCount();
    if (transparent >= 0 && static_cast<uint32_t>(transparent) >= n) n = static_cast<uint32_t>(transparent) + 1;
    png_color entries[256];
    png_byte alphas[256];
    for (uint32_t i = 0; i < n; ++i) {
      entries[i] = png_color{palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue};
      alphas[i] = palette[i].rgbReserved;
    }
    if (Info.AlphaPaletteEnabled) {
      if (transparent >= 0) alphas[transparent] = 0;
      png_set_tRNS(state.png, state.info, alphas, static_cast<int>(n), nullptr);
    } else if (transparent >= 0) {
      swapWith = transparent;
      const png_color t = entries[0];
      entries[0] = entries[swapWith];
      entries[swapWith] = t;
      const png_byte zero = 0;
      png_set_tRNS(state.png, state.info, &zero, 1, nullptr);
    }
    png_set_PLTE(state.png, state.info, entries, static_cast<int>(n));
  } else if (transparent >= 0 && !alpha) {
    png_color_16 value;
    std::memset(&value, 0, sizeof value);
    if (colorType == PNG_COLOR_TYPE_GRAY) {
      value.gray = static_cast<png_uint_16>(transparent);
    } else {
      value.red = Info.TransparentColor.rgbRed;
      value.green = Info.TransparentColor.rgbGreen;
      value.blue = Info.TransparentColor.rgbBlue;
    }
    value.index = static_cast<png_byte>(transparent);
    png_set_tRNS(state.png, state.info, nullptr, 0, &value);
  }

  png_write_info(state.png, state.info);
  if (channels >= 3) png_set_bgr(state.png);
  const int passes = png_set_interlace_handling(state.png);
  const int64_t builtBytes = width * channels;
  const bool buildRows = alpha || swapWith > 0;
  if (buildRows) {
    state.work = static_cast<uint8_t*>(ImageAlloc(builtBytes > Info.EffectiveWidth ? builtBytes : Info.EffectiveWidth));
    if (!state.work) png_error(state.png, "out of memory");
  }
  // Non-interlaced 8-bit samples skip libpng's row filtering, the bulk of a large picture's encoding time, for
  // the encoder's own, which picks the same filters; small pictures stay with libpng, whose deflate window
  // then depends on the size.
  const bool fast = interlace == PNG_INTERLACE_NONE && bitDepth == 8 && colorType != PNG_COLOR_TYPE_PALETTE &&
                    static_cast<uint64_t>(builtBytes + 1) * static_cast<uint64_t>(height) >=
                        PngIdatEncoder::kMinImageBytes;
  if (fast) {
    state.rows = static_cast<uint8_t*>(ImageAlloc(builtBytes));
    if (!state.rows || !state.idat.Start(channels, static_cast<size_t>(builtBytes), WriteIdatChunk, state.png)) {
      png_error(state.png, "out of memory");
    }
  }
  // With alpha, pixels of the transparent colour of a true-colour picture are written fully transparent.
  const bool keyColor = alpha && bits == 24 && transparent >= 0;
  const RGBQUAD key = Info.TransparentColor;
  for (int pass = 0; pass < passes; ++pass) {
    for (int64_t y = height - 1; y >= 0; --y) {
      uint8_t* source = GetBits(static_cast<uint32_t>(y));
      if (!buildRows) {
        WriteRow(state, source, fast, channels, width);
        continue;
      }
      uint8_t* out = state.work;
      if (swapWith > 0) {
        std::memcpy(out, source, Info.EffectiveWidth);
        for (int64_t x = 0; x < width; ++x) {
          const uint8_t i = PixRowIndex(out, bits, x);
          if (i == 0) PixRowSetIndex(out, bits, x, static_cast<uint8_t>(swapWith));
          else if (i == swapWith) PixRowSetIndex(out, bits, x, 0);
        }
      } else {
        const uint8_t* a = Alpha + y * width;
        for (int64_t x = 0; x < width; ++x) {
          if (channels == 2) {
            out[2 * x] = source[x];
            out[2 * x + 1] = a[x];
            continue;
          }
          uint8_t* o = out + 4 * x;
          if (expandPalette) {
            const RGBQUAD c = palette[PixRowIndex(source, bits, x)];
            o[0] = c.rgbBlue;
            o[1] = c.rgbGreen;
            o[2] = c.rgbRed;
          } else {
            std::memcpy(o, source + 3 * x, 3);
          }
          o[3] = keyColor && o[0] == key.rgbBlue && o[1] == key.rgbGreen && o[2] == key.rgbRed ? 0 : a[x];
        }
      }
      WriteRow(state, out, fast, channels, width);
    }
  }
  if (fast) {
    // libpng did not see the image data, so its end-of-file call would refuse; the end is written here.
    if (!state.idat.Finish()) png_error(state.png, "Error saving PNG file");
    static const png_byte kIend[5] = {'I', 'E', 'N', 'D', 0};
    png_write_chunk(state.png, kIend, nullptr, 0);
  } else {
    png_write_end(state.png, nullptr);
  }
  ReleaseWrite(state);
  return true;
}
