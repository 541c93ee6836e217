// Helpers for the DCT decoder tests: photo-like pictures made at test time, JPEG files made from them by
// libjpeg's tools and library, and libjpeg's decodings to compare against.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DecoderTestSupport.h"
#include "tools/reference/LibjpegReference.h"
#include "engine/streams/PdfDctDecoder.h"
#include "support/TestSupport.h"

namespace dcttest {

using decodertest::Bytes;

using libjpegref::Image;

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

// djpeg's decoding with the accurate integer transform and the replicating up-sampler.
inline Image Djpeg(const std::string& jpegPath, const testsupport::ScratchDir& dir) {
  const std::string out = dir.File("djpeg.pnm");
  if (testsupport::RunCommand("djpeg -dct int -nosmooth -pnm -outfile " + out + " " + jpegPath + " 2>/dev/null") != 0) {
    return Image{};
  }
  return ParsePnm(testsupport::ReadFileBytes(out));
}

// libjpeg's decoding, and its compression in a coding of our choosing (CMYK written as YCCK, for instance).
inline Image LibjpegDecode(const Bytes& jpeg) { return libjpegref::Decode(jpeg); }
inline Bytes LibjpegEncode(const Image& image, J_COLOR_SPACE in, J_COLOR_SPACE coded, int quality,
                           bool progressive = false) {
  return libjpegref::Encode(image, in, coded, quality, progressive);
}

// Our decoding of JPEG bytes, read in the given way; the frame's facts come from the decoder, and so does the
// colour transform it decided on when `decided` is given.
inline Image Ours(const Bytes& jpeg, int colourTransform = -1,
                  decodertest::ReadMode mode = decodertest::ReadMode::kBlock, uint32_t seed = 1,
                  int* decided = nullptr) {
  auto* decoder = new PdfDctDecoder(decodertest::Source(jpeg), colourTransform);
  decoder->Reset();
  if (decided) *decided = decoder->GetColourTransform();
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
