#include "engine/raster/RasterPipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/raster/RasterBlend.h"
#include "tests/engine/raster/RasterTestHelpers.h"

using rastertest::Canvas;

namespace {

uint8_t kBlack[3] = {0, 0, 0};

// The per-pixel way of drawing a row of coverage: pixels of coverage 0 are stepped over, the others run with
// their coverage as shape.
void RunPixelByPixel(const Canvas& cv, RasterPipe* pipe, const std::vector<uint8_t>& shape) {
  for (uint8_t s : shape) {
    if (s == 0) {
      cv->PipeAdvance(pipe);
      continue;
    }
    pipe->shape = s;
    (cv.renderer.get()->*pipe->run)(pipe);
  }
}

}  // namespace

// Exact on the ends of the range (255 x a gives a), never more than one off the quotient in between.
TEST(RasterPipe, Div255OfByteProducts) {
  for (int a = 0; a <= 255; ++a) {
    ASSERT_EQ(Div255(255 * a), a);
    ASSERT_EQ(Div255(0 * a), 0);
    for (int b = 0; b <= 255; ++b) {
      ASSERT_LE(std::abs(Div255(a * b) - a * b / 255.0), 1.0) << a << " x " << b;
    }
  }
  EXPECT_EQ(Div255(152 * 229), 136);  // the quotient is 136.5
}

// The run step chosen at set-up, by format, alpha plane and the kind of operation.
TEST(RasterPipe, StepChoice) {
  using R = RasterRenderer;
  struct Case {
    RasterPixelFormat format;
    bool alpha;
    RasterPipeStep opaque;
    RasterPipeStep coverage;
  };
  const Case cases[] = {
      {kMono1, false, &R::PipeRunOpaqueMono1, &R::PipeRunCoverageMono1},
      {kMono1, true, &R::PipeRun, &R::PipeRun},
      {kMono8, true, &R::PipeRunOpaqueMono8, &R::PipeRunCoverageMono8},
      {kMono8, false, &R::PipeRun, &R::PipeRun},
      {kRgb8, true, &R::PipeRunOpaqueRgb8, &R::PipeRunCoverageRgb8},
      {kRgb8, false, &R::PipeRun, &R::PipeRun},
      {kBgr8, true, &R::PipeRunOpaqueBgr8, &R::PipeRunCoverageBgr8},
      {kBgr8, false, &R::PipeRun, &R::PipeRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " alpha " << c.alpha);
    Canvas cv(8, 4, c.format, c.alpha, false);
    RasterPipe pipe;
    cv->PipeInit(&pipe, 0, 0, nullptr, kBlack, 255, false, false);
    EXPECT_TRUE(pipe.opaque);
    EXPECT_TRUE(pipe.run == c.opaque);
    cv->PipeInit(&pipe, 0, 0, nullptr, kBlack, 255, true, false);
    EXPECT_FALSE(pipe.opaque);
    EXPECT_TRUE(pipe.run == c.coverage);
    // Constant alpha without shape is neither case.
    cv->PipeInit(&pipe, 0, 0, nullptr, kBlack, 128, false, false);
    EXPECT_TRUE(pipe.run == &R::PipeRun);
    // A pattern that varies, a blend function or a soft mask always take the general step.
    rastertest::RampColor ramp;
    cv->PipeInit(&pipe, 0, 0, &ramp, nullptr, 255, false, false);
    EXPECT_TRUE(pipe.run == &R::PipeRun);
    cv->SetBlendFunction(BlendMultiply);
    cv->PipeInit(&pipe, 0, 0, nullptr, kBlack, 255, false, false);
    EXPECT_TRUE(pipe.run == &R::PipeRun);
    EXPECT_EQ(pipe.resultMode, RasterComponentCount(c.format) == 3 ? kOpaqueBlendRgb : kOpaqueBlendMono);
    cv->PipeInit(&pipe, 0, 0, nullptr, kBlack, 255, true, false);
    EXPECT_EQ(pipe.resultMode, RasterComponentCount(c.format) == 3 ? kAlphaBlendRgb : kAlphaBlendMono);
    cv->SetBlendFunction(nullptr);
    cv->PipeInit(&pipe, 0, 0, nullptr, kBlack, 255, true, false);
    EXPECT_EQ(pipe.resultMode, RasterComponentCount(c.format) == 3 ? kAlphaRgb : kAlphaMono);
    cv->SetSoftMask(new RasterBitmap(8, 4, 1, kMono8, false, true));
    cv->PipeInit(&pipe, 0, 0, nullptr, kBlack, 255, true, false);
    EXPECT_TRUE(pipe.run == &R::PipeRun);
    EXPECT_FALSE(pipe.opaque);
  }
}

