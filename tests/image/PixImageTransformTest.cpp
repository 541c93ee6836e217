// Transforms: quarter turns, flips and nearest resampling against Pillow on random pictures of every depth,
// free rotation against Pillow's affine sampling, and the tonal transforms on small pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "ImageTestSupport.h"
#include "image/PixImage.h"
#include "tests/support/TestSupport.h"

using imagetest::Picture;
using imagetest::RgbPicture;
using imagetest::TestImage;

namespace {

// Formats a colour as six uppercase hex digits in red, green, blue order for the fill field of a
// command; the buffer of 8 holds the six digits and the terminator.
std::string Hex(RGBQUAD c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c.rgbRed, c.rgbGreen, c.rgbBlue);
  return text;
}

// Pillow's coefficients for the free rotation: the same source position as Rotate, sampled at pixel centres.
std::string AffineForRotate(PixImage& image, float angle, int newWidth, int newHeight) {
  // acos(0.0) is π/2, so dividing by 90 gives the degrees-to-radians factor; the angle is negated
  // before the conversion.
  const double radians = -angle * (std::acos(0.0) / 90.0);
  const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
  const float w = static_cast<float>(image.GetWidth()), h = static_cast<float>(image.GetHeight());
  // The four corners of the turned picture; the smallest coordinate on each axis gives the offset
  // of the new box.
  const float xs[4] = {0.0f, w * c, -h * s, w * c - h * s};
  const float ys[4] = {0.0f, w * s, h * c, w * s + h * c};
  // The int cast truncates toward zero, so a corner at -3.7 gives -3, not -4.
  const double x0 = static_cast<int>(*std::min_element(xs, xs + 4));
  const double y0 = static_cast<int>(*std::min_element(ys, ys + 4));
  // Uncovered places read the fallback of the pixel getters: for palette pictures the first byte of the rows,
  // kept to the bits of the depth.
  RGBQUAD fill = image.GetPixelColor(0, 0, false);
  if (image.HasPalette()) {
    // The mask keeps the bits of the depth: 0x0F at 4 bits, 0x01 at 1 bit.
    fill = image.GetPaletteColor(static_cast<uint8_t>(image.GetPixelIndex(-1, -1) & ((1 << image.GetBpp()) - 1)));
  }
  char op[256];
  // Six coefficients follow the size: c, s and a constant give the source x, and -s, c and a
  // constant give the source y, each rotating the output position moved by (x0, y0); the constants
  // also hold the half-pixel terms, and the fill colour ends the command.
  std::snprintf(op, sizeof op, "affine:%d:%d:%.9g:%.9g:%.9g:%.9g:%.9g:%.9g:%s", newWidth, newHeight, c, s,
                c * x0 + s * y0 + 0.5 - 0.5 * c - 0.5 * s, -s, c, y0 * c - x0 * s + 0.5 + 0.5 * s - 0.5 * c,
                Hex(fill).c_str());
  return op;
}

// Each Expect queues one Pillow command and one of our results; Check then runs Pillow once over
// all commands and compares every dump, so a test calls Expect as often as needed and Check once
// at its end.
class PillowComparison : public ::testing::Test {
 protected:
  // Scratch folder for the source BMPs and the RGB dumps Pillow writes.
  testsupport::ScratchDir dir;
  // One command per entry: source path, operation, dump path.
  std::vector<std::string> lines;
  struct Expectation {
    std::string name;
    RgbPicture ours;
    std::string dump;
    double tolerance;  // fraction of pixels that may differ
  };
  std::vector<Expectation> expectations;

  void Expect(const std::string& source, const std::string& op, const std::string& name, PixImage& ours,
              double tolerance = 0) {
    // The dump is named after name, so names must differ within one test or later dumps overwrite
    // earlier ones.
    std::string dump = dir.File(name + ".rgb");
    lines.push_back(source + " " + op + " " + dump);
    // Our picture becomes an RgbPicture at the time of the call, so later changes to ours do not
    // reach the comparison.
    expectations.push_back(Expectation{name, Picture(ours), dump, tolerance});
  }

