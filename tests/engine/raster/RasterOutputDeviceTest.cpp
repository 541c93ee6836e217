#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/raster/RasterClip.h"
#include "tests/engine/raster/DeviceTestHelpers.h"

using devicetest::CellDevice;
using devicetest::DevicePage;
using devicetest::LinearFunction;

namespace {

const uint8_t kWhite[3] = {255, 255, 255};

}  // namespace

// ---- Page size -------------------------------------------------------------------------------------------

TEST(RasterOutputDevicePage, SizeIsClampedTo14400Points) {
  struct Case {
    double widthPoints, dpi;
    int32_t expectWidth;
    bool limited;
  } cases[] = {
      {300 * 72, 100, 20000, true},  // 300 inches
      {300 * 72, 150, 29999, true},  // 29999.99... truncated
      {2 * 14400, 100, 20000, true},  // twice the largest page
      {100 * 72, 100, 10000, false},  // 100 inches
      {14400, 72, 14400, false},
      // A page at the limit keeps its whole size, though 14400 points in pixels, rounded, lie a hair above it.
      {14400, 300, 60000, false},
      {14400, 600, 120000, false},
      {7200, 300, 30000, false},
      {14401, 300, 59999, true},
  };
  for (const Case& c : cases) {
    DevicePage page(c.widthPoints, 1, c.dpi);
    EXPECT_EQ(page->GetPageBitmap()->GetWidth(), c.expectWidth) << c.widthPoints << " at " << c.dpi;
    EXPECT_EQ(page->IsPageSizeLimited(), c.limited) << c.widthPoints << " at " << c.dpi;
    EXPECT_EQ(page->GetPageBitmap()->GetHeight(), static_cast<int32_t>(c.dpi / 72 + 0.5));
  }
}

TEST(RasterOutputDevicePage, HostilePageSizesBecomeUsableIntegers) {
  DevicePage page(10, 10);
  struct Case {
    double w, h;
    int32_t expectW, expectH;
  } cases[] = {
      {NAN, -5, 1, 1},
      {1e300, 0.2, 14400, 1},
      {INFINITY, -INFINITY, 14400, 1},
      {3.49, 3.5, 3, 4},
  };
  for (const Case& c : cases) {
    page.state->pageWidth = c.w;
    page.state->pageHeight = c.h;
    page->BeginPage(1, page.state.get());
    EXPECT_EQ(page->GetPageBitmap()->GetWidth(), c.expectW) << c.w;
    EXPECT_EQ(page->GetPageBitmap()->GetHeight(), c.expectH) << c.h;
  }
  page->BeginPage(2, nullptr);
  EXPECT_EQ(page->GetPageBitmap()->GetWidth(), 1);
  EXPECT_FALSE(page->IsPageSizeLimited());
}

// The page flattens what it drew translucently, and only the undrawn rest keeps the paper as it is; the next
// page of the same size starts from clean paper again.
TEST(RasterOutputDevicePage, TranslucentDrawingIsFlattenedAndTheNextPageStartsClean) {
  DevicePage page(20, 20);
  page.state->fillOpacity = 0.5;
  page->UpdateFillOpacity(page.state.get());
  page.SetFillGray(0);
  page.Rect(5, 5, 5, 5);
  page.Fill();
  page->EndPage();
  const RasterBitmap* bm = page->GetPageBitmap();
  EXPECT_NEAR(page.At(7, 12), 127, 1);  // half black over white paper
  EXPECT_EQ(page.At(2, 2), 255);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(bm->GetAlpha(x, y), 255) << x << "," << y;
  }
  page->BeginPage(2, page.state.get());
  EXPECT_EQ(page->GetPageBitmap(), bm);
  page->EndPage();
  EXPECT_EQ(page.At(7, 12), 255);
}

// A finished page reads as opaque, even where it drew translucently; the next page on the same bitmap
// starts clear everywhere and flattens its own drawing alone, also after a second EndPage of the first.
TEST(RasterOutputDevicePage, ReusedBitmapStartsClearAfterAFlattenedPage) {
  DevicePage page(20, 20);
  page.state->fillOpacity = 0.5;
  page->UpdateFillOpacity(page.state.get());
  page.SetFillGray(0);
  page.Rect(2, 2, 6, 6);
  page.Fill();
  page->EndPage();
  page->EndPage();
  const RasterBitmap* bm = page->GetPageBitmap();
  EXPECT_NEAR(page.At(4, 15), 127, 1);
  EXPECT_EQ(bm->GetAlpha(4, 15), 255);
  page->BeginPage(2, page.state.get());
  ASSERT_EQ(page->GetPageBitmap(), bm);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(bm->GetAlpha(x, y), 0) << x << "," << y;
  }
  page->UpdateFillOpacity(page.state.get());
  page.Rect(12, 12, 4, 4);
  page.Fill();
  page->EndPage();
  EXPECT_EQ(page.At(4, 15), 255);
  EXPECT_NEAR(page.At(13, 6), 127, 1);
  const uint8_t* plane = bm->GetAlphaPlane();
  for (int32_t i = 0; i < 400; ++i) ASSERT_EQ(plane[i], 255) << i;
}

TEST(RasterOutputDevicePage, EqualPagesReuseTheBitmapAndConvertAgain) {
  DevicePage page(20, 10);
  RasterBitmap* first = page->GetPageBitmap();
  page->EndPage();
  uint8_t* bmp = first->ToBmpFile();
  EXPECT_EQ(first->GetConvertedMarker(), RasterBitmap::kConvertedMarker);
  page->BeginPage(2, page.state.get());
  EXPECT_EQ(page->GetPageBitmap(), first);
  EXPECT_EQ(first->GetConvertedMarker(), 0);
  EXPECT_EQ(page->GetPageBitmap()->ToBmpFile(), bmp);
  // A page of another size gets a bitmap of its own.
  page.state->pageWidth = 30;
  page->BeginPage(3, page.state.get());
  EXPECT_EQ(page->GetPageBitmap()->GetWidth(), 30);
}

TEST(RasterOutputDevicePage, PageIsFlattenedOntoThePaper) {
  const uint8_t paper[3] = {200, 100, 50};
  CellDevice device(kBgr8, 1, false, paper, true, true);
  PdfRect box;
  box.x2 = 10;
  box.y2 = 10;
  PdfGraphicsState state(72, 72, &box, 0, true);
  device.BeginPage(1, &state);
  device.UpdateAll(&state);
  RasterBitmap* bm = device.GetPageBitmap();
  EXPECT_EQ(bm->GetAlpha(5, 5), 0);
  device.EndPage();
  uint8_t c[3];
  bm->GetPixel(5, 5, c);
  EXPECT_EQ(c[0], 200);
  EXPECT_EQ(c[1], 100);
  EXPECT_EQ(c[2], 50);
  EXPECT_EQ(bm->GetAlpha(5, 5), 255);
}

