/*
 * Checks how the engine parses and converts colour spaces. The fixture parses PDF text through
 * ObjectFixture and hands the value to PdfColorSpace::Parse at a given depth, where null means the
 * input was refused. Components are fixed point, with 65536 standing for 1.0, and small helpers
 * fill a PdfColor and read back gray or RGB. Each test covers one family (device, calibrated, Lab,
 * ICC-based, Indexed, Separation and DeviceN, Pattern) with forms that are accepted and refused,
 * clamping of out-of-range values, defaults, ranges and clones.
 */
#include "engine/content/PdfColorSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ObjectFixture.h"
#include "engine/content/PdfFunction.h"

namespace {

class ColorSpaceTest : public testing::Test {
 protected:
  // depth defaults to the top level; the nesting test passes 9 to show that even a plain device
  // name is refused past depth eight.
  std::unique_ptr<PdfColorSpace> Build(const std::string& text, int depth = 0) {
    PdfValue v;
    objects_.Parse(text, &v);
    return std::unique_ptr<PdfColorSpace>(PdfColorSpace::Parse(&v, depth));
  }

  // Keeps every parsed text for the whole test, so stream objects built from it stay readable.
  ObjectFixture objects_;
};

// Fills slots from index 0 in list order; slots past the list keep what PdfColor's constructor
// gave them.
PdfColor Color(std::initializer_list<PdfColorComponent> components) {
  PdfColor c;
  int i = 0;
  for (PdfColorComponent v : components) c.c[i++] = v;
  return c;
}

struct Rgb {
  PdfColorComponent r, g, b;
};

Rgb ToRgb(const PdfColorSpace* space, const PdfColor& color) {
  PdfColorComponent rgb[3];
  space->ToRgb(&color, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}

PdfColorComponent ToGray(const PdfColorSpace* space, const PdfColor& color) {
  PdfColorComponent gray;
  space->ToGray(&color, &gray);
  return gray;
}

// One input and three outputs, rising linearly from white to red. Through a DeviceRGB alternate,
// tint 0.5 (32768) gives green 1 + 0.5 × (0 − 1) = 0.5, which is 32768.
const char* const kTint = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>";

}  // namespace

// Names, their abbreviations and arrays are all accepted. Extra members after a device name in an
// array are tolerated, and Pattern has no components of its own.
TEST_F(ColorSpaceTest, DeviceSpacesByNameAbbreviationAndArray) {
  struct Case {
    const char* text;
    PdfColorSpaceMode mode;
    int components;
  };
  const Case cases[] = {
      {"/DeviceGray", PdfColorSpaceMode::kDeviceGray, 1}, {"/G", PdfColorSpaceMode::kDeviceGray, 1},
      {"/DeviceRGB", PdfColorSpaceMode::kDeviceRgb, 3},   {"/RGB", PdfColorSpaceMode::kDeviceRgb, 3},
      {"/DeviceCMYK", PdfColorSpaceMode::kDeviceCmyk, 4}, {"/CMYK", PdfColorSpaceMode::kDeviceCmyk, 4},
      {"/Pattern", PdfColorSpaceMode::kPattern, 0},       {"[/DeviceGray]", PdfColorSpaceMode::kDeviceGray, 1},
      {"[/DeviceRGB 1 2]", PdfColorSpaceMode::kDeviceRgb, 3},
      {"[/CalGray << /Gamma 2.2 >>]", PdfColorSpaceMode::kCalGray, 1},
      {"[/CalRGB << /Matrix [1 0 0 0 1 0 0 0 1] >>]", PdfColorSpaceMode::kCalRgb, 3},
      {"[/Lab << >>]", PdfColorSpaceMode::kLab, 3},
      {"[/Pattern /DeviceRGB]", PdfColorSpaceMode::kPattern, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto space = Build(c.text);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->Mode(), c.mode);
    EXPECT_EQ(space->ComponentCount(), c.components);
    std::unique_ptr<PdfColorSpace> copy(space->Clone());
    EXPECT_EQ(copy->Mode(), c.mode);
  }
  // Refused forms: unknown names, empty or nameless arrays, bare numbers, calibrated spaces
  // without a dictionary, and Pattern with an unknown base or an extra member.
  const char* const bad[] = {"/Foo", "[]", "[/Foo]", "[1 2]", "42", "[/CalRGB]", "[/CalGray 5]",
                             "[/Pattern /Foo]", "[/Pattern /DeviceRGB /DeviceRGB]"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Build(text));
  }
}