  void Check() {
    // A Pillow failure stops the test before any dump is read.
    ASSERT_TRUE(imagetest::RunPillow(dir.path(), lines));
    for (const Expectation& e : expectations) {
      RgbPicture theirs = imagetest::ReadRgbDump(e.dump);
      // Size mismatches are fatal, since the pixel loop walks theirs and indexes ours at the same
      // offsets.
      ASSERT_EQ(theirs.width, e.ours.width) << e.name;
      ASSERT_EQ(theirs.height, e.ours.height) << e.name;
      size_t differing = 0;
      // Steps one RGB triple at a time; a pixel counts once however many of its channels differ.
      for (size_t i = 0; i < theirs.rgb.size(); i += 3) {
        differing += theirs.rgb[i] != e.ours.rgb[i] || theirs.rgb[i + 1] != e.ours.rgb[i + 1] ||
                     theirs.rgb[i + 2] != e.ours.rgb[i + 2];
      }
      const double pixels = static_cast<double>(theirs.rgb.size() / 3);
      // A tolerance of 0 demands an exact match; 0.05 on 1000 pixels would allow 50.
      EXPECT_LE(differing, e.tolerance * pixels) << e.name << ": " << differing << " of " << pixels;
    }
  }
};

TEST_F(PillowComparison, QuarterTurnsFlipsAndNearestResampling) {
  // Each picture gets its own seed, carried on into the resampling loop so no two sources repeat.
  uint32_t seed = 1;
  for (uint32_t bits : {1u, 4u, 8u, 24u}) {
    for (auto [w, h] : {std::pair{37u, 23u}, std::pair{64u, 70u}}) {
      TestImage source;
      imagetest::FillRandom(source, w, h, bits, seed++);
      // The tag joins depth and width, keeping every dump name in this test distinct.
      const std::string tag = std::to_string(bits) + "_" + std::to_string(w);
      const std::string path = dir.File("src" + tag + ".bmp");
      // Saved as BMP so that Pillow and we start from the same file.
      ASSERT_TRUE(source.Save(path.c_str(), kPixBMP)) << source.GetLastError();

      // Each copy starts from source and takes one transform.
      TestImage left(&source), right(&source), flipped(&source), mirrored(&source), half(&source);
      ASSERT_TRUE(left.RotateLeft());
      ASSERT_TRUE(right.RotateRight());
      ASSERT_TRUE(flipped.Flip());
      ASSERT_TRUE(mirrored.Mirror());
      // Two right turns make the half turn compared with rot180.
      ASSERT_TRUE(half.RotateRight());
      ASSERT_TRUE(half.RotateRight());
      // The plain load checks that both sides read the saved file alike, so any difference in the
      // lines below belongs to the transforms.
      Expect(path, "load", "load" + tag, source);
      Expect(path, "rot90", "left" + tag, left);
      Expect(path, "rot270", "right" + tag, right);
      Expect(path, "flip_tb", "flip" + tag, flipped);
      Expect(path, "flip_lr", "mirror" + tag, mirrored);
      Expect(path, "rot180", "half" + tag, half);
      // A destination takes the result and the source stays as it was.
      TestImage into;
      TestImage unchanged(&source);
      // With a destination, the turned picture goes to into, and unchanged must still match the
      // plain load.
      ASSERT_TRUE(unchanged.RotateLeft(&into));
      Expect(path, "rot90", "into" + tag, into);
      Expect(path, "load", "unchanged" + tag, unchanged);
    }
  }
  // Nearest resampling at scales whose products are exact in binary, so that both sides sample the same pixel.
  for (uint32_t bits : {1u, 4u, 8u, 24u}) {
    TestImage source;
    imagetest::FillRandom(source, 40, 24, bits, seed++);
    const std::string path = dir.File("resample" + std::to_string(bits) + ".bmp");
    ASSERT_TRUE(source.Save(path.c_str(), kPixBMP));
    // Every scale here is exact in binary: 40/64 = 0.625, 24/48 = 0.5, 40/32 = 1.25, 24/32 = 0.75,
    // 40/5 = 24/3 = 8.
    for (auto [nw, nh] : {std::pair{64, 48}, std::pair{20, 16}, std::pair{80, 12}, std::pair{32, 32}, std::pair{5, 3}}) {
      TestImage scaled(&source);
      // Mode 1 is the nearest resampling compared here.
      ASSERT_TRUE(scaled.Resample(nw, nh, 1));
      const double xs = 40.0 / nw, ys = 24.0 / nh;
      char op[200];
      // A pure scaling command with black fill; with sampling at pixel centres, the -0.5·scale
      // constants make output column x read source x·xs, e.g. xs = 0.625, x = 3 gives 1.875,
      // column 1.
      std::snprintf(op, sizeof op, "affine:%d:%d:%.9g:0:%.9g:0:%.9g:%.9g:000000", nw, nh, xs, -0.5 * xs, ys, -0.5 * ys);
      Expect(path, op, "scaled" + std::to_string(bits) + "_" + std::to_string(nw) + "x" + std::to_string(nh), scaled);
    }
  }
  // One Pillow run covers both loops.
  Check();
}

