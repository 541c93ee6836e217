// PixImageTIF: the client procedures over an ImageStream, opening and closing handles, and encoding.
#include "image/PixImageTIF.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstring>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageRows.h"

namespace {

// libtiff's own allocations (strip buffers, tag arrays) above this are refused rather than attempted.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t{1} << 30;

ImageStream* StreamOf(thandle_t handle) { return static_cast<ImageStream*>(handle); }

tmsize_t TiffStreamRead(thandle_t handle, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(StreamOf(handle)->Read(buffer, 1, static_cast<size_t>(size)));
}

tmsize_t TiffStreamWrite(thandle_t handle, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(StreamOf(handle)->Write(buffer, 1, static_cast<size_t>(size)));
}

toff_t TiffStreamSeek(thandle_t handle, toff_t offset, int origin) {
  if (offset == static_cast<toff_t>(-1)) return static_cast<toff_t>(-1);
  ImageStream* stream = StreamOf(handle);
  // Offsets from the current position or the end arrive as two's-complement 64-bit values.
  if (!stream->Seek(static_cast<int64_t>(offset), origin)) return static_cast<toff_t>(-1);
  return origin == SEEK_SET ? offset : static_cast<toff_t>(stream->Tell());
}

// The stream stays open: its owner closes it.
int TiffStreamClose(thandle_t) { return 0; }

toff_t TiffStreamSize(thandle_t handle) { return static_cast<toff_t>(StreamOf(handle)->Size()); }

int TiffStreamMap(thandle_t, void**, toff_t*) { return 0; }

void TiffStreamUnmap(thandle_t, void*, toff_t) {}

int ErrorHandler(TIFF*, void* user, const char* module, const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  char message[sizeof text + 256];
  if (module && *module) std::snprintf(message, sizeof message, "%s: %s", module, text);
  else std::snprintf(message, sizeof message, "%s", text);
  static_cast<PixImageTIF*>(user)->NoteLibraryError(message);
  return 1;
}

// Warnings (unknown tags and the like) neither stop a call nor get printed.
int WarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The compression a page is written with: the option when the page can carry it, else the depth's own.
uint32_t ChooseCompression(uint32_t option, uint32_t bits, bool alpha, uint16_t photometric) {
  uint32_t byDepth = bits == 1 ? COMPRESSION_CCITTFAX4
                     : bits == 4 || bits == 8 ? COMPRESSION_LZW
                     : bits == 24 ? PixImageTIF::kJpegYCbCr
                                  : COMPRESSION_NONE;
  // JPEG holds no alpha worth keeping: pages with alpha are written lossless.
  if (bits == 24 && alpha) byDepth = COMPRESSION_LZW;
  const uint32_t wanted = option ? option : byDepth;
  const bool fax = wanted == COMPRESSION_CCITTRLE || wanted == COMPRESSION_CCITTFAX3 ||
                   wanted == COMPRESSION_CCITTFAX4;
  const bool jpeg = wanted == COMPRESSION_JPEG || wanted == PixImageTIF::kJpegYCbCr;
  // Fax codings carry one bit per pixel only; JPEG carries neither palettes, nor alpha, nor fewer than 8 bits.
  if (fax && bits != 1) return byDepth;
  if (jpeg && ((bits != 24 && !(bits == 8 && photometric == PHOTOMETRIC_MINISBLACK)) || alpha)) return byDepth;
  return wanted;
}

}  // namespace

PixImageTIF::PixImageTIF() : PixImage(kPixTIF) {
  libraryError_[0] = 0;
  InitYCbCr();
}

PixImageTIF::~PixImageTIF() { CloseHandle(); }

void PixImageTIF::NoteLibraryError(const char* message) {
  if (libraryError_[0]) return;
  std::snprintf(libraryError_, sizeof libraryError_, "%.255s", message);
}

bool PixImageTIF::Fail(const char* message) {
  char text[256];
  if (libraryError_[0] && *message) std::snprintf(text, sizeof text, "%.120s: %.130s", message, libraryError_);
  else std::snprintf(text, sizeof text, "%.255s", *message ? message : libraryError_);
  SetLastError(text);
  return false;
}