TEST_F(ColorSpaceTest, CmykCornersToRgb) {
  // The 16 corners of the CMYK cube, each mapped to its table colour (×65536, truncated).
  struct Corner {
    int c, m, y, k;
    double r, g, b;
  };
  const Corner corners[] = {
      {0, 0, 0, 0, 1, 1, 1},           {0, 0, 1, 0, 1, 0.949, 0},       {0, 1, 0, 0, 0.9255, 0, 0.549},
      {0, 1, 1, 0, 0.9294, 0.1098, 0.1412}, {1, 0, 0, 0, 0, 0.6784, 0.9373}, {1, 0, 1, 0, 0, 0.651, 0.3137},
      {1, 1, 0, 0, 0.1804, 0.1922, 0.5725}, {1, 1, 1, 0, 0.2118, 0.2119, 0.2235},
      {0, 0, 0, 1, 0.1373, 0.1216, 0.1255}, {0, 0, 1, 1, 0.1098, 0.102, 0},
      {0, 1, 0, 1, 0.1412, 0, 0},       {0, 1, 1, 1, 0.1333, 0, 0},      {1, 0, 0, 1, 0, 0.0588, 0.1412},
      {1, 0, 1, 1, 0, 0.0745, 0},       {1, 1, 0, 1, 0, 0, 0.0078},      {1, 1, 1, 1, 0, 0, 0},
  };
  PdfDeviceCmykColorSpace cmyk;
  for (const Corner& k : corners) {
    SCOPED_TRACE(testing::Message() << k.c << k.m << k.y << k.k);
    // Each corner flag becomes 0 or 65536 per component.
    const Rgb rgb = ToRgb(&cmyk, Color({k.c * 65536, k.m * 65536, k.y * 65536, k.k * 65536}));
    EXPECT_EQ(rgb.r, static_cast<PdfColorComponent>(k.r * 65536));
    EXPECT_EQ(rgb.g, static_cast<PdfColorComponent>(k.g * 65536));
    EXPECT_EQ(rgb.b, static_cast<PdfColorComponent>(k.b * 65536));
  }
  // Half-way blends all corners; out-of-range input is not limited first but the result is.
  const Rgb half = ToRgb(&cmyk, Color({32768, 32768, 32768, 32768}));
  EXPECT_GT(half.r, 0);
  EXPECT_LT(half.r, 65536);
  // Negative, oversized and int32-extreme inputs must still give RGB values inside 0 to 65536.
  const Rgb wild = ToRgb(&cmyk, Color({-200000, 300000, INT32_MIN, INT32_MAX}));
  for (PdfColorComponent v : {wild.r, wild.g, wild.b}) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 65536);
  }
}

