// JP2 and JPC through OpenJPEG, bound to the image streams by callbacks. The quality's rate (a fraction of the
// uncompressed size, 1 or more for no loss) becomes OpenJPEG's compression ratio for one quality layer over a
// reversible transform.
#include <openjpeg.h>

#include <cstring>
#include <utility>
#include <vector>

#include "base/CmykToRgb.h"
#include "image/ImageStream.h"
#include "image/PixImageJAS.h"

namespace {

// Samples cost four bytes each in the model (and as much again inside the library). Nothing smaller can be
// asked of the data: a few hundred bytes validly describe a huge flat picture.
constexpr uint64_t kMaxSamples = uint64_t{1} << 27;
constexpr OPJ_SIZE_T kStreamBlock = 1 << 16;

OPJ_SIZE_T ReadCallback(void* buffer, OPJ_SIZE_T bytes, void* data) {
  const size_t got = static_cast<ImageStream*>(data)->Read(buffer, 1, bytes);
  return got == 0 ? static_cast<OPJ_SIZE_T>(-1) : got;
}
OPJ_SIZE_T WriteCallback(void* buffer, OPJ_SIZE_T bytes, void* data) {
  // The library asks again for whatever is left until it gets an error: nothing written is one (a full disk).
  const size_t written = static_cast<ImageStream*>(data)->Write(buffer, 1, bytes);
  return written == 0 && bytes > 0 ? static_cast<OPJ_SIZE_T>(-1) : written;
}
OPJ_OFF_T SkipCallback(OPJ_OFF_T bytes, void* data) {
  return static_cast<ImageStream*>(data)->Seek(bytes, 1) ? bytes : -1;
}
OPJ_BOOL SeekCallback(OPJ_OFF_T position, void* data) {
  return static_cast<ImageStream*>(data)->Seek(position, 0) ? OPJ_TRUE : OPJ_FALSE;
}
void Quiet(const char*, void*) {}

// Positions the library asks for count from the start of the code stream, which need not be the file's start.
struct OffsetStream {
  ImageStream* stream;
  int64_t start;
};
OPJ_SIZE_T ReadOffset(void* buffer, OPJ_SIZE_T bytes, void* data) {
  return ReadCallback(buffer, bytes, static_cast<OffsetStream*>(data)->stream);
}
OPJ_SIZE_T WriteOffset(void* buffer, OPJ_SIZE_T bytes, void* data) {
  return WriteCallback(buffer, bytes, static_cast<OffsetStream*>(data)->stream);
}
OPJ_OFF_T SkipOffset(OPJ_OFF_T bytes, void* data) { return SkipCallback(bytes, static_cast<OffsetStream*>(data)->stream); }
OPJ_BOOL SeekOffset(OPJ_OFF_T position, void* data) {
  auto* s = static_cast<OffsetStream*>(data);
  return SeekCallback(s->start + position, s->stream);
}

opj_stream_t* MakeStream(OffsetStream* binding, bool input) {
  opj_stream_t* stream = opj_stream_create(kStreamBlock, input ? OPJ_TRUE : OPJ_FALSE);
  if (!stream) return nullptr;
  opj_stream_set_user_data(stream, binding, nullptr);
  if (input) {
    const int64_t size = binding->stream->Size();
    opj_stream_set_user_data_length(stream, size > binding->start ? static_cast<OPJ_UINT64>(size - binding->start) : 0);
    opj_stream_set_read_function(stream, ReadOffset);
  } else {
    opj_stream_set_write_function(stream, WriteOffset);
  }
  opj_stream_set_skip_function(stream, SkipOffset);
  opj_stream_set_seek_function(stream, SeekOffset);
  return stream;
}

void Silence(opj_codec_t* codec) {
  opj_set_error_handler(codec, Quiet, nullptr);
  opj_set_warning_handler(codec, Quiet, nullptr);
  opj_set_info_handler(codec, Quiet, nullptr);
}

enum class JasColour { kAsIs, kYcc, kCmyk };

// How the components are to be read as colour: by the enumerated colour space, else by the data colour space
// that an embedded ICC profile names in its header (the profile's own curves are not applied).
JasColour ColourOf(const opj_image_t* image) {
  switch (image->color_space) {
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC: return JasColour::kYcc;
    case OPJ_CLRSPC_CMYK: return JasColour::kCmyk;
    default: break;
  }
  if (image->icc_profile_buf && image->icc_profile_len >= 20) {
    const unsigned char* space = image->icc_profile_buf + 16;
    if (std::memcmp(space, "CMYK", 4) == 0) return JasColour::kCmyk;
    if (std::memcmp(space, "YCbr", 4) == 0) return JasColour::kYcc;
  }
  return JasColour::kAsIs;
}

inline int32_t Byte(double v) { return v <= 0 ? 0 : v >= 1 ? 255 : static_cast<int32_t>(v * 255 + 0.5); }

// Pictures of three or more components of at most 8 bits become three sRGB components of 8 bits: YCC through
// its colour transform (chroma planes of lower resolution spread over the luma grid), CMYK as the PDF engine
// converts DeviceCMYK; extra components (alpha) are dropped. Other pictures keep their components.
void ToSrgb(JasColour colour, JasImage* image) {
  std::vector<JasComponent>& comps = image->components;
  const size_t needed = colour == JasColour::kCmyk ? 4 : 3;
  if (colour == JasColour::kAsIs || comps.size() < needed) return;
  for (size_t i = 0; i < needed; ++i) {
    if (comps[i].precision > 8 || comps[i].width == 0 || comps[i].height == 0) return;
  }
  const uint32_t width = comps[0].width, height = comps[0].height;
  std::vector<JasComponent> out(3);
  for (JasComponent& c : out) {
    c.width = width;
    c.height = height;
    c.precision = 8;
    c.samples.resize(uint64_t{width} * height);
  }
  // Each input component's column for every picture column, and its scale to 0..1.
  std::vector<std::vector<uint32_t>> columns(needed, std::vector<uint32_t>(width));
  double scale[4];
  for (size_t i = 0; i < needed; ++i) {
    for (uint32_t x = 0; x < width; ++x) columns[i][x] = static_cast<uint32_t>(uint64_t{x} * comps[i].width / width);
    scale[i] = 1.0 / ((1u << comps[i].precision) - 1);
  }
  for (uint32_t y = 0; y < height; ++y) {
    const int32_t* rows[4];
    for (size_t i = 0; i < needed; ++i) {
      const uint64_t cy = uint64_t{y} * comps[i].height / height;
      rows[i] = comps[i].samples.data() + cy * comps[i].width;
    }
    const uint64_t base = uint64_t{y} * width;
    for (uint32_t x = 0; x < width; ++x) {
      double v[4];
      for (size_t i = 0; i < needed; ++i) v[i] = rows[i][columns[i][x]] * scale[i];
      double rgb[3];
      if (colour == JasColour::kYcc) {
        // Chroma is centred on the middle code of its precision.
        const double cb = v[1] - (1u << (comps[1].precision - 1)) * scale[1];
        const double cr = v[2] - (1u << (comps[2].precision - 1)) * scale[2];
        rgb[0] = v[0] + 1.402 * cr;
        rgb[1] = v[0] - 0.344136 * cb - 0.714136 * cr;
        rgb[2] = v[0] + 1.772 * cb;
      } else {
        cmyk::ToRgb(v, rgb);
      }
      for (int ch = 0; ch < 3; ++ch) out[ch].samples[base + x] = Byte(rgb[ch]);
    }
  }
  comps = std::move(out);
}

}  // namespace