TEST_F(PillowComparison, FreeRotationSamplesLikeAnAffineTransform) {
  // Seeds start at 100, apart from those of the other Pillow test.
  uint32_t seed = 100;
  for (uint32_t bits : {4u, 8u, 24u}) {
    for (float angle : {30.0f, 137.5f, -71.0f}) {
      TestImage source;
      imagetest::FillRandom(source, 45, 31, bits, seed++);
      // The angle tag is truncated, 137.5 becoming 137 and -71 staying -71, so names stay distinct
      // for each depth.
      const std::string tag = std::to_string(bits) + "_" + std::to_string(static_cast<int>(angle));
      const std::string path = dir.File("free" + tag + ".bmp");
      ASSERT_TRUE(source.Save(path.c_str(), kPixBMP));
      TestImage rotated(&source);
      // Rotate picks the result size itself; its width and height go into the Pillow command so
      // both outputs match in size.
      ASSERT_TRUE(rotated.Rotate(angle));
      // Truncation toward zero (a source position just below 0 reads row or column 0) and single-precision
      // products differ from Pillow only along the borders.
      Expect(path, AffineForRotate(source, angle, rotated.GetWidth(), rotated.GetHeight()), "free" + tag, rotated,
             0.05);
    }
  }
  Check();
}

TEST(PixImageTransform, QuarterTurnCorners) {
  // 3 x 2 with row 0 at the bottom; a clockwise turn moves bottom-left to top-left, (0, 2) of the
  // 2 x 3 result, and the alpha moves with it.
  TestImage image(3, 2, 24, 0);
  image.Clear(0);
  image.SetPixelColor(0, 0, RGBQUAD{1, 1, 1, 0});  // bottom-left
  image.SetPixelColor(0, 1, RGBQUAD{2, 2, 2, 0});  // top-left
  image.CreateAlpha();
  image.SetAlpha(0, 0, 10);
  TestImage right(&image);
  ASSERT_TRUE(right.RotateRight());
  EXPECT_EQ(right.GetWidth(), 2);
  EXPECT_EQ(right.GetHeight(), 3);
  EXPECT_EQ(right.GetPixelColor(0, 2, false).rgbRed, 1);
  EXPECT_EQ(right.GetAlpha(0, 2), 10);
  TestImage left(&image);
  // A counter-clockwise turn sends top-left to bottom-left (0, 0) and bottom-left to bottom-right
  // (1, 0), which carries alpha 10.
  ASSERT_TRUE(left.RotateLeft());
  EXPECT_EQ(left.GetPixelColor(0, 0, false).rgbRed, 2);
  EXPECT_EQ(left.GetAlpha(1, 0), 10);
}

TEST(PixImageTransform, QuarterTurnsMoveSelectionAndBox) {
  // 10 x 6 with row 0 at the bottom: a right turn sends (x, y) to (y, 9 - x), so (2, 1) lands on
  // (1, 7); a left turn sends it to (5 - y, x), here (4, 2).
  TestImage image(10, 6, 8, 0);
  image.CreateSelection();
  image.SetSelected(2, 1, 1);
  // The box is expected to move with the selected pixel, its right and top staying one past it
  // after either turn.
  image.info().SelectionBox = PixSelectionBox{2, 2, 3, 1};
  TestImage right(&image);
  ASSERT_TRUE(right.RotateRight());
  EXPECT_TRUE(right.IsSelected(1, 7));
  const PixSelectionBox& r = right.info().SelectionBox;
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.right, 2);
  EXPECT_EQ(r.top, 8);
  EXPECT_EQ(r.bottom, 7);
  TestImage left(&image);
  ASSERT_TRUE(left.RotateLeft());
  EXPECT_TRUE(left.IsSelected(4, 2));
  const PixSelectionBox& l = left.info().SelectionBox;
  EXPECT_EQ(l.left, 4);
  EXPECT_EQ(l.right, 5);
  EXPECT_EQ(l.top, 3);
  EXPECT_EQ(l.bottom, 2);
}