tiff* PixImageTIF::Open(ImageStream* stream, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, ErrorHandler, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options, WarningHandler, this);
  TIFF* handle = TIFFClientOpenExt("TIFF IMAGE", mode, static_cast<thandle_t>(stream), TiffStreamRead,
                                   TiffStreamWrite, TiffStreamSeek, TiffStreamClose, TiffStreamSize, TiffStreamMap,
                                   TiffStreamUnmap, options);
  TIFFOpenOptionsFree(options);
  return handle;
}

void PixImageTIF::CloseHandle() {
  if (handle_) TIFFClose(handle_);
  handle_ = nullptr;
  handleStream_ = nullptr;
  fileStream_.reset();
  multipage_ = false;
  pageCount_ = 0;
}

// ---- Encoding ----

bool PixImageTIF::Encode(ImageStream* stream, bool append) {
  libraryError_[0] = 0;
  if (handle_) stream = handleStream_;
  if (PrecheckEncode(stream)) {
    CloseHandle();
    return false;
  }
  if (!handle_) {
    // An empty stream starts a new file; one that holds a TIFF gets the page appended after its last one.
    const int64_t size = stream->Size();
    handle_ = Open(stream, size > 0 ? "a" : "w");
    if (!handle_) {
      CloseHandle();
      return Fail("initialization fail");
    }
    handleStream_ = stream;
    // Pages appended to a file that has some already (a multipage file reopened after a failed page) go on with
    // the file's numbering.
    if (size > 0) pageCount_ = static_cast<int32_t>(TIFFNumberOfDirectories(handle_));
  }
  if (append || pageCount_ > 0) multipage_ = true;
  ++pageCount_;
  if (!EncodeBody(handle_, multipage_, pageCount_, pageCount_)) {
    CloseHandle();
    return Fail("Error saving TIFF file");
  }
  if (append) {
    if (!TIFFWriteDirectory(handle_)) {
      CloseHandle();
      return Fail("Error saving TIFF directory");
    }
    return true;
  }
  const bool flushed = TIFFFlush(handle_) != 0;
  CloseHandle();
  if (!flushed) return Fail("Error saving TIFF directory");
  return true;
}

bool PixImageTIF::EncodeFile(FILE* file, bool append) {
  if (handle_) return Encode(handleStream_, append);
  if (!file) return Encode(static_cast<ImageStream*>(nullptr), append);
  fileStream_ = std::make_unique<ImageFileStream>(file);
  const bool ok = Encode(fileStream_.get(), append);
  // Without a handle left open nothing writes through the stream any more.
  if (!handle_) fileStream_.reset();
  return ok;
}

bool PixImageTIF::EncodeMemory(uint8_t** buffer, int64_t* size) {
  if (!buffer || *buffer) {
    SetLastError("the buffer must be empty");
    return false;
  }
  ImageMemoryStream stream;
  if (!stream.Open()) return false;
  // A page of its own: a multipage file this image may be appending to is not touched.
  PixImageTIF page;
  page.ShareFrom(this);
  if (!page.Encode(&stream, false)) {
    SetLastError(page.GetLastError());
    return false;
  }
  *buffer = stream.GetBuffer(true);
  if (size) *size = stream.Size();
  return true;
}

void PixImageTIF::InitYCbCr() {
  for (int i = 0; i < 256; ++i) {
    lumaRed_[i] = i * yCbCrCoefficients_[0];
    lumaGreen_[i] = i * yCbCrCoefficients_[1];
    lumaBlue_[i] = i * yCbCrCoefficients_[2];
  }
  cbScale_ = 1.0f / (2.0f - 2.0f * yCbCrCoefficients_[2]);
  crScale_ = 1.0f / (2.0f - 2.0f * yCbCrCoefficients_[0]);
}

uint8_t PixImageTIF::ScaleToByte(float x, float low, float high, float range) {
  const float v = low + (high - low) * x / range + 0.5f;
  if (v >= 256.0f) return 255;
  if (v <= 0.0f) return 0;
  return static_cast<uint8_t>(v);
}

