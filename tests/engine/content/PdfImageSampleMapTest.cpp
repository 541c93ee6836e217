#include "engine/content/PdfImageSampleMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ObjectFixture.h"
#include "engine/content/PdfColorSpace.h"

namespace {

class SampleMapTest : public testing::Test {
 protected:
  // A map of the given depth over the colour space and Decode entry written as PDF text ("" for none).
  std::unique_ptr<PdfImageSampleMap> Map(int bits, const std::string& space, const std::string& decode = "") {
    PdfValue spaceValue;
    objects_.Parse(space, &spaceValue);
    PdfColorSpace* cs = PdfColorSpace::Parse(&spaceValue, 0);
    EXPECT_NE(cs, nullptr) << space;
    PdfValue decodeValue;
    if (!decode.empty()) objects_.Parse(decode, &decodeValue);
    return std::make_unique<PdfImageSampleMap>(bits, decode.empty() ? nullptr : &decodeValue, cs);
  }

  ObjectFixture objects_;
};

PdfColorComponent Gray(const PdfImageSampleMap& map, std::initializer_list<uint8_t> pixel) {
  PdfColorComponent g = -1;
  map.PixelToGray(pixel.begin(), &g);
  return g;
}

std::array<PdfColorComponent, 3> Rgb(const PdfImageSampleMap& map, std::initializer_list<uint8_t> pixel) {
  std::array<PdfColorComponent, 3> rgb = {-1, -1, -1};
  map.PixelToRgb(pixel.begin(), rgb.data());
  return rgb;
}

}  // namespace

TEST_F(SampleMapTest, GrayDepthsAndDecodeArrays) {
  auto eight = Map(8, "/DeviceGray");
  ASSERT_TRUE(eight->ok);
  EXPECT_EQ(eight->componentCount, 1);
  EXPECT_EQ(eight->SampleValueCount(), 256);
  EXPECT_EQ(Gray(*eight, {0}), 0);
  EXPECT_EQ(Gray(*eight, {255}), 65536);
  EXPECT_EQ(Gray(*eight, {128}), 32896);  // 128 / 255, truncated
  EXPECT_EQ(Rgb(*eight, {255}), (std::array<PdfColorComponent, 3>{65536, 65536, 65536}));

  auto inverted = Map(1, "/G", "[1 0]");
  ASSERT_TRUE(inverted->ok);
  EXPECT_EQ(inverted->SampleValueCount(), 2);
  EXPECT_EQ(Gray(*inverted, {0}), 65536);
  EXPECT_EQ(Gray(*inverted, {1}), 0);

  auto four = Map(4, "/DeviceGray", "[0 0.5]");
  EXPECT_EQ(Gray(*four, {15}), 32768);
  EXPECT_EQ(Gray(*four, {5}), 10922);  // 5 / 15 x 0.5

  // Decode values beyond 0..1 are kept in the tables and clamped by the conversion.
  auto wide = Map(8, "/DeviceGray", "[-1 2]");
  EXPECT_EQ(Gray(*wide, {0}), 0);
  EXPECT_EQ(Gray(*wide, {255}), 65536);
  EXPECT_EQ(wide->lookup[0][0], -65536);
}

TEST_F(SampleMapTest, SixteenBitSamplesUseTheirHighByte) {
  // The sample reader hands 16-bit samples over as their high byte; the tables are indexed by it, and 0xFF
  // stands for 65535.
  auto map = Map(16, "/DeviceRGB");
  ASSERT_TRUE(map->ok);
  EXPECT_EQ(map->SampleValueCount(), 256);
  EXPECT_EQ(Rgb(*map, {0xFF, 0x80, 0x00}), (std::array<PdfColorComponent, 3>{65536, 32896, 0}));
  auto indexed = Map(16, "[/Indexed /DeviceGray 1 <00FF>]");
  ASSERT_TRUE(indexed->ok);
  EXPECT_EQ(Gray(*indexed, {0}), 0);
  EXPECT_EQ(Gray(*indexed, {0xFF}), 65536);
}