TEST(PixImageTransform, FreeRotationSizesAndCorners) {
  TestImage image(40, 30, 24, 0);
  image.Clear(255);
  // RGBQUAD lists blue, green, red, so this marks pixel (0, 0) with red 200 on a white picture.
  image.SetPixelColor(0, 0, RGBQUAD{0, 0, 200, 0});
  TestImage turned(&image);
  ASSERT_TRUE(turned.Rotate(90));
  EXPECT_EQ(turned.GetWidth(), 30);
  EXPECT_EQ(turned.GetHeight(), 40);
  TestImage tilted(&image);
  tilted.CreateAlpha();
  ASSERT_TRUE(tilted.Rotate(45));
  // The 45° box is (40 + 30)/√2 ≈ 49.50 wide, rounded to 49.
  EXPECT_EQ(tilted.GetWidth(), static_cast<int>(std::floor(70 / std::sqrt(2.0) + 0.5)));
  // The uncovered corners take the colour of pixel (0, 0) and alpha 0.
  EXPECT_EQ(tilted.GetPixelColor(0, 0, false).rgbRed, 200);
  EXPECT_EQ(tilted.GetPixelColor(tilted.GetWidth() - 1, tilted.GetHeight() - 1, false).rgbRed, 200);
  EXPECT_EQ(tilted.GetAlpha(0, 0), 0);
  // The centre lies inside the turned picture and stays fully opaque.
  EXPECT_EQ(tilted.GetAlpha(tilted.GetWidth() / 2, tilted.GetHeight() / 2), 255);
  // An escape stops the rows: still true, and the unwritten rows are black.
  TestImage stopped(&image);
  stopped.SetEscape(1);
  ASSERT_TRUE(stopped.Rotate(10));
  // The picture was white, so red 0 at (5, 5) shows a row left unwritten.
  EXPECT_EQ(stopped.GetPixelColor(5, 5, false).rgbRed, 0);
}

TEST(PixImageTransform, ResampleRules) {
  TestImage image;
  imagetest::FillRandom(image, 7, 5, 24, 9);
  const std::vector<uint8_t> before = imagetest::RgbTopDown(image);
  // A zero width is refused.
  EXPECT_FALSE(image.Resample(0, 5, 1));
  // The same size leaves the pixels as they were, here in mode 2 and below into a destination.
  EXPECT_TRUE(image.Resample(7, 5, 2));
  EXPECT_EQ(imagetest::RgbTopDown(image), before);
  TestImage copy;
  EXPECT_TRUE(image.Resample(7, 5, 1, &copy));
  EXPECT_EQ(imagetest::RgbTopDown(copy), before);

  image.CreateAlpha();
  image.SetAlpha(3, 2, 9);
  TestImage twice(&image);
  // Doubling makes destination (x, y) read source (x / 2, y / 2) for colour and alpha alike, so
  // the block from (6, 4) to (7, 5) carries alpha 9.
  ASSERT_TRUE(twice.Resample(14, 10, 1));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 14; ++x) {
      RGBQUAD a = twice.GetPixelColor(x, y, false), b = image.GetPixelColor(x / 2, y / 2, false);
      ASSERT_EQ(std::memcmp(&a, &b, 3), 0);
      ASSERT_EQ(twice.GetAlpha(x, y), image.GetAlpha(x / 2, y / 2));
    }
}

