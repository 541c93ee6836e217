/*
 * Tests for the graphics state and the renderer built on it: the defaults of a new state, its
 * dash, transfer tables and copying, then the renderer's save and restore stack, its setters,
 * clipping and dashing through the current transform, the anti-alias buffer, the size limit and
 * clearing. Each test makes its own bitmap and passes it to the renderer by pointer, so the bitmap
 * must outlive the renderer. Saved states link through the state's next field, and RestoreState
 * pops them in reverse order of SaveState.
 */
#include "engine/raster/RasterRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/raster/RasterState.h"
#include "tests/engine/raster/RasterTestHelpers.h"

namespace {

// Wraps an RGB triple in a solid pattern, so the state can take ownership through a unique_ptr.
std::unique_ptr<RasterPattern> Solid(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t c[3] = {r, g, b};
  return std::make_unique<RasterSolidColor>(c);
}

// Samples the pattern only at (0, 0), so it reads back one colour component and suits only
// patterns that do not vary by position.
uint8_t ColorOf(const RasterPattern* p, int i) {
  uint8_t c[3];
  p->GetColor(0, 0, c);
  return c[i];
}

}  // namespace

TEST(RasterState, Defaults) {
  RasterState state(100, 50, false, nullptr);
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(std::memcmp(state.transform, identity, sizeof identity), 0);
  EXPECT_EQ(ColorOf(state.GetFillPattern(), 0), 0);
  EXPECT_EQ(ColorOf(state.GetStrokePattern(), 2), 0);
  EXPECT_EQ(state.blendFunction, nullptr);
  EXPECT_EQ(state.strokeAlpha, 1.0);
  EXPECT_EQ(state.fillAlpha, 1.0);
  EXPECT_EQ(state.lineWidth, 0.0);
  EXPECT_EQ(state.lineCap, 0);
  EXPECT_EQ(state.lineJoin, 0);
  EXPECT_EQ(state.miterLimit, 10.0);
  EXPECT_EQ(state.flatness, 1.0);
  EXPECT_EQ(state.GetDashArray(), nullptr);
  EXPECT_EQ(state.GetDashCount(), 0);
  EXPECT_FALSE(state.strokeAdjust);
  EXPECT_EQ(state.GetSoftMask(), nullptr);
  EXPECT_EQ(state.overprintMask, 0xFFFFFFFFu);
  EXPECT_EQ(state.next, nullptr);
  // The clip keeps inclusive integer bounds: a 100 by 50 state gives a largest pixel of (99, 49).
  EXPECT_EQ(state.GetClip()->GetXMaxI(), 99);
  EXPECT_EQ(state.GetClip()->GetYMaxI(), 49);
  EXPECT_EQ(state.GetHalftone()->GetSize(), 2);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(state.transferRed[i], i);
    ASSERT_EQ(state.transferBlack[i], i);
  }
}

TEST(RasterState, LineDash) {
  RasterState state(10, 10, false, nullptr);
  const double dash[2] = {3, 1};
  state.SetLineDash(dash, 2, 0.5);
  EXPECT_EQ(state.GetDashCount(), 2);
  EXPECT_EQ(state.GetDashArray()[1], 1);
  // The source and the destination are the same buffer here; the values must survive the call.
  state.SetLineDash(state.GetDashArray(), 2, 0.75);  // its own array back
  EXPECT_EQ(state.GetDashArray()[0], 3);
  // A count of 0 drops the array to null, yet the phase is still stored.
  state.SetLineDash(dash, 0, 2.0);
  EXPECT_EQ(state.GetDashArray(), nullptr);
  EXPECT_EQ(state.GetDashCount(), 0);
  EXPECT_EQ(state.GetDashPhase(), 2.0);
}

TEST(RasterState, TransferTables) {
  RasterState state(10, 10, false, nullptr);
  uint8_t identity[256], half[256];
  for (int i = 0; i < 256; ++i) {
    identity[i] = static_cast<uint8_t>(i);
    half[i] = static_cast<uint8_t>(i / 2);
  }
  state.SetTransfer(identity, identity, identity, identity);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(state.transferCyan[i], i);
    ASSERT_EQ(state.transferYellow[i], i);
  }
  // The expectations give each subtractive table as 255 - f(255 - i), with f the red table for
  // cyan, the gray table for black and the green table for magenta. For i = 0 with the half table:
  // 255 - 255 / 2 = 255 - 127 = 128.
  state.SetTransfer(half, identity, identity, half);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(state.transferRed[i], i / 2);
    ASSERT_EQ(state.transferCyan[i], 255 - (255 - i) / 2);
    ASSERT_EQ(state.transferBlack[i], 255 - (255 - i) / 2);
    ASSERT_EQ(state.transferMagenta[i], i);
  }
}