TEST(RasterOutputDevicePage, EachDocumentGetsAFontEngineOfItsOwn) {
  CellDevice device(kBgr8, 1, false, kWhite, true, true);
  EXPECT_EQ(device.GetFontEngine(), nullptr);
  device.StartDocument(nullptr);
  ASSERT_NE(device.GetFontEngine(), nullptr);
  EXPECT_TRUE(device.GetFontEngine()->HasFreeType());
  device.StartDocument(nullptr);
  EXPECT_NE(device.GetFontEngine(), nullptr);
}

TEST(RasterOutputDevicePage, HalftoneKindFollowsTheResolution) {
  struct Case {
    double h, v;
    RasterHalftoneKind kind;
    int32_t size;
  } cases[] = {{300, 300, kStochasticClustered, 64}, {300, 299, kDispersed, 4}, {72, 72, kDispersed, 4}};
  for (const Case& c : cases) {
    CellDevice device(kBgr8, 1, false, kWhite, true, true);
    PdfRect box;
    box.x2 = 1;
    box.y2 = 1;
    PdfGraphicsState state(c.h, c.v, &box, 0, true);
    device.BeginPage(1, &state);
    EXPECT_EQ(device.GetHalftoneSettings().kind, c.kind) << c.h << "x" << c.v;
    EXPECT_EQ(device.GetHalftoneSettings().size, c.size);
  }
}

// ---- State updates ---------------------------------------------------------------------------------------------

TEST(RasterOutputDeviceState, DashIsCutTo20AndNegativeEntriesBecomeZero) {
  DevicePage page(10, 10);
  double* dash = CheckedAllocArrayOf<double>(25);
  for (int i = 0; i < 25; ++i) dash[i] = i + 1;
  dash[3] = -2;
  dash[4] = NAN;
  page.state->SetDash(dash, 25, 1.5);
  page->UpdateDash(page.state.get());
  const RasterState* rs = page.Renderer()->GetState();
  ASSERT_EQ(rs->GetDashCount(), 20);
  EXPECT_EQ(rs->GetDashArray()[3], 0);
  EXPECT_EQ(rs->GetDashArray()[4], 0);
  EXPECT_EQ(rs->GetDashArray()[19], 20);
  EXPECT_EQ(rs->GetDashPhase(), 1.5);
}

TEST(RasterOutputDeviceState, ColorBytesRoundAndInvertWithReverseVideo) {
  struct Case {
    int32_t gray;
    uint8_t plain, reversed;
  } cases[] = {{16384, 64, 191}, {32768, 128, 128}, {65536, 255, 0}, {0, 0, 255}, {-5, 0, 255}, {99999, 255, 0}};
  for (const Case& c : cases) {
    for (bool rv : {false, true}) {
      CellDevice device(kBgr8, 1, rv, kWhite, true, true);
      uint8_t out[3] = {1, 1, 1};
      device.MakeGrayPattern(c.gray)->GetColor(0, 0, out);
      EXPECT_EQ(out[0], rv ? c.reversed : c.plain) << c.gray;
      device.MakeRgbPattern(0, c.gray, 65536)->GetColor(0, 0, out);
      EXPECT_EQ(out[1], rv ? c.reversed : c.plain) << c.gray;
      EXPECT_EQ(out[2], rv ? 0 : 255);
    }
  }
}

TEST(RasterOutputDeviceState, FillColorFollowsThePixelFormat) {
  for (RasterPixelFormat format : {kBgr8, kRgb8, kMono8}) {
    DevicePage page(10, 10, 72, format);
    page.state->SetFillColorSpace(new PdfDeviceRgbColorSpace());
    page.state->fillColor.c[0] = 65536;
    page.state->fillColor.c[1] = 0;
    page.state->fillColor.c[2] = 0;
    page->UpdateFillColor(page.state.get());
    page.Rect(0, 0, 10, 10);
    page.Fill();
    page->EndPage();
    if (format == kMono8) {
      EXPECT_EQ(page.At(5, 5), 77);  // the gray of pure red
    } else {
      EXPECT_EQ(page.At(5, 5, 0), 255);
      EXPECT_EQ(page.At(5, 5, 1), 0);
      EXPECT_EQ(page.At(5, 5, 2), 0);
    }
  }
}

TEST(RasterOutputDeviceState, TransferTables) {
  struct Case {
    bool all4;
    uint8_t expectRed0, expectGray0;
  } cases[] = {{false, 255, 255}, {true, 255, 128}};
  for (const Case& c : cases) {
    DevicePage page(10, 10);
    PdfFunction* funcs[4] = {new LinearFunction(1, -1), nullptr, nullptr, nullptr};
    if (c.all4) {
      funcs[1] = new LinearFunction(1, -1);
      funcs[2] = new LinearFunction(1, -1);
      funcs[3] = new LinearFunction(0.5, 0);
    }
    page.state->SetTransfer(funcs);
    page->UpdateTransfer(page.state.get());
    const RasterState* rs = page.Renderer()->GetState();
    EXPECT_EQ(rs->transferRed[0], c.expectRed0);
    EXPECT_EQ(rs->transferBlue[255], 0);
    EXPECT_EQ(rs->transferGray[0], c.expectGray0);
    EXPECT_EQ(rs->transferGray[200], c.all4 ? 128 : 55);
  }
  // Outputs beyond 0..1 are limited to a byte; a function of two inputs means no transfer.
  DevicePage page(10, 10);
  PdfFunction* wild[4] = {new LinearFunction(-3, 10), nullptr, nullptr, nullptr};
  page.state->SetTransfer(wild);
  page->UpdateTransfer(page.state.get());
  EXPECT_EQ(page.Renderer()->GetState()->transferRed[0], 0);
  EXPECT_EQ(page.Renderer()->GetState()->transferRed[255], 255);
  LinearFunction* twoIn = new LinearFunction(0, 0);
  twoIn->m = 2;
  PdfFunction* bad[4] = {twoIn, nullptr, nullptr, nullptr};
  page.state->SetTransfer(bad);
  page->UpdateTransfer(page.state.get());
  for (int i : {0, 77, 255}) EXPECT_EQ(page.Renderer()->GetState()->transferGreen[i], i);
}

