// Colour reduction: the standard palettes entry by entry, DecreaseBpp with and without error diffusion, the
// octree quantizer, and the colour memo that must give what the plain nearest-colour search gives.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <random>

#include "ImageTestSupport.h"
#include "image/OctreeQuantizer.h"
#include "image/PixImage.h"

using imagetest::TestImage;

namespace {

// The 256-colour standard palette as red-green-blue, written out from its rule independently of the code.
const uint32_t kStandard8[256] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0xC0DCC0, 0xA6CAF0, 0xFFF0D4, 0xFFE2B1, 0xFFD48E, 0xFFC66B, 0xFFB848, 0xFFAA25,
    0xFFAA00, 0xDC9200, 0xB97A00, 0x966200, 0x734A00, 0x503200, 0xFFE3D4, 0xFFC7B1,
    0xFFAB8E, 0xFF8F6B, 0xFF7348, 0xFF5725, 0xFF5500, 0xDC4900, 0xB93D00, 0x963100,
    0x732500, 0x501900, 0xFFD4D4, 0xFFB1B1, 0xFF8E8E, 0xFF6B6B, 0xFF4848, 0xFF2525,
    0xFE0000, 0xDC0000, 0xB90000, 0x960000, 0x730000, 0x500000, 0xFFD4E3, 0xFFB1C7,
    0xFF8EAB, 0xFF6B8F, 0xFF4873, 0xFF2557, 0xFF0055, 0xDC0049, 0xB9003D, 0x960031,
    0x730025, 0x500019, 0xFFD4F0, 0xFFB1E2, 0xFF8ED4, 0xFF6BC6, 0xFF48B8, 0xFF25AA,
    0xFF00AA, 0xDC0092, 0xB9007A, 0x960062, 0x73004A, 0x500032, 0xFFD4FF, 0xFFB1FF,
    0xFF8EFF, 0xFF6BFF, 0xFF48FF, 0xFF25FF, 0xFE00FE, 0xDC00DC, 0xB900B9, 0x960096,
    0x730073, 0x500050, 0xF0D4FF, 0xE2B1FF, 0xD48EFF, 0xC66BFF, 0xB848FF, 0xAA25FF,
    0xAA00FF, 0x9200DC, 0x7A00B9, 0x620096, 0x4A0073, 0x320050, 0xE3D4FF, 0xC7B1FF,
    0xAB8EFF, 0x8F6BFF, 0x7348FF, 0x5725FF, 0x5500FF, 0x4900DC, 0x3D00B9, 0x310096,
    0x250073, 0x190050, 0xD4D4FF, 0xB1B1FF, 0x8E8EFF, 0x6B6BFF, 0x4848FF, 0x2525FF,
    0x0000FE, 0x0000DC, 0x0000B9, 0x000096, 0x000073, 0x000050, 0xD4E3FF, 0xB1C7FF,
    0x8EABFF, 0x6B8FFF, 0x4873FF, 0x2557FF, 0x0055FF, 0x0049DC, 0x003DB9, 0x003196,
    0x002573, 0x001950, 0xD4F0FF, 0xB1E2FF, 0x8ED4FF, 0x6BC6FF, 0x48B8FF, 0x25AAFF,
    0x00AAFF, 0x0092DC, 0x007AB9, 0x006296, 0x004A73, 0x003250, 0xD4FFFF, 0xB1FFFF,
    0x8EFFFF, 0x6BFFFF, 0x48FFFF, 0x25FFFF, 0x00FEFE, 0x00DCDC, 0x00B9B9, 0x009696,
    0x007373, 0x005050, 0xD4FFF0, 0xB1FFE2, 0x8EFFD4, 0x6BFFC6, 0x48FFB8, 0x25FFAA,
    0x00FFAA, 0x00DC92, 0x00B97A, 0x009662, 0x00734A, 0x005032, 0xD4FFE3, 0xB1FFC7,
    0x8EFFAB, 0x6BFF8F, 0x48FF73, 0x25FF57, 0x00FF55, 0x00DC49, 0x00B93D, 0x009631,
    0x007325, 0x005019, 0xD4FFD4, 0xB1FFB1, 0x8EFF8E, 0x6BFF6B, 0x48FF48, 0x25FF25,
    0x00FE00, 0x00DC00, 0x00B900, 0x009600, 0x007300, 0x005000, 0xE3FFD4, 0xC7FFB1,
    0xABFF8E, 0x8FFF6B, 0x73FF48, 0x57FF25, 0x55FF00, 0x49DC00, 0x3DB900, 0x319600,
    0x257300, 0x195000, 0xF0FFD4, 0xE2FFB1, 0xD4FF8E, 0xC6FF6B, 0xB8FF48, 0xAAFF25,
    0xAAFF00, 0x92DC00, 0x7AB900, 0x629600, 0x4A7300, 0x325000, 0xFFFFD4, 0xFFFFB1,
    0xFFFF8E, 0xFFFF6B, 0xFFFF48, 0xFFFF25, 0xFEFE00, 0xDCDC00, 0xB9B900, 0x969600,
    0x737300, 0x505000, 0xF2F2F2, 0xE6E6E6, 0xDADADA, 0xCECECE, 0xC2C2C2, 0xB6B6B6,
    0xAAAAAA, 0x9E9E9E, 0x929292, 0x868686, 0x7A7A7A, 0x6E6E6E, 0x626262, 0x565656,
    0x4A4A4A, 0x3E3E3E, 0x323232, 0x262626, 0x1A1A1A, 0x0E0E0E, 0xFFFBF0, 0xA0A0A4,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Packs a palette entry as 0xRRGGBB so it can be compared directly with the hex tables;
// rgbReserved is left out, so the tests check it separately where it matters.
uint32_t Rgb(RGBQUAD c) { return (c.rgbRed << 16) | (c.rgbGreen << 8) | c.rgbBlue; }

// Each paletted depth gets the standard table of its size. The 24-bit picture shows that
// SetStandardPalette leaves a picture without a palette still without one.
TEST(StandardPalette, EveryDepthEntryByEntry) {
  TestImage one(2, 2, 1, 0), four(2, 2, 4, 0), eight(2, 2, 8, 0), rgb(2, 2, 24, 0);
  one.SetStandardPalette();
  four.SetStandardPalette();
  eight.SetStandardPalette();
  rgb.SetStandardPalette();
  EXPECT_EQ(Rgb(one.GetPaletteColor(0)), 0x000000u);
  EXPECT_EQ(Rgb(one.GetPaletteColor(1)), 0xFFFFFFu);
  // The 16-colour table equals the first eight and the last eight entries of kStandard8.
  const uint32_t kFour[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                              0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Rgb(four.GetPaletteColor(static_cast<uint8_t>(i))), kFour[i]) << i;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(Rgb(eight.GetPaletteColor(static_cast<uint8_t>(i))), kStandard8[i]) << i;
    // Rgb drops rgbReserved, so it is checked here on its own for all 256 entries.
    EXPECT_EQ(eight.GetPaletteColor(static_cast<uint8_t>(i)).rgbReserved, 0);
  }
  EXPECT_FALSE(rgb.HasPalette());
}