TEST(RasterPipe, OpaqueBgrWritesTransferredBlueGreenRedAndOpaqueAlpha) {
  Canvas cv(4, 2, kBgr8, true, false, 255, 0);
  uint8_t red[256], green[256], blue[256], gray[256];
  for (int i = 0; i < 256; ++i) {
    red[i] = static_cast<uint8_t>(255 - i);
    green[i] = static_cast<uint8_t>(i / 2);
    blue[i] = static_cast<uint8_t>(i ^ 0x0F);
    gray[i] = static_cast<uint8_t>(i);
  }
  cv->SetTransfer(red, green, blue, gray);
  const uint8_t color[3] = {10, 100, 200};
  RasterPipe pipe;
  cv->PipeInit(&pipe, 1, 1, nullptr, color, 255, false, false);
  ASSERT_TRUE(pipe.run == &RasterRenderer::PipeRunOpaqueBgr8);
  (cv.renderer.get()->*pipe.run)(&pipe);
  EXPECT_EQ(pipe.x, 2);
  const uint8_t* p = cv.bitmap->GetData() + cv.bitmap->GetRowSize() + 3;
  EXPECT_EQ(p[0], blue[200]);
  EXPECT_EQ(p[1], green[100]);
  EXPECT_EQ(p[2], red[10]);
  EXPECT_EQ(cv.Alpha(1, 1), 255);
  EXPECT_EQ(cv.Alpha(2, 1), 0);
  EXPECT_EQ(cv.At(2, 1), 255);  // the next pixel is untouched
}

TEST(RasterPipe, HalftoneThresholdSetsTheBitAtTheThresholdAndClearsItBelow) {
  Canvas cv(8, 8, kMono1, false, false, 0);
  const RasterHalftone* screen = cv->GetHalftone();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      const uint8_t t = screen->Threshold(x, y);
      for (int delta : {0, -1}) {
        const uint8_t v[3] = {static_cast<uint8_t>(t + delta), 0, 0};
        RasterPipe pipe;
        cv->PipeInit(&pipe, x, y, nullptr, v, 255, false, false);
        (cv.renderer.get()->*pipe.run)(&pipe);
        EXPECT_EQ(cv.At(x, y), delta == 0 ? 255 : 0) << x << "," << y << " threshold " << int(t);
      }
    }
  }
}

// Source alpha 0 over a transparent pixel leaves alpha 0 and colour 0, not the transfer of 0.
TEST(RasterPipe, ZeroResultAlphaWritesZeroColour) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i | 0x40);
  for (bool general : {false, true}) {
    Canvas cv(4, 1, kRgb8, true, false, 200, 0);
    cv->SetTransfer(table, table, table, table);
    const uint8_t c[3] = {0, 0, 0};
    rastertest::PositionalColor positional(c);
    RasterPipe pipe;
    cv->PipeInit(&pipe, 0, 0, general ? &positional : nullptr, c, 0, true, false);
    EXPECT_EQ(pipe.run == &RasterRenderer::PipeRun, general);
    pipe.shape = 255;
    (cv.renderer.get()->*pipe.run)(&pipe);
    EXPECT_EQ(cv.At(0, 0, 0), 0);
    EXPECT_EQ(cv.At(0, 0, 2), 0);
    EXPECT_EQ(cv.Alpha(0, 0), 0);
  }
}

TEST(RasterPipe, GeneralStepWithoutAlphaPlaneReadsOpaqueDestination) {
  Canvas cv(4, 1, kRgb8, false, false, 255);
  RasterPipe pipe;
  cv->PipeInit(&pipe, 0, 0, nullptr, kBlack, 255, true, false);
  ASSERT_TRUE(pipe.run == &RasterRenderer::PipeRun);
  pipe.shape = 90;  // aSrc 90 over opaque white
  (cv.renderer.get()->*pipe.run)(&pipe);
  EXPECT_EQ(cv.At(0, 0), (255 - 90) * 255 / 255);
}