TEST(RasterOutputDeviceState, FlatnessAndStrokeAdjustUpdatesChangeNothing) {
  DevicePage page(10, 10);
  const bool adjust = page.Renderer()->GetStrokeAdjust();
  EXPECT_TRUE(adjust);  // the engine's default
  page.state->flatness = 50;
  page.state->strokeAdjust = !adjust;
  page->UpdateFlatness(page.state.get());
  page->UpdateStrokeAdjust(page.state.get());
  EXPECT_EQ(page.Renderer()->GetState()->flatness, 1.0);
  EXPECT_EQ(page.Renderer()->GetStrokeAdjust(), adjust);
}

TEST(RasterOutputDeviceState, OpacityAndBlendMode) {
  DevicePage page(10, 10);
  page.state->fillOpacity = 0.5;
  page->UpdateFillOpacity(page.state.get());
  page.state->blendMode = kBlendMultiply;
  page->UpdateBlendMode(page.state.get());
  EXPECT_EQ(page.Renderer()->GetState()->fillAlpha, 0.5);
  EXPECT_EQ(page.Renderer()->GetState()->blendFunction, kRasterBlendFunctions[kBlendMultiply]);
  for (int32_t mode : {0, 16, -1}) {
    page.state->blendMode = mode;
    page->UpdateBlendMode(page.state.get());
    EXPECT_EQ(page.Renderer()->GetState()->blendFunction, nullptr) << mode;
  }
  page.Rect(0, 0, 10, 10);
  page.Fill();
  page->EndPage();
  EXPECT_NEAR(page.At(5, 5), 128, 1);  // half black over white paper
}

TEST(RasterOutputDeviceState, SaveAndRestoreFollowTheInterpreter) {
  DevicePage page(10, 10);
  page.Save();
  page.SetLineWidth(7);
  EXPECT_EQ(page.Renderer()->GetState()->lineWidth, 7);
  page.Restore();
  EXPECT_EQ(page.Renderer()->GetState()->lineWidth, 1);  // the interpreter's initial width
  // A restore without a save is ignored.
  page->RestoreState(page.state.get());
  EXPECT_EQ(page.Renderer()->GetState()->lineWidth, 1);
}

// ---- Paths ---------------------------------------------------------------------------------------------------------

TEST(RasterOutputDevicePaths, FillStrokeAndClip) {
  DevicePage page(40, 40);
  page.Save();
  page.Rect(10, 10, 20, 20);  // device rows 10..29
  page.Clip();
  page.SetFillGray(0);
  page.Rect(0, 0, 40, 40);
  page.Fill();
  page.Restore();
  page.SetStrokeGray(0.5);
  page.SetLineWidth(2);
  page.Polyline({0, 2, 40, 2});  // device rows 37..38
  page.Stroke();
  page->EndPage();
  EXPECT_EQ(page.At(20, 20), 0);
  EXPECT_EQ(page.At(5, 20), 255);
  EXPECT_EQ(page.At(20, 31), 255);
  EXPECT_EQ(page.At(20, 37), 128);
  EXPECT_EQ(page.At(20, 38), 128);
  EXPECT_EQ(page.At(20, 36), 255);
  EXPECT_EQ(page.DarkInRow(20), 20);
}

// A paint that is its path's last use lets the path go once the device has the points; any other leaves
// it whole for the stroke or clip that follows, which draws as if the paint had not happened.
TEST(RasterOutputDevicePaths, OnlyALastUseLetsThePathGo) {
  DevicePage page(40, 40);
  page.SetFillGray(0);
  page.SetStrokeGray(0.5);
  page.SetLineWidth(2);
  page.Rect(10, 10, 20, 20);
  page->FillPath(page.state.get());
  ASSERT_EQ(page.state->path->count, 1);
  EXPECT_EQ(page.state->path->subpaths[0]->count, 5);
  page.state->path->lastUse = true;
  page->StrokePath(page.state.get());
  EXPECT_FALSE(page.state->path->HasCurrentPoint());
  page.Rect(0, 0, 4, 4);
  page.state->path->lastUse = true;
  page->FillPathEvenOdd(page.state.get());
  EXPECT_FALSE(page.state->path->HasCurrentPoint());
  page->EndPage();
  EXPECT_EQ(page.At(20, 20), 0);  // the fill
  EXPECT_EQ(page.At(20, 9), 128);  // the stroke along the top edge (device row 10, width 2)
  EXPECT_EQ(page.At(2, 37), 0);  // the last fill
  EXPECT_EQ(page.At(35, 35), 255);
}

TEST(RasterOutputDevicePaths, EvenOddFillAndClip) {
  DevicePage page(30, 30);
  page.SetFillGray(0);
  page.Rect(0, 0, 30, 30);
  page.Rect(10, 10, 10, 10);
  page->FillPathEvenOdd(page.state.get());
  page.state->ClearPath();
  page->EndPage();
  EXPECT_EQ(page.At(15, 15), 255);
  EXPECT_EQ(page.At(5, 5), 0);

  DevicePage clipped(30, 30);
  clipped.Rect(0, 0, 30, 30);
  clipped.Rect(10, 10, 10, 10);
  clipped->ClipToPathEvenOdd(clipped.state.get());
  clipped.state->ClearPath();
  clipped.SetFillGray(0);
  clipped.Rect(0, 0, 30, 30);
  clipped.Fill();
  clipped->EndPage();
  EXPECT_EQ(clipped.At(15, 15), 255);
  EXPECT_EQ(clipped.At(5, 5), 0);
}

TEST(RasterOutputDevicePaths, CurvesBecomeRasteriserCurves) {
  DevicePage page(10, 10);
  page.state->path->MoveTo(0, 0);
  page.state->path->CurveTo(1, 2, 3, 4, 5, 6);
  page.state->path->LineTo(7, 8);
  page.state->path->Close();
  std::unique_ptr<RasterPath> p = RasterOutputDevice::ConvertPath(page.state->path, false);
  ASSERT_EQ(p->GetCount(), 6);
  const uint8_t* f = p->GetFlags();
  EXPECT_TRUE(f[1] & kPathCurve);
  EXPECT_TRUE(f[2] & kPathCurve);
  EXPECT_FALSE(f[3] & kPathCurve);
  EXPECT_EQ(p->GetPoints()[3].x, 5);
  EXPECT_TRUE(f[5] & kPathClosed);
  EXPECT_EQ(RasterOutputDevice::ConvertPath(nullptr, true)->GetCount(), 0);
}