TEST_F(ColorSpaceTest, DeviceConversions) {
  PdfDeviceGrayColorSpace gray;
  PdfDeviceRgbColorSpace rgb;
  PdfDeviceCmykColorSpace cmyk;
  EXPECT_EQ(ToGray(&rgb, Color({65536, 0, 0})), 19661);  // rounded 0.3 × 65536
  EXPECT_EQ(ToGray(&rgb, Color({65536, 65536, 65536})), 65536);
  // Values far above 1.0 are clamped without overflowing the weighted sum.
  EXPECT_EQ(ToGray(&rgb, Color({INT32_MAX, INT32_MAX, INT32_MAX})), 65536);
  EXPECT_EQ(ToGray(&gray, Color({-5})), 0);
  EXPECT_EQ(ToGray(&gray, Color({70000})), 65536);
  EXPECT_EQ(ToGray(&cmyk, Color({0, 0, 0, 65536})), 0);
  EXPECT_EQ(ToGray(&cmyk, Color({65536, 0, 0, 0})), 45875);  // rounded 0.7 × 65536
  // Gray 98304 (1.5) is over range, so every RGB channel is clamped to 65536.
  const Rgb fromGray = ToRgb(&gray, Color({98304}));
  EXPECT_EQ(fromGray.r, 65536);
  EXPECT_EQ(fromGray.b, 65536);

  // For (1, 0.5, 0) the complements 1 − r, 1 − g and 1 − b give 0, 32768 and 65536, and black
  // stays 0.
  PdfColorComponent k[4];
  const PdfColor orange = Color({65536, 32768, 0});
  rgb.ToCmyk(&orange, k);
  EXPECT_EQ(k[0], 0);
  EXPECT_EQ(k[1], 32768);
  EXPECT_EQ(k[2], 65536);
  EXPECT_EQ(k[3], 0);
  // Black is 65536 − 16384 = 49152.
  const PdfColor dark = Color({16384});
  gray.ToCmyk(&dark, k);
  EXPECT_EQ(k[3], 49152);
  const PdfColor extreme = Color({INT32_MIN});
  gray.ToCmyk(&extreme, k);  // 65536 - INT32_MIN does not overflow
  EXPECT_EQ(k[3], 65536);

  // The CMYK default overwrites the stray 7 with full black.
  PdfColor def;
  def.c[3] = 7;
  cmyk.DefaultColor(&def);
  EXPECT_EQ(def.c[3], 65536);
}

TEST_F(ColorSpaceTest, CalibratedSpacesKeepTheirEntriesAndUseDeviceFormulas) {
  // The Matrix here has three entries instead of nine.
  auto calRgb = Build("[/CalRGB << /WhitePoint [0.95 1 1.09] /Gamma [2.2 2.2 2.2] /Matrix [1 2 3] >>]");
  ASSERT_TRUE(calRgb);
  const auto* cal = static_cast<const PdfCalRgbColorSpace*>(calRgb.get());
  EXPECT_DOUBLE_EQ(cal->whitePoint[0], 0.95);
  EXPECT_DOUBLE_EQ(cal->gamma[1], 2.2);
  EXPECT_EQ(cal->matrix[1], 0);  // a Matrix of the wrong length keeps the identity
  EXPECT_EQ(ToGray(calRgb.get(), Color({65536, 0, 0})), 19595);  // rounded 0.299 × 65536
  // A two-entry WhitePoint leaves the default second entry of 1 in place.
  auto calGray = Build("[/CalGray << /WhitePoint [1 2] /Gamma 1.8 >>]");
  ASSERT_TRUE(calGray);
  EXPECT_EQ(static_cast<const PdfCalGrayColorSpace*>(calGray.get())->whitePoint[1], 1);
  EXPECT_DOUBLE_EQ(static_cast<const PdfCalGrayColorSpace*>(calGray.get())->gamma, 1.8);
  // No gamma is applied: 1000 in gives 1000 out.
  EXPECT_EQ(ToGray(calGray.get(), Color({1000})), 1000);
}