TEST(RasterPipe, SoftMaskScalesSourceAlpha) {
  Canvas cv(4, 2, kMono8, false, false, 255);
  auto* mask = new RasterBitmap(4, 2, 1, kMono8, false, true);
  for (int i = 0; i < 4; ++i) mask->GetData()[mask->GetRowSize() + i] = static_cast<uint8_t>(i * 64);
  cv->SetSoftMask(mask);
  RasterPipe pipe;
  cv->PipeInit(&pipe, 0, 1, nullptr, kBlack, 255, false, false);
  for (int i = 0; i < 4; ++i) (cv.renderer.get()->*pipe.run)(&pipe);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cv.At(i, 1), ((255 - Div255(255 * i * 64)) * 255) / 255) << i;
  EXPECT_EQ(cv.At(0, 0), 255);
}

TEST(RasterPipe, NonIsolatedGroupCorrection) {
  // src 200 over cDest 100 with aDest 128 and shape 128: t = 127, corrected source 249; then aSrc 128, result
  // alpha 192 and colour (64 x 100 + 128 x 249) / 192 = 199.
  Canvas cv(2, 1, kMono8, true, false, 100, 128);
  const uint8_t src[3] = {200, 0, 0};
  RasterPipe pipe;
  cv->PipeInit(&pipe, 0, 0, nullptr, src, 255, true, true);
  EXPECT_TRUE(pipe.run == &RasterRenderer::PipeRun);
  pipe.shape = 128;
  (cv.renderer.get()->*pipe.run)(&pipe);
  EXPECT_EQ(cv.At(0, 0), 199);
  EXPECT_EQ(cv.Alpha(0, 0), 192);
  // A shape of 0 skips the correction (it would divide by the shape) and leaves the pixel as it was.
  pipe.shape = 0;
  (cv.renderer.get()->*pipe.run)(&pipe);
  EXPECT_EQ(cv.At(1, 0), 100);
  EXPECT_EQ(cv.Alpha(1, 0), 128);
}

TEST(RasterPipe, GroupBackdropAlphaEntersTheResult) {
  RasterBitmap backdrop(6, 3, 1, kMono8, true, true);
  std::memset(backdrop.GetAlphaPlane(), 0, 18);
  backdrop.GetAlphaPlane()[2 * 6 + 3] = 255;  // backdrop pixel (1 + 2, 1 + 1)
  Canvas cv(4, 2, kMono8, true, false, 100, 0);
  cv->SetNonIsolatedGroup(&backdrop, 2, 1);
  const uint8_t src[3] = {200, 0, 0};
  RasterPipe pipe;
  cv->PipeInit(&pipe, 0, 1, nullptr, src, 128, false, false);
  ASSERT_NE(pipe.backdropAlphaCursor, nullptr);
  for (int i = 0; i < 2; ++i) (cv.renderer.get()->*pipe.run)(&pipe);
  // Pixel 0: backdrop alpha 0, alphaI = aResult = 128: plain source colour.
  EXPECT_EQ(cv.At(0, 1), 200);
  EXPECT_EQ(cv.Alpha(0, 1), 128);
  // Pixel 1: backdrop opaque, alphaI = 255: the source is mixed with the (transparent) destination colour.
  EXPECT_EQ(cv.At(1, 1), (127 * 100 + 128 * 200) / 255);
  EXPECT_EQ(cv.Alpha(1, 1), 128);
}

TEST(RasterPipe, OpaqueBlendUsesDestinationAlpha) {
  Canvas cv(1, 1, kRgb8, true, false, 100, 128);
  cv->SetBlendFunction(BlendMultiply);
  const uint8_t src[3] = {200, 200, 200};
  RasterPipe pipe;
  cv->PipeInit(&pipe, 0, 0, nullptr, src, 255, false, false);
  (cv.renderer.get()->*pipe.run)(&pipe);
  uint8_t blend[3];
  const uint8_t dest[3] = {100, 100, 100};
  BlendMultiply(src, dest, blend, kRgb8);
  EXPECT_EQ(blend[0], Div255(200 * 100));
  EXPECT_EQ(cv.At(0, 0), Div255(127 * 200 + 128 * blend[0]));
  EXPECT_EQ(cv.Alpha(0, 0), 255);
}