TEST(DecreaseBpp, RulesAndMessages) {
  TestImage four(3, 3, 4, 0);
  // A target deeper than the source is refused, and the message says why.
  EXPECT_FALSE(four.DecreaseBpp(8, false));
  EXPECT_STREQ(four.GetLastError(), "DecreaseBpp: target BPP greater than source BPP");

  TestImage page(2, 1, 24, 0);
  page.SetPixelColor(0, 0, RGBQUAD{100, 100, 100, 0});
  page.SetPixelColor(1, 0, RGBQUAD{200, 200, 200, 0});
  page.SetXDpi(300);
  // The arguments are 1 bit, no diffusion, no palette and 2 important colours. With no palette the
  // 1-bit result is black and white: 100 is 100 from black and 155 from white, so it takes index
  // 0; 200 is 55 from white, so it takes index 1.
  ASSERT_TRUE(page.DecreaseBpp(1, false, nullptr, 2));
  EXPECT_EQ(page.GetBpp(), 1);
  EXPECT_EQ(page.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(page.GetPixelIndex(1, 0), 1);
  EXPECT_EQ(Rgb(page.GetPaletteColor(1)), 0xFFFFFFu);
  EXPECT_EQ(page.GetXDpi(), 300);  // the record travels into the result
  // The last argument to DecreaseBpp is what GetImportantColors reports afterwards.
  EXPECT_EQ(page.GetImportantColors(), 2u);

  TestImage eight;
  imagetest::FillRandom(eight, 5, 5, 8, 2);
  uint8_t* dib = eight.GetDib();
  RGBQUAD palette[256] = {};
  // Reducing 8 bits to 8 returns true and keeps the same DIB pointer, so no new buffer replaces
  // the old one.
  EXPECT_TRUE(eight.DecreaseBpp(8, false, palette, 0));
  EXPECT_EQ(eight.GetDib(), dib);

  // Depth 0 is raised to 1 bit with the black-and-white palette.
  TestImage zero(4, 4, 24, 0);
  zero.Clear(255);
  // The 16 passed as important colours does not raise the depth above 1 bit. A pixel cleared to
  // 255 takes index 1, the white entry.
  ASSERT_TRUE(zero.DecreaseBpp(0, false, nullptr, 16));
  EXPECT_EQ(zero.GetBpp(), 1);
  EXPECT_EQ(zero.GetPixelIndex(2, 2), 1);
}

// A flat 128 lies 128 from black and 127 from white. Without diffusion all 256 pixels therefore
// take index 1 and the sum is 256. With diffusion the carried error mixes both levels, so the sum
// falls between 60 and 200.
TEST(DecreaseBpp, ErrorDiffusionMixesLevels) {
  for (bool diffuse : {false, true}) {
    TestImage gray(16, 16, 24, 0);
    gray.Clear(128);
    ASSERT_TRUE(gray.DecreaseBpp(1, diffuse, nullptr, 2));
    int white = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) white += gray.GetPixelIndex(x, y);
    if (diffuse) {
      EXPECT_GT(white, 60);
      EXPECT_LT(white, 200);
    } else {
      EXPECT_EQ(white, 256);
    }
  }
}

