/*
 * Tests the base output device's default behaviour: the default transform with its inverse and
 * rounded conversions, the base answers to capability queries, the order of UpdateAll's updates,
 * and the base image operations. The base image operations read past inline image data so the
 * content parser resumes after it. PlainDevice overrides only three queries. ImageOnlyDevice
 * records its DrawImage arguments to show that masked images fall back to it. InlineImage exposes
 * what a device left unread. The last test checks RecordingDevice's log line format and its query
 * fields.
 */
#include "engine/content/PdfOutputDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "tests/support/RecordingDevice.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfImageSampleMap.h"
#include "engine/content/PdfPath.h"
#include "engine/document/PdfEmbeddedStream.h"
#include "engine/document/PdfMemoryStream.h"

namespace {

// A device that keeps every default of the base.
class PlainDevice : public PdfOutputDevice {
 public:
  bool IsTopDown() override { return true; }
  bool UsesGlyphCalls() override { return true; }
  bool InterpretsType3Glyphs() override { return false; }
};

// A device that only draws plain images, counting them.
class ImageOnlyDevice : public PlainDevice {
 public:
  void DrawImage(PdfGraphicsState*, PdfValue*, PdfStream*, int width, int height, PdfImageSampleMap*,
                 const int* maskColors, bool inlineImage) override {
    ++images;
    lastWidth = width;
    lastHeight = height;
    lastMask = maskColors;
    lastInline = inlineImage;
  }
  int images = 0;
  int lastWidth = 0, lastHeight = 0;
  // Starts non-null so that the null check after DrawMaskedImage proves the fallback passed
  // nullptr, not that the field kept its initial value.
  const int* lastMask = reinterpret_cast<const int*>(1);
  // Starts true, and the test sets it true again before the second call, so each EXPECT_FALSE
  // shows that the fallback passed false.
  bool lastInline = true;
};

// Content bytes with image data in the middle, read through an embedded stream the way the inline-image
// operator hands its data to the device.
class InlineImage {
 public:
  explicit InlineImage(const std::string& content) : content_(content) {
    // Reads from content_, the member copy, so the bytes stay alive as long as both streams do;
    // the stream spans offset 0 to the full size.
    parent_ = new PdfMemoryStream(reinterpret_cast<const uint8_t*>(content_.data()), 0,
                                  static_cast<int>(content_.size()), nullptr);
    // The parent is reset before anything reads from it, whether through the embedded stream or
    // through Rest.
    parent_->Reset();
    // Reads through the embedded stream advance the parent, which is what lets Rest report how far
    // a device read.
    embedded_ = new PdfEmbeddedStream(parent_, nullptr, false, 0);
  }
  // The embedded stream refers to the parent, so it is deleted first.
  ~InlineImage() {
    delete embedded_;
    delete parent_;
  }
  PdfStream* data() { return embedded_; }
  // What the content parser would read next.
  std::string Rest() {
    std::string s;
    // Collects characters until ReadChar returns a negative value at the end of the data.
    for (int c; (c = parent_->ReadChar()) >= 0;) s += static_cast<char>(c);
    return s;
  }

 private:
  std::string content_;
  PdfStream* parent_;
  PdfStream* embedded_;
};

}  // namespace

TEST(PdfOutputDevice, DefaultTransformAndConversions) {
  PlainDevice device;
  // User (x, y) maps to device (2x + 10, -2y + 1600). The inverse is x = (dx - 10) / 2 and y =
  // (1600 - dy) / 2, so device (30, 600) gives user (10, 500).
  const double m[6] = {2, 0, 0, -2, 10, 1600};
  device.SetDefaultTransform(m);
  const double* inv = device.DefaultInverse();
  EXPECT_DOUBLE_EQ(inv[0], 0.5);
  EXPECT_DOUBLE_EQ(inv[3], -0.5);
  EXPECT_DOUBLE_EQ(inv[4], -5);
  EXPECT_DOUBLE_EQ(inv[5], 800);
  double ux, uy;
  device.DeviceToUser(30, 600, &ux, &uy);
  EXPECT_DOUBLE_EQ(ux, 10);
  EXPECT_DOUBLE_EQ(uy, 500);
  int dx, dy;
  device.UserToDevice(10, 500, &dx, &dy);
  EXPECT_EQ(dx, 30);
  EXPECT_EQ(dy, 600);

  // Rounding truncates t + 0.5 toward zero: -0.7 gives 0 and -1.6 gives -1.
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  device.SetDefaultTransform(identity);
  device.UserToDevice(-0.7, -1.6, &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, -1);
  // Values beyond the int range, and NaN, saturate instead of being undefined.
  device.UserToDevice(1e300, -1e300, &dx, &dy);
  EXPECT_EQ(dx, INT32_MAX);
  EXPECT_EQ(dy, INT32_MIN);
  // Only x is checked; NaN ends up as 0.
  device.UserToDevice(NAN, 0, &dx, &dy);
  EXPECT_EQ(dx, 0);

  // A singular transform leaves a non-finite inverse, without an error.
  const double singular[6] = {1, 2, 2, 4, 0, 0};
  device.SetDefaultTransform(singular);
  device.DeviceToUser(1, 1, &ux, &uy);
  EXPECT_FALSE(std::isfinite(ux));
  EXPECT_FALSE(std::isfinite(uy));
}

