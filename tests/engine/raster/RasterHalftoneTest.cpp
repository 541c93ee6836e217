/*
 * Checks the threshold matrices that RasterHalftone builds from RasterHalftoneSettings. Each
 * kind's screen is compared entry by entry with fixed tables, and the tests cover how sizes are
 * rounded and bounded. They also cover how black and white levels and gamma reshape entries, how
 * Threshold tiles the matrix over the plane, and that a copy owns its matrix. Passing a null
 * settings pointer gives the default screen.
 */
#include "engine/raster/RasterHalftone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The defaults keep the levels at the full 0..1 range and gamma at 1, so only kind, size and dot
// radius shape the matrix unless a test passes more.
RasterHalftone Build(RasterHalftoneKind kind, int32_t size, int32_t dotRadius = 2, double gamma = 1.0,
                     double black = 0.0, double white = 1.0) {
  RasterHalftoneSettings s;
  s.kind = kind;
  s.size = size;
  s.dotRadius = dotRadius;
  s.gamma = gamma;
  s.blackThreshold = black;
  s.whiteThreshold = white;
  return RasterHalftone(&s);
}

// A power-of-two size makes the mask and log2 agree with it, e.g. 8 gives mask 7 and log2 3;
// entries are row-major at y * size + x.
void ExpectMatrix(const RasterHalftone& h, int32_t size, const uint8_t* expected) {
  ASSERT_EQ(h.GetSize(), size);
  EXPECT_EQ(h.GetSizeMask(), size - 1);
  EXPECT_EQ(1 << h.GetLog2Size(), size);
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      EXPECT_EQ(h.GetMatrix()[y * size + x], expected[y * size + x]) << "row " << y << " column " << x;
    }
  }
}

// Each table holds the exact bytes the builder gives; every entry lies in 1..255.
const uint8_t kDispersed8[] = {
    5, 238, 61, 222, 9, 226, 49, 210,
    134, 69, 190, 125, 138, 73, 178, 113,
    37, 198, 21, 255, 41, 202, 25, 242,
    166, 101, 150, 85, 170, 105, 154, 89,
    13, 230, 53, 214, 1, 234, 57, 218,
    142, 77, 182, 117, 130, 65, 186, 121,
    45, 206, 29, 246, 33, 194, 17, 250,
    174, 109, 158, 93, 162, 97, 146, 81,
};

const uint8_t kClustered4[] = {
    136, 1, 85, 221,
    34, 170, 255, 119,
    68, 204, 153, 17,
    238, 102, 51, 187,
};

const uint8_t kClustered8[] = {
    226, 162, 65, 1, 21, 101, 198, 246,
    170, 130, 33, 73, 109, 53, 150, 206,
    81, 41, 138, 178, 214, 158, 61, 117,
    9, 89, 186, 234, 255, 222, 125, 29,
    17, 97, 194, 242, 230, 166, 69, 5,
    105, 49, 146, 202, 174, 134, 37, 77,
    210, 154, 57, 113, 85, 45, 142, 182,
    250, 218, 121, 25, 13, 93, 190, 238,
};

// Stochastic tables depend on the dot radius as well as the size: this one uses radius 2, the
// 16-wide one radius 3.
const uint8_t kStochastic8[] = {
    255, 239, 103, 171, 239, 154, 86, 222,
    205, 171, 52, 52, 103, 35, 35, 154,
    236, 158, 41, 1, 91, 121, 76, 138,
    255, 216, 80, 61, 181, 241, 166, 197,
    177, 119, 21, 106, 226, 255, 211, 99,
    60, 1, 1, 46, 151, 196, 136, 31,
    69, 18, 18, 137, 222, 120, 16, 1,
    188, 137, 86, 205, 255, 188, 69, 120,
};