TEST(PixImageTransform, NearestResamplingMapsIndexesLikeTheColourSearch) {
  // A palette with repeated colours: each index goes to the first entry of its colour, exactly as the
  // per-pixel colour search decides.
  TestImage image;
  imagetest::FillRandom(image, 31, 17, 8, 4);
  // Entries 128 to 255 become copies of 0 to 127, so every colour has two indexes.
  for (int i = 128; i < 256; ++i) image.SetPaletteColor(static_cast<uint8_t>(i), image.GetPaletteColor(static_cast<uint8_t>(i - 128)));
  image.SetImportantColors(200);
  TestImage result(&image);
  ASSERT_TRUE(result.Resample(45, 9, 1));
  TestImage expected(45, 9, 8, 0);
  expected.SetPalette(image.GetPalette(), 256);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 45; ++x) {
      // The expected position is x times the float scale, truncated; x = 44 reads 44 · 0.6889 ≈
      // 30.3, column 30.
      const float xs = 31.0f / 45.0f, ys = 17.0f / 9.0f;
      // Setting a colour on the palette picture goes through the colour search, which yields the
      // expected index.
      expected.SetPixelColor(x, y, image.GetPixelColor(static_cast<int64_t>(x * static_cast<double>(xs)),
                                                       static_cast<int64_t>(y * static_cast<double>(ys))));
    }
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 45; ++x) ASSERT_EQ(result.GetPixelIndex(x, y), expected.GetPixelIndex(x, y));
  // (3, 3) must hold a lower-half index, the first entry of its colour.
  EXPECT_LT(result.GetPixelIndex(3, 3), 128);
}

TEST(PixImageTransform, SmoothModesOnPalettesPickTheNearestEntry) {
  // The same picture as palette and as true colour gives the same blended colours; the palette picture must
  // hold the nearest entry of each (the colour memo against the plain search).
  TestImage palette;
  imagetest::FillRandom(palette, 23, 17, 8, 21);
  // Entries 200 to 255 repeat 100 to 155, giving the search ties to settle.
  for (int i = 200; i < 256; ++i) palette.SetPaletteColor(static_cast<uint8_t>(i), palette.GetPaletteColor(static_cast<uint8_t>(i - 100)));
  for (int mode : {0, 2}) {
    TestImage small(&palette), wide(&palette);
    // The true-colour copy shows the blended colours themselves; the palette result must hold the
    // entry the one-pixel picture with the same palette finds nearest to each.
    ASSERT_TRUE(wide.IncreaseBpp(24));
    ASSERT_TRUE(small.Resample(41, 30, mode));
    ASSERT_TRUE(wide.Resample(41, 30, mode));
    TestImage search(1, 1, 8, 0);
    search.SetPalette(palette.GetPalette(), 256);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 41; ++x)
        ASSERT_EQ(small.GetPixelIndex(x, y), search.GetNearestIndex(wide.GetPixelColor(x, y, false))) << mode;
  }
}

TEST(PixImageTransform, SmoothModesKeepUniformPictures) {
  // Modes 0, 2 and 3 at a shrink, an enlargement and a tiny size must keep the single colour
  // within one level.
  for (int mode : {0, 2, 3}) {
    for (uint32_t bits : {8u, 24u}) {
      for (auto [nw, nh] : {std::pair{13, 9}, std::pair{50, 41}, std::pair{3, 2}}) {
        TestImage image(25, 20, bits, 0);
        if (bits == 8) {
          image.SetStandardPalette();
          image.Clear(249);  // pure red
        } else {
          image.Clear(0);
          for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 25; ++x) image.SetPixelColor(x, y, RGBQUAD{30, 60, 90, 0});
        }
        ASSERT_TRUE(image.Resample(nw, nh, mode));
        RGBQUAD want = bits == 8 ? RGBQUAD{0, 0, 255, 0} : RGBQUAD{30, 60, 90, 0};
        for (int y = 0; y < nh; ++y)
          for (int x = 0; x < nw; ++x) {
            RGBQUAD c = image.GetPixelColor(x, y, false);
            // Single-precision weights may land one below an exact level.
            ASSERT_NEAR(c.rgbRed, want.rgbRed, 1) << mode << " " << bits << " " << x << "," << y;
            ASSERT_NEAR(c.rgbGreen, want.rgbGreen, 1);
            ASSERT_NEAR(c.rgbBlue, want.rgbBlue, 1);
          }
      }
    }
  }
}