TEST(PdfOutputDevice, BaseAnswers) {
  PlainDevice device;
  EXPECT_FALSE(device.TilesPatternsItself());
  EXPECT_FALSE(device.DrawsShadingsItself());
  EXPECT_FALSE(device.DrawsFormsByReference());
  EXPECT_TRUE(device.WantsNonText());
  EXPECT_FALSE(device.WantsCharCounts());
  // The base accepts the page even when given a null page and zero sizes.
  EXPECT_TRUE(device.AcceptsPage(nullptr, 72, 72, 0, false, true, 0, 0, 0, 0, false, nullptr, nullptr));
  EXPECT_FALSE(device.FillFunctionShading(nullptr, nullptr));
  EXPECT_FALSE(device.FillAxialShading(nullptr, nullptr));
  EXPECT_FALSE(device.FillRadialShading(nullptr, nullptr));
  EXPECT_FALSE(device.BeginType3Glyph(nullptr, 0, 0, 0, 0, 65, nullptr, 0));
}

TEST(PdfOutputDevice, UpdateAllSendsTheNineteenUpdatesInOrder) {
  const PdfRect box{0, 0, 612, 792};
  // A fresh state over a 612 by 792 box holds the default values the expected lines list, such as
  // flatness 1 and miter limit 10.
  PdfGraphicsState state(72, 72, &box, 0, true);
  RecordingDevice device;
  device.UpdateAll(&state);
  // Twenty lines: UpdateAll's own line, then its nineteen updates in order.
  const char* const expected[] = {
      "UpdateAll",
      "UpdateDash dash=[] phase=0",
      "UpdateFlatness flatness=1",
      "UpdateLineJoin join=0",
      "UpdateLineCap cap=0",
      "UpdateMiterLimit limit=10",
      "UpdateLineWidth width=1",
      "UpdateStrokeAdjust adjust=0",
      "UpdateFillColorSpace space=DeviceGray",
      "UpdateFillColor space=DeviceGray color=[0] pattern=0",
      "UpdateStrokeColorSpace space=DeviceGray",
      "UpdateStrokeColor space=DeviceGray color=[0] pattern=0",
      "UpdateBlendMode mode=0",
      "UpdateFillOpacity opacity=1",
      "UpdateStrokeOpacity opacity=1",
      "UpdateFillOverprint overprint=0",
      "UpdateStrokeOverprint overprint=0",
      "UpdateOverprintMode mode=0",
      "UpdateTransfer functions=[none none none none]",
      "UpdateFont font=none size=0",
  };
  // Checking the size first reports an extra or missing update before the per-line comparison.
  ASSERT_EQ(device.Lines().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(device.Lines()[i], expected[i]);
}

TEST(PdfOutputDevice, BaseImageOperationsConsumeInlineDataOnly) {
  PlainDevice device;
  PdfImageSampleMap rgb;
  rgb.bits = 8;
  rgb.componentCount = 3;
  {
    // 3 × 2 RGB pixels at 8 bits: 18 bytes.
    InlineImage image(std::string(18, 'x') + "\nEI Q");
    device.DrawImage(nullptr, nullptr, image.data(), 3, 2, &rgb, nullptr, true);
    EXPECT_EQ(image.Rest(), "\nEI Q");
  }
  {
    // Rows are padded to whole bytes: 5 × 3 pixels of 4-bit RGB take 8 bytes a row.
    PdfImageSampleMap nibbles;
    nibbles.bits = 4;
    nibbles.componentCount = 3;
    InlineImage image(std::string(24, 'x') + "EI");
    device.DrawImage(nullptr, nullptr, image.data(), 5, 3, &nibbles, nullptr, true);
    EXPECT_EQ(image.Rest(), "EI");
  }
  {
    // A 10 × 3 stencil mask: 2 bytes a row.
    InlineImage image("abcdefEI");
    device.DrawImageMask(nullptr, nullptr, image.data(), 10, 3, false, true);
    EXPECT_EQ(image.Rest(), "EI");
  }
  {
    InlineImage image("abcdefEI");
    // Setting a soft mask from an image mask consumes the same 6 bytes as drawing it.
    device.SetSoftMaskFromImageMask(nullptr, nullptr, image.data(), 10, 3, false, true);
    EXPECT_EQ(image.Rest(), "EI");
  }
  {
    // Not inline: nothing is read.
    InlineImage image("abcdef");
    device.DrawImage(nullptr, nullptr, image.data(), 3, 2, &rgb, nullptr, false);
    device.DrawImageMask(nullptr, nullptr, image.data(), 8, 6, false, false);
    EXPECT_EQ(image.Rest(), "abcdef");
  }
  {
    // Sizes the data cannot back end at the end of the data, quickly.
    InlineImage image("short");
    // With INT32_MAX by INT32_MAX the byte count cannot be met, so reading stops at the end of
    // "short" and leaves nothing.
    device.DrawImage(nullptr, nullptr, image.data(), INT32_MAX, INT32_MAX, &rgb, nullptr, true);
    EXPECT_EQ(image.Rest(), "");
    InlineImage negative("abc");
    // A negative width reads nothing at all.
    device.DrawImage(nullptr, nullptr, negative.data(), -4, 10, &rgb, nullptr, true);
    EXPECT_EQ(negative.Rest(), "abc");
  }
}

TEST(PdfOutputDevice, MaskedImagesFallBackToPlainImages) {
  ImageOnlyDevice device;
  PdfImageSampleMap map;
  // The fallback passes the image's own 4 by 5 size (not the 8 by 8 mask size), no mask colours,
  // and inline false, even though the call asked for inline.
  device.DrawMaskedImage(nullptr, nullptr, nullptr, 4, 5, &map, nullptr, 8, 8, true);
  EXPECT_EQ(device.images, 1);
  EXPECT_EQ(device.lastWidth, 4);
  EXPECT_EQ(device.lastHeight, 5);
  EXPECT_EQ(device.lastMask, nullptr);
  EXPECT_FALSE(device.lastInline);
  device.lastInline = true;
  // The soft-masked variant falls back the same way and also ignores its mask map.
  device.DrawSoftMaskedImage(nullptr, nullptr, nullptr, 6, 7, &map, nullptr, 8, 8, &map);
  EXPECT_EQ(device.images, 2);
  EXPECT_EQ(device.lastWidth, 6);
  EXPECT_FALSE(device.lastInline);
}

TEST(RecordingDevice, LogsPathsColoursAndImagesInItsLineFormat) {
  const PdfRect box{0, 0, 100, 100};
  PdfGraphicsState state(72, 72, &box, 0, false);
  RecordingDevice device;
  state.path->MoveTo(1, 2);
  state.path->LineTo(3, 4.5);
  // The end y of -0.0 is logged as 0.
  state.path->CurveTo(5, 6, 7, 8, 9, -0.0);
  state.path->Close();
  device.FillPath(&state);
  state.SetFillColorSpace(new PdfDeviceRgbColorSpace());
  // Colour components are logged as raw integers, not as fractions.
  state.fillColor.c[0] = 65536;
  state.fillColor.c[1] = 32768;
  device.UpdateFillColor(&state);
  // Unicode values are logged in hex without a prefix: 0x41 as 41 and 0x1f600 as 1f600.
  const uint32_t text[2] = {0x41, 0x1f600};
  device.DrawGlyph(&state, 1.5, 2, 0.5, 0, 0, 0, 65, 1, text, 2);
  InlineImage image(std::string("\x01\x02\x03", 3) + "EI");
  PdfImageSampleMap gray;
  gray.bits = 8;
  gray.componentCount = 1;
  // The recording device consumes the 3 inline bytes, like the base, and logs their count before
  // the colon.
  device.DrawImage(&state, nullptr, image.data(), 3, 1, &gray, nullptr, true);
  EXPECT_EQ(image.Rest(), "EI");
  device.SetInShading(true);
  EXPECT_EQ(device.Text(),
            "FillPath ctm=[1 0 0 1 0 0] path=[M 1 2 L 3 4.5 C 5 6 7 8 9 0 L 1 2 Z]\n"
            "UpdateFillColor space=DeviceRGB color=[65536 32768 0] pattern=0\n"
            "DrawGlyph at=1.5,2 advance=0.5,0 origin=0,0 code=65 bytes=1 unicode=[41 1f600]\n"
            "DrawImage ref=none size=3x1 space=none comps=1 bits=8 maskcolors=none inline=1 data=3:56cf37ab\n"
            "SetInShading on=1\n");
  // Queries are answered from fields and logged only on request.
  device.Clear();
  // The query answer comes from this field and is not logged while logQueries is off.
  device.glyphCalls = false;
  EXPECT_FALSE(device.UsesGlyphCalls());
  EXPECT_TRUE(device.Lines().empty());
  // With logQueries on, each query logs its name and its answer.
  device.logQueries = true;
  EXPECT_TRUE(device.IsTopDown());
  EXPECT_EQ(device.Text(), "IsTopDown -> 1\n");
}