const uint8_t kStochastic16[] = {
    56, 174, 246, 255, 237, 165, 205, 245, 195, 123, 155, 217, 248, 209, 148, 63,
    38, 138, 210, 228, 201, 128, 113, 164, 103, 52, 102, 140, 186, 132, 94, 32,
    44, 74, 119, 156, 110, 98, 147, 86, 14, 1, 25, 55, 78, 48, 17, 18,
    145, 179, 137, 78, 74, 195, 243, 183, 62, 49, 65, 41, 17, 1, 10, 69,
    213, 247, 205, 128, 135, 231, 255, 219, 122, 152, 184, 144, 89, 9, 35, 120,
    239, 255, 230, 171, 50, 171, 207, 159, 136, 216, 248, 208, 128, 33, 52, 162,
    196, 222, 188, 112, 1, 38, 110, 26, 176, 240, 255, 232, 168, 57, 27, 103,
    95, 154, 86, 67, 133, 171, 124, 58, 121, 200, 224, 192, 113, 25, 1, 61,
    133, 171, 124, 114, 208, 246, 199, 105, 81, 105, 160, 97, 73, 1, 1, 67,
    208, 246, 199, 161, 237, 255, 227, 152, 39, 44, 118, 160, 107, 33, 20, 114,
    237, 255, 227, 161, 190, 218, 180, 96, 20, 97, 203, 245, 192, 86, 39, 152,
    190, 218, 180, 105, 86, 143, 77, 49, 23, 150, 234, 255, 224, 139, 12, 96,
    86, 143, 77, 58, 11, 30, 1, 22, 12, 76, 181, 213, 171, 65, 1, 49,
    11, 30, 29, 47, 20, 42, 93, 154, 83, 32, 54, 128, 179, 125, 86, 9,
    1, 65, 101, 147, 92, 73, 184, 235, 174, 62, 117, 202, 240, 194, 109, 40,
    11, 83, 192, 219, 183, 144, 225, 255, 215, 134, 171, 232, 255, 225, 163, 71,
};

}  // namespace

TEST(RasterHalftone, DefaultsAndDispersedMatrices) {
  RasterHalftone defaults(nullptr);
  const uint8_t two[] = {85, 170, 255, 1};
  ExpectMatrix(defaults, 2, two);
  const uint8_t four[] = {17, 255, 34, 204, 153, 85, 170, 102, 51, 221, 1, 238, 187, 119, 136, 68};
  ExpectMatrix(Build(kDispersed, 4), 4, four);
  ExpectMatrix(Build(kDispersed, 3), 4, four);  // wanted sizes round up to a power of two
  ExpectMatrix(Build(kDispersed, 8), 8, kDispersed8);
  // A negative size falls back to 2, the same screen as the defaults.
  ExpectMatrix(Build(kDispersed, -5), 2, two);
}

TEST(RasterHalftone, ClusteredMatrices) {
  ExpectMatrix(Build(kClustered, 4), 4, kClustered4);
  // A wanted size of 5 rounds up to 8.
  ExpectMatrix(Build(kClustered, 5), 8, kClustered8);
}

TEST(RasterHalftone, StochasticMatrices) {
  ExpectMatrix(Build(kStochasticClustered, 8, 2), 8, kStochastic8);
  ExpectMatrix(Build(kStochasticClustered, 16, 3), 16, kStochastic16);
  // The generator is reseeded: equal settings, equal screens.
  RasterHalftone a = Build(kStochasticClustered, 64, 2), b = Build(kStochasticClustered, 64, 2);
  // One byte per entry, so 64 x 64 bytes cover the whole screen.
  EXPECT_EQ(std::memcmp(a.GetMatrix(), b.GetMatrix(), 64 * 64), 0);
  // The size grows to hold twice the dot radius.
  EXPECT_EQ(Build(kStochasticClustered, 64, 40).GetSize(), 128);
  // A dot radius of 0 makes every cell a dot of its own: all centre.
  RasterHalftone single = Build(kStochasticClustered, 4, 0);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(single.GetMatrix()[i], 255);
}