TEST_F(ColorSpaceTest, LabWhiteBlackRangesAndDefaults) {
  auto lab = Build("[/Lab << /WhitePoint [0.9505 1 1.089] /Range [10 20 -30 -5] >>]");
  ASSERT_TRUE(lab);
  // L is scaled like the other components, so 100 × 65536 means L 100.
  const Rgb white = ToRgb(lab.get(), Color({100 * 65536, 0, 0}));
  EXPECT_NEAR(white.r, 65536, 1);
  EXPECT_NEAR(white.g, 65536, 1);
  EXPECT_NEAR(white.b, 65536, 1);
  const Rgb black = ToRgb(lab.get(), Color({0, 0, 0}));
  EXPECT_EQ(black.r, 0);
  EXPECT_EQ(black.g, 0);
  EXPECT_EQ(black.b, 0);
  EXPECT_NEAR(ToGray(lab.get(), Color({100 * 65536, 0, 0})), 65536, 1);

  PdfColor def = Color({5, 5, 5});
  lab->DefaultColor(&def);
  EXPECT_EQ(def.c[0], 0);
  EXPECT_EQ(def.c[1], 10 * 65536);  // 0 moved into [10, 20]
  EXPECT_EQ(def.c[2], -5 * 65536);  // 0 moved into [-30, -5]
  // Each component's low end and width: L 0 to 100 gives 0 and 100, a [10, 20] gives 10 and 10, b
  // [−30, −5] gives −30 and 25.
  double low[32], range[32];
  lab->DefaultRanges(low, range, 255);
  EXPECT_EQ(low[0], 0);
  EXPECT_EQ(range[0], 100);
  EXPECT_EQ(low[1], 10);
  EXPECT_EQ(range[1], 10);
  EXPECT_EQ(low[2], -30);
  EXPECT_EQ(range[2], 25);

  // The default white point maps white too; a white point that zeroes a scale divisor stays finite.
  auto plain = Build("[/Lab << >>]");
  ASSERT_TRUE(plain);
  EXPECT_NEAR(ToRgb(plain.get(), Color({100 * 65536, 0, 0})).g, 65536, 1);
  auto degenerate = Build("[/Lab << /WhitePoint [0 0 0] >>]");
  ASSERT_TRUE(degenerate);
  // A zero divisor must still give a finite, clamped result; here red is 0.
  EXPECT_EQ(ToRgb(degenerate.get(), Color({100 * 65536, 0, 0})).r, 0);
}

// The profile bytes are not read: N picks the alternate, with 3 giving DeviceRGB and an
// unsupported 7 falling back to four-component DeviceCMYK.
TEST_F(ColorSpaceTest, IccBasedSpaces) {
  auto three = Build("[/ICCBased " + ObjectFixture::Stream("/N 3", "profile") + "]");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->ComponentCount(), 3);
  EXPECT_EQ(static_cast<PdfIccBasedColorSpace*>(three.get())->alternate->Mode(), PdfColorSpaceMode::kDeviceRgb);
  // Conversion goes through the RGB alternate, so blue 32768 passes through unchanged.
  EXPECT_EQ(ToRgb(three.get(), Color({65536, 0, 32768})).b, 32768);

  auto seven = Build("[/ICCBased " + ObjectFixture::Stream("/N 7", "") + "]");
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->ComponentCount(), 4);
  EXPECT_EQ(static_cast<PdfIccBasedColorSpace*>(seven.get())->alternate->Mode(), PdfColorSpaceMode::kDeviceCmyk);

  // The default takes the Range's lower bound: 0.25 × 65536 = 16384.
  auto ranged = Build("[/ICCBased " + ObjectFixture::Stream("/N 1 /Range [0.25 1] /Alternate /DeviceGray", "") + "]");
  ASSERT_TRUE(ranged);
  PdfColor def;
  ranged->DefaultColor(&def);
  EXPECT_EQ(def.c[0], 16384);

  auto withLab = Build("[/ICCBased " + ObjectFixture::Stream("/N 3 /Alternate [/Lab << >>]", "") + "]");
  ASSERT_TRUE(withLab);
  double low[32], range[32];
  withLab->DefaultRanges(low, range, 255);
  EXPECT_EQ(range[0], 100);  // the alternate's ranges

  // N = 2 without a usable alternate, and N below 1 even with one, are refused.
  EXPECT_FALSE(Build("[/ICCBased " + ObjectFixture::Stream("/N 2", "") + "]"));
  EXPECT_FALSE(Build("[/ICCBased " + ObjectFixture::Stream("/N 2 /Alternate /Foo", "") + "]"));
  EXPECT_FALSE(Build("[/ICCBased " + ObjectFixture::Stream("/N 0 /Alternate /DeviceRGB", "") + "]"));
  EXPECT_FALSE(Build("[/ICCBased " + ObjectFixture::Stream("/N -3 /Alternate /DeviceRGB", "") + "]"));
  // A real N is refused even when its value is whole, as are a dictionary in place of a stream and
  // a missing stream.
  EXPECT_FALSE(Build("[/ICCBased " + ObjectFixture::Stream("/N 3.0", "") + "]"));
  EXPECT_FALSE(Build("[/ICCBased << /N 3 >>]"));
  EXPECT_FALSE(Build("[/ICCBased]"));
}