void PixImageTIF::PackYCbCrRows(const uint8_t* const* rows, uint32_t count, uint32_t width, uint8_t* out) const {
  for (uint32_t r = 0; r < count; ++r) {
    const uint8_t* p = rows[r];
    for (uint32_t x = 0; x < width; ++x, p += 3, out += 3) {
      const uint8_t blue = p[0], green = p[1], red = p[2];
      const float y = lumaRed_[red] + lumaGreen_[green] + lumaBlue_[blue];
      out[0] = ScaleToByte(y, 0, 255, 255);
      out[1] = ScaleToByte(cbScale_ * (blue - y), 128, 255, 127);
      out[2] = ScaleToByte(crScale_ * (red - y), 128, 255, 127);
    }
  }
}

bool PixImageTIF::WriteYCbCrStrips(tiff* handle, uint32_t width, uint32_t height, uint32_t rowsPerStrip) {
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  uint8_t* strip = static_cast<uint8_t*>(ImageAlloc(int64_t{width} * rowsPerStrip * 3));
  const uint8_t** rows = static_cast<const uint8_t**>(ImageAlloc(int64_t{rowsPerStrip} * sizeof(uint8_t*)));
  bool ok = strip && rows;
  for (uint32_t first = 0, index = 0; ok && first < height; first += rowsPerStrip, ++index) {
    const uint32_t count = height - first < rowsPerStrip ? height - first : rowsPerStrip;
    for (uint32_t r = 0; r < count; ++r) rows[r] = GetBits(height - 1 - (first + r));
    PackYCbCrRows(rows, count, width, strip);
    ok = TIFFWriteEncodedStrip(handle, index, strip, static_cast<tmsize_t>(width) * count * 3) >= 0;
  }
  ImageFree(strip);
  ImageFree(rows);
  return ok;
}

