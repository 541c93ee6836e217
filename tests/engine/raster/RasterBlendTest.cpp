#include "engine/raster/RasterBlend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "engine/raster/RasterPattern.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

uint8_t Gray(RasterBlendFunction f, uint8_t s, uint8_t d) {
  uint8_t out = 0;
  f(&s, &d, &out, kMono8);
  return out;
}

Rgb Color(RasterBlendFunction f, Rgb s, Rgb d, RasterPixelFormat format = kRgb8) {
  Rgb out{};
  f(s.data(), d.data(), out.data(), format);
  return out;
}

}  // namespace

TEST(RasterBlend, SeparableExamples) {
  struct Case {
    RasterBlendFunction f;
    uint8_t s, d, expected;
  } cases[] = {
      {BlendMultiply, 255, 77, 77},   {BlendMultiply, 128, 128, 64},  {BlendScreen, 0, 77, 77},
      {BlendScreen, 128, 128, 192},   {BlendOverlay, 100, 200, 189},  {BlendOverlay, 100, 50, 39},
      {BlendDarken, 10, 20, 10},      {BlendLighten, 10, 20, 20},     {BlendColorDodge, 200, 100, 255},
      // Dodge keeps a black backdrop black and burn a white one white, even at the source's extreme.
      {BlendColorDodge, 0, 100, 100}, {BlendColorDodge, 255, 0, 0},   {BlendColorBurn, 0, 255, 255},
      {BlendColorDodge, 255, 1, 255}, {BlendColorBurn, 0, 254, 0},
      {BlendColorBurn, 255, 255, 255}, {BlendColorBurn, 100, 100, 0}, {BlendColorBurn, 200, 200, 185},
      {BlendHardLight, 200, 100, 189}, {BlendHardLight, 50, 100, 39}, {BlendSoftLight, 128, 100, 100},
      {BlendSoftLight, 0, 100, 40},   {BlendSoftLight, 255, 30, 84},  {BlendDifference, 30, 200, 170},
      {BlendExclusion, 128, 128, 128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gray(c.f, c.s, c.d), c.expected) << int(c.s) << " " << int(c.d);
    // The colour formats blend each component the same way.
    const Rgb rgb = Color(c.f, {c.s, c.s, c.s}, {c.d, c.d, c.d});
    EXPECT_EQ(rgb, (Rgb{c.expected, c.expected, c.expected}));
  }
}

TEST(RasterBlend, NonSeparableExamples) {
  EXPECT_EQ(BlendLuminance(128, 128, 128), 128);
  EXPECT_EQ(BlendLuminance(255, 0, 0), 76);
  // A pure red source's luminosity over mid gray: gray 76.
  EXPECT_EQ(Color(BlendLuminosity, {255, 0, 0}, {128, 128, 128}), (Rgb{76, 76, 76}));
  // The backdrop (200, 100, 50) given saturation 100, then its own luminance 124.
  EXPECT_EQ(Color(BlendSaturation, {0, 100, 50}, {200, 100, 50}), (Rgb{175, 108, 75}));
  EXPECT_EQ(Color(BlendSaturation, {0, 100, 50}, {200, 100, 50}, kBgr8), (Rgb{175, 108, 75}));
  // Colour keeps the source's hue and saturation at the backdrop's luminance.
  EXPECT_EQ(Color(BlendColor, {90, 90, 90}, {30, 30, 30}), (Rgb{30, 30, 30}));
  // Hue of a gray source has no saturation to give.
  EXPECT_EQ(Color(BlendHue, {10, 10, 10}, {200, 100, 50}), (Rgb{124, 124, 124}));
  // Negative components after the luminance shift are scaled back around the luminance.
  EXPECT_EQ(Color(BlendLuminosity, {0, 0, 0}, {255, 0, 0}), (Rgb{0, 0, 0}));
  const Rgb dark = Color(BlendColor, {0, 0, 255}, {40, 40, 40});
  EXPECT_EQ(BlendLuminance(dark[0], dark[1], dark[2]), 40);
}

TEST(RasterBlend, ClipColorNeverDividesByZero) {
  // Gray 23's luminance truncates to 22, so raising it to luminance 255 gives (256, 256, 256), whose
  // luminance is 256 again: x - l = 0. The result is white.
  EXPECT_EQ(BlendLuminance(23, 23, 23), 22);
  EXPECT_EQ(Color(BlendLuminosity, {255, 255, 255}, {23, 23, 23}), (Rgb{255, 255, 255}));
  uint8_t out[3];
  BlendClipColor(256, 256, 256, out);
  EXPECT_EQ(out[0], 255);
  BlendClipColor(-3, -3, -3, out);  // all equal and below 0
  EXPECT_EQ(out[2], 0);
  BlendClipColor(300, 10, 10, out);  // scaled towards luminance 97
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 30);
  EXPECT_EQ(out[2], 30);
}

TEST(RasterBlend, GrayFormatsOfTheNonSeparableModes) {
  for (RasterPixelFormat format : {kMono1, kMono8}) {
    uint8_t s = 200, d = 60, out = 0;
    BlendHue(&s, &d, &out, format);
    EXPECT_EQ(out, 60);
    BlendSaturation(&s, &d, &out, format);
    EXPECT_EQ(out, 60);
    BlendColor(&s, &d, &out, format);
    EXPECT_EQ(out, 60);
    BlendLuminosity(&s, &d, &out, format);  // a gray colour's luminosity is the colour itself
    EXPECT_EQ(out, 200);
  }
}

TEST(RasterBlend, TableAndSweep) {
  EXPECT_EQ(kRasterBlendFunctions[0], nullptr);
  EXPECT_EQ(kRasterBlendFunctions[1], BlendMultiply);
  EXPECT_EQ(kRasterBlendFunctions[9], BlendSoftLight);
  EXPECT_EQ(kRasterBlendFunctions[15], BlendLuminosity);
  // Every mode on a grid of colours: no division by zero or overflow anywhere (the sanitizers watch).
  const uint8_t levels[] = {0, 1, 23, 63, 64, 127, 128, 200, 252, 254, 255};
  for (int mode = 1; mode < 16; ++mode) {
    for (uint8_t r : levels)
      for (uint8_t g : levels)
        for (uint8_t b : {uint8_t{0}, uint8_t{128}, uint8_t{255}})
          for (uint8_t d : levels) {
            const Rgb out1 = Color(kRasterBlendFunctions[mode], {r, g, b}, {d, g, r});
            const Rgb out2 = Color(kRasterBlendFunctions[mode], {d, d, d}, {r, g, b});
            (void)out1;
            (void)out2;
          }
  }
}

TEST(RasterPattern, SolidColor) {
  const uint8_t color[3] = {10, 20, 30};
  auto pattern = std::make_unique<RasterSolidColor>(color);
  uint8_t a[3], b[3];
  pattern->GetColor(0, 0, a);
  pattern->GetColor(-100000, 99999, b);
  EXPECT_EQ(a[0], 10);
  EXPECT_EQ(a[2], 30);
  EXPECT_EQ(std::memcmp(a, b, 3), 0);
  EXPECT_TRUE(pattern->IsStatic());
  std::unique_ptr<RasterPattern> copy = pattern->Copy();
  pattern.reset();
  copy->GetColor(5, 5, b);
  EXPECT_EQ(b[1], 20);
}