TEST(RasterOutputDevicePaths, OnePointSubpathsAreDotsForStrokesOnly) {
  // A closed one-point subpath with round caps strokes as a dot; fills and clips drop it.
  DevicePage page(20, 20);
  page.state->lineCap = 1;
  page->UpdateLineCap(page.state.get());
  page.SetLineWidth(6);
  page.state->path->MoveTo(10, 10);
  page.state->path->Close();
  std::unique_ptr<RasterPath> kept = RasterOutputDevice::ConvertPath(page.state->path, false);
  std::unique_ptr<RasterPath> dropped = RasterOutputDevice::ConvertPath(page.state->path, true);
  EXPECT_GT(kept->GetCount(), 0);
  EXPECT_EQ(dropped->GetCount(), 0);
  page.Stroke();
  page->EndPage();
  EXPECT_LT(page.At(10, 10), 64);
  EXPECT_EQ(page.At(10, 2), 255);
}

TEST(RasterOutputDevicePaths, NonMarkingSpaceDrawsNothingButStillClips) {
  DevicePage page(20, 20);
  const ByteString none("None");
  auto* separation = new PdfSeparationColorSpace(&none, new PdfDeviceGrayColorSpace(), new LinearFunction(0, 1));
  separation->nonMarking = true;
  page.state->SetFillColorSpace(separation);
  page.state->SetStrokeColorSpace(separation->Clone());
  page.Rect(0, 0, 20, 20);
  page.Fill();
  page.Polyline({0, 10, 20, 10});
  page.Stroke();
  page.Rect(0, 0, 5, 5);
  page.Clip();
  page.state->SetFillColorSpace(new PdfDeviceGrayColorSpace());
  page.SetFillGray(0);
  page.Rect(0, 0, 20, 20);
  page.Fill();
  page->EndPage();
  EXPECT_EQ(page.DarkInRow(10), 0);
  EXPECT_EQ(page.At(2, 17), 0);
  EXPECT_EQ(page.At(10, 17), 255);
}

TEST(RasterOutputDevicePaths, ClipToStrokedPath) {
  DevicePage page(40, 40);
  page.SetLineWidth(4);
  page.Polyline({0, 20, 40, 20});  // device rows 18..21
  page->ClipToStrokedPath(page.state.get());
  page.state->ClearPath();
  page.SetFillGray(0);
  page.Rect(0, 0, 40, 40);
  page.Fill();
  page->EndPage();
  EXPECT_EQ(page.DarkInColumn(20), 4);
  EXPECT_EQ(page.At(20, 19), 0);
  // An empty path clips everything away.
  DevicePage empty(10, 10);
  empty->ClipToStrokedPath(empty.state.get());
  empty.SetFillGray(0);
  empty.Rect(0, 0, 10, 10);
  empty.Fill();
  empty->EndPage();
  EXPECT_EQ(empty.DarkInRow(5), 0);
}

TEST(RasterOutputDevicePaths, ShadingFillsAreNotAntiAliased) {
  // A triangle whose long edge crosses pixels: anti-aliased, that edge leaves gray pixels; inside a shading
  // every pixel is black or white, and the triangle still covers pixels.
  for (bool shading : {false, true}) {
    DevicePage page(10, 10);
    page->SetInShading(shading);
    page.SetFillGray(0);
    page.Polyline({1, 1, 9, 1, 1, 9});
    page.Fill();
    page->SetInShading(false);
    page->EndPage();
    int black = 0, gray = 0;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        black += page.At(x, y) == 0;
        gray += page.At(x, y) != 0 && page.At(x, y) != 255;
      }
    }
    EXPECT_GT(black, 20) << shading;
    if (shading) EXPECT_EQ(gray, 0);
    else EXPECT_GT(gray, 4);
  }
}

// ---- Swapped-in rasterisers ------------------------------------------------------------------------------------

TEST(RasterOutputDeviceSwap, SwappedRasteriserStartsFromTheInterpreterState) {
  DevicePage page(10, 10);
  page.SetLineWidth(3.5);
  page.state->lineCap = 1;
  page.state->lineJoin = 2;
  page.state->miterLimit = 4;
  double* dash = CheckedAllocArrayOf<double>(2);
  dash[0] = 3;
  dash[1] = -1;
  page.state->SetDash(dash, 2, 0.5);
  PdfFunction* funcs[4] = {new LinearFunction(1, -1), nullptr, nullptr, nullptr};
  page.state->SetTransfer(funcs);
  page->UpdateTransfer(page.state.get());
  page.SetFillGray(0.25);
  page->GetRenderer()->SetStrokeAdjust(false);
  RasterBitmap tile(4, 4, 1, kBgr8, true, true);
  std::unique_ptr<RasterRenderer> r = page->NewSwappedRenderer(&tile, true, page.state.get());
  const RasterState* s = r->GetState();
  EXPECT_EQ(s->lineWidth, 3.5);
  EXPECT_EQ(s->lineCap, 1);
  EXPECT_EQ(s->lineJoin, 2);
  EXPECT_EQ(s->miterLimit, 4);
  ASSERT_EQ(s->GetDashCount(), 2);
  EXPECT_EQ(s->GetDashArray()[1], 0);
  EXPECT_EQ(s->GetDashPhase(), 0.5);
  EXPECT_FALSE(r->GetStrokeAdjust());
  uint8_t c[3];
  r->GetFillPattern()->GetColor(0, 0, c);
  EXPECT_EQ(c[0], 64);
  // The transfer is applied when the bitmap reaches the page, not twice.
  EXPECT_EQ(s->transferGray[0], 0);
  EXPECT_EQ(s->transferGray[255], 255);
}

// ---- Tiling patterns ----------------------------------------------------------------------------------------------

namespace {

const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

// Fills the whole page with a tiling pattern of cells of bbox, stepping by xStep x yStep, cells i in
// [x0, x1), j in [y0, y1); the pattern's own matrix is m.
void PatternFill(DevicePage& page, const double m[6], const double bbox[4], int x0, int y0, int x1, int y1,
                 double xStep, double yStep) {
  page->FillTilingPattern(page.state.get(), nullptr, nullptr, 1, nullptr, m, bbox, x0, y0, x1, y1, xStep, yStep);
}

}  // namespace

TEST(RasterOutputDevicePatterns, CellsAreStampedFromOneTile) {
  DevicePage page(60, 40);
  page->drawCell = devicetest::FillCellBox;
  page.SetFillGray(0);
  const double bbox[4] = {0, 0, 4, 4};
  PatternFill(page, kIdentity, bbox, 0, 0, 3, 2, 10, 10);  // six cells
  page->EndPage();
  EXPECT_EQ(page->cellCalls, 1);
  // Cells at user x 0, 10, 20 and y 0, 10: device rows 36..39 and 26..29.
  for (int x : {0, 3, 10, 13, 20, 23}) {
    EXPECT_EQ(page.At(x, 38), 0) << x;
    EXPECT_EQ(page.At(x, 27), 0) << x;
  }
  EXPECT_EQ(page.DarkInRow(38), 12);
  EXPECT_EQ(page.DarkInRow(27), 12);
  EXPECT_EQ(page.DarkInRow(20), 0);
}

