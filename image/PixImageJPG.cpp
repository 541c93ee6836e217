#include "image/PixImageJPG.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "image/ImageStream.h"
#include "image/PixImageRows.h"

// Every function here that sets a recovery point, and everything libjpeg may long-jump out of, holds only
// plain C data: no object with a destructor lives in a frame that a long jump can skip.

namespace {

constexpr size_t kStreamBufferSize = 4096;
// A real progressive file has about ten scans; thousands of scans over a large picture only burn time.
constexpr int kMaxScans = 500;
// libjpeg's own working memory (coefficient buffers of progressive files), beyond the picture itself.
constexpr long kMaxLibraryMemory = 1L << 30;

struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's destination and source managers in one object over an ImageStream.
struct JpegStreamManager {
  jpeg_destination_mgr dest;
  jpeg_source_mgr src;
  ImageStream* stream;
  JOCTET* buffer;
  boolean startOfFile;
};

JpegStreamManager* FromSource(j_decompress_ptr cinfo) {
  return reinterpret_cast<JpegStreamManager*>(reinterpret_cast<char*>(cinfo->src) -
                                              offsetof(JpegStreamManager, src));
}

JpegStreamManager* FromDestination(j_compress_ptr cinfo) {
  return reinterpret_cast<JpegStreamManager*>(cinfo->dest);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  JpegErrorManager* error = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings are counted by libjpeg and never printed.
void OutputMessage(j_common_ptr) {}

[[noreturn]] void Abort(j_common_ptr cinfo, const char* message) {
  JpegErrorManager* error = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::snprintf(error->message, sizeof error->message, "%s", message);
  std::longjmp(error->jump, 1);
}

void ProgressMonitor(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    Abort(cinfo, "Too many scans in JPEG file");
}

void SetUpErrors(JpegErrorManager& error) {
  jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  error.pub.output_message = OutputMessage;
  error.message[0] = 0;
}

// ---- Destination ----

void InitDestination(j_compress_ptr cinfo) {
  JpegStreamManager* m = FromDestination(cinfo);
  m->dest.next_output_byte = m->buffer;
  m->dest.free_in_buffer = kStreamBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  JpegStreamManager* m = FromDestination(cinfo);
  if (m->stream->Write(m->buffer, 1, kStreamBufferSize) != kStreamBufferSize) ERREXIT(cinfo, JERR_FILE_WRITE);
  m->dest.next_output_byte = m->buffer;
  m->dest.free_in_buffer = kStreamBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  JpegStreamManager* m = FromDestination(cinfo);
  const size_t filled = kStreamBufferSize - m->dest.free_in_buffer;
  if (filled > 0 && m->stream->Write(m->buffer, 1, filled) != filled) ERREXIT(cinfo, JERR_FILE_WRITE);
  m->stream->Flush();
  if (m->stream->Error()) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// ---- Source ----

void InitSource(j_decompress_ptr cinfo) { FromSource(cinfo)->startOfFile = TRUE; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  JpegStreamManager* m = FromSource(cinfo);
  size_t n = m->stream->Read(m->buffer, 1, kStreamBufferSize);
  if (n == 0) {
    if (m->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // A cut-off file ends as if its end-of-image marker were there; libjpeg fills the rest of the picture.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    m->buffer[0] = 0xFF;
    m->buffer[1] = JPEG_EOI;
    n = 2;
  }
  m->src.next_input_byte = m->buffer;
  m->src.bytes_in_buffer = n;
  m->startOfFile = FALSE;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  JpegStreamManager* m = FromSource(cinfo);
  while (static_cast<size_t>(count) > m->src.bytes_in_buffer) {
    count -= static_cast<long>(m->src.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  m->src.next_input_byte += count;
  m->src.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void SetUpStreamManager(JpegStreamManager& m, ImageStream* stream, j_common_ptr cinfo) {
  m.stream = stream;
  m.buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(cinfo, JPOOL_PERMANENT, kStreamBufferSize));
  m.startOfFile = TRUE;
  m.dest.init_destination = InitDestination;
  m.dest.empty_output_buffer = EmptyOutputBuffer;
  m.dest.term_destination = TermDestination;
  m.dest.next_output_byte = nullptr;
  m.dest.free_in_buffer = 0;
  m.src.init_source = InitSource;
  m.src.fill_input_buffer = FillInputBuffer;
  m.src.skip_input_data = SkipInputData;
  m.src.resync_to_restart = jpeg_resync_to_restart;
  m.src.term_source = TermSource;
  m.src.next_input_byte = nullptr;
  m.src.bytes_in_buffer = 0;
}

// libjpeg scales by eighths: only 1/1, 1/2, 1/4 and 1/8 are the sizes the scale byte asks for.
unsigned int ScaleDenominator(uint8_t scale) {
  if (scale >= 8) return 8;
  if (scale >= 4) return 4;
  if (scale >= 2) return 2;
  return 1;
}

// A resolution from a file, kept to what the picture's fields hold (0 becomes 96 through the setters).
int32_t DpiFrom(double value) {
  if (!(value > 0)) return 0;
  if (value >= 65535.0) return 65535;
  return static_cast<int32_t>(value);
}

}  // namespace

PixImageJPG::PixImageJPG() : PixImage(kPixJPG) { std::memset(&exifInfo_, 0, sizeof exifInfo_); }

PixImageJPG::~PixImageJPG() = default;

bool PixImageJPG::ReadExif(ImageStream* stream) {
  std::memset(&exifInfo_, 0, sizeof exifInfo_);
  exif_.reset(new (std::nothrow) ExifReader(&exifInfo_));
  if (!exif_ || !stream) return false;
  const int64_t position = stream->Tell();
  exif_->ReadSections(stream, ExifReader::kReadExif);
  stream->Seek(position, 0);
  return exifInfo_.IsExif;
}

bool PixImageJPG::Decode(ImageStream* stream) {
  if (!stream) {
    SetLastError("null file handler");
    return false;
  }
  const bool exifPresent = ReadExif(stream);
  const uint32_t options = GetCodecOption(kPixJPG);

  jpeg_decompress_struct cinfo;
  JpegErrorManager error;
  JpegStreamManager manager;
  jpeg_progress_mgr progress;
  std::memset(&cinfo, 0, sizeof cinfo);
  SetUpErrors(error);
  cinfo.err = &error.pub;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    // A cancel or a refused Create leaves its own message (or none) in place.
    SetLastError(error.message);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
  progress.progress_monitor = ProgressMonitor;
  cinfo.progress = &progress;
  SetUpStreamManager(manager, stream, reinterpret_cast<j_common_ptr>(&cinfo));
  cinfo.src = &manager.src;
  jpeg_read_header(&cinfo, TRUE);

  if (options & kGrayOutput) cinfo.out_color_space = JCS_GRAYSCALE;
  if (options & kQuantize) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = GetQualityRounded() & 0xFF;
  }
  if (options & kDither) cinfo.dither_mode = static_cast<J_DITHER_MODE>(ditherMode_);
  if (options & kOnePass) cinfo.two_pass_quantize = FALSE;
  if (options & kNoFancyUpsampling) cinfo.do_fancy_upsampling = FALSE;
  cinfo.scale_num = 1;
  cinfo.scale_denom = ScaleDenominator(GetJpegScale());
  // Colour pictures come out blue first, as the picture keeps them.
  if (cinfo.out_color_space == JCS_RGB && !cinfo.quantize_colors) cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&cinfo);

  if (Info.Escape == -1) {
    Header.biWidth = static_cast<int32_t>(cinfo.output_width);
    Header.biHeight = static_cast<int32_t>(cinfo.output_height);
    Info.Type = kPixJPG;
    Info.FrameCount = 1;
    jpeg_destroy_decompress(&cinfo);
    SetLastError("output dimensions returned");
    return true;
  }

  // The picture is made before libjpeg sets up its own buffers, so that a size the picture cannot have costs
  // nothing.
  const int components = cinfo.output_components;
  if (!Create(cinfo.output_width, cinfo.output_height, 8 * components, kPixJPG)) std::longjmp(error.jump, 1);
  jpeg_start_decompress(&cinfo);

  // Resolution: EXIF first (a resolution without a unit is per inch), then the JFIF density.
  const float unit = exifInfo_.ResolutionUnit != 0 ? exifInfo_.ResolutionUnit : 1.0f;
  if (exifPresent && exifInfo_.XResolution != 0) {
    SetXDpi(DpiFrom(exifInfo_.XResolution / unit));
    if (exifInfo_.YResolution != 0) SetYDpi(DpiFrom(exifInfo_.YResolution / unit));
  } else if (cinfo.density_unit == 0) {
    if (cinfo.X_density > 0 && cinfo.Y_density > 0)
      SetYDpi(DpiFrom(static_cast<double>(Info.XDpi) * cinfo.Y_density / cinfo.X_density));
  } else if (cinfo.density_unit == 2) {
    SetXDpi(DpiFrom(cinfo.X_density * 2.54 + 0.5));
    SetYDpi(DpiFrom(cinfo.Y_density * 2.54 + 0.5));
  } else {
    SetXDpi(cinfo.X_density);
    SetYDpi(cinfo.Y_density);
  }

  if (cinfo.quantize_colors) {
    const int colors = cinfo.actual_number_of_colors < 256 ? cinfo.actual_number_of_colors : 256;
    const int rows = cinfo.out_color_components;
    RGBQUAD* palette = GetPalette();
    for (int i = 0; i < colors; ++i) {
      palette[i].rgbRed = cinfo.colormap[0][i];
      palette[i].rgbGreen = cinfo.colormap[rows > 1 ? 1 : 0][i];
      palette[i].rgbBlue = cinfo.colormap[rows > 2 ? 2 : 0][i];
    }
    Info.NearestValid = false;
    SetImportantColors(static_cast<uint32_t>(colors));
  } else if (components == 1) {
    SetGrayPalette();
  }

  const size_t rowSamples = static_cast<size_t>(cinfo.output_width) * components;
  JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(rowSamples + 8), 1);
  const size_t rowBytes = Info.EffectiveWidth;
  const size_t copy = rowSamples < rowBytes ? rowSamples : rowBytes;
  while (cinfo.output_scanline < cinfo.output_height) {
    if (Info.Escape) Abort(reinterpret_cast<j_common_ptr>(&cinfo), "");
    uint8_t* target = GetBits(cinfo.output_height - 1 - cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, line, 1);
    const JSAMPLE* s = line[0];
    if (components == 4 && !cinfo.quantize_colors) {
      // Inverted CMYK as Adobe files store it: each colour is the ink's complement scaled by black's.
      for (size_t x3 = 0, x4 = 0; x3 + 2 < rowBytes && x4 + 3 < rowSamples; x3 += 3, x4 += 4) {
        const unsigned k = s[x4 + 3];
        target[x3] = static_cast<uint8_t>(k * s[x4 + 2] / 255);
        target[x3 + 1] = static_cast<uint8_t>(k * s[x4 + 1] / 255);
        target[x3 + 2] = static_cast<uint8_t>(k * s[x4] / 255);
      }
    } else {
      std::memcpy(target, s, copy);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool PixImageJPG::Encode(ImageStream* stream) {
  if (PrecheckEncode(stream)) return false;
  const bool gray = HasPalette();
  if (gray && !HasGrayPalette()) {
    SetLastError("JPEG can save only RGB or GreyScale images");
    return false;
  }
  const uint32_t options = GetCodecOption(kPixJPG);
  const int64_t start = stream->Tell();
  const uint32_t bits = GetBpp();
  const RGBQUAD* palette = GetPalette();

  jpeg_compress_struct cinfo;
  JpegErrorManager error;
  JpegStreamManager manager;
  std::memset(&cinfo, 0, sizeof cinfo);
  SetUpErrors(error);
  cinfo.err = &error.pub;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&cinfo);
    SetLastError(error.message);
    return false;
  }
  jpeg_create_compress(&cinfo);
  SetUpStreamManager(manager, stream, reinterpret_cast<j_common_ptr>(&cinfo));
  cinfo.dest = &manager.dest;

  cinfo.image_width = static_cast<JDIMENSION>(GetWidth());
  cinfo.image_height = static_cast<JDIMENSION>(GetHeight());
  cinfo.input_components = gray ? 1 : 3;
  cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  if (options & kArithmetic) cinfo.arith_code = TRUE;
  if (options & kOptimize) cinfo.optimize_coding = TRUE;
  if (options & kGrayColorSpace) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  if (options & kSmoothing) cinfo.smoothing_factor = smoothing_;
  jpeg_set_quality(&cinfo, GetQualityRounded() & 0xFF, (options & kForceBaseline) ? TRUE : FALSE);
  if (options & kProgressive) jpeg_simple_progression(&cinfo);

  if (cinfo.num_components == 3) {
    const int h = (options & kSampling1x1) ? 1 : 2;
    const int v = (options & (kSampling1x1 | kSampling2x1)) ? 1 : 2;
    cinfo.comp_info[0].h_samp_factor = h;
    cinfo.comp_info[0].v_samp_factor = v;
    for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.density_unit = 1;
  cinfo.X_density = static_cast<UINT16>(Info.XDpi & 0xFFFF);
  cinfo.Y_density = static_cast<UINT16>(Info.YDpi & 0xFFFF);
  jpeg_start_compress(&cinfo, TRUE);

  // 8-bit gray and 24-bit rows go to libjpeg as they are; gray palettes of fewer bits are widened to bytes.
  JSAMPARRAY wide = nullptr;
  if (gray && bits < 8)
    wide = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                      cinfo.image_width + 8, 1);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = GetBits(cinfo.image_height - 1 - cinfo.next_scanline);
    if (wide) {
      for (JDIMENSION x = 0; x < cinfo.image_width; ++x) wide[0][x] = palette[PixRowIndex(row, bits, x)].rgbRed;
      row = wide[0];
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);

  // A codec that read a file with EXIF data carries it into the file it writes.
  if (exif_ && exifInfo_.IsExif) {
    exif_->KeepExifAndComment();
    if (!stream->Seek(start, 0) || !exif_->ReadSections(stream, ExifReader::kReadImage) ||
        !stream->Seek(start, 0) || !exif_->WriteSections(stream)) {
      SetLastError(*exif_->GetLastError() ? exif_->GetLastError() : "Error writing EXIF data");
      return false;
    }
  }
  return true;
}