const char* JasReadOpenJpeg(ImageStream* stream, uint32_t type, bool sizeOnly, JasImage* image) {
  OffsetStream binding{stream, stream->Tell()};
  opj_stream_t* input = MakeStream(&binding, true);
  opj_codec_t* codec = opj_create_decompress(type == kPixJP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_image_t* decoded = nullptr;
  const char* message = nullptr;
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!input || !codec) {
    message = "error: cannot open standard input";
  } else {
    Silence(codec);
    if (!opj_setup_decoder(codec, &parameters) || !opj_read_header(input, codec, &decoded) || !decoded ||
        decoded->numcomps == 0)
      message = "error: cannot load image data";
  }
  uint64_t samples = 0;
  if (!message) {
    for (OPJ_UINT32 i = 0; i < decoded->numcomps; ++i) {
      // Component sizes follow from the image area and the subsampling once decoded; the area bounds them.
      samples += uint64_t{decoded->x1 - decoded->x0} * (decoded->y1 - decoded->y0);
    }
    if (decoded->numcomps > 64) message = "error: too many components";
  }
  if (!message && sizeOnly) {
    image->components.assign(decoded->numcomps, JasComponent{});
    image->components[0].width = decoded->x1 - decoded->x0;
    image->components[0].height = decoded->y1 - decoded->y0;
  } else if (!message) {
    if (samples == 0 || samples > kMaxSamples)
      message = "error: cannot load image data";
    else if (!opj_decode(codec, input, decoded) || !opj_end_decompress(codec, input))
      message = "error: cannot load image data";
  }
  if (!message && !sizeOnly) {
    image->components.assign(decoded->numcomps, JasComponent{});
    for (OPJ_UINT32 i = 0; i < decoded->numcomps && !message; ++i) {
      const opj_image_comp_t& source = decoded->comps[i];
      JasComponent& c = image->components[i];
      c.width = source.w;
      c.height = source.h;
      c.precision = source.prec ? source.prec : 8;
      c.sign = source.sgnd != 0;
      if (!source.data || uint64_t{c.width} * c.height == 0) {
        message = "error: cannot load image data";
        break;
      }
      c.samples.assign(source.data, source.data + uint64_t{c.width} * c.height);
      // Signed samples are brought to the unsigned range of their precision.
      if (c.sign && c.precision < 32)
        for (int32_t& v : c.samples) v += 1 << (c.precision - 1);
    }
  }
  if (!message && !sizeOnly) ToSrgb(ColourOf(decoded), image);
  if (decoded) opj_image_destroy(decoded);
  if (codec) opj_destroy_codec(codec);
  if (input) opj_stream_destroy(input);
  return message;
}