TEST(RasterOutputDevicePatterns, LargeCellsAreDrawnOneByOne) {
  struct Case {
    double w, h;
    int64_t calls;
  } cases[] = {{1000, 1000, 1}, {1001, 1000, 2}, {0, 1000, 0}, {1000, 0, 0}};
  for (const Case& c : cases) {
    DevicePage page(2100, 1100);
    page->drawCell = devicetest::FillCellBox;
    const double bbox[4] = {0, 0, c.w, c.h};
    PatternFill(page, kIdentity, bbox, 0, 0, 2, 1, 1000, 1000);
    EXPECT_EQ(page->cellCalls, c.calls) << c.w << "x" << c.h;
  }
}

TEST(RasterOutputDevicePatterns, CellOffsetsRoundDown) {
  // The cell at i = -1 lies 0.7 pixels left of the tile, at -0.7 + 0.5: floor gives column -1, so it covers
  // columns -1..2 (truncation would have put it at 0..3).
  DevicePage page(10, 10);
  page->drawCell = devicetest::FillCellBox;
  page.SetFillGray(0);
  const double bbox[4] = {0, 0, 4, 4};
  PatternFill(page, kIdentity, bbox, -1, 0, 0, 1, 0.7, 10);
  page->EndPage();
  EXPECT_EQ(page.At(0, 8), 0);
  EXPECT_EQ(page.At(2, 8), 0);
  EXPECT_EQ(page.At(3, 8), 255);
}

TEST(RasterOutputDevicePatterns, TileIsDrawnWithTheInterpreterLineStateAndTransferOnce) {
  DevicePage page(20, 20);
  page->drawCell = [](CellDevice* device, PdfGraphicsState* state, const double m[6], const double[4]) {
    device->SaveState(state);
    state->ConcatTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    device->UpdateTransform(state, 0, 0, 0, 0, 0, 0);
    state->path->MoveTo(0, 10);
    state->path->LineTo(20, 10);
    device->StrokePath(state);
    state->ClearPath();
    device->RestoreState(state);
  };
  page.SetLineWidth(6);  // the cell sets none: it inherits 6
  page.SetStrokeGray(0.25);
  PdfFunction* funcs[4] = {new LinearFunction(1, -1), nullptr, nullptr, nullptr};
  page.state->SetTransfer(funcs);
  page->UpdateTransfer(page.state.get());
  const double bbox[4] = {0, 0, 20, 20};
  PatternFill(page, kIdentity, bbox, 0, 0, 1, 1, 20, 20);
  page->EndPage();
  EXPECT_EQ(page.DarkInColumn(10), 0);  // 0.25 inverted by the transfer is light
  int32_t stroked = 0;
  // Cells keep their exact edges (no stroke adjustment), so an edge on a pixel boundary may tint the next row
  // faintly; the rows the line covers are those clearly painted.
  for (int y = 0; y < 20; ++y) stroked += page.At(10, y) < 240;
  EXPECT_EQ(stroked, 6);
  EXPECT_EQ(page.At(10, 10), 191);  // transfer applied exactly once
}

TEST(RasterOutputDevicePatterns, OnlyCellsNearTheClipAreVisited) {
  // A range of four billion by four billion cells with a clip of 8 x 8 pixels: a handful of stamps.
  DevicePage page(100, 100);
  page->drawCell = devicetest::FillCellBox;
  page.Rect(40, 40, 8, 8);
  page.Clip();
  page.SetFillGray(0);
  const double bbox[4] = {0, 0, 2, 2};
  PatternFill(page, kIdentity, bbox, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 4, 4);
  page->EndPage();
  EXPECT_EQ(page->cellCalls, 1);
  EXPECT_EQ(page.DarkInRow(55), 4);  // cells at user x 40 and 44, two pixels wide each
  EXPECT_EQ(page.DarkInRow(30), 0);
}

TEST(RasterOutputDevicePatterns, TileIsDrawnOnlyWhereItsStampsShow) {
  // Cells of 100 x 100 pixels whose content is a group, under a clip of 8 x 8 pixels: inside one cell the
  // tile is drawn once, cut to those pixels; across the corner where four cells meet, each stamp draws its
  // own corner of the tile. Either way the clip is painted whole.
  struct Case {
    double x, y;
    int64_t calls;
  } cases[] = {{30, 30, 1}, {96, 96, 4}};
  for (const Case& c : cases) {
    DevicePage page(300, 300);
    int64_t largestClip = 0, largestGroup = 0;
    page->drawCell = [&](CellDevice* device, PdfGraphicsState* state, const double m[6], const double bbox[4]) {
      const RasterClip* clip = device->GetRenderer()->GetClip();
      largestClip = std::max<int64_t>(largestClip, int64_t{clip->GetXMaxI() - clip->GetXMinI() + 1} *
                                                       (clip->GetYMaxI() - clip->GetYMinI() + 1));
      device->BeginTransparencyGroup(state, bbox, nullptr, true, false, false);
      // The group keeps the corner of its own box (so a tile drawn part by part is drawn exactly as one drawn
      // at once), but its content is drawn only within the clip.
      const RasterClip* inGroup = device->GetRenderer()->GetClip();
      largestGroup = std::max<int64_t>(largestGroup, int64_t{inGroup->GetXMaxI() - inGroup->GetXMinI() + 1} *
                                                         (inGroup->GetYMaxI() - inGroup->GetYMinI() + 1));
      devicetest::FillCellBox(device, state, m, bbox);
      device->PaintTransparencyGroup(state, bbox);
    };
    page.Rect(c.x, c.y, 8, 8);
    page.Clip();
    page.SetFillGray(0);
    const double bbox[4] = {0, 0, 100, 100};
    PatternFill(page, kIdentity, bbox, 0, 0, 3, 3, 100, 100);
    page->EndPage();
    EXPECT_EQ(page->cellCalls, c.calls) << c.x;
    EXPECT_LE(largestClip, 64) << c.x;
    EXPECT_LE(largestGroup, 100) << c.x;
    const int32_t left = static_cast<int32_t>(c.x), top = 300 - static_cast<int32_t>(c.y) - 8;
    int32_t dark = 0;
    for (int32_t y = top - 2; y < top + 10; ++y) {
      for (int32_t x = left - 2; x < left + 10; ++x) dark += page.At(x, y) == 0;
    }
    EXPECT_EQ(dark, 64) << c.x;
  }
}

