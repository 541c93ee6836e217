// The image object itself: creation limits and messages, copies, views, transfer, resolution, pixel and palette
// access with the nearest-colour cache, transparency, bit fields, and the alpha and selection planes.
#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestSupport.h"
#include "image/PixImage.h"
#include "image/PixImageRows.h"

using imagetest::TestImage;

namespace {

TEST(PixImageCreate, SizesDepthsAndMessages) {
  TestImage image;
  EXPECT_EQ(image.Create(0, 10, 24, 0), nullptr);
  EXPECT_STREQ(image.GetLastError(), "PixImage::Create : width and height must be greater than zero");

  struct Case {
    uint32_t bits, depth, rowBytes, colors;
  } cases[] = {{0, 1, 4, 2}, {1, 1, 4, 2}, {2, 4, 8, 16}, {4, 4, 8, 16}, {5, 8, 12, 256},
               {8, 8, 12, 256}, {16, 24, 32, 0}, {24, 24, 32, 0}, {32, 24, 32, 0}};
  for (const Case& c : cases) {
    ASSERT_NE(image.Create(10, 10, c.bits, 4), nullptr) << c.bits;
    EXPECT_EQ(image.GetBpp(), c.depth);
    EXPECT_EQ(image.GetEffectiveWidth(), c.rowBytes);
    EXPECT_EQ(image.GetColorCount(), c.colors);
    EXPECT_EQ(image.GetType(), 4u);
    EXPECT_EQ(image.GetSize(), 40 + 4 * c.colors + 10 * c.rowBytes);
    for (uint32_t i = 0; i < c.colors; ++i) {
      RGBQUAD q = image.GetPaletteColor(static_cast<uint8_t>(i));
      EXPECT_EQ(q.rgbRed | q.rgbGreen | q.rgbBlue | q.rgbReserved, 0);
    }
    EXPECT_EQ(image.GetBits(0), image.GetDib() + 40 + 4 * c.colors);
    EXPECT_EQ(image.GetBits(9), image.GetBits(0) + 9 * c.rowBytes);
    EXPECT_EQ(image.GetBits(10), nullptr);
  }
}

TEST(PixImageCreate, BitLimit) {
  TestImage image;
  // Exactly 2^31 bits passes; one row more does not, nor does a product past 32 bits.
  ASSERT_NE(image.Create(16384, 16384, 8, 0), nullptr);
  image.Destroy();
  EXPECT_EQ(image.Create(16384, 16385, 8, 0), nullptr);
  EXPECT_STREQ(image.GetLastError(), "PIXIMAGE_MAX_MEMORY exceeded");
  EXPECT_EQ(image.Create(0x10000, 0x10000, 24, 0), nullptr);
  EXPECT_STREQ(image.GetLastError(), "PIXIMAGE_MAX_MEMORY exceeded");
  EXPECT_EQ(image.Create(0xFFFFFFFF, 0xFFFFFFFF, 1, 0), nullptr);
  // A 1-pixel-wide 1-bit picture of 2^31 rows is within the bit limit but pads to 8 GB: refused, not wrapped.
  EXPECT_EQ(image.Create(1, 0x80000000u, 1, 0), nullptr);
  EXPECT_STREQ(image.GetLastError(), "PIXIMAGE_MAX_MEMORY exceeded");
  EXPECT_FALSE(image.IsValid());
}

// A rendered page may be larger than what a decoded file may make: the image's limit rises to the packed
// bitmap's own (2 GB less one byte), and passes on to the work images of its colour steps and transforms.
TEST(PixImageCreate, RaisedLimitForRenderedPages) {
  TestImage image;
  struct Case {
    uint32_t width, height, bits;
    bool byDefault, raised;
  } cases[] = {
      {16384, 16384, 8, true, true},
      {9933, 14043, 24, false, true},   // A0 at 300 dpi, 418 MB
      {26000, 27500, 24, false, true},  // 2.1 GB: the largest page the raster device draws is about this
      {26800, 26800, 24, false, false},
      {0x10000, 0x10000, 24, false, false},
      {1, 0x80000000u, 1, false, false},
  };
  for (const Case& c : cases) {
    image.SetMaxPictureBits(0);
    EXPECT_EQ(image.SizeFits(c.width, c.height, c.bits), c.byDefault) << c.width << "x" << c.height;
    image.SetMaxPictureBits(PixImage::kMaxDibBytes * 8);
    EXPECT_EQ(image.SizeFits(c.width, c.height, c.bits), c.raised) << c.width << "x" << c.height;
  }
  // One past the default limit really is made (no pixel is touched, so it costs no memory), and so is the
  // gray work image of it, which inherits the limit.
  ASSERT_NE(image.Create(16384, 16385, 8, 0), nullptr);
  TestImage work;
  work.CopyInfo(&image);
  EXPECT_TRUE(work.SizeFits(16384, 16385, 24));
  image.SetMaxPictureBits(0);
  EXPECT_EQ(image.Create(16384, 16385, 8, 0), nullptr);
  EXPECT_STREQ(image.GetLastError(), "PIXIMAGE_MAX_MEMORY exceeded");
}

TEST(PixImageCreate, ClearFillsByDepth) {
  TestImage image;
  struct Case {
    uint32_t bits;
    uint8_t value, expected;
  } cases[] = {{1, 1, 255}, {1, 0, 0}, {4, 0x13, 0x33}, {8, 0x13, 0x13}, {24, 0x13, 0x13}};
  for (const Case& c : cases) {
    image.Create(7, 3, c.bits, 0);
    image.Clear(c.value);
    for (uint32_t i = 0; i < image.header().biSizeImage; ++i) ASSERT_EQ(image.GetBits(0)[i], c.expected);
  }
}

TEST(PixImageResolution, DpiAndPelsPerMeter) {
  TestImage image;
  EXPECT_EQ(image.GetXDpi(), 96);
  EXPECT_EQ(image.header().biXPelsPerMeter, 3780);
  image.Create(4, 4, 24, 0);
  struct Case {
    int32_t dpi, stored, ppm;
  } cases[] = {{72, 72, 2835}, {96, 96, 3780}, {300, 300, 11811}, {0, 96, 3780}, {-5, 96, 3780}};
  for (const Case& c : cases) {
    image.SetXDpi(c.dpi);
    image.SetYDpi(c.dpi);
    EXPECT_EQ(image.GetXDpi(), c.stored);
    EXPECT_EQ(image.header().biXPelsPerMeter, c.ppm);
    const auto* stored = reinterpret_cast<const BITMAPINFOHEADER*>(image.GetDib());
    EXPECT_EQ(stored->biXPelsPerMeter, c.ppm);
    EXPECT_EQ(stored->biYPelsPerMeter, c.ppm);
  }
  EXPECT_EQ(PixPelsPerMeterToDpi(0), 72);
  EXPECT_EQ(PixPelsPerMeterToDpi(3780), 96);
  EXPECT_EQ(PixPelsPerMeterToDpi(11811), 300);
}

TEST(PixImageRecord, DefaultsAndAccessors) {
  TestImage image(7);
  EXPECT_EQ(image.GetType(), 7u);
  EXPECT_EQ(image.info().Quality, 90.0f);
  EXPECT_EQ(image.info().AlphaMax, 255);
  EXPECT_EQ(image.GetTransparentIndex(), -1);
  EXPECT_TRUE(image.info().Enabled);
  EXPECT_TRUE(image.info().LittleEndianHost);
  EXPECT_STREQ(image.GetLastError(), "");
  EXPECT_TRUE(image.SetType(21));
  EXPECT_EQ(image.GetType(), 21u);
  EXPECT_FALSE(image.SetType(22));
  EXPECT_EQ(image.GetType(), 0u);
  image.SetQuality(75);
  EXPECT_EQ(image.GetQualityRounded(), 75);
  EXPECT_EQ(image.FromLittleEndian32(0x11223344), 0x11223344u);
  image.info().LittleEndianHost = false;
  EXPECT_EQ(image.FromLittleEndian32(0x11223344), 0x44332211u);
  EXPECT_EQ(image.FromLittleEndian16(0x1122), 0x2211);
}

TEST(PixImageCopy, CopyWithAndWithoutPixels) {
  TestImage source;
  imagetest::FillRandom(source, 9, 5, 4, 1);
  source.CreateAlpha();
  source.SetAlpha(2, 3, 77);
  source.CreateSelection();
  source.SetSelected(1, 1, 1);
  source.SetXDpi(200);

  TestImage full(&source, true, true, true);
  ASSERT_TRUE(full.IsValid());
  EXPECT_EQ(std::memcmp(full.GetDib(), source.GetDib(), static_cast<size_t>(source.GetSize())), 0);
  EXPECT_EQ(full.GetAlpha(2, 3), 77);
  EXPECT_EQ(full.GetSelectedUnchecked(1, 1), 1);
  EXPECT_EQ(full.GetXDpi(), 200);

  TestImage bare(&source, false, false, false);
  ASSERT_TRUE(bare.IsValid());
  EXPECT_EQ(std::memcmp(bare.GetPalette(), source.GetPalette(), 64), 0);
  EXPECT_FALSE(bare.HasAlpha());
  EXPECT_FALSE(bare.HasSelection());
}

TEST(PixImageViews, ViewSharesAndNeverFrees) {
  auto owner = std::make_unique<TestImage>(8, 8, 8, 1);
  owner->CreateAlpha();
  TestImage view;
  view.ShareFrom(owner.get());
  EXPECT_TRUE(view.IsView());
  EXPECT_EQ(view.GetDib(), owner->GetDib());
  view.SetPixelIndex(3, 3, 42);
  EXPECT_EQ(owner->GetPixelIndex(3, 3), 42);
  // A view refuses to be destroyed, recreated or replaced.
  EXPECT_FALSE(view.Destroy());
  EXPECT_FALSE(view.DestroyFrames());
  EXPECT_EQ(view.Create(2, 2, 24, 0), nullptr);
  TestImage other(4, 4, 24, 0);
  uint8_t* otherDib = other.GetDib();
  EXPECT_FALSE(view.Transfer(&other));
  EXPECT_EQ(other.GetDib(), otherDib);
  EXPECT_EQ(view.GetDib(), owner->GetDib());
  // Copying a view gives another view; nothing is freed twice when all go away (checked by ASan).
  TestImage copy(&view);
  EXPECT_TRUE(copy.IsView());
  // Taking a view's buffers over would free them twice.
  TestImage taker;
  EXPECT_FALSE(taker.Transfer(&view));
}

TEST(PixImageTransfer, MovesPictureAndPlanes) {
  TestImage source(5, 4, 24, 3);
  source.CreateAlpha();
  uint8_t* dib = source.GetDib();
  TestImage target(2, 2, 8, 0);
  ASSERT_TRUE(target.Transfer(&source));
  EXPECT_EQ(target.GetDib(), dib);
  EXPECT_EQ(target.GetWidth(), 5);
  EXPECT_TRUE(target.HasAlpha());
  EXPECT_EQ(target.GetType(), 3u);
  EXPECT_FALSE(source.IsValid());
  EXPECT_FALSE(source.HasAlpha());
  EXPECT_EQ(source.GetWidth(), 0);
}

TEST(PixImageTransfer, CopyInfoOnlyIntoEmptyImage) {
  TestImage source(3, 3, 24, 5);
  source.SetEscape(7);
  source.SetCodecOption(123, 6);
  TestImage empty;
  empty.CopyInfo(&source);
  EXPECT_EQ(empty.GetEscape(), 7);
  EXPECT_EQ(empty.GetCodecOption(6), 123u);
  // The record never brings the source's row pointer along.
  EXPECT_EQ(empty.info().Bits, nullptr);
  TestImage full(2, 2, 24, 0);
  full.CopyInfo(&source);
  EXPECT_EQ(full.GetEscape(), 0);
}

TEST(PixImagePixels, IndexAccessEveryDepth) {
  for (uint32_t bits : {1u, 4u, 8u}) {
    TestImage image(13, 3, bits, 0);
    image.Clear(0);
    const uint8_t mask = static_cast<uint8_t>((1u << bits) - 1);
    for (int x = 0; x < 13; ++x) image.SetPixelIndex(x, 1, static_cast<uint8_t>(x * 7));
    for (int x = 0; x < 13; ++x) EXPECT_EQ(image.GetPixelIndex(x, 1), (x * 7) & mask) << bits << " " << x;
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
    // Layout: even x in the high nibble, x mod 8 = 0 in the most significant bit.
    if (bits == 4) {
      EXPECT_EQ(image.GetBits(1)[0], 0x07);
    }
    if (bits == 1) {
      EXPECT_EQ(image.GetBits(1)[0], 0x55);
    }
    // Outside: the transparent index when set, else the first byte of the rows.
    image.GetBits(0)[0] = 0x21;
    EXPECT_EQ(image.GetPixelIndex(-1, 0), 0x21);
    image.SetTransparentIndex(1);
    EXPECT_EQ(image.GetPixelIndex(13, 0), 1);
    image.SetPixelIndex(13, 0, 1);  // ignored
  }
  TestImage trueColor(2, 2, 24, 0);
  trueColor.SetPixelIndex(0, 0, 5);
  EXPECT_EQ(trueColor.GetPixelIndex(0, 0), 0);
}

TEST(PixImagePixels, ColorAccessAndFallbacks) {
  TestImage image(4, 4, 24, 0);
  image.Clear(0);
  image.SetPixelColor(0, 0, RGBQUAD{1, 2, 3, 99}, false);
  image.SetPixelColor(2, 1, RGBQUAD{10, 20, 30, 0});
  EXPECT_EQ(image.GetPixelAddress(2, 1)[2], 30);
  RGBQUAD c = image.GetPixelColor(2, 1);
  EXPECT_EQ(c.rgbBlue, 10);
  EXPECT_EQ(c.rgbRed, 30);
  // Outside with no transparent index: the colour of pixel (0, 0).
  c = image.GetPixelColor(-3, 9);
  EXPECT_EQ(c.rgbBlue, 1);
  EXPECT_EQ(c.rgbRed, 3);
  // The alpha plane supplies the reserved byte when asked.
  image.CreateAlpha();
  image.SetPixelColor(2, 1, RGBQUAD{10, 20, 30, 66}, true);
  EXPECT_EQ(image.GetPixelColor(2, 1).rgbReserved, 66);
  EXPECT_EQ(image.GetPixelColor(2, 1, false).rgbReserved, 0);
  image.SetPixelRgb(3, 3, RGB(200, 100, 50));
  EXPECT_EQ(image.GetPixelColor(3, 3, false).rgbRed, 200);
  EXPECT_EQ(image.GetPixelColor(3, 3, false).rgbBlue, 50);

  TestImage pal(4, 4, 8, 0);
  pal.SetPaletteColor(5, 1, 2, 3);
  pal.SetPaletteColor(9, 250, 250, 250);
  pal.Clear(0);
  pal.SetPixelColor(1, 1, RGBQUAD{251, 249, 250, 0});
  EXPECT_EQ(pal.GetPixelIndex(1, 1), 9);
  pal.SetTransparentIndex(5);
  EXPECT_EQ(pal.GetPixelColor(-1, 0).rgbBlue, 3);
}

TEST(PixImagePalette, NearestIndexTieAndCache) {
  TestImage image(2, 2, 4, 0);
  image.SetPaletteColor(3, 100, 100, 100);
  image.SetPaletteColor(7, 100, 100, 100);
  EXPECT_EQ(image.GetNearestIndex(RGBQUAD{100, 100, 100, 0}), 3);
  // The answer is cached: a palette change behind the cache's back is not seen...
  image.GetPalette()[3] = RGBQUAD{0, 0, 0, 0};
  EXPECT_EQ(image.GetNearestIndex(RGBQUAD{100, 100, 100, 0}), 3);
  // ...but every palette writer drops it.
  image.SetPaletteColor(3, 0, 0, 0);
  EXPECT_EQ(image.GetNearestIndex(RGBQUAD{100, 100, 100, 0}), 7);
  // Ties go to the lower index; the search covers only the important colours when they are set.
  image.SetPaletteColor(1, 90, 90, 90);
  image.SetPaletteColor(2, 110, 110, 110);
  EXPECT_EQ(image.GetNearestIndex(RGBQUAD{100, 100, 100, 1}), 7);
  image.SetImportantColors(3);
  EXPECT_EQ(image.GetNearestIndex(RGBQUAD{100, 100, 100, 1}), 1);
  // A colours-important count larger than the palette (as files may carry) never reads past it.
  image.header().biClrImportant = 1000;
  image.SetPaletteColor(0, 0, 0, 0);
  EXPECT_EQ(image.GetNearestIndex(RGBQUAD{100, 100, 100, 0}), 7);
}

TEST(PixImagePalette, GrayPalettesAndSetters) {
  TestImage image(2, 2, 4, 0);
  image.SetGrayPalette();
  EXPECT_EQ(image.GetPaletteColor(1).rgbRed, 17);
  EXPECT_EQ(image.GetPaletteColor(15).rgbRed, 255);
  EXPECT_FALSE(image.HasGrayPalette());  // a 16-step ramp is not index = level
  image.Create(2, 2, 8, 0);
  image.SetGrayPalette();
  EXPECT_TRUE(image.HasGrayPalette());
  image.SetPaletteColor(200, 1, 1, 1, 9);
  EXPECT_TRUE(image.HasAlphaPalette());
  EXPECT_FALSE(image.HasGrayPalette());
  image.Create(2, 2, 1, 0);
  image.SetGrayPalette();
  EXPECT_EQ(image.GetPaletteColor(1).rgbGreen, 255);
  EXPECT_FALSE(image.HasGrayPalette());

  image.Create(2, 2, 8, 0);
  const uint8_t red[3] = {1, 2, 3};
  image.SetPalette(3, red);
  EXPECT_EQ(image.GetPaletteColor(2).rgbBlue, 3);
  const uint8_t triples[6] = {10, 20, 30, 40, 50, 60};
  image.SetPalette(triples, 2);
  EXPECT_EQ(image.GetPaletteColor(1).rgbRed, 40);
  EXPECT_EQ(image.GetPaletteColor(1).rgbBlue, 60);
  uint8_t r, g, b;
  EXPECT_TRUE(image.GetPaletteRgb(1, &r, &g, &b));
  EXPECT_EQ(g, 50);
  image.SwapRedBlue();
  EXPECT_EQ(image.GetPaletteColor(1).rgbRed, 60);

  image.SetImportantColors(300);
  EXPECT_EQ(image.GetImportantColors(), 0u);
  image.Create(2, 2, 1, 0);
  image.SetImportantColors(5);
  EXPECT_EQ(image.GetImportantColors(), 2u);
}

TEST(PixImagePalette, SwapIndexExchangesPaletteAndPixels) {
  TestImage image(5, 2, 4, 0);
  image.Clear(0);
  image.SetPaletteColor(1, 11, 11, 11);
  image.SetPaletteColor(2, 22, 22, 22);
  image.SetPixelIndex(0, 0, 1);
  image.SetPixelIndex(4, 1, 2);
  image.SwapIndex(1, 2);
  EXPECT_EQ(image.GetPixelIndex(0, 0), 2);
  EXPECT_EQ(image.GetPixelIndex(4, 1), 1);
  EXPECT_EQ(image.GetPaletteColor(2).rgbRed, 11);
  EXPECT_EQ(image.GetPixelColor(0, 0).rgbRed, 11);
}

TEST(PixImageTransparency, IndexAndColor) {
  TestImage image(2, 2, 8, 0);
  image.SetTransparentIndex(300);
  EXPECT_EQ(image.GetTransparentIndex(), 0);
  image.SetTransparentIndex(-1);
  EXPECT_EQ(image.GetTransparentIndex(), -1);
  EXPECT_FALSE(image.IsTransparent());
  image.SetPaletteColor(4, 9, 8, 7);
  image.SetTransparentIndex(4);
  EXPECT_EQ(image.GetTransparentColor().rgbRed, 9);
  TestImage rgb(2, 2, 24, 0);
  rgb.SetTransparentColor(RGBQUAD{1, 2, 3, 4});
  EXPECT_EQ(rgb.GetTransparentColor().rgbReserved, 0);
  EXPECT_EQ(rgb.GetTransparentColor().rgbRed, 3);
}

TEST(PixImageBitfields, ExpandsSixteenAndThirtyTwoBits) {
  TestImage image(3, 2, 24, 0);
  // 16 bits 5-6-5, in place at the start of the picture's own rows.
  uint8_t* bits = image.GetBits(0);
  const uint16_t words[2][4] = {{0xFFFF, 0xF800, 0x07E0, 0}, {0x001F, 0x0000, 0x8410, 0}};
  std::memcpy(bits, words[0], 8);
  std::memcpy(bits + 8, words[1], 8);
  image.ExpandBitfields(bits, 0xF800, 0x07E0, 0x001F, 16);
  RGBQUAD c = image.GetPixelColor(0, 0);
  EXPECT_EQ(c.rgbRed, 248);
  EXPECT_EQ(c.rgbGreen, 252);
  EXPECT_EQ(c.rgbBlue, 248);
  EXPECT_EQ(image.GetPixelColor(1, 0).rgbRed, 248);
  EXPECT_EQ(image.GetPixelColor(2, 0).rgbGreen, 252);
  EXPECT_EQ(image.GetPixelColor(0, 1).rgbBlue, 248);
  EXPECT_EQ(image.GetPixelColor(2, 1).rgbRed, 128);

  // 32 bits with the channels in unusual byte positions.
  const uint8_t packed[2][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}};
  image.ExpandBitfields(&packed[0][0], 0x000000FF, 0x0000FF00, 0xFF000000, 32);
  c = image.GetPixelColor(1, 0);
  EXPECT_EQ(c.rgbRed, 5);
  EXPECT_EQ(c.rgbGreen, 6);
  EXPECT_EQ(c.rgbBlue, 8);
  // Masks that would shift out of range (as a hostile file may give) stay defined.
  image.ExpandBitfields(bits, 0xFFFF, 0xFFFF, 0xFFFF, 16);
  image.ExpandBitfields(bits, 0, 0, 0, 16);
}

