// Tiles too large for 32-bit whole planes decode in bands of rows. Forced onto every tile, that decode gives
// the same bytes as the whole-plane one on the corpus and on pictures the outside encoder makes with the
// shapes the bands must get right: heights about the band height, odd origins, one or two rows or columns,
// levels down to a row or two, short code-blocks, precincts, tiles, sub-sampling, deep samples,
// both wavelets.
#include <gtest/gtest.h>

#include <random>

#include "JpxTestSupport.h"

namespace {

using namespace jpxtest;

// Every tile takes the banded decode while this lives.
struct InBands {
  InBands() { PdfJpxCodestream::DecodeInBandsForTesting(true); }
  ~InBands() { PdfJpxCodestream::DecodeInBandsForTesting(false); }
};

// The delivered bytes of the whole-plane and of the banded decode.
std::pair<Bytes, Bytes> BothDecodes(const Bytes& data) {
  Bytes whole, banded;
  DecodeOurs(data, &whole);
  {
    InBands bands;
    DecodeOurs(data, &banded);
  }
  return {whole, banded};
}

TEST(PdfJpxBanded, CorpusFilesDecodeAsWholePlanes) {
  const auto files = CorpusFiles();
  ASSERT_EQ(files.size(), 48u) << "corpus folder " << CorpusDir();
  int decoded = 0;
  for (const auto& name : files) {
    SCOPED_TRACE(name);
    const auto [whole, banded] = BothDecodes(ReadFile(CorpusDir() + "/" + name));
    EXPECT_TRUE(whole == banded) << whole.size() << " bytes vs " << banded.size();
    decoded += whole.empty() ? 0 : 1;
  }
  EXPECT_EQ(decoded, 48);
}

// A gradient with noise, RGB (PPM) or 12-bit gray (PGM).
std::string WriteSource(const testsupport::ScratchDir& dir, int w, int h, bool gray12) {
  std::mt19937 rng(11);
  const std::string name = dir.File(gray12 ? "in.pgm" : "in.ppm");
  const std::string head = std::string(gray12 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) +
                           (gray12 ? "\n4095\n" : "\n255\n");
  Bytes out(head.begin(), head.end());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (gray12) {
        const int v = (x * 37 + y * 23 + static_cast<int>(rng() % 200)) % 4096;
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
      } else {
        out.push_back(static_cast<uint8_t>(x * 3 + y + static_cast<int>(rng() % 24)));
        out.push_back(static_cast<uint8_t>((x * y) / 17 + static_cast<int>(rng() % 8)));
        out.push_back(static_cast<uint8_t>(x < w / 3 ? 220 - y : 20 + x));
      }
    }
  }
  testsupport::WriteFileBytes(name, out.data(), out.size());
  return name;
}

TEST(PdfJpxBanded, EncodedPicturesDecodeAsWholePlanes) {
  ASSERT_TRUE(testsupport::HaveProgram("opj_compress"));
  struct Case {
    const char* what;
    int width, height;
    bool gray12;
    const char* options;
  };
  const Case cases[] = {
      {"reversible, one band of rows", 97, 61, false, "-n 4"},
      {"reversible, about two bands", 70, 257, false, ""},
      {"irreversible, about two bands", 70, 257, false, "-I -r 10"},
      {"band height exactly", 40, 128, false, "-n 3"},
      {"one row over the band height", 40, 129, false, "-I -n 3"},
      {"odd origins", 83, 301, false, "-d 3,7 -n 5"},
      {"odd origins, irreversible", 83, 301, false, "-d 5,1 -I -r 8 -n 6"},
      {"one row", 150, 1, false, "-n 1"},
      {"one column", 1, 150, false, "-I -n 1"},
      {"two rows at an odd origin", 90, 2, false, "-d 0,3 -n 2"},
      {"five rows", 60, 5, false, "-n 3 -d 0,1"},
      {"no wavelet levels", 50, 300, false, "-n 1"},
      {"short code-blocks", 64, 300, false, "-b 64,4 -n 4"},
      {"one-row-high code-blocks in tall levels", 33, 200, false, "-b 32,4 -n 6 -d 1,1"},
      {"precincts", 97, 270, false, "-c [32,32],[16,16],[8,8] -n 4 -p RPCL"},
      {"tiles, tile and image offsets", 97, 290, false, "-t 40,130 -T 5,3 -d 7,9 -n 3"},
      {"sub-sampled components", 96, 260, false, "-s 2,3 -n 2"},
      {"12-bit gray", 80, 270, true, "-n 5"},
      {"12-bit gray, irreversible", 80, 270, true, "-I -r 4 -n 5"},
      {"code-block styles and layers", 64, 200, false, "-M 63 -r 8,2,1"},
      {"region of interest", 64, 200, false, "-ROI c=0,U=3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    const std::string in = WriteSource(dir, c.width, c.height, c.gray12), out = dir.File("out.j2k");
    std::string log;
    ASSERT_EQ(testsupport::RunCommand("opj_compress -i " + in + " -o " + out + " " + c.options + " 2>&1", &log), 0)
        << log;
    const auto [whole, banded] = BothDecodes(ReadFile(out));
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(whole == banded) << whole.size() << " bytes vs " << banded.size();
  }
}

}  // namespace