TEST(RasterState, CopyIsDeepButSharesTheSoftMask) {
  auto state = std::make_unique<RasterState>(20, 20, true, nullptr);
  auto* mask = new RasterBitmap(20, 20, 1, kMono8, false, true);
  mask->GetData()[0] = 77;
  state->SetSoftMask(mask);
  EXPECT_TRUE(state->OwnsSoftMask());
  const double dash[1] = {4};
  state->SetLineDash(dash, 1, 0);
  state->SetFillPattern(Solid(1, 2, 3));
  state->lineWidth = 3;

  // The copy gets its own dash array, patterns, clip and halftone, but points at the same soft
  // mask without owning it.
  std::unique_ptr<RasterState> copy = state->Copy();
  EXPECT_EQ(copy->GetSoftMask(), mask);
  EXPECT_FALSE(copy->OwnsSoftMask());
  EXPECT_NE(copy->GetDashArray(), state->GetDashArray());
  EXPECT_EQ(copy->GetDashArray()[0], 4);
  EXPECT_NE(copy->GetFillPattern(), state->GetFillPattern());
  EXPECT_EQ(ColorOf(copy->GetFillPattern(), 2), 3);
  EXPECT_NE(copy->GetClip(), state->GetClip());
  EXPECT_NE(copy->GetHalftone(), state->GetHalftone());
  EXPECT_EQ(copy->lineWidth, 3);

  // Because the copy does not own the mask, destroying it leaves the original's mask readable.
  copy.reset();  // the mask belongs to the original
  EXPECT_EQ(mask->GetData()[0], 77);
  // A new mask replaces (and frees) the owned one.
  state->SetSoftMask(new RasterBitmap(20, 20, 1, kMono8, false, true));
  EXPECT_TRUE(state->OwnsSoftMask());
}

TEST(RasterRenderer, StateStack) {
  RasterBitmap bm(40, 30, 1, kBgr8, false, true);
  RasterRenderer r(&bm, true, nullptr);
  // With nothing saved, restoring fails and the current state stays.
  EXPECT_EQ(r.RestoreState(), kRasterNoSavedState);
  r.SetLineWidth(2);
  r.SaveState();
  r.SetLineWidth(5);
  r.SetFillPattern(Solid(9, 9, 9));
  const double dash[2] = {1, 2};
  r.SetLineDash(dash, 2, 0);
  const double m[6] = {2, 0, 0, 2, 1, 1};
  r.SetTransform(m);
  r.GetClip()->ClipToRect(5, 5, 10, 10);
  r.SetStrokeAdjust(true);
  EXPECT_EQ(r.GetState()->next != nullptr, true);
  // Every change made after SaveState is undone by one restore, the clip and stroke adjustment
  // included.
  EXPECT_EQ(r.RestoreState(), kRasterOk);
  EXPECT_EQ(r.GetState()->lineWidth, 2);
  EXPECT_EQ(ColorOf(r.GetFillPattern(), 0), 0);
  EXPECT_EQ(r.GetState()->GetDashCount(), 0);
  EXPECT_EQ(r.GetState()->transform[0], 1);
  EXPECT_EQ(r.GetClip()->GetXMaxI(), 39);
  EXPECT_FALSE(r.GetStrokeAdjust());
  EXPECT_EQ(r.RestoreState(), kRasterNoSavedState);
}

TEST(RasterRenderer, DestroyingWithSavedStatesReleasesThemAll) {
  RasterBitmap bm(10, 10, 1, kMono8, false, true);
  auto r = std::make_unique<RasterRenderer>(&bm, false, nullptr);
  for (int i = 0; i < 3; ++i) {
    r->SaveState();
    // Each saved level gets a mask of its own, so destruction has three owned masks to release
    // across the stack.
    r->SetSoftMask(new RasterBitmap(10, 10, 1, kMono8, false, true));
  }
  r.reset();  // the leak checker sees anything left behind
}