TEST(PixImageBitfields, LuminanceComparison) {
  const uint8_t red[3] = {0, 0, 255}, white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
  EXPECT_EQ(PixImage::CompareLuminance(red, black), 76);
  EXPECT_LT(PixImage::CompareLuminance(black, white), 0);
  EXPECT_EQ(PixImage::CompareLuminance(white, white), 0);
}

TEST(PixImagePlanes, Alpha) {
  TestImage image(4, 3, 24, 0);
  EXPECT_EQ(image.GetAlpha(1, 1), 0);
  ASSERT_TRUE(image.CreateAlpha());
  EXPECT_EQ(image.GetAlpha(1, 1), 255);
  image.SetAlpha(1, 1, 5);
  ASSERT_TRUE(image.CreateAlpha());  // keeps the old values
  EXPECT_EQ(image.GetAlpha(1, 1), 5);
  EXPECT_EQ(image.GetAlpha(-1, 0), 0);
  image.SetAlpha(4, 0, 9);
  EXPECT_EQ(image.GetAlphaPointer(4, 0), nullptr);
  image.SetAlpha(0, 0, 10);
  image.SetAlpha(3, 0, 13);
  image.SetAlpha(0, 2, 20);
  ASSERT_TRUE(image.FlipAlpha());
  EXPECT_EQ(image.GetAlpha(0, 0), 20);
  EXPECT_EQ(image.GetAlpha(0, 2), 10);
  ASSERT_TRUE(image.MirrorAlpha());
  EXPECT_EQ(image.GetAlpha(0, 2), 13);
  EXPECT_EQ(image.GetAlpha(3, 2), 10);
  image.InvertAlpha();
  EXPECT_EQ(image.GetAlpha(3, 2), 245);
  image.ClearAlpha();
  EXPECT_EQ(image.GetAlpha(3, 2), 0);

  TestImage other(4, 3, 24, 0);
  other.info().AlphaMax = 128;
  TestImage noAlpha(4, 3, 24, 0);
  EXPECT_FALSE(other.CopyAlphaFrom(&noAlpha));
  ASSERT_TRUE(other.CopyAlphaFrom(&image));
  EXPECT_EQ(other.info().AlphaMax, 255);
  TestImage smaller(2, 3, 24, 0);
  EXPECT_FALSE(smaller.CopyAlphaFrom(&image));

  TestImage gray(4, 3, 8, 0);
  gray.SetGrayPalette();
  gray.Clear(77);
  ASSERT_TRUE(other.SetAlphaFromGray(&gray));
  EXPECT_EQ(other.GetAlpha(2, 2), 77);
  EXPECT_FALSE(other.SetAlphaFromGray(&image));
  image.DeleteAlpha();
  EXPECT_FALSE(image.HasAlpha());
  EXPECT_FALSE(image.FlipAlpha());
}