TEST_F(ColorSpaceTest, IndexedLookupClampsAndShortTables) {
  // Palette: black, red, white.
  auto indexed = Build("[/Indexed /DeviceRGB 2 <000000 ff0000 ffffff>]");
  ASSERT_TRUE(indexed);
  EXPECT_EQ(indexed->ComponentCount(), 1);
  // Indexes use the same fixed point, so 65536 selects entry 1 (red).
  const Rgb red = ToRgb(indexed.get(), Color({65536}));
  EXPECT_EQ(red.r, 65536);
  EXPECT_EQ(red.g, 0);
  // Indexes outside the table are clamped to it.
  EXPECT_EQ(ToRgb(indexed.get(), Color({-5 * 65536})).r, 0);
  EXPECT_EQ(ToRgb(indexed.get(), Color({300 * 65536})).g, 65536);
  EXPECT_EQ(ToRgb(indexed.get(), Color({INT32_MAX})).g, 65536);
  double low[32], range[32];
  // For Indexed spaces the range width is the last argument passed, here 15.
  indexed->DefaultRanges(low, range, 15);
  EXPECT_EQ(low[0], 0);
  EXPECT_EQ(range[0], 15);

  // A lookup string of 3 × 200 bytes makes 255 entries into 200.
  auto shortString = Build("[/I /RGB 255 <" + std::string(1200, 'a') + ">]");
  ASSERT_TRUE(shortString);
  // 1200 hex digits are 600 bytes, which make 200 RGB entries, so highIndex is 199 although the
  // array asks for 255.
  EXPECT_EQ(static_cast<PdfIndexedColorSpace*>(shortString.get())->highIndex, 199);

  // A lookup shorter than one entry leaves an empty table that converts to black without reading it.
  auto empty = Build("[/Indexed /DeviceRGB 4 <ffff>]");
  ASSERT_TRUE(empty);
  // <ffff> is two bytes, shorter than one three-byte entry, so there are no entries and highIndex
  // is −1; the clone behaves the same at index 3.
  EXPECT_EQ(static_cast<PdfIndexedColorSpace*>(empty.get())->highIndex, -1);
  EXPECT_EQ(ToRgb(empty.get(), Color({0})).r, 0);
  std::unique_ptr<PdfColorSpace> emptyCopy(empty->Clone());
  EXPECT_EQ(ToGray(emptyCopy.get(), Color({3 * 65536})), 0);

  // A lookup stream that ends inside entry 2: two entries remain.
  auto fromStream = Build("[/Indexed /DeviceRGB 5 " + ObjectFixture::Stream("", std::string("\xff\x00\x00\x00\xff\x00\x11", 7)) + "]");
  ASSERT_TRUE(fromStream);
  // Seven bytes hold two whole entries, so highIndex is 1 although the array asks for 5.
  EXPECT_EQ(static_cast<PdfIndexedColorSpace*>(fromStream.get())->highIndex, 1);
  EXPECT_EQ(ToRgb(fromStream.get(), Color({65536})).g, 65536);
  // Index 5 is clamped to entry 1 and converts like index 1.
  EXPECT_EQ(ToRgb(fromStream.get(), Color({5 * 65536})).g, 65536);

  // The base's ranges scale the table: a Lab palette entry of 255 255 255 is L 100, a 127, b 127.
  auto labPalette = Build("[/Indexed [/Lab << /Range [-128 127 -128 127] >>] 0 <ffffff>]");
  ASSERT_TRUE(labPalette);
  PdfColor base;
  const PdfColor index0;
  // MapToBase returns base-space components rather than RGB, so the range scaling can be read
  // directly: byte 255 maps to each range's top, L 100 and a −128 + 255 = 127.
  static_cast<PdfIndexedColorSpace*>(labPalette.get())->MapToBase(&index0, &base);
  EXPECT_EQ(base.c[0], 100 * 65536);
  EXPECT_EQ(base.c[1], 127 * 65536);

  // Refused: hival outside 0 to 255 or given as a real, a lookup that is neither string nor
  // stream, an unknown base, and no lookup at all.
  const char* const bad[] = {
      "[/Indexed /DeviceRGB 256 <00>]", "[/Indexed /DeviceRGB -1 <00>]", "[/Indexed /DeviceRGB 1.0 <000000>]",
      "[/Indexed /DeviceRGB 0 42]",     "[/Indexed /Foo 0 <00>]",        "[/Indexed /DeviceRGB 0]",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Build(text));
  }
}