// For octree palettes of 256, 16 and 2 colours, each index DecreaseBpp picks must equal
// GetNearestIndex on the source colour.
TEST(DecreaseBpp, SameIndexesAsThePlainNearestSearch) {
  // The fixed seed makes the page, and so any failing pixel, the same on every run.
  std::mt19937 rng(7);
  // A page-like picture: a few hundred colours in runs, so that the memo and the run shortcut both work.
  TestImage page(301, 97, 24, 0);
  std::vector<RGBQUAD> inks;
  for (int i = 0; i < 300; ++i) inks.push_back(RGBQUAD{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0});
  for (int y = 0; y < 97; ++y)
    for (int x = 0; x < 301;) {
      RGBQUAD ink = inks[rng() % inks.size()];
      // Runs are 1 to 9 pixels long and are cut at x == 301, so no run crosses into the next row.
      for (int run = 1 + static_cast<int>(rng() % 9); run > 0 && x < 301; --run, ++x) page.SetPixelColor(x, y, ink);
    }
  for (auto [bits, colors] : {std::pair{8u, 256u}, std::pair{4u, 16u}, std::pair{1u, 2u}}) {
    // The 256-colour palette is built with 7 colour bits and the smaller ones with 8, so both
    // settings feed the comparison.
    OctreeQuantizer quantizer(colors, bits == 8 ? 7 : 8);
    ASSERT_TRUE(quantizer.ProcessImage(page.GetDib()));
    RGBQUAD palette[256] = {};
    quantizer.SetColorTable(palette);
    // Two equal entries check the tie rule.
    palette[colors - 1] = palette[0];
    // The reduction runs on a copy, so page keeps its 24-bit colours as the reference for the
    // nearest search below.
    TestImage reduced(&page);
    ASSERT_TRUE(reduced.DecreaseBpp(bits, false, palette, colors));
    TestImage expected(301, 97, bits, 0);
    expected.SetPalette(palette, colors);
    for (int y = 0; y < 97; ++y)
      for (int x = 0; x < 301; ++x) {
        // An ASSERT here ends the test at the first differing pixel instead of reporting up to 301
        // × 97 = 29197 failures.
        ASSERT_EQ(reduced.GetPixelIndex(x, y), expected.GetNearestIndex(page.GetPixelColor(x, y))) << bits << " " << x << "," << y;
      }
  }
  // A palette source maps index to index.
  TestImage eight;
  imagetest::FillRandom(eight, 40, 9, 8, 11);
  // four is still 8-bit, so SetStandardPalette gives it the 256-entry table. Its random indexes
  // now show kStandard8 colours, and source keeps that copy as the reference.
  TestImage four(&eight);
  four.SetStandardPalette();
  TestImage source(&four);
  // With no palette given, the 4-bit result must match the nearest entry of the 16-colour standard
  // table for each source colour.
  ASSERT_TRUE(four.DecreaseBpp(4, false, nullptr, 0));
  TestImage expected(40, 9, 4, 0);
  expected.SetStandardPalette();
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(four.GetPixelIndex(x, y), expected.GetNearestIndex(source.GetPixelColor(x, y)));
}