TEST(RasterOutputDevicePatterns, HostilePatternsEndQuicklyWithinBounds) {
  const double bbox[4] = {0, 0, 1, 1};
  struct Case {
    double m[6];
    double xStep, yStep;
    int x0, y0, x1, y1;
  } cases[] = {
      // Sub-pixel cells over the whole page: billions of stamps, left undrawn.
      {{1, 0, 0, 1, 0, 0}, 1e-7, 1e-7, INT_MIN, INT_MIN, INT_MAX, INT_MAX},
      // An enormous pattern matrix: one huge cell drawn directly, few times.
      {{1e12, 0, 0, 1e12, 0, 0}, 1, 1, -1000000, -1000000, 1000000, 1000000},
      // Large cells overlapping almost entirely: the direct-drawing budget stops them.
      {{1000, 0, 0, 1000, 0, 0}, 1e-6, 1e-6, INT_MIN, INT_MIN, INT_MAX, INT_MAX},
      // Non-finite and degenerate matrices.
      {{NAN, 0, 0, 1, 0, 0}, 1, 1, 0, 0, 10, 10},
      {{1, 0, 0, 1, 0, 0}, INFINITY, 1, 0, 0, 10, 10},
      {{0, 0, 0, 0, 0, 0}, 1, 1, 0, 0, 10, 10},
      {{1, 1, 1, 1, 0, 0}, 1, 1, INT_MIN, INT_MIN, INT_MAX, INT_MAX},
      // A cell far away with a fine step: the rows that could reach the page lie beyond 64 bits.
      {{1, 0, 0, 1, 0, 1e12}, 1, 1e-8, 0, 0, 10, 10},
  };
  for (const Case& c : cases) {
    DevicePage page(200, 200);
    page->drawCell = devicetest::FillCellBox;
    testing::internal::CaptureStderr();
    PatternFill(page, c.m, bbox, c.x0, c.y0, c.x1, c.y1, c.xStep, c.yStep);
    // Each cell drawn straight onto the page is charged at least the page's pixels within the clip.
    EXPECT_LE(page->cellCalls, RasterOutputDevice::kPatternWorkFloor / (200 * 200) + 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.empty(), !page->PatternWorkExhausted()) << said;
  }
  // An enormous CTM.
  DevicePage page(200, 200);
  page->drawCell = devicetest::FillCellBox;
  page.state->SetTransform(1e10, 0, 0, -1e10, 1e10, -1e10);
  page->UpdateTransform(page.state.get(), 0, 0, 0, 0, 0, 0);
  PatternFill(page, kIdentity, bbox, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1, 1);
  EXPECT_LE(page->cellCalls, 4);
}

TEST(RasterOutputDevicePatterns, NestingAndWorkAreBoundedPerPage) {
  // A cell that fills with its own pattern again: the nesting stops.
  DevicePage page(50, 50);
  int32_t deepest = 0, depth = 0;
  page->drawCell = [&](CellDevice* device, PdfGraphicsState* state, const double m[6], const double bbox[4]) {
    ++depth;
    deepest = std::max(deepest, depth);
    device->FillTilingPattern(state, nullptr, nullptr, 1, nullptr, m, bbox, 0, 0, 2, 2, 5, 5);
    --depth;
  };
  const double bbox[4] = {0, 0, 5, 5};
  PatternFill(page, kIdentity, bbox, 0, 0, 2, 2, 5, 5);
  EXPECT_EQ(deepest, RasterOutputDevice::kMaxPatternDepth);

  // Many large-cell fills: the page's pattern work ends them, standard error says so once, and a new page
  // renews the work. Each cell drawn straight onto the page costs the pixels of its own box within the clip:
  // here nine cells of 1100 x 1100 pixels a step of 1000 apart, 3200 x 3200 pixels a fill, so the work of a
  // hundred pages' pixels lasts for some 87 fills.
  DevicePage big(3000, 3000);
  const double large[4] = {0, 0, 1100, 1100};
  const int64_t cellWork = int64_t{3000} * 3000;
  big->SetPatternWorkLeft(100 * cellWork);
  testing::internal::CaptureStderr();
  for (int k = 0; k < 2000; ++k) PatternFill(big, kIdentity, large, 0, 0, 3, 3, 1000, 1000);
  const std::string said = testing::internal::GetCapturedStderr();
  const int64_t spent = big->cellCalls;
  EXPECT_LE(spent, 9 * 88);
  EXPECT_GT(spent, 9 * 87);
  EXPECT_TRUE(big->PatternWorkExhausted());
  EXPECT_EQ(said, "Page 1: pattern fills left undrawn: they need more work than one page may spend on patterns.\n");
  big->BeginPage(2, big.state.get());
  EXPECT_FALSE(big->PatternWorkExhausted());
  EXPECT_EQ(big->GetPatternWorkLeft(), RasterOutputDevice::kPatternWorkFloor);
  PatternFill(big, kIdentity, large, 0, 0, 3, 3, 1000, 1000);
  EXPECT_EQ(big->cellCalls, spent + 9);
}

// ---- Failure half-way through a page ----------------------------------------------------------------------------

TEST(RasterOutputDeviceFailure, AllocationFailureInACellLeavesThePageCurrent) {
  DevicePage page(20, 20);
  const double ctm[6] = {page.state->ctm[0], page.state->ctm[1], page.state->ctm[2],
                         page.state->ctm[3], page.state->ctm[4], page.state->ctm[5]};
  page->drawCell = [](CellDevice*, PdfGraphicsState*, const double*, const double*) { throw AllocException(); };
  const double bbox[4] = {0, 0, 4, 4};
  EXPECT_THROW(PatternFill(page, kIdentity, bbox, 0, 0, 2, 2, 4, 4), AllocException);
  EXPECT_EQ(page->GetBitmap(), page->GetPageBitmap());
  EXPECT_EQ(page->GetRenderer()->GetBitmap(), page->GetPageBitmap());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(page.state->ctm[i], ctm[i]);
  // The page still draws.
  page->drawCell = devicetest::FillCellBox;
  page.SetFillGray(0);
  PatternFill(page, kIdentity, bbox, 0, 0, 1, 1, 4, 4);
  page->EndPage();
  EXPECT_EQ(page.At(1, 18), 0);
}

TEST(RasterOutputDeviceFailure, GroupsLeftOpenAreDroppedAtTheNextPage) {
  DevicePage page(20, 20);
  const double bbox[4] = {0, 0, 20, 20};
  page->BeginTransparencyGroup(page.state.get(), bbox, nullptr, true, false, true);
  EXPECT_NE(page->GetBitmap(), page->GetPageBitmap());
  page->AbandonPage();
  EXPECT_EQ(page->GetBitmap(), page->GetPageBitmap());
  page->BeginTransparencyGroup(page.state.get(), bbox, nullptr, true, false, true);
  page->BeginPage(2, page.state.get());
  EXPECT_EQ(page->GetBitmap(), page->GetPageBitmap());
  EXPECT_EQ(page->GetRenderer()->GetBitmap(), page->GetPageBitmap());
}

