// JP2 and JPC through OpenJPEG, bound to the image streams by callbacks. The quality's rate (a fraction of the
// uncompressed size, 1 or more for no loss) becomes OpenJPEG's compression ratio for one quality layer over a
// reversible transform.
#include <openjpeg.h>

#include <cstring>

#include "image/ImageStream.h"
#include "image/PixImageJAS.h"

namespace {

// Samples cost four bytes each in the model (and as much again inside the library).
constexpr uint64_t kMaxSamples = uint64_t{1} << 27;
// Code streams compress flat pages a great deal; a header far beyond that is not believed.
constexpr uint64_t kBestRatio = 1 << 14;
constexpr OPJ_SIZE_T kStreamBlock = 1 << 16;

OPJ_SIZE_T ReadCallback(void* buffer, OPJ_SIZE_T bytes, void* data) {
  const size_t got = static_cast<ImageStream*>(data)->Read(buffer, 1, bytes);
  return got == 0 ? static_cast<OPJ_SIZE_T>(-1) : got;
}
OPJ_SIZE_T WriteCallback(void* buffer, OPJ_SIZE_T bytes, void* data) {
  return static_cast<ImageStream*>(data)->Write(buffer, 1, bytes);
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
    // The library has read ahead: the whole code stream is what backs the header.
    const int64_t size = stream->Size();
    const uint64_t available = size > binding.start ? static_cast<uint64_t>(size - binding.start) : 0;
    if (samples == 0 || samples > kMaxSamples || (size >= 0 && samples > 0x10000 && available < samples / kBestRatio))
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