bool PixImageTIF::EncodeBody(tiff* handle, bool multipage, int32_t page, int32_t pageCount) {
  const uint32_t width = static_cast<uint32_t>(GetWidth());
  const uint32_t height = static_cast<uint32_t>(GetHeight());
  const uint32_t bits = GetBpp();
  const RGBQUAD* palette = GetPalette();
  // Alpha travels with 24-bit pages (RGBA) and 8-bit pages (index and alpha).
  const bool alpha = Alpha && (bits == 24 || bits == 8);
  const uint16_t samples = bits == 24 ? (alpha ? 4 : 3) : (alpha ? 2 : 1);
  const uint16_t bitsPerSample = bits >= 24 ? 8 : static_cast<uint16_t>(bits);

  uint16_t photometric;
  bool invert = false;
  if (bits == 1) {
    // White is zero: a picture whose entry 0 is the darker one is written with its bits inverted.
    photometric = PHOTOMETRIC_MINISWHITE;
    invert = PixGray(palette[0].rgbRed, palette[0].rgbGreen, palette[0].rgbBlue) <
             PixGray(palette[1].rgbRed, palette[1].rgbGreen, palette[1].rgbBlue);
  } else if (bits == 4 || bits == 8) {
    // A gray sample of fewer than 8 bits spans black to white, which entries (i, i, i) do not.
    photometric = bits == 8 && HasGrayPalette() ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
  } else {
    photometric = PHOTOMETRIC_RGB;
  }

  bool ok = TIFFSetField(handle, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(handle, TIFFTAG_IMAGELENGTH, height) &&
            TIFFSetField(handle, TIFFTAG_SAMPLESPERPIXEL, samples) &&
            TIFFSetField(handle, TIFFTAG_BITSPERSAMPLE, bitsPerSample) &&
            TIFFSetField(handle, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(handle, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(handle, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
            TIFFSetField(handle, TIFFTAG_XRESOLUTION, static_cast<double>(Info.XDpi)) &&
            TIFFSetField(handle, TIFFTAG_YRESOLUTION, static_cast<double>(Info.YDpi));
  if (alpha) {
    // Straight (unassociated) alpha, as the picture keeps it: without this readers drop the channel.
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    ok = ok && TIFFSetField(handle, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (multipage) {
    char name[32];
    std::snprintf(name, sizeof name, "Page %d", page);
    ok = ok && TIFFSetField(handle, TIFFTAG_SUBFILETYPE, static_cast<uint32_t>(FILETYPE_PAGE)) &&
         TIFFSetField(handle, TIFFTAG_PAGENUMBER, page, pageCount) && TIFFSetField(handle, TIFFTAG_PAGENAME, name);
  } else {
    ok = ok && TIFFSetField(handle, TIFFTAG_SUBFILETYPE, static_cast<uint32_t>(0));
  }
  if (ok && photometric == PHOTOMETRIC_PALETTE) {
    uint16_t map[3][256];
    std::memset(map, 0, sizeof map);
    for (uint32_t i = 0; i < GetColorCount() && i < 256; ++i) {
      map[0][i] = static_cast<uint16_t>(palette[i].rgbRed * 257);
      map[1][i] = static_cast<uint16_t>(palette[i].rgbGreen * 257);
      map[2][i] = static_cast<uint16_t>(palette[i].rgbBlue * 257);
    }
    ok = TIFFSetField(handle, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
  }

  uint32_t compression = ChooseCompression(GetCodecOption(kPixTIF), bits, alpha, photometric);
  const bool yCbCr = compression == kJpegYCbCr && photometric == PHOTOMETRIC_RGB;
  ok = ok && TIFFSetField(handle, TIFFTAG_COMPRESSION, compression == kJpegYCbCr ? COMPRESSION_JPEG : compression);
  if (ok && compression == COMPRESSION_LZW && bitsPerSample * samples >= 8)
    ok = TIFFSetField(handle, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (ok && (compression == COMPRESSION_JPEG || compression == kJpegYCbCr)) {
    if (yCbCr) {
      photometric = PHOTOMETRIC_YCBCR;
      InitYCbCr();
      ok = TIFFSetField(handle, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW) &&
           TIFFSetField(handle, TIFFTAG_REFERENCEBLACKWHITE, referenceBlackWhite_) &&
           TIFFSetField(handle, TIFFTAG_YCBCRSUBSAMPLING, 1, 1) &&
           TIFFSetField(handle, TIFFTAG_YCBCRPOSITIONING, YCBCRPOSITION_CENTERED) &&
           TIFFSetField(handle, TIFFTAG_YCBCRCOEFFICIENTS, yCbCrCoefficients_);
    }
    ok = ok && TIFFSetField(handle, TIFFTAG_JPEGQUALITY, GetQualityRounded());
  }
  ok = ok && TIFFSetField(handle, TIFFTAG_PHOTOMETRIC, photometric);
  const uint32_t rowsPerStrip = TIFFDefaultStripSize(handle, static_cast<uint32_t>(-1));
  ok = ok && TIFFSetField(handle, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (!ok) return false;

  if (yCbCr) return WriteYCbCrStrips(handle, width, height, rowsPerStrip);

  // libtiff may change a row it is given (predictors work in place), so every row is a copy.
  const int64_t rowBytes = int64_t{width} * samples * bitsPerSample / 8 + 4;
  uint8_t* row = static_cast<uint8_t*>(ImageAlloc(rowBytes > Info.EffectiveWidth ? rowBytes : Info.EffectiveWidth));
  if (!row) return false;
  for (uint32_t r = 0; ok && r < height; ++r) {
    const uint32_t y = height - 1 - r;
    const uint8_t* source = GetBits(y);
    const uint8_t* a = alpha ? Alpha + int64_t{y} * width : nullptr;
    if (bits == 24) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* o = row + x * samples;
        o[0] = source[3 * x + 2];
        o[1] = source[3 * x + 1];
        o[2] = source[3 * x];
        if (a) o[3] = a[x];
      }
    } else if (a) {
      for (uint32_t x = 0; x < width; ++x) {
        row[2 * x] = source[x];
        row[2 * x + 1] = a[x];
      }
    } else {
      std::memcpy(row, source, Info.EffectiveWidth);
      if (invert)
        for (uint32_t i = 0; i < Info.EffectiveWidth; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    }
    ok = TIFFWriteScanline(handle, row, r, 0) >= 0;
  }
  ImageFree(row);
  return ok;
}
