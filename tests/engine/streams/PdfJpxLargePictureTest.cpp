// The largest picture a user meets, an A0 sheet scanned at 600 dpi in 24 bits, decodes within the image memory
// budget, in tiles and as one tile; pictures whose decode would need more are refused before anything is
// allocated.
//
// The outside encoder would need several gigabytes for such a picture, so it codes small pictures only and the
// big codestream is put together from them. In tiles: 1024 x 1024 tiles (one with a gradient, one flat), as
// tiles are coded independently and a flat tile codes to the same packets whatever its size. As one tile: the
// lowest resolution of five wavelet levels is a small picture coded without levels (same code-blocks, same
// quantisation for it), and every higher resolution's packets are empty; a picture of flat patches then
// comes back flat away from the patches' edges.
#include <gtest/gtest.h>

#include "JpxTestSupport.h"

namespace {

using namespace jpxtest;

constexpr int kTile = 1024;
constexpr uint32_t kA0Width = 19867, kA0Height = 28083;

int GradientRed(int x, int) { return (x / 4) & 255; }
int GradientGreen(int, int y) { return (y / 4) & 255; }
int GradientBlue(int x, int y) { return ((x + y) / 8) & 255; }

// One 1024 x 1024 RGB tile coded losslessly by the outside encoder as a single-tile codestream.
Bytes CodeTile(const testsupport::ScratchDir& dir, const char* name, bool gradient) {
  const std::string in = dir.File(std::string(name) + ".ppm"), out = dir.File(std::string(name) + ".j2k");
  const std::string head = "P6\n" + std::to_string(kTile) + " " + std::to_string(kTile) + "\n255\n";
  Bytes ppm(head.begin(), head.end());
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      ppm.push_back(static_cast<uint8_t>(gradient ? GradientRed(x, y) : 128));
      ppm.push_back(static_cast<uint8_t>(gradient ? GradientGreen(x, y) : 128));
      ppm.push_back(static_cast<uint8_t>(gradient ? GradientBlue(x, y) : 128));
    }
  }
  testsupport::WriteFileBytes(in, ppm.data(), ppm.size());
  const std::string size = std::to_string(kTile) + "," + std::to_string(kTile);
  if (testsupport::RunCommand("opj_compress -i " + in + " -o " + out + " -t " + size + " >/dev/null 2>&1") != 0) {
    return {};
  }
  return ReadFile(out);
}

size_t FindMarker(const Bytes& cs, uint8_t code) {
  for (size_t i = 0; i + 1 < cs.size(); ++i) {
    if (cs[i] == 0xFF && cs[i + 1] == code) return i;
  }
  return cs.size();
}