TEST_F(SampleMapTest, RefusedDepthsAndDecodeEntries) {
  // Depths the sample reader cannot read, and Decode entries that do not describe the components. The maps
  // still own and free their spaces, and their pixels come out black.
  for (int bits : {0, -1, 3, 5, 12, 17, 32, 33}) {
    auto map = Map(bits, "/DeviceRGB");
    EXPECT_FALSE(map->ok) << bits;
    EXPECT_EQ(Rgb(*map, {1, 1, 1}), (std::array<PdfColorComponent, 3>{0, 0, 0}));
    EXPECT_EQ(Gray(*map, {1, 1, 1}), 0);
  }
  EXPECT_FALSE(Map(8, "/DeviceRGB", "[0 1 0 1]")->ok);            // too short
  EXPECT_FALSE(Map(8, "/DeviceGray", "[0 /One]")->ok);           // not a number
  EXPECT_FALSE(Map(8, "/DeviceGray", "/Decode")->ok);            // not an array
  EXPECT_FALSE(Map(8, "/Pattern")->ok);                          // no components at all
  auto tooLong = Map(8, "/DeviceGray", "[1 0 0 1 0 1]");         // extra pairs are dropped
  ASSERT_TRUE(tooLong->ok);
  EXPECT_EQ(tooLong->componentCount, 1);
  EXPECT_EQ(Gray(*tooLong, {0}), 65536);
  EXPECT_TRUE(Map(8, "/DeviceGray", "null")->ok);
  PdfImageSampleMap none(8, nullptr, nullptr);
  EXPECT_FALSE(none.ok);
}

TEST_F(SampleMapTest, IndexedSpacesLookUpTheirPaletteOncePerSampleValue) {
  auto map = Map(8, "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]");
  ASSERT_TRUE(map->ok);
  EXPECT_EQ(map->baseComponentCount, 3);
  EXPECT_EQ(Rgb(*map, {0}), (std::array<PdfColorComponent, 3>{65536, 0, 0}));
  EXPECT_EQ(Rgb(*map, {1}), (std::array<PdfColorComponent, 3>{0, 65536, 0}));
  EXPECT_EQ(Rgb(*map, {200}), (std::array<PdfColorComponent, 3>{0, 65536, 0}));  // beyond the palette
  // A Decode array maps samples to indices first: [1 0] at one bit turns 0 into index 1.
  auto flipped = Map(1, "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", "[1 0]");
  EXPECT_EQ(Rgb(*flipped, {0}), (std::array<PdfColorComponent, 3>{0, 65536, 0}));
  // Gray goes through the base space.
  EXPECT_EQ(Gray(*map, {0}), 19661);  // 0.3 of full red, rounded
}

TEST_F(SampleMapTest, EmptyPaletteIsNeverRead) {
  // The lookup string holds less than one entry: the space keeps no table, and every sample maps to the base
  // space's zeros.
  auto map = Map(8, "[/Indexed /DeviceRGB 3 <FF00>]");
  ASSERT_TRUE(map->ok);
  for (int s : {0, 1, 3, 255}) {
    EXPECT_EQ(Rgb(*map, {static_cast<uint8_t>(s)}), (std::array<PdfColorComponent, 3>{0, 0, 0}));
  }
  auto cmyk = Map(2, "[/Indexed /DeviceCMYK 0 <>]");
  ASSERT_TRUE(cmyk->ok);
  EXPECT_EQ(Rgb(*cmyk, {3}), Rgb(*Map(8, "/DeviceCMYK"), {0, 0, 0, 0}));
}

TEST_F(SampleMapTest, SeparationAndMultiComponentSpaces) {
  const std::string spot =
      "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>]";
  auto map = Map(8, spot);
  ASSERT_TRUE(map->ok);
  EXPECT_EQ(map->baseComponentCount, 4);
  EXPECT_EQ(map->baseLookup[1][255], 65536);
  EXPECT_EQ(map->baseLookup[1][0], 0);
  // The same colour as the alternate space gives for full magenta.
  EXPECT_EQ(Rgb(*map, {255}), Rgb(*Map(8, "/DeviceCMYK"), {0, 255, 0, 0}));
  EXPECT_EQ(Rgb(*map, {0}), (std::array<PdfColorComponent, 3>{65536, 65536, 65536}));

  auto devn = Map(8, "[/DeviceN [/A /B] /DeviceGray " +
                         ObjectFixture::Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }") +
                         "]");
  ASSERT_TRUE(devn->ok);
  EXPECT_EQ(devn->componentCount, 2);
  EXPECT_EQ(devn->baseSpace, nullptr);
  EXPECT_EQ(Gray(*devn, {255, 0}), 32768);

  auto lab = Map(8, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]");
  ASSERT_TRUE(lab->ok);
  // Lab's default decode covers L 0..100 and a, b -100..100: the middle sample is a neutral gray.
  const auto mid = Rgb(*lab, {255, 128, 128});
  EXPECT_NEAR(mid[0], 65536, 700);
  EXPECT_NEAR(mid[1], 65536, 700);
}