// SetEscape(1) stops the conversion. DecreaseBpp still returns true with a 1-bit picture, but a
// white pixel reads index 0, so the rows it left hold zero rather than the white entry.
TEST(DecreaseBpp, EscapeStopsWithClearedRows) {
  TestImage page(8, 8, 24, 0);
  page.Clear(255);
  page.SetEscape(1);
  ASSERT_TRUE(page.DecreaseBpp(1, false, nullptr, 2));
  EXPECT_EQ(page.GetBpp(), 1);
  EXPECT_EQ(page.GetPixelIndex(3, 3), 0);
}

// Five colours under a limit of 16 leaves at 8 colour bits keep one leaf each and come back
// unchanged.
TEST(OctreeQuantizer, FiveColoursAreExact) {
  const RGBQUAD inks[5] = {{10, 20, 30, 0}, {200, 100, 50, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}, {1, 2, 3, 0}};
  TestImage image(50, 20, 24, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 50; ++x) image.SetPixelColor(x, y, inks[(x / 3 + y) % 5]);
  OctreeQuantizer quantizer(16, 8);
  ASSERT_TRUE(quantizer.ProcessImage(image.GetDib()));
  EXPECT_EQ(quantizer.GetLeafCount(), 5u);
  RGBQUAD table[16];
  // The 0xAB fill marks entries that SetColorTable leaves alone; only the first five are written.
  std::memset(table, 0xAB, sizeof table);
  quantizer.SetColorTable(table);
  // Multisets compare the colours without depending on the order of the leaves.
  std::multiset<uint32_t> got, want;
  for (int i = 0; i < 5; ++i) {
    got.insert(Rgb(table[i]));
    want.insert(Rgb(inks[i]));
    EXPECT_EQ(table[i].rgbReserved, 0);
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(table[5].rgbRed, 0xAB);  // the rest of the table is untouched

  // The same through a 4-bit palette picture.
  TestImage pal(20, 4, 4, 0);
  for (int i = 0; i < 5; ++i) pal.SetPaletteColor(static_cast<uint8_t>(i), inks[i]);
  // Column x sets one pixel to index x % 5, so all five palette entries appear in the pixel data.
  for (int x = 0; x < 20; ++x) pal.SetPixelIndex(x, x % 4, static_cast<uint8_t>(x % 5));
  OctreeQuantizer fromPalette(16, 8);
  ASSERT_TRUE(fromPalette.ProcessImage(pal.GetDib()));
  EXPECT_EQ(fromPalette.GetLeafCount(), 5u);
}

// The values are red 5, 21, …, 245 (RGBQUAD holds blue, green, red). Leaf c must be the
// pixel-weighted mean of colours 4c to 4c+3. For c = 0 that is (1·5 + 2·21 + 3·37 + 4·53) / 10 =
// 370 / 10 = 37.
TEST(OctreeQuantizer, FewColoursMergeRunsOfLeaves) {
  // Sixteen reds, colour i covering i + 1 pixels: leaves stay apart and come out by ascending red.
  std::vector<uint32_t> counts;
  int total = 0;
  for (int i = 0; i < 16; ++i) total += i + 1;
  TestImage image(static_cast<uint32_t>(total), 1, 24, 0);
  int x = 0;
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k <= i; ++k) image.SetPixelColor(x++, 0, RGBQUAD{0, 0, static_cast<uint8_t>(i * 16 + 5), 0});
  OctreeQuantizer quantizer(4, 8);
  ASSERT_TRUE(quantizer.ProcessImage(image.GetDib()));
  RGBQUAD table[4];
  quantizer.SetColorTable(table);
  for (int c = 0; c < 4; ++c) {
    uint64_t sum = 0, n = 0;
    for (int i = 4 * c; i < 4 * c + 4; ++i) {
      sum += static_cast<uint64_t>(i + 1) * (i * 16 + 5);
      n += i + 1;
    }
    // The expected mean uses integer division, so a fractional mean is truncated.
    EXPECT_EQ(table[c].rgbRed, sum / n) << c;
    EXPECT_EQ(table[c].rgbGreen, 0);
  }
}