void PutBe32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A codestream of width x height in tiles of tileSide (at most 1024 x 1024 of them hold samples: the tile size
// is written into the header only): the gradient tile first, flat grey tiles after it.
Bytes BigCodestream(const Bytes& gradient, const Bytes& flat, uint32_t width, uint32_t height, uint32_t tileSide) {
  const size_t mainEnd = FindMarker(gradient, 0x90);
  Bytes cs(gradient.begin(), gradient.begin() + static_cast<std::ptrdiff_t>(mainEnd));
  // SIZ: marker, length, capabilities, then the picture and tile sizes.
  PutBe32(&cs, 8, width);
  PutBe32(&cs, 12, height);
  PutBe32(&cs, 24, tileSide);
  PutBe32(&cs, 28, tileSide);
  const size_t across = (width + tileSide - 1) / tileSide, down = (height + tileSide - 1) / tileSide;
  const Bytes gradientPart(gradient.begin() + static_cast<std::ptrdiff_t>(mainEnd), gradient.end() - 2);
  const size_t flatStart = FindMarker(flat, 0x90);
  const Bytes flatPart(flat.begin() + static_cast<std::ptrdiff_t>(flatStart), flat.end() - 2);
  for (size_t t = 0; t < across * down; ++t) {
    const Bytes& part = t == 0 ? gradientPart : flatPart;
    const size_t at = cs.size();
    cs.insert(cs.end(), part.begin(), part.end());
    cs[at + 4] = static_cast<uint8_t>(t >> 8);
    cs[at + 5] = static_cast<uint8_t>(t);
  }
  cs.push_back(0xFF);
  cs.push_back(0xD9);
  return cs;
}

// The one-tile sheet's patches: 16 x 16 samples of the lowest resolution, 512 x 512 of the picture.
constexpr int kLevels = 5, kPatch = 16;
int PatchColour(int c, int px, int py) { return c == 0 ? (px * 37) & 255 : c == 1 ? (py * 53) & 255 : ((px + py) * 29) & 255; }

// A width x height picture of flat patches coded as a single tile of five levels: the main header and tile-part
// header of a flat picture coded so, the lowest resolution's packets from the patches' picture at that size
// coded without levels, and one empty packet for each higher resolution and component.
Bytes OneTileCodestream(const testsupport::ScratchDir& dir, const Bytes& flat, uint32_t width, uint32_t height) {
  const int w = static_cast<int>((width + (1u << kLevels) - 1) >> kLevels);
  const int h = static_cast<int>((height + (1u << kLevels) - 1) >> kLevels);
  const std::string in = dir.File("patches.ppm"), out = dir.File("patches.j2k");
  const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Bytes ppm(head.begin(), head.end());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) ppm.push_back(static_cast<uint8_t>(PatchColour(c, x / kPatch, y / kPatch)));
    }
  }
  testsupport::WriteFileBytes(in, ppm.data(), ppm.size());
  if (testsupport::RunCommand("opj_compress -i " + in + " -o " + out + " -n 1 >/dev/null 2>&1") != 0) return {};
  const Bytes low = ReadFile(out);
  const size_t sot = FindMarker(flat, 0x90), sod = FindMarker(flat, 0x93), lowSod = FindMarker(low, 0x93);
  Bytes cs(flat.begin(), flat.begin() + static_cast<std::ptrdiff_t>(sod + 2));
  PutBe32(&cs, 8, width);
  PutBe32(&cs, 12, height);
  PutBe32(&cs, 24, width);
  PutBe32(&cs, 28, height);
  cs.insert(cs.end(), low.begin() + static_cast<std::ptrdiff_t>(lowSod + 2), low.end() - 2);
  cs.insert(cs.end(), 3 * kLevels, 0);
  PutBe32(&cs, sot + 6, static_cast<uint32_t>(cs.size() - sot));
  cs.push_back(0xFF);
  cs.push_back(0xD9);
  return cs;
}

int Expected(int c, int x, int y) {
  if (x >= kTile || y >= kTile) return 128;
  return c == 0 ? GradientRed(x, y) : c == 1 ? GradientGreen(x, y) : GradientBlue(x, y);
}

class PdfJpxLargePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::HaveProgram("opj_compress"));
    gradient_ = CodeTile(dir_, "gradient", true);
    flat_ = CodeTile(dir_, "flat", false);
    ASSERT_FALSE(gradient_.empty());
    ASSERT_FALSE(flat_.empty());
  }
  testsupport::ScratchDir dir_;
  Bytes gradient_, flat_;
};

// The way the codestream is put together is checked against the outside decoder at a modest size, whose last
// row and column of tiles are cut short like the sheet's.
TEST_F(PdfJpxLargePicture, PutTogetherPicturesDecodeAsTheOutsideDecoderDoes) {
  const Bytes cs = BigCodestream(gradient_, flat_, 2500, 2100, kTile);
  const Picture theirs = DecodeOutside(cs, dir_);
  ASSERT_FALSE(theirs.planes.empty());
  const Picture ours = DecodeOurs(cs);
  EXPECT_EQ(MaxDifference(ours, theirs), 0);
  EXPECT_EQ(ours.planes[2][static_cast<size_t>(700) * 2500 + 900], Expected(2, 900, 700));
}

TEST_F(PdfJpxLargePicture, A0SheetAt600DpiIn24BitsDecodes) {
  const Bytes cs = BigCodestream(gradient_, flat_, kA0Width, kA0Height, kTile);
  ASSERT_LT(cs.size(), 200000u);
  auto* d = new PdfJpxDecoder(decodertest::Source(cs));
  d->Reset();
  ASSERT_EQ(d->GetWidth(), static_cast<int>(kA0Width));
  ASSERT_EQ(d->GetHeight(), static_cast<int>(kA0Height));
  ASSERT_EQ(d->GetComponentCount(), 3);
  const std::vector<int> checkedRows = {0, 511, 1023, 1024, 14000, static_cast<int>(kA0Height) - 1};
  const std::vector<int> checkedColumns = {0, 1, 700, 1023, 1024, 9999, static_cast<int>(kA0Width) - 1};
  Bytes row(static_cast<size_t>(kA0Width) * 3);
  size_t checkedRow = 0;
  for (int y = 0; y < static_cast<int>(kA0Height); ++y) {
    ASSERT_EQ(d->ReadBlock(row.data(), static_cast<int>(row.size())), static_cast<int>(row.size())) << "row " << y;
    if (checkedRow < checkedRows.size() && checkedRows[checkedRow] == y) {
      ++checkedRow;
      for (const int x : checkedColumns) {
        for (int c = 0; c < 3; ++c) {
          EXPECT_EQ(row[static_cast<size_t>(x) * 3 + c], Expected(c, x, y)) << x << "," << y << " component " << c;
        }
      }
    }
  }
  EXPECT_EQ(d->ReadChar(), -1);
  d->Close();
  delete d;
}

