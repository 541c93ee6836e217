// PixImageTIF decoding: one page of a TIFF into the picture, through libtiff's RGBA reader for the colour
// models it converts (YCbCr, CMYK, LogLuv, CIE L*a*b*, 16-bit RGB) and through strips or tiles for gray,
// palette and 8-bit RGB pages, then turned by the page's orientation.
#include <tiffio.h>

#include <cmath>
#include <cstring>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageRows.h"
#include "image/PixImageTIF.h"

namespace {

// A resolution from a file, kept to what the picture's fields hold (0 becomes 96 through the setters).
int32_t DpiFrom(double value) {
  if (!(value > 0)) return 0;
  if (value >= 65535.0) return 65535;
  return static_cast<int32_t>(value);
}

int32_t OffsetFrom(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Hands out the rows of one page in file order, whether it is stored in strips or in tiles, reading each strip
// or row of tiles once. Rows of pages with separate planes hold the first plane only.
class TiffRows {
 public:
  TiffRows(TIFF* handle, uint32_t width, uint32_t height) : handle_(handle), width_(width), height_(height) {}
  ~TiffRows() {
    ImageFree(buffer_);
    ImageFree(tile_);
  }
  TiffRows(const TiffRows&) = delete;
  TiffRows& operator=(const TiffRows&) = delete;

  // False when the buffers cannot be had.
  bool Init() {
    tiled_ = TIFFIsTiled(handle_) != 0;
    scanline_ = TIFFScanlineSize64(handle_);
    if (scanline_ == 0) return false;
    if (tiled_) {
      TIFFGetField(handle_, TIFFTAG_TILEWIDTH, &tileWidth_);
      TIFFGetField(handle_, TIFFTAG_TILELENGTH, &tileLength_);
      tileSize_ = TIFFTileSize64(handle_);
      tileRowBytes_ = TIFFTileRowSize64(handle_);
      if (tileWidth_ == 0 || tileLength_ == 0 || tileSize_ == 0) return false;
      span_ = tileLength_;
      tile_ = static_cast<uint8_t*>(ImageAlloc(static_cast<int64_t>(tileSize_)));
      if (!tile_) return false;
    } else {
      uint32_t rowsPerStrip = height_;
      TIFFGetFieldDefaulted(handle_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
      span_ = rowsPerStrip == 0 || rowsPerStrip > height_ ? height_ : rowsPerStrip;
    }
    // Strips and tiles may decode to a little more than their rows; the buffer holds a whole strip.
    const uint64_t bytes = tiled_ ? uint64_t{span_} * scanline_ + tileSize_ : TIFFStripSize64(handle_);
    const uint64_t need = uint64_t{span_} * scanline_;
    buffer_ = static_cast<uint8_t*>(ImageAllocZeroed(static_cast<int64_t>(bytes > need ? bytes : need)));
    bufferBytes_ = bytes > need ? bytes : need;
    return buffer_ != nullptr && bytes <= INT32_MAX;
  }

  uint64_t Scanline() const { return scanline_; }

  // Row y of the page, or null when its strip or tiles could not be read (message already noted by libtiff).
  const uint8_t* Row(uint32_t y) {
    const uint32_t first = y - y % span_;
    if (!loaded_ || first != first_) {
      loaded_ = true;
      first_ = first;
      good_ = tiled_ ? LoadTiles(first) : LoadStrip(first);
    }
    return good_ ? buffer_ + uint64_t{y - first} * scanline_ : nullptr;
  }

  bool TileFailed() const { return tiled_ && loaded_ && !good_; }

 private:
  bool LoadStrip(uint32_t first) {
    const tstrip_t strip = TIFFComputeStrip(handle_, first, 0);
    return TIFFReadEncodedStrip(handle_, strip, buffer_, static_cast<tmsize_t>(bufferBytes_)) >= 0;
  }

  bool LoadTiles(uint32_t first) {
    for (uint32_t x = 0; x < width_; x += tileWidth_) {
      if (TIFFReadTile(handle_, tile_, x, first, 0, 0) < 0) return false;
      const uint64_t at = uint64_t{x / tileWidth_} * tileRowBytes_;
      if (at >= scanline_) break;
      const uint64_t n = scanline_ - at < tileRowBytes_ ? scanline_ - at : tileRowBytes_;
      const uint32_t rows = height_ - first < tileLength_ ? height_ - first : tileLength_;
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(buffer_ + r * scanline_ + at, tile_ + uint64_t{r} * tileRowBytes_, static_cast<size_t>(n));
    }
    return true;
  }

  TIFF* handle_;
  uint32_t width_, height_;
  bool tiled_ = false;
  uint64_t scanline_ = 0;
  uint32_t tileWidth_ = 0, tileLength_ = 0;
  uint64_t tileSize_ = 0, tileRowBytes_ = 0;
  uint32_t span_ = 1;
  uint8_t* buffer_ = nullptr;
  uint64_t bufferBytes_ = 0;
  uint8_t* tile_ = nullptr;
  bool loaded_ = false;
  bool good_ = false;
  uint32_t first_ = 0;
};

// Sample s of pixel x of a row of packed samples of the given width (16-bit samples come in host order).
uint32_t Sample(const uint8_t* row, uint64_t index, uint32_t bits) {
  switch (bits) {
    case 8: return row[index];
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + 2 * index, 2);
      return v;
    }
    default: {
      uint64_t bit = index * bits;
      uint32_t v = 0;
      for (uint32_t i = 0; i < bits; ++i, ++bit) v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
      return v;
    }
  }
}

int BitLength(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

}  // namespace

bool PixImageTIF::Decode(ImageStream* stream) {
  libraryError_[0] = 0;
  if (!stream) {
    SetLastError("null file handler");
    return false;
  }
  TIFF* handle = Open(stream, "rm");
  if (!handle) return Fail("Error encountered while opening TIFF file");
  const tdir_t pages = TIFFNumberOfDirectories(handle);
  Info.FrameCount = pages > INT32_MAX ? INT32_MAX : static_cast<int32_t>(pages);
  bool ok;
  if (Info.Frame < 0 || (Info.Frame > 0 && !TIFFSetDirectory(handle, static_cast<tdir_t>(Info.Frame)))) {
    ok = Fail("Error: page not present in TIFF file");
  } else {
    ok = DecodePage(handle);
  }
  TIFFClose(handle);
  return ok;
}

bool PixImageTIF::DecodePage(tiff* handle) {
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bitsPerSample = 1, photometric = PHOTOMETRIC_MINISWHITE, orientation = ORIENTATION_TOPLEFT;
  uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  TIFFGetField(handle, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(handle, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(handle, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(handle, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(handle, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(handle, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFGetField(handle, TIFFTAG_PHOTOMETRIC, &photometric)) {
    // Files without the tag: gray for one sample, RGB for three or more.
    photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  if (Info.Escape == -1) {
    Header.biWidth = width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
    Header.biHeight = height > INT32_MAX ? INT32_MAX : static_cast<int32_t>(height);
    Info.Type = kPixTIF;
    SetLastError("output dimensions returned");
    return true;
  }

  uint16_t unit = RESUNIT_INCH;
  float xRes = 0, yRes = 0, xPos = 0, yPos = 0;
  TIFFGetFieldDefaulted(handle, TIFFTAG_RESOLUTIONUNIT, &unit);
  const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
  const double round = unit == RESUNIT_CENTIMETER ? 0.5 : 0.0;
  if (TIFFGetField(handle, TIFFTAG_XRESOLUTION, &xRes)) SetXDpi(DpiFrom(xRes * scale + round));
  if (TIFFGetField(handle, TIFFTAG_YRESOLUTION, &yRes)) SetYDpi(DpiFrom(yRes * scale + round));
  if (TIFFGetField(handle, TIFFTAG_XPOSITION, &xPos)) Info.XOffset = OffsetFrom(xPos);
  if (TIFFGetField(handle, TIFFTAG_YPOSITION, &yPos)) Info.YOffset = OffsetFrom(yPos);

  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetField(handle, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  const bool associated = extraCount > 0 && extraTypes && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;

  // JPEG pages over YCbCr: libjpeg turns them into RGB itself, far faster than the RGBA reader.
  if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG && bitsPerSample == 8 && samples == 3 &&
      planar == PLANARCONFIG_CONTIG && TIFFSetField(handle, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
    photometric = PHOTOMETRIC_RGB;
  // 8-bit RGB in one plane is read as stored, so that straight alpha stays straight; the other colour
  // models go through libtiff's RGBA reader, which converts them.
  const bool directRgb = photometric == PHOTOMETRIC_RGB && bitsPerSample == 8 && planar == PLANARCONFIG_CONTIG &&
                         (samples == 3 || (samples == 4 && !associated));
  const bool rgba = !directRgb && (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_SEPARATED ||
                                   photometric == PHOTOMETRIC_YCBCR || photometric == PHOTOMETRIC_LOGL ||
                                   photometric == PHOTOMETRIC_LOGLUV || photometric == PHOTOMETRIC_CIELAB);
  const bool bilevel = bitsPerSample == 1 && (photometric == PHOTOMETRIC_MINISWHITE ||
                                              photometric == PHOTOMETRIC_MINISBLACK ||
                                              photometric == PHOTOMETRIC_PALETTE);
  uint32_t depth;
  if (bilevel) depth = 1;
  else if (rgba || directRgb) depth = 24;
  else if (bitsPerSample == 4) depth = 4;
  else depth = photometric == PHOTOMETRIC_PALETTE && bitsPerSample > 8 ? 24 : 8;

  if (Info.Escape) return Fail("Cancelled");
  if (!Create(width, height, depth, kPixTIF)) return Fail("PixImageTIF can't create image");
  const bool withAlpha = (samples == 4 && photometric != PHOTOMETRIC_SEPARATED && (rgba || directRgb)) ||
                         (samples == 2 && bitsPerSample == 8);
  if (withAlpha && !CreateAlpha()) return Fail("PixImageTIF can't create image");
  SetCodecOption(compression, kPixTIF);

  const bool ok = rgba ? ReadRgbaPage(handle, orientation, withAlpha)
                       : ReadScanlinePage(handle, photometric, bitsPerSample, samples, directRgb);
  return ok && ApplyOrientation(orientation);
}

bool PixImageTIF::ReadRgbaPage(tiff* handle, uint16_t orientation, bool withAlpha) {
  const int64_t width = GetWidth(), height = GetHeight();
  uint32_t* raster = static_cast<uint32_t*>(ImageAlloc(width * height * 4));
  if (!raster) return Fail("No space for raster buffer");
  // Asked for the page's own orientation, libtiff hands the rows over as stored; the turn comes after.
  const int got = TIFFReadRGBAImageOriented(handle, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                            raster, orientation >= 1 && orientation <= 8 ? orientation : 1, 1);
  if (!got) {
    ImageFree(raster);
    return Fail("Corrupted TIFF file!");
  }
  for (int64_t r = 0; r < height; ++r) {
    if (Info.Escape) {
      ImageFree(raster);
      return Fail("Cancelled");
    }
    const int64_t y = height - 1 - r;
    uint8_t* target = GetBits(static_cast<uint32_t>(y));
    uint8_t* alpha = withAlpha ? Alpha + y * width : nullptr;
    const uint32_t* source = raster + r * width;
    for (int64_t x = 0; x < width; ++x) {
      const uint32_t p = source[x];
      target[3 * x] = static_cast<uint8_t>(TIFFGetB(p));
      target[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(p));
      target[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(p));
      if (alpha) alpha[x] = static_cast<uint8_t>(TIFFGetA(p));
    }
  }
  ImageFree(raster);
  return true;
}

bool PixImageTIF::ReadScanlinePage(tiff* handle, uint16_t photometric, uint16_t bitsPerSample, uint16_t samples,
                                   bool rgb) {
  if (bitsPerSample == 0 || bitsPerSample > 16) return Fail("Unsupported TIFF bits per sample");
  if (photometric == PHOTOMETRIC_PALETTE && bitsPerSample > 16) return Fail("Too big palette to handle");
  const uint32_t width = static_cast<uint32_t>(GetWidth());
  const uint32_t height = static_cast<uint32_t>(GetHeight());
  const uint32_t depth = GetBpp();
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(handle, TIFFTAG_PLANARCONFIG, &planar);
  // Samples per pixel in a row as read: one when the planes are separate (the first plane is read).
  const uint32_t stride = planar == PLANARCONFIG_CONTIG ? samples : 1;

  // The palette: a ramp for gray pages (reversed where white is zero), the colour map for palette pages.
  uint16_t* mapRed = nullptr;
  uint16_t* mapGreen = nullptr;
  uint16_t* mapBlue = nullptr;
  const bool mapped = photometric == PHOTOMETRIC_PALETTE;
  if (mapped && !TIFFGetField(handle, TIFFTAG_COLORMAP, &mapRed, &mapGreen, &mapBlue))
    return Fail("Unable to allocate TIFF palette");
  // Old writers stored 8-bit colour maps; any entry above 255 means 16-bit entries.
  int mapShift = 0;
  const uint32_t mapEntries = mapped ? 1u << bitsPerSample : 0;
  for (uint32_t i = 0; i < mapEntries; ++i)
    if (mapRed[i] > 255 || mapGreen[i] > 255 || mapBlue[i] > 255) mapShift = 8;
  const bool wide = !rgb && !mapped && bitsPerSample > 8;  // gray samples narrowed to 8 bits
  if (depth <= 8) {
    const uint32_t levels = 1u << (bitsPerSample > 8 ? 8 : bitsPerSample);
    for (uint32_t i = 0; i < levels && i < GetColorCount(); ++i) {
      if (mapped) {
        SetPaletteColor(static_cast<uint8_t>(i), static_cast<uint8_t>(mapRed[i] >> mapShift),
                        static_cast<uint8_t>(mapGreen[i] >> mapShift), static_cast<uint8_t>(mapBlue[i] >> mapShift));
      } else {
        uint8_t v = static_cast<uint8_t>(levels > 1 ? i * 255 / (levels - 1) : 0);
        if (photometric == PHOTOMETRIC_MINISWHITE) v = static_cast<uint8_t>(255 - v);
        SetPaletteColor(static_cast<uint8_t>(i), v, v, v);
      }
    }
  }

  TiffRows rows(handle, width, height);
  if (!rows.Init()) return Fail("PixImageTIF can't allocate memory");
  // Gray samples of more than 8 bits keep their top 8 significant bits: each row is narrowed by what its own
  // largest sample needs, and rows narrowed less are brought to the page's largest shift at the end.
  uint8_t* shifts = wide ? static_cast<uint8_t*>(ImageAllocZeroed(height)) : nullptr;
  if (wide && !shifts) return Fail("PixImageTIF can't allocate memory");
  const bool plain = !rgb && stride == 1 && bitsPerSample == depth;
  int pageShift = 0;
  bool ok = true;
  for (uint32_t r = 0; r < height; ++r) {
    if (Info.Escape) {
      ok = Fail("Cancelled");
      break;
    }
    const uint8_t* source = rows.Row(r);
    if (!source) {
      // A strip that cannot be read leaves its rows black; tiles that cannot are a damaged file.
      if (rows.TileFailed()) {
        ok = Fail("Corrupted tiled TIFF file!");
        break;
      }
      continue;
    }
    const uint32_t y = height - 1 - r;
    uint8_t* target = GetBits(y);
    if (plain) {
      const uint64_t n = rows.Scanline() < Info.EffectiveWidth ? rows.Scanline() : Info.EffectiveWidth;
      std::memcpy(target, source, static_cast<size_t>(n));
    } else if (rgb) {
      uint8_t* alpha = Alpha ? Alpha + uint64_t{y} * width : nullptr;
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = source + uint64_t{x} * samples;
        target[3 * x] = p[2];
        target[3 * x + 1] = p[1];
        target[3 * x + 2] = p[0];
        if (alpha) alpha[x] = p[3];
      }
    } else if (wide) {
      uint32_t largest = 0;
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t v = Sample(source, uint64_t{x} * stride, bitsPerSample);
        largest = v > largest ? v : largest;
      }
      const int shift = BitLength(largest) > 8 ? BitLength(largest) - 8 : 0;
      shifts[y] = static_cast<uint8_t>(shift);
      pageShift = shift > pageShift ? shift : pageShift;
      for (uint32_t x = 0; x < width; ++x)
        target[x] = static_cast<uint8_t>(Sample(source, uint64_t{x} * stride, bitsPerSample) >> shift);
    } else if (depth == 24) {
      // Palette entries of more than 8 bits: each sample looked up in the colour map.
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t i = Sample(source, uint64_t{x} * stride, bitsPerSample);
        target[3 * x] = static_cast<uint8_t>(mapBlue[i] >> mapShift);
        target[3 * x + 1] = static_cast<uint8_t>(mapGreen[i] >> mapShift);
        target[3 * x + 2] = static_cast<uint8_t>(mapRed[i] >> mapShift);
      }
    } else {
      uint8_t* alpha = Alpha && stride >= 2 ? Alpha + uint64_t{y} * width : nullptr;
      for (uint32_t x = 0; x < width; ++x) {
        const uint64_t at = uint64_t{x} * stride;
        PixRowSetIndex(target, depth, x, static_cast<uint8_t>(Sample(source, at, bitsPerSample)));
        if (alpha) alpha[x] = source[at + 1];
      }
    }
  }
  if (ok && wide) {
    for (uint32_t y = 0; y < height; ++y) {
      const int more = pageShift - shifts[y];
      if (more <= 0) continue;
      uint8_t* target = GetBits(y);
      for (uint32_t x = 0; x < width; ++x) target[x] = static_cast<uint8_t>(target[x] >> more);
    }
  }
  ImageFree(shifts);
  return ok;
}

bool PixImageTIF::ApplyOrientation(uint16_t orientation) {
  // Row 0 of the file is the picture's top row and column 0 its left column; the orientation says where they
  // belong on the page.
  switch (orientation) {
    case ORIENTATION_TOPRIGHT: return Mirror();
    case ORIENTATION_BOTRIGHT: return Flip() && Mirror();
    case ORIENTATION_BOTLEFT: return Flip();
    case ORIENTATION_LEFTTOP: return RotateRight() && Mirror();
    case ORIENTATION_RIGHTTOP: return RotateRight();
    case ORIENTATION_RIGHTBOT: return RotateLeft() && Mirror();
    case ORIENTATION_LEFTBOT: return RotateLeft();
    default: return true;
  }
}
