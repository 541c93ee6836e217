// Transparency groups and soft masks on the raster device, driven the way the interpreter drives them: the
// group's content between BeginTransparencyGroup and EndTransparencyGroup, then a paint or a soft mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/engine/raster/DeviceTestHelpers.h"

using devicetest::DevicePage;

namespace {

const double kPageBox[4] = {0, 0, 20, 20};

void SetFillRgb(DevicePage* page, double r, double g, double b) {
  if (page->state->fillColorSpace->Mode() != PdfColorSpaceMode::kDeviceRgb) {
    page->state->SetFillColorSpace(new PdfDeviceRgbColorSpace());
  }
  page->state->fillColor.c[0] = PdfColorComponentFromDouble(r);
  page->state->fillColor.c[1] = PdfColorComponentFromDouble(g);
  page->state->fillColor.c[2] = PdfColorComponentFromDouble(b);
  (*page)->UpdateFillColor(page->state.get());
}

void SetBlendAndAlpha(DevicePage* page, int32_t blendMode, double alpha) {
  page->state->blendMode = blendMode;
  page->state->fillOpacity = alpha;
  (*page)->UpdateBlendMode(page->state.get());
  (*page)->UpdateFillOpacity(page->state.get());
}

// The soft mask's byte at page pixel (x, y), counted from the top; -1 without a mask.
int32_t MaskAt(const DevicePage& page, int32_t x, int32_t y) {
  const RasterBitmap* mask = page.Renderer()->GetState()->GetSoftMask();
  if (!mask) return -1;
  return mask->GetData()[static_cast<int64_t>(y) * mask->GetRowSize() + x];
}

}  // namespace

TEST(RasterTransparencyGroup, GroupsStartFromNothingOrFromTheBackdrop) {
  struct Case {
    bool isolated;
    int32_t blendMode;
    double alpha;
    uint8_t r, g;  // the painted square's red and green over the red backdrop
  } cases[] = {
      // 50% gray at half strength over red: the group's content shows at half strength.
      {true, kBlendNormal, 0.5, 191, 64},
      // Multiply inside an isolated group meets nothing and paints its own gray; inside a non-isolated group it
      // multiplies with the red page.
      {true, kBlendMultiply, 1, 128, 128},
      {false, kBlendMultiply, 1, 128, 0},
  };
  for (const Case& c : cases) {
    DevicePage page(20, 20);
    SetFillRgb(&page, 1, 0, 0);
    page.Rect(0, 0, 20, 20);
    page.Fill();
    page.Save();
    page->BeginTransparencyGroup(page.state.get(), kPageBox, nullptr, c.isolated, false, false);
    SetBlendAndAlpha(&page, c.blendMode, c.alpha);
    SetFillRgb(&page, 0.5, 0.5, 0.5);
    page.Rect(5, 5, 10, 10);
    page.Fill();
    page->EndTransparencyGroup(page.state.get());
    page.Restore();
    page->PaintTransparencyGroup(page.state.get(), kPageBox);
    EXPECT_EQ(page->GetBitmap(), page->GetPageBitmap());
    EXPECT_NEAR(page.At(10, 10, 0), c.r, 2) << c.isolated << " " << c.blendMode;
    EXPECT_NEAR(page.At(10, 10, 1), c.g, 2) << c.isolated << " " << c.blendMode;
    // Outside the group's drawing the red page is left alone.
    EXPECT_EQ(page.At(2, 2, 0), 255);
    EXPECT_EQ(page.At(2, 2, 1), 0);
  }
}

TEST(RasterTransparencyGroup, BoxIsCutToThePageAndTheClip) {
  struct Case {
    double box[4];
    bool clipped;  // a clip of x 4..8, y 0..20 in force
    int32_t tx, w;
  } cases[] = {
      {{-50, 0, 10, 20}, false, 0, 11},  // starts left of the page: begins at column 0
      {{5, 0, 10, 20}, false, 5, 6},
      {{30, 0, 40, 20}, false, 19, 1},  // wholly beyond the right edge: one column at the edge
      {{0, 0, 20, 20}, true, 4, 5},     // the clip's rectangle, plus a pixel
  };
  for (const Case& c : cases) {
    DevicePage page(20, 20);
    page.Save();
    if (c.clipped) {
      page.Rect(4, 0, 4, 20);
      page.Clip();
    }
    const double e = page.state->ctm[4];
    page->BeginTransparencyGroup(page.state.get(), c.box, nullptr, true, false, false);
    const RasterBitmap* group = page->GetBitmap();
    ASSERT_NE(group, page->GetPageBitmap());
    EXPECT_EQ(group->GetWidth(), c.w) << c.box[0];
    // User space maps into the group bitmap while it is open.
    EXPECT_EQ(page.state->ctm[4], e - c.tx) << c.box[0];
    page->EndTransparencyGroup(page.state.get());
    EXPECT_EQ(page.state->ctm[4], e);
    page->PaintTransparencyGroup(page.state.get(), c.box);
    page.Restore();
  }
}