TEST_F(ColorSpaceTest, SeparationAndDeviceNColorantsAndTints) {
  auto red = Build(std::string("[/Separation /Spot /DeviceRGB ") + kTint + "]");
  ASSERT_TRUE(red);
  EXPECT_FALSE(red->IsNonMarking());
  // The mask has one bit per process colourant, Cyan 1, Magenta 2, Yellow 4 and Black 8; a spot
  // name such as /Spot sets all four.
  EXPECT_EQ(red->overprintMask, 15);
  PdfColor def;
  red->DefaultColor(&def);
  // The default tint is full, 1.0.
  EXPECT_EQ(def.c[0], 65536);
  const Rgb full = ToRgb(red.get(), def);
  EXPECT_EQ(full.r, 65536);
  EXPECT_EQ(full.g, 0);
  EXPECT_EQ(ToRgb(red.get(), Color({0})).g, 65536);
  // Destroying the original first shows the copy keeps a working tint transform of its own.
  std::unique_ptr<PdfColorSpace> copy(red->Clone());
  red.reset();
  EXPECT_EQ(ToRgb(copy.get(), Color({32768})).g, 32768);

  // A tint transform with fewer outputs than the alternate has components: the rest are zero.
  auto narrow = Build("[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 >>]");
  ASSERT_TRUE(narrow);
  const Rgb partial = ToRgb(narrow.get(), Color({65536}));
  EXPECT_EQ(partial.r, 65536);
  EXPECT_EQ(partial.g, 0);
  EXPECT_EQ(partial.b, 0);

  struct Case {
    std::string names;
    bool nonMarking;
    int mask;
  };
  const Case separations[] = {{"/None", true, 15}, {"/Cyan", false, 1}, {"/Black", false, 8}, {"/All", false, 15}};
  for (const Case& c : separations) {
    auto s = Build("[/Separation " + c.names + " /DeviceRGB " + kTint + "]");
    ASSERT_TRUE(s) << c.names;
    EXPECT_EQ(s->IsNonMarking(), c.nonMarking) << c.names;
    EXPECT_EQ(s->overprintMask, c.mask) << c.names;
  }
  // /Yellow with /Black gives 4 | 8 = 12; only an all-None list is non-marking, and a /None or
  // spot name beside a process colourant gives 15.
  const Case deviceN[] = {{"[/None /None]", true, 15},   {"[/Cyan /None]", false, 15},
                          {"[/Cyan /Magenta]", false, 3}, {"[/Yellow /Black]", false, 12},
                          {"[/Cyan /Spot /Magenta]", false, 15}};
  for (const Case& c : deviceN) {
    auto s = Build("[/DeviceN " + c.names + " /DeviceRGB " + kTint + " << >>]");
    ASSERT_TRUE(s) << c.names;
    EXPECT_EQ(s->IsNonMarking(), c.nonMarking) << c.names;
    EXPECT_EQ(s->overprintMask, c.mask) << c.names;
    // Counting the slashes in the names counts the colourants.
    EXPECT_EQ(s->ComponentCount(), std::count(c.names.begin(), c.names.end(), '/'));
  }

  // More than 32 colourants: the first 32 count.
  std::string many = "[";
  for (int i = 0; i < 40; ++i) many += "/C" + std::to_string(i) + " ";
  auto wide = Build("[/DeviceN " + many + "] /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->ComponentCount(), 32);
  // The default fills all 32 kept components, the last being slot 31.
  wide->DefaultColor(&def);
  EXPECT_EQ(def.c[31], 65536);

  // Refused: a non-name colourant, an unknown alternate, a non-function tint, a trailing extra
  // member, a non-name in the DeviceN list, names not in an array, and a missing tint.
  const std::string bad[] = {
      std::string("[/Separation 5 /DeviceRGB ") + kTint + "]",
      std::string("[/Separation /A /Foo ") + kTint + "]",
      "[/Separation /A /DeviceRGB 7]",
      std::string("[/Separation /A /DeviceRGB ") + kTint + " 1]",
      std::string("[/DeviceN [/A 5] /DeviceRGB ") + kTint + "]",
      std::string("[/DeviceN /A /DeviceRGB ") + kTint + "]",
      "[/DeviceN [/A] /DeviceRGB]",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Build(text));
  }
}