TEST(RasterRenderer, Setters) {
  RasterBitmap bm(10, 10, 1, kRgb8, false, true);
  RasterHalftoneSettings settings;
  settings.size = 4;
  RasterRenderer r(&bm, false, &settings);
  EXPECT_EQ(r.GetHalftone()->GetSize(), 4);
  r.SetFlatness(0.2);
  // The expectations show values under 1 and NaN stored as 1.0, while 3 is kept.
  EXPECT_EQ(r.GetState()->flatness, 1.0);
  r.SetFlatness(3);
  EXPECT_EQ(r.GetState()->flatness, 3.0);
  r.SetFlatness(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(r.GetState()->flatness, 1.0);
  // Index 2 of the table of blend functions is the screen blend.
  r.SetBlendFunction(kRasterBlendFunctions[2]);
  EXPECT_EQ(r.GetState()->blendFunction, BlendScreen);
  r.SetStrokeAlpha(0.5);
  r.SetFillAlpha(0.25);
  r.SetLineCap(1);
  r.SetLineJoin(2);
  r.SetMiterLimit(4);
  r.SetOverprintMask(5);
  EXPECT_EQ(r.GetState()->strokeAlpha, 0.5);
  EXPECT_EQ(r.GetState()->fillAlpha, 0.25);
  EXPECT_EQ(r.GetState()->lineCap, 1);
  EXPECT_EQ(r.GetState()->lineJoin, 2);
  EXPECT_EQ(r.GetState()->miterLimit, 4);
  EXPECT_EQ(r.GetState()->overprintMask, 5u);
  RasterBitmap backdrop(10, 10, 1, kRgb8, true, true);
  r.SetNonIsolatedGroup(&backdrop, 2, 3);
  EXPECT_TRUE(r.GetState()->inNonIsolatedGroup);

  // A renderer made from a screen copies it.
  RasterRenderer other(&bm, false, *r.GetHalftone());
  EXPECT_EQ(other.GetHalftone()->GetSize(), 4);
  EXPECT_NE(other.GetHalftone(), r.GetHalftone());
}

TEST(RasterRenderer, ClipAndDashUseTheState) {
  RasterBitmap bm(100, 100, 1, kMono8, false, true);
  RasterRenderer r(&bm, false, nullptr);
  const double m[6] = {2, 0, 0, 2, 0, 0};
  r.SetTransform(m);
  RasterPath rect;
  rastertest::Polygon(&rect, {5, 5, 20, 5, 20, 30, 5, 30});
  // Under the scale of 2 the rectangle 5..20 by 5..30 becomes 10..40 by 10..60, and the right and
  // bottom edges are exclusive, giving 39 and 59.
  EXPECT_EQ(r.ClipToPath(rect, false), kRasterOk);
  EXPECT_EQ(r.GetClip()->GetXMinI(), 10);
  EXPECT_EQ(r.GetClip()->GetXMaxI(), 39);
  EXPECT_EQ(r.GetClip()->GetYMaxI(), 59);

  RasterPath line;
  line.MoveTo(0, 0);
  line.LineTo(10, 0);
  const double dash[2] = {3, 1};
  // Phase 5 in a cycle of 4 starts one unit into the first dash: on 0..2, off, on 3..6, off, on
  // 7..10, three pieces of two points each, hence 6.
  r.SetLineDash(dash, 2, 5);
  std::unique_ptr<RasterPath> dashed = r.ApplyDash(line);
  EXPECT_EQ(dashed->GetCount(), 6);
  // A straight segment stays two points after flattening.
  std::unique_ptr<RasterPath> flat = RasterRenderer::FlattenToLines(line, m, 1.0);
  EXPECT_EQ(flat->GetCount(), 2);
}

TEST(RasterRenderer, AntiAliasBufferAndGamma) {
  RasterBitmap bm(25, 10, 1, kBgr8, false, true);
  RasterRenderer aa(&bm, true, nullptr);
  // Seventeen entries, one per count of covered samples from 0 to 16; the pipe test reads entry 8
  // for a half-covered pixel.
  const uint8_t expected[17] = {0, 4, 11, 21, 32, 45, 59, 74, 90, 108, 126, 145, 166, 187, 209, 231, 255};
  EXPECT_EQ(std::memcmp(aa.GetAntiAliasGamma(), expected, 17), 0);
  ASSERT_NE(aa.GetAntiAliasBuffer(), nullptr);
  // The buffer is four sample columns per pixel wide (4 x 25 = 100) and four rows high; at one bit
  // per sample a row takes 100 / 8 rounded up, 13 bytes.
  EXPECT_EQ(aa.GetAntiAliasBuffer()->GetWidth(), 100);
  EXPECT_EQ(aa.GetAntiAliasBuffer()->GetHeight(), 4);
  EXPECT_EQ(aa.GetAntiAliasBuffer()->GetFormat(), kMono1);
  EXPECT_EQ(aa.GetAntiAliasBuffer()->GetRowSize(), 13);
  EXPECT_TRUE(aa.GetClip()->IsAntiAlias());
  RasterRenderer plain(&bm, false, nullptr);
  EXPECT_EQ(plain.GetAntiAliasBuffer(), nullptr);
  EXPECT_FALSE(plain.GetClip()->IsAntiAlias());
}

TEST(RasterRenderer, RefusesBitmapsBeyondTheCoordinateRange) {
  RasterBitmap wide(kRasterIntLimit / 4 + 8, 1, 1, kMono1, false, true);
  // Four sample columns per pixel push this width past the coordinate limit, so only the
  // anti-aliased renderer throws.
  EXPECT_THROW(RasterRenderer(&wide, true, nullptr), AllocException);
  RasterRenderer plain(&wide, false, nullptr);  // without anti-aliasing it fits
  EXPECT_EQ(plain.GetClip()->GetXMaxI(), kRasterIntLimit / 4 + 7);
}

// Clearing a region writes the colour there, in the format's byte order, gray or not, and nothing
// outside it; every alpha byte is set.
TEST(RasterRenderer, ClearWithinTouchesOnlyTheRegion) {
  const uint8_t gray[3] = {200, 200, 200}, mixed[3] = {1, 2, 3};
  for (RasterPixelFormat format : {kMono8, kRgb8, kBgr8}) {
    for (const uint8_t* color : {gray, mixed}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " color " << int{color[0]});
      RasterBitmap bm(7, 4, 1, format, true, true);
      RasterRenderer r(&bm, false, nullptr);
      const uint8_t ink[3] = {9, 9, 9};
      r.Clear(ink, 77);
      // Alpha 5, then the inclusive corners (2, 1) and (4, 2), as the inside test below checks.
      r.ClearWithin(color, 5, 2, 1, 4, 2);
      const int bpp = format == kMono8 ? 1 : 3;
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 7; ++x) {
          const uint8_t* p = bm.GetData() + y * bm.GetRowSize() + bpp * x;
          const bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 2;
          for (int c = 0; c < bpp; ++c) {
            // Bgr8 stores the triple reversed, so byte c holds component 2 - c.
            const int want = !inside ? 9 : bpp == 1 ? color[0] : color[format == kBgr8 ? 2 - c : c];
            ASSERT_EQ(p[c], want) << x << "," << y << " byte " << c;
          }
          ASSERT_EQ(bm.GetAlpha(x, y), 5);
        }
      }
    }
  }
}