// The one-tile codestream is checked against the outside decoder at a modest size whose lowest resolution is
// cut short like the sheet's, through the whole-plane decode and the banded one the sheet takes.
TEST_F(PdfJpxLargePicture, OneTilePicturesDecodeAsTheOutsideDecoderDoes) {
  const Bytes cs = OneTileCodestream(dir_, flat_, 3001, 2050);
  ASSERT_FALSE(cs.empty());
  const Picture theirs = DecodeOutside(cs, dir_);
  ASSERT_FALSE(theirs.planes.empty());
  EXPECT_EQ(MaxDifference(DecodeOurs(cs), theirs), 0);
  PdfJpxCodestream::DecodeInBandsForTesting(true);
  const Picture banded = DecodeOurs(cs);
  PdfJpxCodestream::DecodeInBandsForTesting(false);
  EXPECT_EQ(MaxDifference(banded, theirs), 0);
  EXPECT_EQ(theirs.planes[1][static_cast<size_t>(1800) * 3001 + 2800], PatchColour(1, 2800 / 512, 1800 / 512));
}

// The sheet as one tile: its 32-bit working planes alone would take 6.7 GB, so it is decoded in bands of rows.
TEST_F(PdfJpxLargePicture, A0SheetAt600DpiAsOneTileDecodes) {
  const Bytes cs = OneTileCodestream(dir_, flat_, kA0Width, kA0Height);
  ASSERT_FALSE(cs.empty());
  auto* d = new PdfJpxDecoder(decodertest::Source(cs));
  d->Reset();
  ASSERT_EQ(d->GetWidth(), static_cast<int>(kA0Width));
  ASSERT_EQ(d->GetHeight(), static_cast<int>(kA0Height));
  ASSERT_EQ(d->GetComponentCount(), 3);
  Bytes row(static_cast<size_t>(kA0Width) * 3);
  const int patch = kPatch << kLevels;
  for (int y = 0; y < static_cast<int>(kA0Height); ++y) {
    ASSERT_EQ(d->ReadBlock(row.data(), static_cast<int>(row.size())), static_cast<int>(row.size())) << "row " << y;
    // Patch middles, and the last row and column (in the last patches, cut short).
    if (y % patch != patch / 2 && y != static_cast<int>(kA0Height) - 1) continue;
    for (int x = patch / 2; x < static_cast<int>(kA0Width) + patch / 2; x += 5 * patch) {
      const int cx = std::min(x, static_cast<int>(kA0Width) - 1);
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(row[static_cast<size_t>(cx) * 3 + c], PatchColour(c, cx / patch, y / patch))
            << cx << "," << y << " component " << c;
      }
    }
  }
  EXPECT_EQ(d->ReadChar(), -1);
  d->Close();
  delete d;
}

// Refused from the header alone: more samples than the budget holds even a byte each, in tiles and as one tile.
TEST_F(PdfJpxLargePicture, PicturesOverTheBudgetAreRefused) {
  struct Case {
    const char* what;
    uint32_t width, height, tileSide;
  };
  const Case cases[] = {
      {"30000 x 30000 in 24 bits", 30000, 30000, kTile},
      {"30000 x 30000 in 24 bits as one tile", 30000, 30000, 1u << 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes cs = BigCodestream(gradient_, flat_, c.width, c.height, c.tileSide);
    PdfJpxCodestream header;
    EXPECT_FALSE(header.ReadHeader(cs.data(), static_cast<int64_t>(cs.size())));
    auto* d = new PdfJpxDecoder(decodertest::Source(cs));
    d->Reset();
    EXPECT_EQ(d->GetWidth(), 0);
    EXPECT_EQ(d->ReadChar(), -1);
    d->Close();
    delete d;
  }
}

}  // namespace