// The span writer and the solid runs of coverage rows must give exactly what the per-pixel steps give.
TEST(RasterPipe, SolidSpansMatchThePerPixelSteps) {
  const uint8_t color[3] = {30, 140, 250};
  for (RasterPixelFormat format : {kMono1, kMono8, kRgb8, kBgr8}) {
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " alpha " << alpha);
      Canvas fast(37, 3, format, alpha, false, 90, 40), slow(37, 3, format, alpha, false, 90, 40);
      RasterPipe a, b;
      fast->PipeInit(&a, 3, 1, nullptr, color, 255, false, false);
      ASSERT_TRUE(fast->PipeCanRunSolid(a));
      fast->PipeRunSolidSpan(&a, 30);
      rastertest::PositionalColor positional(color);
      slow->PipeInit(&b, 3, 1, &positional, nullptr, 255, false, false);
      for (int i = 0; i < 30; ++i) slow->PipeRun(&b);
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.destCursor, a.destCursor);
      EXPECT_EQ(fast.Bytes(), slow.Bytes());
    }
  }
}

// A row of coverage run at once must give exactly the bytes of the per-pixel steps (pixels of coverage 0
// skipped), over clear, opaque and partly covered destinations, with constant alpha and transfer tables.
TEST(RasterPipe, ShapeRowsMatchThePerPixelSteps) {
  const uint8_t color[3] = {30, 140, 250};
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i / 2);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 5);
  const int32_t n = 61;
  std::vector<uint8_t> shape(n);
  for (int32_t i = 0; i < n; ++i) {
    const int k = kind(rng);
    shape[i] = static_cast<uint8_t>(k < 2 ? 0 : k < 4 ? 255 : byte(rng));
  }
  for (int32_t i = 20; i < 40; ++i) shape[i] = 0;  // a long empty run
  for (int32_t i = 41; i < 59; ++i) shape[i] = 255;  // a long full run
  for (int32_t i = 0; i < 8; ++i) shape[i] = static_cast<uint8_t>(40 + 20 * i);  // eight partly covered
  for (RasterPixelFormat format : {kMono1, kMono8, kRgb8, kBgr8}) {
    for (bool alpha : {false, true}) {
      for (uint8_t inputAlpha : {255, 128, 3}) {
        for (bool transfer : {false, true}) {
          SCOPED_TRACE(testing::Message() << "format " << format << " alpha " << alpha << " input "
                                          << int{inputAlpha} << " transfer " << transfer);
          Canvas rows(n + 4, 2, format, alpha, false), pixels(n + 4, 2, format, alpha, false);
          for (Canvas* cv : {&rows, &pixels}) {
            // The same destination bytes in both: alpha 0, 255 and anything between.
            std::mt19937 fill(9);
            RasterBitmap* bm = cv->bitmap.get();
            for (int64_t i = 0; i < static_cast<int64_t>(bm->GetRowBytes()) * 2; ++i) {
              bm->GetRowsBase()[i] = static_cast<uint8_t>(fill());
            }
            if (uint8_t* a = bm->GetAlphaPlane()) {
              for (int32_t i = 0; i < 2 * (n + 4); ++i) {
                a[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : fill());
              }
              std::memset(a + n + 4 + 2, 0, 19);  // stretches of clear paper under the row's start and end
              std::memset(a + n + 4 + 2 + 54, 0, 7);

            }
            if (transfer) (*cv)->SetTransfer(table, table, table, table);
          }
          RasterPipe a, b;
          rows->PipeInit(&a, 2, 1, nullptr, color, inputAlpha, true, false);
          pixels->PipeInit(&b, 2, 1, nullptr, color, inputAlpha, true, false);
          int32_t first = -1, last = -1;
          rows->PipeRunShapes(&a, shape.data(), n, &first, &last);
          RunPixelByPixel(pixels, &b, shape);
          EXPECT_EQ(rows.Bytes(), pixels.Bytes());
          const auto inked = [](uint8_t v) { return v != 0; };
          EXPECT_EQ(first, 2 + (std::find_if(shape.begin(), shape.end(), inked) - shape.begin()));
          EXPECT_EQ(last, 2 + n - 1 - (std::find_if(shape.rbegin(), shape.rend(), inked) - shape.rbegin()));
        }
      }
    }
  }
}

