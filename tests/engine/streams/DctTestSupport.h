// Helpers for the DCT decoder tests: photo-like pictures made at test time, JPEG files made from them by
// libjpeg's tools and library, and libjpeg's decodings to compare against.
#pragma once

#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DecoderTestSupport.h"
#include "engine/streams/PdfDctDecoder.h"
#include "support/TestSupport.h"

namespace dcttest {

using decodertest::Bytes;

struct Image {
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes pixels;
};

// A picture with what photographs have: smooth shading, soft and sharp edges, fine texture and noise.
inline Image Photo(int width, int height, int components, uint32_t seed) {
  Image image{width, height, components, Bytes(static_cast<size_t>(width) * height * components)};
  std::mt19937 rng(seed);
  const double cx = width * 0.6, cy = height * 0.4, radius = std::min(width, height) * 0.3 + 1;
  size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      const bool disc = d < radius;
      const bool texture = x > width / 2 && y > height / 2;
      for (int c = 0; c < components; ++c) {
        double v = 40 + 150.0 * x / (width + 1) + 50 * std::sin((y + 13 * c) * 0.07) + 30 * c;
        if (disc) v = 220 - 60 * c - d * 0.3;
        if (texture) v += ((x / 2 + y / 3 + c) % 3) * 35.0 - 35;
        v += static_cast<int>(rng() % 9) - 4;
        image.pixels[i++] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return image;
}

inline void WritePnm(const std::string& path, const Image& image) {
  std::string header = std::string(image.components == 1 ? "P5" : "P6") + "\n" + std::to_string(image.width) +
                       " " + std::to_string(image.height) + "\n255\n";
  Bytes file(header.begin(), header.end());
  file.insert(file.end(), image.pixels.begin(), image.pixels.end());
  testsupport::WriteFileBytes(path, file.data(), file.size());
}

// A binary PGM or PPM; an empty image when the data are not one.
inline Image ParsePnm(const Bytes& data) {
  Image image;
  if (data.size() < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6')) return image;
  size_t pos = 2;
  int fields[3] = {};
  for (int& f : fields) {
    while (pos < data.size() && std::isspace(data[pos])) ++pos;
    while (pos < data.size() && std::isdigit(data[pos])) f = f * 10 + (data[pos++] - '0');
  }
  ++pos;
  image.width = fields[0];
  image.height = fields[1];
  image.components = data[1] == '5' ? 1 : 3;
  const size_t size = static_cast<size_t>(image.width) * image.height * image.components;
  if (pos + size > data.size()) return Image{};
  image.pixels.assign(data.begin() + pos, data.begin() + pos + size);
  return image;
}

// libjpeg's reference decoding: accurate integer transform, replicating up-sampler (djpeg -dct int -nosmooth).
inline Image Djpeg(const std::string& jpegPath, const testsupport::ScratchDir& dir) {
  const std::string out = dir.File("djpeg.pnm");
  if (testsupport::RunCommand("djpeg -dct int -nosmooth -pnm -outfile " + out + " " + jpegPath + " 2>/dev/null") != 0) {
    return Image{};
  }
  return ParsePnm(testsupport::ReadFileBytes(out));
}

struct LibjpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// The same decoding through libjpeg's library, which also hands out CMYK (YCCK converted) as djpeg cannot.
inline Image LibjpegDecode(const Bytes& jpeg) {
  jpeg_decompress_struct cinfo;
  LibjpegError error;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<LibjpegError*>(c->err)->jump, 1); };
  error.manager.output_message = [](j_common_ptr) {};
  Image image;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Image{};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.do_block_smoothing = FALSE;
  if (cinfo.num_components == 4) cinfo.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  image.width = static_cast<int>(cinfo.output_width);
  image.height = static_cast<int>(cinfo.output_height);
  image.components = cinfo.output_components;
  const size_t rowBytes = static_cast<size_t>(image.width) * image.components;
  image.pixels.resize(rowBytes * image.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.pixels.data() + rowBytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return image;
}

// libjpeg's compression of a picture in a colour space of our choosing (CMYK written as YCCK, for instance).
inline Bytes LibjpegEncode(const Image& image, J_COLOR_SPACE in, J_COLOR_SPACE coded, int quality,
                           bool progressive = false) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = image.components;
  cinfo.in_color_space = in;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, coded);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t rowBytes = static_cast<size_t>(image.width) * image.components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(image.pixels.data()) + rowBytes * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return out;
}

// Our decoding of JPEG bytes, read in the given way; the frame's facts come from the decoder.
inline Image Ours(const Bytes& jpeg, int colourTransform = -1,
                  decodertest::ReadMode mode = decodertest::ReadMode::kBlock, uint32_t seed = 1) {
  auto* decoder = new PdfDctDecoder(decodertest::Source(jpeg), colourTransform);
  decoder->Reset();
  Image image{decoder->GetWidth(), decoder->GetHeight(), decoder->GetComponentCount(), {}};
  image.pixels = decodertest::ReadAll(decoder, mode, seed);
  decoder->Close();
  delete decoder;
  return image;
}

struct Difference {
  int max = 0;
  double mean = 0;
};

inline Difference Compare(const Image& a, const Image& b) {
  Difference d;
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return {999, 999};
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const int e = std::abs(a.pixels[i] - b.pixels[i]);
    d.max = std::max(d.max, e);
    sum += e;
  }
  d.mean = sum / static_cast<double>(a.pixels.size());
  return d;
}

}  // namespace dcttest