TEST(RasterHalftone, LevelsAndGamma) {
  RasterHalftone plain = Build(kDispersed, 8);
  RasterHalftone black = Build(kDispersed, 8, 2, 1.0, 0.5, 1.0);
  RasterHalftone white = Build(kDispersed, 8, 2, 1.0, 0.0, 0.5);
  RasterHalftone gamma = Build(kDispersed, 8, 2, 2.0);
  for (int32_t i = 0; i < 64; ++i) {
    const int32_t m = plain.GetMatrix()[i];
    // A black threshold of 0.5 lifts entries below 128 to 128, and a white threshold of 0.5 caps
    // those at or above it to 128.
    EXPECT_EQ(black.GetMatrix()[i], m < 128 ? 128 : m);
    EXPECT_EQ(white.GetMatrix()[i], m >= 128 ? 128 : m);
    // Gamma 2 squares the normalised entry and rounds: 238 gives 0.9333^2 * 255 = 222.1, so 222; 5
    // gives 0.098, rounded to 0 and then raised to the floor of 1.
    const int32_t g = static_cast<int32_t>(std::floor(std::pow(m * (1.0 / 255), 2.0) * 255 + 0.5));
    EXPECT_EQ(gamma.GetMatrix()[i], g < 1 ? 1 : g);
  }
}

TEST(RasterHalftone, ThresholdTest) {
  RasterHalftone h = Build(kDispersed, 4);
  // Entries lie in 1..255, so gray 0 is always black and 255 always white.
  for (int32_t y = 0; y < 9; ++y) {
    for (int32_t x = 0; x < 9; ++x) {
      EXPECT_GE(h.Threshold(x, y), 1);
      // Nine columns and rows span more than two 4-wide tiles, so the wrap at 4 and 8 is
      // exercised.
      EXPECT_EQ(h.Threshold(x, y), h.GetMatrix()[(y & 3) * 4 + (x & 3)]);
    }
  }
  // -1 & 3 is 3 and -4 & 3 is 0, so this reads row 0, column 3 of the 4 x 4 dispersed matrix.
  EXPECT_EQ(h.Threshold(-1, -4), 204);  // wraps by masking
}

TEST(RasterHalftone, SettingsAreBounded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Rounding 0x7fffffff up to a power of two would overflow int32, so the size stops at kMaxSize.
  EXPECT_EQ(Build(kDispersed, 0x7fffffff).GetSize(), RasterHalftone::kMaxSize);
  EXPECT_EQ(Build(kClustered, 1 << 20).GetSize(), RasterHalftone::kMaxSize);
  // Growing the size to hold twice a huge dot radius is held to the same bound.
  EXPECT_EQ(Build(kStochasticClustered, 2, 0x7fffffff).GetSize(), RasterHalftone::kMaxSize);
  // A negative radius does not grow the size.
  EXPECT_EQ(Build(kStochasticClustered, 2, -7).GetSize(), 2);
  // 17 is the first entry of the 4 x 4 dispersed matrix.
  EXPECT_EQ(Build(static_cast<RasterHalftoneKind>(9), 4).GetMatrix()[0], 17);  // unknown kinds: dispersed
  // Every pairing of bad gammas with NaN, out-of-range or inverted levels must still leave every
  // entry at 1 or more, so gray 0 stays black.
  for (double g : {nan, inf, -inf, -2.0, 0.0, 1e-300, 1e300}) {
    for (double t : {nan, -1.0, 2.0, inf}) {
      RasterHalftone h = Build(kClustered, 8, 2, g, t, t);
      for (int32_t i = 0; i < 64; ++i) EXPECT_GE(h.GetMatrix()[i], 1);
    }
  }
  // A NaN gamma counts as 1 and leaves the matrix as built.
  RasterHalftone plain = Build(kClustered, 8), nanGamma = Build(kClustered, 8, 2, nan);
  EXPECT_EQ(std::memcmp(plain.GetMatrix(), nanGamma.GetMatrix(), 64), 0);
}

TEST(RasterHalftone, CopyIsIndependent) {
  auto original = std::make_unique<RasterHalftone>(Build(kClustered, 8));
  RasterHalftone copy(*original);
  // Reading the copy after the original is destroyed shows the copy holds a matrix of its own.
  original.reset();
  ExpectMatrix(copy, 8, kClustered8);
}