// A pattern that steps along a row by itself: its runs must give what its pixels give, and rows ask it
// for runs, not pixels. A pattern without a run method of its own gets the default, pixel by pixel.
TEST(RasterPipe, PatternColoursComeInRuns) {
  class SteppingRamp final : public RasterPattern {
   public:
    std::unique_ptr<RasterPattern> Copy() const override { return std::make_unique<SteppingRamp>(); }
    void GetColor(int32_t x, int32_t, uint8_t* out) const override {
      ++pixels;
      out[0] = static_cast<uint8_t>(x);
      out[1] = static_cast<uint8_t>(3 * x);
      out[2] = static_cast<uint8_t>(255 - x);
    }
    void GetColorRun(int32_t x, int32_t, int32_t count, uint8_t* out) const override {
      ++runs;
      for (int32_t i = 0; i < count; ++i, ++x, out += 3) {
        out[0] = static_cast<uint8_t>(x);
        out[1] = static_cast<uint8_t>(3 * x);
        out[2] = static_cast<uint8_t>(255 - x);
      }
    }
    bool IsStatic() const override { return false; }
    mutable int pixels = 0, runs = 0;
  };
  const int32_t n = 40;
  std::vector<uint8_t> shape(n);
  for (int32_t i = 0; i < n; ++i) shape[i] = static_cast<uint8_t>(i % 9 == 0 ? 0 : i * 23);
  for (RasterPixelFormat format : {kMono8, kRgb8, kBgr8}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    SteppingRamp stepping;
    rastertest::RampColor ramp;  // the default run method
    for (const RasterPattern* pattern : {static_cast<const RasterPattern*>(&stepping),
                                         static_cast<const RasterPattern*>(&ramp)}) {
      Canvas cv(n + 2, 1, format, true, false, 90, 200), ref(n + 2, 1, format, true, false, 90, 200);
      RasterPipe a, b;
      cv->PipeInit(&a, 1, 0, pattern, nullptr, 255, true, false);
      ref->PipeInit(&b, 1, 0, pattern, nullptr, 255, true, false);
      int32_t first = -1, last = -1;
      cv->PipeRunShapes(&a, shape.data(), n, &first, &last);
      const int runsBefore = stepping.runs, pixelsBefore = stepping.pixels;
      RunPixelByPixel(ref, &b, shape);
      EXPECT_EQ(cv.Bytes(), ref.Bytes());
      if (pattern == &stepping) {
        EXPECT_GT(runsBefore, 0);
        EXPECT_EQ(pixelsBefore, 0);  // the row asked for runs only
        EXPECT_EQ(stepping.pixels, n - 5);  // the steps run one by one asked per pixel
      }
    }
  }
}

TEST(RasterPipe, AntiAliasedPixelBoundsAndCoverage) {
  Canvas cv(10, 10, kMono8, true, true, 255, 0);
  cv->GetClip()->ClipToRect(0, 2, 10, 8);
  RasterPipe pipe;
  cv->PipeInit(&pipe, 0, 0, nullptr, kBlack, 255, true, false);
  cv->aaBufferRow = -1;
  for (int x : {-1, 10}) {
    pipe.shape = 255;
    cv->DrawAntiAliasedPixel(&pipe, x, 4);
  }
  for (int y : {1, 8}) {
    pipe.shape = 255;
    cv->DrawAntiAliasedPixel(&pipe, 3, y);
  }
  EXPECT_TRUE(cv.RegionEmpty());
  pipe.shape = 200;
  cv->DrawAntiAliasedPixel(&pipe, 3, 4);
  EXPECT_EQ(cv.Alpha(3, 4), 200);
  EXPECT_EQ(cv.Region(), (std::array<int32_t, 4>{3, 4, 3, 4}));

  // A clip rectangle ending at x = 5.25 keeps the sample columns up to 4 x 5.25 = 21, half of pixel 5.
  Canvas half(10, 10, kMono8, true, true, 255, 0);
  half->GetClip()->ClipToRect(0, 0, 5.25, 10);
  half->PipeInit(&pipe, 0, 0, nullptr, kBlack, 255, true, false);
  half->aaBufferRow = -1;
  for (int x = 4; x <= 6; ++x) {
    pipe.shape = 255;
    half->DrawAntiAliasedPixel(&pipe, x, 0);
  }
  EXPECT_EQ(half.Alpha(4, 0), 255);
  EXPECT_EQ(half.Alpha(5, 0), half->GetAntiAliasGamma()[8]);
  EXPECT_EQ(half.Alpha(6, 0), 0);
}