TEST(RasterOutputDeviceFailure, PageTooLargeForMemoryIsMarkedFailedAndDrawsNowhere) {
  // 14400 points at 1200 dpi is 240,000 pixels a side: far beyond what a bitmap may hold.
  DevicePage page(10, 10);
  page.state->hDPI = page.state->vDPI = 1200;
  page.state->pageWidth = page.state->pageHeight = 240000;
  page->BeginPage(2, page.state.get());
  EXPECT_TRUE(page->PageFailed());
  EXPECT_TRUE(page->PageTooLarge());
  EXPECT_GT(page->GetRefusedWidth(), 32767);
  ASSERT_NE(page->GetPageBitmap(), nullptr);
  EXPECT_EQ(page->GetPageBitmap()->GetWidth(), 1);
  EXPECT_EQ(page->GetBitmap(), page->GetPageBitmap());
  page->UpdateAll(page.state.get());
  page.Rect(0, 0, 100, 100);
  page.Fill();
  page->EndPage();
  page.state->pageWidth = page.state->pageHeight = 10;
  page->BeginPage(3, page.state.get());
  EXPECT_FALSE(page->PageFailed());
  EXPECT_FALSE(page->PageTooLarge());
  EXPECT_EQ(page->GetPageBitmap()->GetWidth(), 10);
}

TEST(RasterOutputDevicePatterns, TileCellSeesTheWholeTileAsItsClipBox) {
  // The fill that asks for the pattern is clipped far from the origin, where the tile's cell is drawn: the
  // cell's content (a shading, say, that fills the clip box) must not be cut by that clip.
  DevicePage page(100, 100);
  page.state->clipMinX = 60;
  page.state->clipMinY = 60;
  page.state->clipMaxX = 90;
  page.state->clipMaxY = 90;
  double seen[4] = {-1, -1, -1, -1};
  page->drawCell = [&](CellDevice*, PdfGraphicsState* state, const double[6], const double[4]) {
    seen[0] = state->clipMinX;
    seen[1] = state->clipMinY;
    seen[2] = state->clipMaxX;
    seen[3] = state->clipMaxY;
  };
  const double bbox[4] = {0, 0, 10, 10};
  PatternFill(page, kIdentity, bbox, 0, 0, 10, 10, 10, 10);
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ(seen[1], 0);
  EXPECT_EQ(seen[2], 10);
  EXPECT_EQ(seen[3], 10);
  // The fill's own clip box comes back afterwards.
  EXPECT_EQ(page.state->clipMinX, 60);
  EXPECT_EQ(page.state->clipMaxY, 90);
}

TEST(RasterOutputDevicePatterns, AbuttingCellsMeetWithoutSeamsAndOthersKeepSoftEdges) {
  // Black cells of 10 x 10 points placed half a pixel off the pixel grid, in one row.
  auto row = [](double step) {
    auto page = std::make_unique<DevicePage>(100, 20);
    (*page)->drawCell = devicetest::FillCellBox;
    page->SetFillGray(0);
    const double m[6] = {1, 0, 0, 1, 0.5, 5};
    const double bbox[4] = {0, 0, 10, 10};
    (*page)->FillTilingPattern(page->state.get(), nullptr, nullptr, 1, nullptr, m, bbox, 0, 0, 8, 1, step, 10);
    (*page)->EndPage();
    return page;
  };
  // Abutting: every column across the row of cells is dark, including those where two cells meet.
  auto abutting = row(10);
  for (int x = 1; x < 80; ++x) EXPECT_LT(abutting->At(x, 10), 20) << x;
  // Cells 12 points apart: the cell's half-covered edge columns stay half covered.
  auto apart = row(12);
  EXPECT_GT(apart->At(10, 10), 60);
  EXPECT_LT(apart->At(10, 10), 200);
  EXPECT_EQ(apart->At(11, 10), 255);
}

// ---- Kept tiles ---------------------------------------------------------------------------------------------

namespace {

// A cell of anti-aliased slanted edges: a triangle across the box and a thin bar, so that every part of the tile
// has its own pixels.
void DrawSlantedCell(CellDevice* device, PdfGraphicsState* state, const double m[6], const double bbox[4]) {
  device->SaveState(state);
  state->ConcatTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
  device->UpdateTransform(state, 0, 0, 0, 0, 0, 0);
  const double w = bbox[2] - bbox[0], h = bbox[3] - bbox[1];
  PdfPath* path = state->path;
  path->MoveTo(bbox[0] + 0.13 * w, bbox[1] + 0.07 * h);
  path->LineTo(bbox[0] + 0.91 * w, bbox[1] + 0.33 * h);
  path->LineTo(bbox[0] + 0.41 * w, bbox[1] + 0.87 * h);
  path->Close();
  path->MoveTo(bbox[0], bbox[1] + 0.6 * h);
  path->LineTo(bbox[0] + w, bbox[1] + 0.7 * h);
  path->LineTo(bbox[0] + w, bbox[1] + 0.75 * h);
  path->LineTo(bbox[0], bbox[1] + 0.65 * h);
  path->Close();
  device->FillPath(state);
  state->ClearPath();
  device->RestoreState(state);
}

// Fills the page through a clip rectangle (user space) with the cell pattern: cells of bbox under m.
void ClippedFill(DevicePage& page, const double m[6], const double bbox[4], double x, double y, double w, double h,
                 double step) {
  page.Save();
  page.Rect(x, y, w, h);
  page.Clip();
  PatternFill(page, m, bbox, -20, -20, 20, 20, step, step);
  page.Restore();
}

}  // namespace