TEST(RasterTransparencyGroup, SoftMasksFromGroups) {
  devicetest::LinearFunction invert(1, -1);
  struct Case {
    const char* name;
    bool alpha;
    PdfFunction* transfer;
    double backdrop;  // gray backdrop colour in a DeviceGray group; < 0: no colour space
    double gray;      // the group fills its left half with this gray; < 0: nothing drawn
    int32_t drawn, undrawn;  // mask bytes in the drawn and undrawn halves of the box (outside it is 0)
  } cases[] = {
      {"white luminosity", false, nullptr, -1, 1, 255, 0},
      {"gray luminosity", false, nullptr, 0, 0.5, 128, 0},
      {"empty group on black", false, nullptr, 0, -1, 0, 0},
      {"empty group on white", false, nullptr, 1, -1, 255, 255},
      {"inverted luminosity", false, &invert, 1, 0, 255, 0},
      {"alpha", true, nullptr, -1, 0, 255, 0},
      {"inverted alpha", true, &invert, -1, 0, 0, 255},
  };
  for (const Case& c : cases) {
    DevicePage page(20, 20);
    page.SetFillGray(1);
    page.Rect(0, 0, 20, 20);
    page.Fill();
    PdfDeviceGrayColorSpace gray;
    PdfColor backdrop;
    backdrop.c[0] = PdfColorComponentFromDouble(c.backdrop);
    const double box[4] = {4, 4, 16, 16};
    page->BeginTransparencyGroup(page.state.get(), box, c.backdrop >= 0 ? &gray : nullptr, true, false, true);
    if (c.gray >= 0) {
      page.SetFillGray(c.gray);
      page.Rect(4, 4, 6, 12);
      page.Fill();
    }
    page->EndTransparencyGroup(page.state.get());
    page->SetSoftMask(page.state.get(), box, c.alpha, c.transfer, &backdrop);
    EXPECT_EQ(page->GetBitmap(), page->GetPageBitmap());
    EXPECT_NEAR(MaskAt(page, 6, 10), c.drawn, 1) << c.name;
    EXPECT_NEAR(MaskAt(page, 13, 10), c.undrawn, 1) << c.name;
    EXPECT_EQ(MaskAt(page, 1, 10), 0) << c.name;
    EXPECT_EQ(MaskAt(page, 18, 18), 0) << c.name;
    // Later drawing goes through the mask; ClearSoftMask lifts it.
    page.SetFillGray(0);
    page.Rect(0, 0, 20, 20);
    page.Fill();
    EXPECT_NEAR(page.At(6, 10), 255 - c.drawn, 2) << c.name;
    EXPECT_EQ(page.At(1, 10), 255) << c.name;
    page->ClearSoftMask(page.state.get());
    EXPECT_EQ(MaskAt(page, 6, 10), -1);
    page.Fill();
  }
}

// Soft masks one after the other on a page share a plane: each is 0 wherever it was not drawn, whatever
// the one before left there, while a mask still in force in a saved state keeps its own plane.
TEST(RasterTransparencyGroup, SuccessiveSoftMasksDoNotSeeEachOther) {
  DevicePage page(20, 20);
  PdfDeviceGrayColorSpace gray;
  PdfColor black;
  const auto whiteMask = [&](double x0, double y0, double x1, double y1) {
    const double box[4] = {x0, y0, x1, y1};
    page->BeginTransparencyGroup(page.state.get(), box, &gray, true, false, true);
    page.SetFillGray(1);
    page.Rect(x0, y0, x1 - x0, y1 - y0);
    page.Fill();
    page->EndTransparencyGroup(page.state.get());
    page->SetSoftMask(page.state.get(), box, false, nullptr, &black);
  };
  whiteMask(0, 0, 12, 20);  // the left part
  const RasterBitmap* first = page.Renderer()->GetState()->GetSoftMask();
  page->ClearSoftMask(page.state.get());
  whiteMask(14, 0, 20, 20);  // the right edge, on the plane the first one freed
  EXPECT_EQ(page.Renderer()->GetState()->GetSoftMask(), first);
  EXPECT_EQ(MaskAt(page, 5, 10), 0);
  EXPECT_EQ(MaskAt(page, 16, 10), 255);
  // Kept in a saved state while a third mask is made: the third gets a plane of its own.
  page.Save();
  whiteMask(0, 0, 6, 20);
  EXPECT_NE(page.Renderer()->GetState()->GetSoftMask(), first);
  EXPECT_EQ(MaskAt(page, 16, 10), 0);
  EXPECT_EQ(MaskAt(page, 3, 10), 255);
  page.Restore();
  EXPECT_EQ(MaskAt(page, 16, 10), 255);
  EXPECT_EQ(MaskAt(page, 3, 10), 0);
  page.SetFillGray(0);
  page.Rect(0, 0, 20, 20);
  page.Fill();
  EXPECT_EQ(page->GetPageBitmap()->GetAlpha(5, 10), 0);
  EXPECT_EQ(page->GetPageBitmap()->GetAlpha(16, 10), 255);
}