TEST(PixImageTransform, LargeShrinkAveragesWithoutOverflow) {
  // 1500 x 1200 down to 5 x 4: each destination pixel sums 90 000 source pixels of 1000 x 255 thousandths.
  TestImage image(1500, 1200, 24, 0);
  image.Clear(255);
  // In the bottom 600 rows the first 2250 bytes, 750 pixels, are cleared: destination rows 0 and 1
  // get black in columns 0 and 1, half in column 2 and white in columns 3 and 4.
  for (int y = 0; y < 600; ++y) std::memset(image.GetBits(static_cast<uint32_t>(y)), 0, 1500 * 3 / 2);
  // In thousandths one destination sum reaches 90 000 × 255 000 = 22 950 000 000, beyond the
  // 32-bit range.
  ASSERT_TRUE(image.Resample(5, 4, 0));
  // Top half white; bottom-left black; bottom-right quarter half white.
  EXPECT_EQ(image.GetPixelColor(0, 3, false).rgbRed, 255);
  EXPECT_EQ(image.GetPixelColor(4, 3, false).rgbGreen, 255);
  EXPECT_EQ(image.GetPixelColor(0, 0, false).rgbBlue, 0);
  // (4, 0) lies in the cleared rows but right of the cleared columns, so it stays white.
  EXPECT_EQ(image.GetPixelColor(4, 0, false).rgbBlue, 255);
}

TEST(PixImageTransform, Gray) {
  // 24 bits become 8 with a gray palette: red 255 alone gives level 76, white 255.
  TestImage image(3, 1, 24, 0);
  image.SetPixelColor(0, 0, RGBQUAD{0, 0, 255, 0});
  image.SetPixelColor(1, 0, RGBQUAD{255, 255, 255, 0});
  image.SetPixelColor(2, 0, RGBQUAD{0, 0, 0, 0});
  ASSERT_TRUE(image.GrayScale());
  EXPECT_EQ(image.GetBpp(), 8);
  EXPECT_TRUE(image.HasGrayPalette());
  EXPECT_EQ(image.GetPixelIndex(0, 0), 76);
  EXPECT_EQ(image.GetPixelIndex(1, 0), 255);

  // 1-bit standard palette: index 1 becomes level 255 and index 0 level 0.
  TestImage bw(9, 2, 1, 0);
  bw.SetStandardPalette();
  bw.Clear(0);
  bw.SetPixelIndex(4, 1, 1);
  ASSERT_TRUE(bw.GrayScale());
  EXPECT_EQ(bw.GetBpp(), 8);
  EXPECT_EQ(bw.GetPixelIndex(4, 1), 255);
  EXPECT_EQ(bw.GetPixelIndex(3, 1), 0);

  // The transparent index follows its colour, red going to the same level 76.
  TestImage pal(4, 1, 8, 0);
  pal.Clear(3);
  pal.SetPaletteColor(3, 255, 0, 0);
  pal.SetTransparentIndex(3);
  ASSERT_TRUE(pal.GrayScale());
  EXPECT_EQ(pal.GetPixelIndex(2, 0), 76);
  EXPECT_EQ(pal.GetTransparentIndex(), 76);
}