TEST(PixImagePlanes, Selection) {
  TestImage image(640, 480, 24, 0);
  EXPECT_TRUE(image.IsSelected(5, 5));  // no mask: everything
  ASSERT_TRUE(image.CreateSelection());
  EXPECT_FALSE(image.IsSelected(5, 5));
  image.SetSelected(5, 5, 1);
  EXPECT_TRUE(image.IsSelected(5, 5));
  image.SetSelected(640, 0, 1);  // outside: ignored
  image.DeleteSelection();
  EXPECT_EQ(image.info().SelectionBox.left, 640);
  EXPECT_EQ(image.info().SelectionBox.top, 0);
  EXPECT_EQ(image.info().SelectionBox.right, 0);
  EXPECT_EQ(image.info().SelectionBox.bottom, 480);

  TestImage hundred(50, 100, 8, 0);
  hundred.CreateSelection();
  hundred.info().SelectionBox = PixSelectionBox{5, 20, 15, 10};
  hundred.SetSelected(7, 10, 1);
  ASSERT_TRUE(hundred.FlipSelection());
  EXPECT_EQ(hundred.info().SelectionBox.bottom, 80);
  EXPECT_EQ(hundred.info().SelectionBox.top, 90);
  EXPECT_TRUE(hundred.IsSelected(7, 89));
  ASSERT_TRUE(hundred.MirrorSelection());
  EXPECT_EQ(hundred.info().SelectionBox.left, 35);
  EXPECT_EQ(hundred.info().SelectionBox.right, 45);
  EXPECT_TRUE(hundred.IsSelected(42, 89));
  TestImage copy(50, 100, 8, 0);
  ASSERT_TRUE(copy.CopySelectionFrom(&hundred));
  EXPECT_EQ(copy.info().SelectionBox.left, 35);
  EXPECT_TRUE(copy.IsSelected(42, 89));
}

}  // namespace

// Packing a row of indexes at once gives the bytes that storing them one by one gives, last partial byte too.
TEST(PixImageRows, PackedRowsMatchIndexByIndexStores) {
  uint8_t indexes[19];
  for (int i = 0; i < 19; ++i) indexes[i] = static_cast<uint8_t>(i * 37 + 5);
  for (uint32_t bits : {1u, 4u, 8u}) {
    for (int64_t width = 1; width <= 19; ++width) {
      uint8_t packed[19] = {}, stored[19] = {};
      PixPackIndexRow(indexes, width, bits, packed);
      for (int64_t x = 0; x < width; ++x) PixRowSetIndex(stored, bits, x, indexes[x]);
      EXPECT_EQ(std::memcmp(packed, stored, sizeof packed), 0) << bits << " bits, width " << width;
    }
  }
}