TEST(OctreeQuantizer, ColourBitsAndDepths) {
  TestImage image(2, 1, 24, 0);
  image.SetPixelColor(0, 0, RGBQUAD{0, 0, 0, 0});
  image.SetPixelColor(1, 0, RGBQUAD{0, 0, 1, 0});
  OctreeQuantizer eight(256, 12);  // more than 8 bits means 8
  ASSERT_TRUE(eight.ProcessImage(image.GetDib()));
  EXPECT_EQ(eight.GetLeafCount(), 2u);
  OctreeQuantizer seven(256, 7);  // the lowest bit is ignored
  ASSERT_TRUE(seven.ProcessImage(image.GetDib()));
  EXPECT_EQ(seven.GetLeafCount(), 1u);

  // The fields are size 40, 2 × 2, 1 plane and 16 bits per pixel. Only a header is passed, and
  // ProcessImage returns false for a count of 16 and for a count of 0.
  BITMAPINFOHEADER header{40, 2, 2, 1, 16, 0, 0, 0, 0, 0, 0};
  OctreeQuantizer q(16, 8);
  EXPECT_FALSE(q.ProcessImage(reinterpret_cast<const uint8_t*>(&header)));
  header.biBitCount = 0;
  EXPECT_FALSE(q.ProcessImage(reinterpret_cast<const uint8_t*>(&header)));
}

TEST(OctreeQuantizer, LargePageSumsDoNotWrap) {
  // 4200 x 4100 white pixels: 17.2 million x 255 passes 2^32 in the channel sums.
  TestImage page(4200, 4100, 24, 0);
  page.Clear(255);
  // The one black pixel adds a second leaf, which sorts first in the table.
  page.SetPixelColor(0, 0, RGBQUAD{0, 0, 0, 0});
  OctreeQuantizer quantizer(256, 7);
  ASSERT_TRUE(quantizer.ProcessImage(page.GetDib()));
  RGBQUAD table[256];
  quantizer.SetColorTable(table);
  ASSERT_EQ(quantizer.GetLeafCount(), 2u);
  EXPECT_EQ(Rgb(table[0]), 0x000000u);
  // White comes back as exactly 0xFFFFFF only if the sums over the other 17,219,999 pixels keep
  // their full value.
  EXPECT_EQ(Rgb(table[1]), 0xFFFFFFu);
}

}  // namespace