TEST(PixImageTransform, NegativeShiftAndThreshold) {
  TestImage gray(4, 4, 8, 0);
  gray.SetGrayPalette();
  gray.Clear(10);
  ASSERT_TRUE(gray.Negative());
  // On a gray palette the index is inverted: 255 - 10 = 245.
  EXPECT_EQ(gray.GetPixelIndex(1, 1), 245);

  TestImage colored(4, 4, 4, 0);
  colored.SetStandardPalette();
  colored.Clear(9);
  ASSERT_TRUE(colored.Negative());
  // On a colour palette the indexes stay and the entry is inverted, so entry 9 ends with red 0 and
  // green 255.
  EXPECT_EQ(colored.GetPixelIndex(1, 1), 9);
  EXPECT_EQ(colored.GetPaletteColor(9).rgbRed, 0);
  EXPECT_EQ(colored.GetPaletteColor(9).rgbGreen, 255);

  TestImage rgb(2, 2, 24, 0);
  rgb.Clear(0);
  rgb.SetPixelColor(0, 0, RGBQUAD{5, 100, 250, 0});
  // The pixel holds red 250, green 100, blue 5; shifts clamp to 0..255, 260 giving 255 and -200
  // giving 0.
  ASSERT_TRUE(rgb.ShiftRgb(10, -300, 0));
  RGBQUAD c = rgb.GetPixelColor(0, 0, false);
  EXPECT_EQ(c.rgbRed, 255);
  EXPECT_EQ(c.rgbGreen, 0);
  EXPECT_EQ(c.rgbBlue, 5);
  // Extreme shifts must still succeed.
  EXPECT_TRUE(rgb.ShiftRgb(INT32_MAX, INT32_MIN, 0));

  // With a selection only the selected pixels inside the box change; a box beyond the picture is cut to it.
  rgb.Clear(0);
  rgb.CreateSelection();
  rgb.SetSelected(1, 1, 1);
  // The box reaches past every edge; only the selected (1, 1) turns from 0 to 255 and the
  // unselected (0, 1) stays.
  rgb.info().SelectionBox = PixSelectionBox{-5, 50, 40, -3};
  ASSERT_TRUE(rgb.Negative());
  EXPECT_EQ(rgb.GetPixelColor(1, 1, false).rgbRed, 255);
  EXPECT_EQ(rgb.GetPixelColor(0, 1, false).rgbRed, 0);

  TestImage levels(10, 1, 24, 0);
  for (int x = 0; x < 10; ++x) {
    // Levels 0, 28, ..., 252; x = 3 gives 84, below 100, and x = 4 gives 112, above it.
    uint8_t v = static_cast<uint8_t>(x * 28);
    levels.SetPixelColor(x, 0, RGBQUAD{v, v, v, 0});
  }
  ASSERT_TRUE(levels.Threshold(100));
  EXPECT_EQ(levels.GetBpp(), 1);
  EXPECT_EQ(levels.GetPixelIndex(3, 0), 0);
  EXPECT_EQ(levels.GetPixelIndex(4, 0), 1);
  EXPECT_EQ(levels.GetPaletteColor(1).rgbRed, 255);
}

TEST(PixImageTransform, IncreaseDepth) {
  TestImage image;
  imagetest::FillRandom(image, 11, 3, 1, 3);
  const std::vector<uint8_t> colors = imagetest::RgbTopDown(image);
  // 1 to 4 to 8 bits keeps every colour; going back to 4 or jumping to 16 is refused.
  EXPECT_TRUE(image.IncreaseBpp(4));
  EXPECT_EQ(image.GetBpp(), 4);
  EXPECT_EQ(imagetest::RgbTopDown(image), colors);
  EXPECT_TRUE(image.IncreaseBpp(8));
  EXPECT_EQ(imagetest::RgbTopDown(image), colors);
  EXPECT_FALSE(image.IncreaseBpp(4));
  EXPECT_FALSE(image.IncreaseBpp(16));
  RGBQUAD entry = image.GetPaletteColor(1);
  // Entry 1 gets alpha 128 in its reserved byte and becomes the transparent index before the move
  // to 24 bits.
  entry.rgbReserved = 128;
  image.SetPaletteColor(1, entry);
  image.SetTransparentIndex(1);
  EXPECT_TRUE(image.IncreaseBpp(24));
  EXPECT_EQ(image.GetBpp(), 24);
  EXPECT_EQ(imagetest::RgbTopDown(image), colors);
  // Palette alpha becomes an alpha plane, the transparent entry the transparent colour.
  ASSERT_TRUE(image.HasAlpha());
  for (int x = 0; x < 11; ++x) {
    RGBQUAD c = image.GetPixelColor(x, 1, false);
    bool isEntry = c.rgbRed == entry.rgbRed && c.rgbGreen == entry.rgbGreen && c.rgbBlue == entry.rgbBlue;
    // Row 1 pixels of entry 1's colour read alpha 128, the others 0.
    EXPECT_EQ(image.GetAlpha(x, 1), isEntry ? 128 : 0);
  }
  EXPECT_EQ(image.GetTransparentColor().rgbRed, entry.rgbRed);
  EXPECT_EQ(image.GetTransparentColor().rgbBlue, entry.rgbBlue);
}

}  // namespace