TEST(RasterRenderer, ClearByFormat) {
  const uint8_t red[3] = {255, 0, 0}, gray[3] = {200, 200, 200}, mixed[3] = {1, 2, 3};
  {
    RasterBitmap bm(5, 3, 1, kBgr8, true, true);
    RasterRenderer r(&bm, false, nullptr);
    int32_t x0, y0, x1, y1;
    r.GetModifiedRegion(&x0, &y0, &x1, &y1);
    // An empty region is shown by a minimum above the maximum.
    EXPECT_GT(x0, x1);  // empty after construction
    r.Clear(red, 7);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        const uint8_t* p = bm.GetData() + y * bm.GetRowSize() + 3 * x;
        ASSERT_EQ(p[0], 0);
        ASSERT_EQ(p[1], 0);
        ASSERT_EQ(p[2], 255);
        ASSERT_EQ(bm.GetAlpha(x, y), 7);
      }
    }
    r.GetModifiedRegion(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(x1, 4);
    EXPECT_EQ(y1, 2);
    r.ClearModifiedRegion();
    r.GetModifiedRegion(&x0, &y0, &x1, &y1);
    // Clearing the region resets it to x0 = width and x1 = -1, so the first pixel drawn sets both
    // ends.
    EXPECT_EQ(x0, 5);
    EXPECT_EQ(x1, -1);
    r.Clear(gray, 0);
    // Five pixels of three bytes with no padding make rows of 15 bytes, 45 in all.
    for (int i = 0; i < 45; ++i) ASSERT_EQ(bm.GetData()[i], 200);
  }
  {
    // Rows padded in memory: the pad bytes are zero, so the file is the same every time.
    RasterBitmap bm(5, 3, 4, kRgb8, false, false);
    RasterRenderer r(&bm, false, nullptr);
    r.Clear(mixed, 255);
    uint8_t out[3];
    bm.GetPixel(4, 2, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    // Byte 15 lies past the 15 colour bytes of row 0, in the padding.
    EXPECT_EQ(bm.GetData()[15], 0);
  }
  {
    RasterBitmap bm(13, 2, 1, kMono1, false, true);
    RasterRenderer r(&bm, false, nullptr);
    // Judged by these two cases, the first component at 0x80 sets every bit and at 0x7F clears
    // every bit; 13 pixels need 2 bytes a row, 4 bytes over both rows.
    const uint8_t on[3] = {0x80, 0, 0}, off[3] = {0x7F, 0, 0};
    r.Clear(on, 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(bm.GetData()[i], 0xFF);
    r.Clear(off, 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(bm.GetData()[i], 0x00);
  }
  {
    RasterBitmap bm(6, 2, 1, kMono8, false, true);
    RasterRenderer r(&bm, false, nullptr);
    r.Clear(mixed, 0);
    // Mono8 takes only the first component, 1, of the mixed colour.
    for (int i = 0; i < 12; ++i) ASSERT_EQ(bm.GetData()[i], 1);
  }
  {
    RasterBitmap bm(0, 200000, 1, kBgr8, true, true);  // no rows: nothing to write
    RasterRenderer r(&bm, true, nullptr);
    r.Clear(mixed, 0);
  }
}