TEST(RasterOutputDevicePatterns, LaterFillsStampTheKeptTileAndMatchFreshDrawings) {
  // Small fills of one pattern over a page, each showing parts of the tile, some new, some drawn before, then a
  // large one over all of them; cells placed a fraction of a pixel off the grid, abutting, apart and
  // overlapping. The page must equal the one whose fills each draw their tile afresh (the text position, which
  // this cell does not read, differs from fill to fill there, so that no tile is kept).
  const double m[6] = {1, 0, 0, 1, 0.37, 0.81};
  const double bbox[4] = {0, 0, 23.5, 17.25};
  struct Rect {
    double x, y, w, h;
  };
  std::vector<Rect> fills;
  for (int k = 0; k < 40; ++k) fills.push_back({3.0 + (k % 8) * 24.3, 5.0 + (k / 8) * 19.1, 6.5 + k % 5, 4.25 + k % 3});
  fills.push_back({2, 2, 180, 90});
  for (double step : {23.5, 30.0, 19.0}) {
    auto paint = [&](bool keep) {
      auto page = std::make_unique<DevicePage>(210, 110);
      (*page)->drawCell = DrawSlantedCell;
      page->SetFillGray(0.2);
      for (size_t k = 0; k < fills.size(); ++k) {
        if (!keep) page->state->currentX = static_cast<double>(k);
        ClippedFill(*page, m, bbox, fills[k].x, fills[k].y, fills[k].w, fills[k].h, step);
      }
      return page;
    };
    auto kept = paint(true);
    auto fresh = paint(false);
    // The tile grew from the parts the fills showed: it was drawn far fewer times than there were fills.
    EXPECT_LT((*kept)->cellCalls, 30) << step;
    EXPECT_GT((*fresh)->cellCalls, 30) << step;
    int32_t differ = 0, painted = 0;
    for (int32_t y = 0; y < 110; ++y) {
      for (int32_t x = 0; x < 210; ++x) {
        differ += kept->At(x, y) != fresh->At(x, y);
        painted += kept->At(x, y) != 255;
      }
    }
    EXPECT_EQ(differ, 0) << step;
    EXPECT_GT(painted, 2000) << step;
  }
}

TEST(RasterOutputDevicePatterns, TileIsKeptOnlyForTheSameTransformAndState) {
  const double bbox[4] = {0, 0, 10, 10};
  DevicePage page(100, 100);
  page->drawCell = DrawSlantedCell;
  page.SetFillGray(0);
  PatternFill(page, kIdentity, bbox, 0, 0, 3, 3, 10, 10);
  PatternFill(page, kIdentity, bbox, 0, 0, 3, 3, 10, 10);
  EXPECT_EQ(page->cellCalls, 1);
  // Another colour (an uncoloured pattern's), line width, a quarter-pixel shift, another pattern matrix: each
  // draws anew.
  page.SetFillGray(0.5);
  PatternFill(page, kIdentity, bbox, 0, 0, 3, 3, 10, 10);
  EXPECT_EQ(page->cellCalls, 2);
  page.SetLineWidth(3);
  PatternFill(page, kIdentity, bbox, 0, 0, 3, 3, 10, 10);
  EXPECT_EQ(page->cellCalls, 3);
  const double shifted[6] = {1, 0, 0, 1, 0.25, 0};
  PatternFill(page, shifted, bbox, 0, 0, 3, 3, 10, 10);
  EXPECT_EQ(page->cellCalls, 4);
  const double scaled[6] = {1.01, 0, 0, 1, 0, 0};
  PatternFill(page, scaled, bbox, 0, 0, 3, 3, 10, 10);
  EXPECT_EQ(page->cellCalls, 5);
  // The same transform reached through another CTM is the same tile.
  page.Save();
  page.state->ConcatTransform(2, 0, 0, 2, 0, 0);
  page->UpdateTransform(page.state.get(), 0, 0, 0, 0, 0, 0);
  const double halved[6] = {0.5, 0, 0, 0.5, 0, 0};
  PatternFill(page, halved, bbox, 0, 0, 3, 3, 10, 10);
  page.Restore();
  EXPECT_EQ(page->cellCalls, 5);
  // The tiles are the page's: the next page draws anew.
  page->BeginPage(2, page.state.get());
  page->UpdateAll(page.state.get());
  page.SetFillGray(0.5);
  page.SetLineWidth(3);
  PatternFill(page, scaled, bbox, 0, 0, 3, 3, 10, 10);
  EXPECT_EQ(page->cellCalls, 6);
}

TEST(RasterOutputDevicePatterns, KeptTilesAreFewAndTheLeastRecentlyUsedGo) {
  const double bbox[4] = {0, 0, 10, 10};
  DevicePage page(100, 100);
  page->drawCell = DrawSlantedCell;
  auto fillIn = [&](int gray) {
    page.SetFillGray(gray / 100.0);
    PatternFill(page, kIdentity, bbox, 0, 0, 3, 3, 10, 10);
  };
  for (int k = 0; k <= RasterOutputDevice::kMaxKeptTiles; ++k) fillIn(k);
  const int64_t drawn = page->cellCalls;
  EXPECT_EQ(drawn, RasterOutputDevice::kMaxKeptTiles + 1);
  fillIn(RasterOutputDevice::kMaxKeptTiles);  // kept
  EXPECT_EQ(page->cellCalls, drawn);
  fillIn(0);  // dropped
  EXPECT_EQ(page->cellCalls, drawn + 1);
  // Tiles of 800 x 800 pixels: at most six are kept together (under four million pixels, with the small ones).
  DevicePage large(900, 900);
  large->drawCell = DrawSlantedCell;
  const double big[4] = {0, 0, 800, 800};
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 7; ++k) {
      large.SetFillGray(k / 10.0);
      PatternFill(large, kIdentity, big, 0, 0, 1, 1, 800, 800);
    }
  }
  EXPECT_EQ(large->cellCalls, 14);  // seven tiles never all kept: each comes back after six others
}

TEST(RasterOutputDevicePatterns, CostlyCellsDrawnAfreshStopAtTheWorkBound) {
  // A cell of many fills whose colour changes with every pattern fill: no tile can be kept, and the work its
  // drawings do (not their number) ends them.
  DevicePage page(100, 100);
  page->SetPatternWorkLeft(int64_t{1} << 26);
  int64_t operations = 0;
  page->drawCell = [&](CellDevice* device, PdfGraphicsState* state, const double m[6], const double bbox[4]) {
    for (int k = 0; k < 200; ++k) {
      ++operations;
      devicetest::FillCellBox(device, state, m, bbox);
    }
  };
  const double bbox[4] = {0, 0, 4, 4};
  testing::internal::CaptureStderr();
  for (int k = 0; k < 2000; ++k) {
    page.SetFillGray((k % 100) / 100.0);
    PatternFill(page, kIdentity, bbox, 0, 0, 2, 2, 4, 4);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(page->PatternWorkExhausted());
  EXPECT_NE(said.find("pattern fills left undrawn"), std::string::npos) << said;
  EXPECT_EQ(said.find("undrawn", said.find("undrawn") + 1), std::string::npos);  // once
  // About 2,000 units per fill of the cell: the bound of 2^26 stops after some 33,000 of them.
  EXPECT_LT(operations, 40000);
  EXPECT_GT(operations, 20000);
}