const char* JasWriteOpenJpeg(ImageStream* stream, uint32_t type, const JasImage& image, float rate) {
  const uint32_t count = static_cast<uint32_t>(image.components.size());
  opj_image_cmptparm_t parameters[3];
  std::memset(parameters, 0, sizeof parameters);
  for (uint32_t i = 0; i < count; ++i) {
    parameters[i].dx = parameters[i].dy = 1;
    parameters[i].w = image.components[i].width;
    parameters[i].h = image.components[i].height;
    parameters[i].prec = 8;
    parameters[i].sgnd = 0;
  }
  opj_image_t* picture = opj_image_create(count, parameters, count == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  if (!picture) return "error : jas_image_create";
  picture->x0 = picture->y0 = 0;
  picture->x1 = image.components[0].width;
  picture->y1 = image.components[0].height;
  for (uint32_t i = 0; i < count; ++i)
    std::memcpy(picture->comps[i].data, image.components[i].samples.data(), image.components[i].samples.size() * 4);

  opj_cparameters_t options;
  opj_set_default_encoder_parameters(&options);
  options.tcp_numlayers = 1;
  // Rate 1 or more keeps every bit; below, the ratio of uncompressed to coded size is its inverse.
  const float clamped = rate < 0.001f ? 0.001f : rate;
  options.tcp_rates[0] = clamped >= 1.0f ? 0.0f : 1.0f / clamped;
  options.cp_disto_alloc = 1;
  options.tcp_mct = count == 3 ? 1 : 0;
  // Small pictures cannot take the default five resolution levels.
  uint32_t side = image.components[0].width < image.components[0].height ? image.components[0].width
                                                                         : image.components[0].height;
  int levels = 1;
  while (levels < 6 && (side >> levels) >= 1) ++levels;
  if (options.numresolution > levels) options.numresolution = levels;

  OffsetStream binding{stream, stream->Tell()};
  opj_stream_t* output = MakeStream(&binding, false);
  opj_codec_t* codec = opj_create_compress(type == kPixJP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  const char* message = nullptr;
  if (!output || !codec) {
    message = "error: cannot open standard output";
  } else {
    Silence(codec);
    if (!opj_setup_encoder(codec, &options, picture) || !opj_start_compress(codec, picture, output) ||
        !opj_encode(codec, output) || !opj_end_compress(codec, output))
      message = "error: cannot encode image";
  }
  if (codec) opj_destroy_codec(codec);
  if (output) opj_stream_destroy(output);
  opj_image_destroy(picture);
  if (!message) stream->Flush();
  return message;
}