TEST_F(ColorSpaceTest, NestingStopsAtDepthEight) {
  // Each level wraps the space in a Separation whose type 2 tint maps t to t, so values pass
  // through every level unchanged.
  auto nested = [](int levels) {
    std::string space = "/DeviceGray";
    for (int i = 0; i < levels; ++i) {
      space = "[/Separation /S " + space + " << /FunctionType 2 /Domain [0 1] /N 1 >>]";
    }
    return space;
  };
  // Nine spaces, the device gray innermost at depth 8.
  auto deepest = Build(nested(8));
  ASSERT_TRUE(deepest);
  EXPECT_EQ(ToGray(deepest.get(), Color({16384})), 16384);
  EXPECT_FALSE(Build(nested(9)));
  // A depth passed in directly counts the same as nesting.
  EXPECT_FALSE(Build("/DeviceGray", 9));
}

TEST_F(ColorSpaceTest, PatternSpace) {
  auto pattern = Build("[/Pattern [/Indexed /DeviceRGB 0 <102030>]]");
  ASSERT_TRUE(pattern);
  const auto* p = static_cast<const PdfPatternColorSpace*>(pattern.get());
  ASSERT_TRUE(p->under);
  EXPECT_EQ(p->under->Mode(), PdfColorSpaceMode::kIndexed);
  // Pattern conversions ignore the colour: gray is 0 and CMYK is full black.
  EXPECT_EQ(ToGray(pattern.get(), Color({65536})), 0);
  PdfColorComponent cmyk[4];
  const PdfColor any = Color({1, 2, 3});
  pattern->ToCmyk(&any, cmyk);
  EXPECT_EQ(cmyk[0], 0);
  EXPECT_EQ(cmyk[3], 65536);
  PdfColor kept = Color({7, 8});
  pattern->DefaultColor(&kept);  // leaves the colour as it was
  EXPECT_EQ(kept.c[0], 7);
  std::unique_ptr<PdfColorSpace> copy(pattern->Clone());
  // The clone holds its own copy of the underlying space, not the original's pointer.
  EXPECT_NE(static_cast<const PdfPatternColorSpace*>(copy.get())->under, p->under);
}