TEST(RasterTransparencyGroup, SoftMaskGroupIsDrawnInItsOwnSpace) {
  DevicePage page(20, 20);
  PdfDeviceRgbColorSpace rgb;
  PdfDeviceGrayColorSpace gray;
  for (PdfColorSpace* space : {static_cast<PdfColorSpace*>(&rgb), static_cast<PdfColorSpace*>(&gray)}) {
    page->BeginTransparencyGroup(page.state.get(), kPageBox, space, true, false, true);
    const RasterPixelFormat expected = space == &rgb ? kRgb8 : kMono8;
    EXPECT_EQ(page->GetPixelFormat(), expected);
    EXPECT_EQ(page->GetBitmap()->GetFormat(), expected);
    SetFillRgb(&page, 0, 0, 1);
    page.Rect(0, 0, 20, 20);
    page.Fill();
    page->EndTransparencyGroup(page.state.get());
    EXPECT_EQ(page->GetPixelFormat(), kBgr8);
    page->SetSoftMask(page.state.get(), kPageBox, false, nullptr, nullptr);
    // Pure blue has a luminosity of 0.11.
    EXPECT_NEAR(MaskAt(page, 10, 10), 28, 1);
    page->ClearSoftMask(page.state.get());
  }
}

TEST(RasterTransparencyGroup, DeepNestingStaysWithinItsBounds) {
  // 1,000 nested page-sized groups: on a small page the depth bound stops new bitmaps, on a large one the
  // pixel bound does. The innermost content still lands, and every group closes.
  struct Case {
    int32_t size;
    bool forSoftMask;  // the outermost group is a soft mask
  } cases[] = {{200, false}, {200, true}, {1500, false}};
  for (const Case& c : cases) {
    DevicePage page(c.size, c.size);
    const double box[4] = {0, 0, double(c.size), double(c.size)};
    const int64_t pagePixels = int64_t{c.size} * c.size;
    int64_t most = 0;
    int32_t opened = 0;
    for (int32_t i = 0; i < 1000; ++i) {
      const RasterBitmap* before = page->GetBitmap();
      page->BeginTransparencyGroup(page.state.get(), box, nullptr, i % 2 == 0, false, c.forSoftMask && i == 0);
      opened += page->GetBitmap() != before;
      most = std::max(most, page->GroupPixelsInUse());
    }
    EXPECT_LE(opened, RasterOutputDevice::kMaxGroupDepth) << c.size;
    EXPECT_LE(most, RasterOutputDevice::kGroupPixelBudget + 2 * pagePixels) << c.size;
    page.SetFillGray(0);
    page.Rect(100, 100, 10, 10);
    page.Fill();
    for (int32_t i = 0; i < 1000; ++i) {
      page->EndTransparencyGroup(page.state.get());
      if (c.forSoftMask && i == 999) {
        page->SetSoftMask(page.state.get(), box, true, nullptr, nullptr);
      } else {
        page->PaintTransparencyGroup(page.state.get(), box);
      }
    }
    EXPECT_EQ(page->GetBitmap(), page->GetPageBitmap());
    EXPECT_EQ(page->GroupPixelsInUse(), 0);
    EXPECT_EQ(page.state->ctm[4], 0);
    const int32_t y = c.size - 105;
    if (c.forSoftMask) {
      // The mask group's content stays off the page; the mask lets through only where it was drawn.
      EXPECT_EQ(page.At(105, y), 255);
      EXPECT_EQ(MaskAt(page, 105, y), 255);
      EXPECT_EQ(MaskAt(page, 50, 50), 0);
    } else {
      EXPECT_EQ(page.At(105, y), 0) << c.size;
    }
  }
}
