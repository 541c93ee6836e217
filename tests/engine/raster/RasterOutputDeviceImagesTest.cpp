// The raster device's image operations, driven as the interpreter drives them: stencil masks, colour keys,
// explicit and soft masks, the inline-image data they must consume, and hostile sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfImageSampleMap.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/raster/RasterPipe.h"
#include "engine/raster/RasterRenderer.h"
#include "engine/streams/PdfJbig2Decoder.h"
#include "engine/streams/PdfJpxDecoder.h"
#include "support/TestSupport.h"
#include "tests/engine/document/PdfFileBuilder.h"
#include "tests/engine/raster/DeviceTestHelpers.h"

using devicetest::DevicePage;

namespace {

// A stream over bytes kept by the caller.
struct Bytes {
  std::vector<uint8_t> data;
  std::unique_ptr<PdfMemoryStream> stream;
  explicit Bytes(std::vector<uint8_t> d) : data(std::move(d)) {
    stream = std::make_unique<PdfMemoryStream>(data.data(), 0, static_cast<int>(data.size()), nullptr);
  }
  PdfStream* get() const { return stream.get(); }
  // Bytes not read yet.
  int Left() const { return static_cast<int>(data.size()) - stream->GetPosition(); }
};

// A map over a new device space of the given kind.
std::unique_ptr<PdfImageSampleMap> Map(int bits, PdfColorSpace* space) {
  return std::make_unique<PdfImageSampleMap>(bits, nullptr, space);
}

// Pixels of the bitmap whose first component is below the limit.
int32_t PixelsBelow(const RasterBitmap& bitmap, int limit) {
  int32_t n = 0;
  for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
    for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
      uint8_t c[3];
      bitmap.GetPixel(x, y, c);
      n += c[0] < limit;
    }
  }
  return n;
}

// Places the image's unit square at user (x, y) with size w x h (the page is 40 x 40 points at 72 dpi, so
// device pixel (px, py) is user (px, 40 - py)).
void Place(DevicePage* page, double x, double y, double w, double h) {
  page->state->ConcatTransform(w, 0, 0, h, x, y);
  page->device->UpdateTransform(page->state.get(), w, 0, 0, h, x, y);
}

// Runs content as the contents of a 40 x 40 point page at 72 dpi on device.
void RunPage(RasterOutputDevice* device, const std::string& content) {
  PdfValue contents;
  contents.InitStream(new PdfMemoryStream(reinterpret_cast<const uint8_t*>(content.data()), 0,
                                         static_cast<int>(content.size()), nullptr));
  const PdfRect box{0, 0, 40, 40};
  PdfContentInterpreter interpreter(nullptr, device, 1, nullptr, 72, 72, &box, nullptr, 0, nullptr, nullptr);
  interpreter.RunPageContents(&contents);
}

}  // namespace

TEST(RasterOutputDeviceImages, StencilMaskPaintsWhereItsSamplesSayAndHonoursInvert) {
  for (bool invert : {false, true}) {
    DevicePage page(40, 40);
    page.SetFillGray(0);
    page.Save();
    Place(&page, 0, 0, 40, 40);
    Bytes mask({0x80, 0x80});  // 2 x 2: left column 1, right column 0
    page->DrawImageMask(page.state.get(), nullptr, mask.get(), 2, 2, invert, false);
    page.Restore();
    // Without invert a 0 sample paints; with it a 1 sample.
    EXPECT_EQ(page.At(10, 20), invert ? 0 : 255) << invert;
    EXPECT_EQ(page.At(30, 20), invert ? 255 : 0) << invert;
  }
}

TEST(RasterOutputDeviceImages, NonMarkingFillLeavesTheMaskUnread) {
  DevicePage page(40, 40);
  ByteString none("None");
  page.state->SetFillColorSpace(new PdfSeparationColorSpace(&none, new PdfDeviceGrayColorSpace(), nullptr));
  ASSERT_TRUE(page.state->fillColorSpace->IsNonMarking());
  Place(&page, 0, 0, 40, 40);
  Bytes mask({0x00, 0x00});
  page->DrawImageMask(page.state.get(), nullptr, mask.get(), 2, 2, false, true);
  EXPECT_EQ(mask.Left(), 2);
  EXPECT_EQ(page.At(20, 20), 255);
}

TEST(RasterOutputDeviceImages, ColourKeyMakesMatchingPixelsTransparent) {
  DevicePage page(40, 40);
  Place(&page, 0, 0, 40, 40);
  // Black and (11, 0, 0): the key [0, 10] for each component takes the black pixel out.
  Bytes image({0, 0, 0, 11, 0, 0});
  auto map = Map(8, new PdfDeviceRgbColorSpace());
  const int key[6] = {0, 10, 0, 10, 0, 10};
  page->DrawImage(page.state.get(), nullptr, image.get(), 2, 1, map.get(), key, false);
  page->EndPage();
  EXPECT_EQ(page.At(10, 20, 0), 255);
  EXPECT_EQ(page.At(10, 20, 1), 255);
  EXPECT_EQ(page.At(30, 20, 0), 11);
  EXPECT_EQ(page.At(30, 20, 1), 0);
  // 16-bit samples compare by their high byte, like everything else about them.
  DevicePage deep(40, 40);
  Place(&deep, 0, 0, 40, 40);
  Bytes wide({0x00, 0x05, 0x80, 0x00});
  auto grayMap = Map(16, new PdfDeviceGrayColorSpace());
  const int deepKey[2] = {0, 0x00FF};
  deep->DrawImage(deep.state.get(), nullptr, wide.get(), 2, 1, grayMap.get(), deepKey, false);
  deep->EndPage();
  EXPECT_EQ(deep.At(10, 20), 255);  // keyed out
  EXPECT_EQ(deep.At(30, 20), 128);  // 0x80 of 0xFF
}

TEST(RasterOutputDeviceImages, ImagesConvertThroughTheirMap) {
  // Indexed, 16-bit RGB, CMYK (pixel by pixel) and a Decode array all land as the map says.
  struct Case {
    int bits;
    PdfColorSpace* space;
    std::vector<uint8_t> data;
  };
  const uint8_t palette[6] = {255, 0, 0, 0, 0, 255};
  uint8_t* table = CheckedAllocArrayOf<uint8_t>(6);
  std::memcpy(table, palette, 6);
  Case cases[] = {
      {1, new PdfIndexedColorSpace(new PdfDeviceRgbColorSpace(), 1, table), {0x40}},
      {16, new PdfDeviceRgbColorSpace(), {0xFF, 0x10, 0x80, 0x77, 0x00, 0xFF, 0x00, 0, 0x00, 0, 0xFF, 0}},
      {8, new PdfDeviceCmykColorSpace(), {0, 0, 0, 0, 0, 255, 255, 0}},
  };
  for (Case& c : cases) {
    DevicePage page(40, 40);
    Place(&page, 0, 0, 40, 40);
    Bytes image(c.data);
    auto map = Map(c.bits, c.space);
    ASSERT_TRUE(map->ok);
    page->DrawImage(page.state.get(), nullptr, image.get(), 2, 1, map.get(), nullptr, false);
    for (int x = 0; x < 2; ++x) {
      uint8_t pixel[4] = {0, 0, 0, 0};
      if (c.bits == 1) {
        pixel[0] = static_cast<uint8_t>((c.data[0] >> (7 - x)) & 1);
      } else {
        const int comps = map->componentCount, step = c.bits / 8;
        for (int i = 0; i < comps; ++i) pixel[i] = c.data[(x * comps + i) * step];
      }
      PdfColorComponent rgb[3];
      map->PixelToRgb(pixel, rgb);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page.At(10 + 20 * x, 20, i), (rgb[i] * 255 + 0x8000) >> 16) << c.bits << " x " << x << " c " << i;
      }
    }
  }
}

TEST(RasterOutputDeviceImages, ExplicitMasksCoarseAndFine) {
  // A black 4 x 4 image masked by 2 x 2 (scaled up to the image) and by 8 x 8 (drawn as a soft mask): in both
  // the mask's left half lets the image through (a 0 sample, mask invert off).
  auto run = [](int maskSize) {
    DevicePage page(40, 40);
    Place(&page, 0, 0, 40, 40);
    Bytes image(std::vector<uint8_t>(16, 0));
    std::vector<uint8_t> maskRows;
    const int rowBytes = (maskSize + 7) / 8;
    for (int y = 0; y < maskSize; ++y) {
      for (int b = 0; b < rowBytes; ++b) {
        uint8_t v = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int x = b * 8 + bit;
          if (x < maskSize && x >= maskSize / 2) v |= static_cast<uint8_t>(0x80 >> bit);
        }
        maskRows.push_back(v);
      }
    }
    Bytes mask(maskRows);
    auto map = Map(8, new PdfDeviceGrayColorSpace());
    page->DrawMaskedImage(page.state.get(), nullptr, image.get(), 4, 4, map.get(), mask.get(), maskSize, maskSize,
                          false);
    page->EndPage();
    return std::vector<int>{page.At(10, 10), page.At(10, 30), page.At(30, 10), page.At(30, 30)};
  };
  EXPECT_EQ(run(2), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(run(8), (std::vector<int>{0, 0, 255, 255}));
}

TEST(RasterOutputDeviceImages, SoftMaskOfAnImageLeavesTheSoftMaskInForce) {
  DevicePage page(40, 40);
  page.SetFillGray(0);
  // A soft mask from a stencil mask that lets the top half through.
  page.Save();
  Place(&page, 0, 0, 40, 40);
  Bytes stencil({0x00, 0xFF});  // 1 x 2 after unpacking: top row 0 (paints), bottom row 1
  page->SetSoftMaskFromImageMask(page.state.get(), nullptr, stencil.get(), 1, 2, false, false);
  // A black image whose own soft mask lets its left half through.
  Bytes image(std::vector<uint8_t>(4, 0));
  Bytes alpha({255, 0, 255, 0});
  auto map = Map(8, new PdfDeviceGrayColorSpace());
  auto alphaMap = Map(8, new PdfDeviceGrayColorSpace());
  page->DrawSoftMaskedImage(page.state.get(), nullptr, image.get(), 2, 2, map.get(), alpha.get(), 2, 2,
                            alphaMap.get());
  const RasterBitmap* bitmap = page->GetPageBitmap();
  EXPECT_EQ(bitmap->GetAlpha(10, 10), 255);  // both masks let it through
  EXPECT_EQ(bitmap->GetAlpha(30, 10), 0);    // the image's mask holds it back
  EXPECT_EQ(bitmap->GetAlpha(10, 30), 0);    // the soft mask in force holds it back
  EXPECT_EQ(page.At(10, 10), 0);
  // The earlier soft mask still applies to what follows.
  page.Rect(0, 0, 1, 1);
  page.Fill();
  EXPECT_EQ(bitmap->GetAlpha(30, 10), 255);
  EXPECT_EQ(bitmap->GetAlpha(30, 30), 0);
  page.Restore();
}

// A soft mask far finer than the page shows it is reduced as it is read, and a later draw of the same image
// object on the page reuses it: its mask data are not read again (an empty stream there still draws the
// mask), while another image's mask is read as usual.
TEST(RasterOutputDeviceImages, AHugeSoftMaskIsReadOncePerImage) {
  DevicePage page(40, 40);
  Place(&page, 0, 0, 40, 40);
  constexpr int kW = 4096, kH = 1024;
  std::vector<uint8_t> bits(kW / 8 * kH, 0);
  for (int y = 0; y < kH; ++y) std::fill_n(bits.begin() + y * (kW / 8), kW / 16, 0xFF);  // left half opaque
  auto map = Map(8, new PdfDeviceGrayColorSpace());
  auto maskMap = Map(1, new PdfDeviceGrayColorSpace());
  PdfValue sameImage, otherImage;
  sameImage.InitRef(7, 0);
  otherImage.InitRef(8, 0);
  struct Draw {
    PdfValue* ref;
    bool maskData;
    bool drawn;
  } draws[] = {{&sameImage, true, true}, {&sameImage, false, true}, {&otherImage, false, false}};
  const uint8_t white[3] = {255, 255, 255};
  for (const Draw& d : draws) {
    page.Renderer()->Clear(white, 255);
    Bytes image(std::vector<uint8_t>(4, 0));
    Bytes mask(d.maskData ? bits : std::vector<uint8_t>{});
    page->DrawSoftMaskedImage(page.state.get(), d.ref, image.get(), 2, 2, map.get(), mask.get(), kW, kH,
                              maskMap.get());
    EXPECT_EQ(mask.Left(), 0);
    EXPECT_EQ(page.At(10, 20), d.drawn ? 0 : 255) << d.ref->GetRef().num << " " << d.maskData;
    EXPECT_EQ(page.At(30, 20), 255);
  }
}

namespace {

// Rows of bytes for the reference draws: a gray image (each sample three times, the page being kBgr8), a
// soft mask (once), or a stencil's paint flags (1 paints).
struct SampleRows {
  const std::vector<uint8_t>* samples;
  int32_t width;
  int32_t copies;
  int32_t row = 0;
};

bool SampleRowSource(void* data, uint8_t* out, uint8_t*) {
  SampleRows* r = static_cast<SampleRows*>(data);
  if (r->row * r->width >= static_cast<int32_t>(r->samples->size())) return false;
  for (int32_t x = 0; x < r->width; ++x) {
    for (int32_t i = 0; i < r->copies; ++i) out[r->copies * x + i] = (*r->samples)[r->row * r->width + x];
  }
  ++r->row;
  return true;
}

bool StencilRowSource(void* data, uint8_t* row) { return SampleRowSource(data, row, nullptr); }

// The image's unit square in device space under the state's transform, its first row at the top.
void ImageMatrixOf(const PdfGraphicsState& state, double m[6]) {
  const double* c = state.ctm;
  const double flipped[6] = {c[0], c[1], -c[2], -c[3], c[2] + c[4], c[3] + c[5]};
  std::copy(flipped, flipped + 6, m);
}

// Sets the transform to t (user space of the page) on top of the page's base transform.
void SetUserMatrix(DevicePage* page, const double base[6], const double t[6]) {
  page->state->SetTransform(base[0], base[1], base[2], base[3], base[4], base[5]);
  page->state->ConcatTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
  page->device->UpdateTransform(page->state.get(), 0, 0, 0, 0, 0, 0);
}

// A plane of the page's size, cleared whole, with nothing confining what is drawn into it.
std::shared_ptr<RasterBitmap> FullPlane(const DevicePage& page) {
  const RasterBitmap* bm = page->GetPageBitmap();
  return std::make_shared<RasterBitmap>(bm->GetWidth(), bm->GetHeight(), 1, kMono8, false, true);
}

}  // namespace

// Soft-masked images at the page's edges, turned, flipped, cut by a clip and under an earlier soft mask come
// out exactly as they do through a mask plane of the whole page, cleared whole and drawn without a clip.
// The cases are drawn one after the other on one page, so each reuses the plane the one before wrote into.
TEST(RasterOutputDeviceImages, SoftMaskedImagesMatchAWholePagePlane) {
  constexpr double kW = 60, kH = 50;
  const double c30 = std::cos(0.5236), s30 = std::sin(0.5236);
  struct Case {
    double t[6];   // the image's unit square in user space
    bool clip;     // a triangle clip cuts the image
    bool earlier;  // a soft mask from a stencil is in force
  } cases[] = {
      {{20.5, 0, 0, 14.2, 10.3, 12.6}, false, false},                          // inside
      {{20, 0, 0, 18, -7.5, -5.2}, false, false},                              // over the left and bottom edges
      {{20, 0, 0, 15, 48.4, 40.7}, false, true},                               // over the right and top edges
      {{25 * c30, 25 * s30, -12 * s30, 12 * c30, 45, 20}, false, false},       // turned, over the right edge
      {{25 * c30, 25 * s30, -12 * s30, 12 * c30, 20, -4}, true, true},         // turned, clipped, masked
      {{-18, 0, 0, -16, 30, 35}, true, false},                                 // flipped both ways
      {{80, 0, 0, 70, -10, -10}, false, true},                                 // the whole page and beyond
      {{0.6, 0, 0, 0.7, 59.6, 49.5}, false, false},                            // under a pixel, in the corner
  };
  const std::vector<uint8_t> image = {0, 60, 120, 180, 240, 30};  // 3 x 2
  const std::vector<uint8_t> mask = {255, 200, 0, 90, 30, 255, 128, 255, 10, 255, 255, 70};  // 4 x 3
  const std::vector<uint8_t> stencilPaint = {1, 0, 0, 1};  // 2 x 2, 1 paints: the samples 0 1 | 1 0
  const double stencilT[6] = {40, 10, -10, 35, 12, 4};
  DevicePage page(kW, kH), ref(kW, kH);
  double base[6];
  std::copy(page.state->ctm, page.state->ctm + 6, base);
  auto grayMap = Map(8, new PdfDeviceGrayColorSpace());
  auto maskMap = Map(8, new PdfDeviceGrayColorSpace());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    page.Save();
    ref.Save();
    if (c.clip) {
      for (DevicePage* p : {&page, &ref}) {
        p->Polyline({5, 2, 55, 10, 25, 48});
        p->Clip();
      }
    }
    if (c.earlier) {
      SetUserMatrix(&page, base, stencilT);
      Bytes stencil({0x40, 0x80});
      page->SetSoftMaskFromImageMask(page.state.get(), nullptr, stencil.get(), 2, 2, false, false);
      // Reference: the stencil drawn in white into a plane of the whole page.
      SetUserMatrix(&ref, base, stencilT);
      double m[6];
      ImageMatrixOf(*ref.state, m);
      std::shared_ptr<RasterBitmap> plane = FullPlane(ref);
      RasterRenderer r(plane.get(), true, nullptr);
      const uint8_t zero[3] = {0, 0, 0}, full[3] = {255, 255, 255};
      r.Clear(zero, 0);
      r.SetFillPattern(std::make_unique<RasterSolidColor>(full));
      SampleRows rows{&stencilPaint, 2, 1};
      r.FillImageMask(StencilRowSource, &rows, 2, 2, m, false);
      ref.Renderer()->SetSharedSoftMask(plane);
    }
    SetUserMatrix(&page, base, c.t);
    SetUserMatrix(&ref, base, c.t);
    Bytes imageBytes(image), maskBytes(mask);
    page->DrawSoftMaskedImage(page.state.get(), nullptr, imageBytes.get(), 3, 2, grayMap.get(), maskBytes.get(), 4,
                              3, maskMap.get());
    {
      double m[6];
      ImageMatrixOf(*ref.state, m);
      std::shared_ptr<RasterBitmap> plane = FullPlane(ref);
      {
        RasterRenderer r(plane.get(), true, nullptr);
        const uint8_t zero[3] = {0, 0, 0};
        r.Clear(zero, 0);
        SampleRows rows{&mask, 4, 1};
        r.DrawImage(SampleRowSource, &rows, kMono8, false, 4, 3, m);
      }
      if (const RasterBitmap* earlier = ref.Renderer()->GetState()->GetSoftMask()) {
        for (int32_t y = 0; y < plane->GetHeight(); ++y) {
          for (int32_t x = 0; x < plane->GetWidth(); ++x) {
            uint8_t* v = plane->GetData() + y * plane->GetRowSize() + x;
            *v = static_cast<uint8_t>(Div255(*v * earlier->GetData()[y * earlier->GetRowSize() + x]));
          }
        }
      }
      ref.Renderer()->SaveState();
      ref.Renderer()->SetSharedSoftMask(plane);
      SampleRows rows{&image, 3, 3};
      ref.Renderer()->DrawImage(SampleRowSource, &rows, kBgr8, false, 3, 2, m);
      ref.Renderer()->RestoreState();
    }
    if (c.earlier) {
      // What follows under the earlier mask alone sees it cleared nowhere it was drawn.
      for (DevicePage* p : {&page, &ref}) {
        p->SetFillGray(0.5);
        p->Rect(0, 0, kW, kH);
        p->Fill();
      }
    }
    page.Restore();
    ref.Restore();
    const RasterBitmap* a = page->GetPageBitmap();
    const RasterBitmap* b = ref->GetPageBitmap();
    int32_t differing = 0, drawn = 0;
    for (int32_t y = 0; y < a->GetHeight(); ++y) {
      for (int32_t x = 0; x < a->GetWidth(); ++x) {
        uint8_t pa[3], pb[3];
        a->GetPixel(x, y, pa);
        b->GetPixel(x, y, pb);
        differing += pa[0] != pb[0] || a->GetAlpha(x, y) != b->GetAlpha(x, y);
        drawn += b->GetAlpha(x, y) != 0;
      }
    }
    EXPECT_EQ(differing, 0) << "case " << i;
    EXPECT_GT(drawn, 0) << "case " << i;
  }
}

TEST(RasterOutputDeviceImages, HostileSizesEndQuickly) {
  // Bounded by the test's ctest time limit (tests named "...Quickly" get a short one), not by a clock here.
  DevicePage page(40, 40);
  page.SetFillGray(0);
  Place(&page, 0, 0, 40, 40);
  auto map = Map(8, new PdfDeviceRgbColorSpace());
  {
    // Widths no data could back: refused before any row buffer exists; inline data are still consumed.
    Bytes bytes(std::vector<uint8_t>(64, 0));
    page->DrawImageMask(page.state.get(), nullptr, bytes.get(), 1 << 30, 4, false, true);
    EXPECT_EQ(bytes.Left(), 0);
    Bytes rgb(std::vector<uint8_t>(64, 0));
    page->DrawImage(page.state.get(), nullptr, rgb.get(), INT32_MAX, 2, map.get(), nullptr, false);
  }
  {
    // Heights far beyond the data end with the data; the rows never delivered are not drawn, and the few that
    // were cover no whole device row.
    Bytes bytes(std::vector<uint8_t>(300, 0));
    page->DrawImage(page.state.get(), nullptr, bytes.get(), 10, INT32_MAX, map.get(), nullptr, true);
    EXPECT_EQ(bytes.Left(), 0);
    Bytes mask(std::vector<uint8_t>(300, 0));
    page->DrawImageMask(page.state.get(), nullptr, mask.get(), 8, INT32_MAX, false, true);
    EXPECT_EQ(mask.Left(), 0);
    EXPECT_EQ(page.At(20, 20), 255);
  }
  {
    // A mask spread a millionfold over the page, upright and turned.
    DevicePage big(40, 40);
    big.SetFillGray(0);
    big.state->ConcatTransform(4e7, 3e7, -3e7, 4e7, -1e7, -2e7);
    big->UpdateTransform(big.state.get(), 0, 0, 0, 0, 0, 0);
    Bytes mask(std::vector<uint8_t>(32, 0x0F));
    big->DrawImageMask(big.state.get(), nullptr, mask.get(), 8, 32, false, false);
  }
}

TEST(RasterOutputDeviceImages, PagesCutTo14400PointsSkipHugeImages) {
  // On a page that was cut to 14400 points, an image wider than 14400 samples is not drawn.
  for (double width : {20000.0, 100.0}) {
    DevicePage page(width, 720, 1);
    Place(&page, 0, 0, width, 720);
    Bytes image(std::vector<uint8_t>(20000, 0));
    auto map = Map(8, new PdfDeviceGrayColorSpace());
    page->DrawImage(page.state.get(), nullptr, image.get(), 20000, 1, map.get(), nullptr, false);
    page->EndPage();
    EXPECT_EQ(page->IsPageSizeLimited(), width > 14400);
    EXPECT_EQ(page.At(0, 5), width > 14400 ? 255 : 0) << width;
  }
}

TEST(RasterOutputDeviceImages, InlineImageDataAreReadToTheirEndEvenWhenOffThePage) {
  // Only the first rows of this stencil mask land on the page, but its data must all be read: otherwise the
  // bytes " EI" inside it would end the image early and the rest would run as content, painting red.
  const std::string content =
      "0 g q 20 0 0 40 0 -38 cm BI /W 8 /H 29 /IM true ID\n"
      "xx EI 1 0 0 rg 0 0 40 40 re f EI Q 39 20 1 1 re f";
  const uint8_t white[3] = {255, 255, 255};
  RasterOutputDevice device(kBgr8, 1, false, white, true, true);
  RunPage(&device, content);
  uint8_t c[3];
  device.GetPageBitmap()->GetPixel(20, 20, c);
  EXPECT_EQ(c[1], 255) << "red fill ran";
  device.GetPageBitmap()->GetPixel(39, 19, c);
  EXPECT_EQ(c[0], 0) << "content after the image did not run";
}

TEST(RasterOutputDeviceImages, RandomInlineImagesRunCleanAndQuickly) {
  // Inline images with random sizes, depths, colour spaces, decodes, masks, transforms and data lengths,
  // interpreted onto a page with and without a clip: nothing may crash, leak or take long.
  std::mt19937 rng(1234);
  auto pick = [&](std::initializer_list<const char*> options) {
    return std::string(options.begin()[rng() % options.size()]);
  };
  int drawn = 0;
  for (int round = 0; round < 150; ++round) {
    std::string content = round % 2 ? "q 5 5 30 30 re W n " : "q ";
    for (int k = 0; k < 3; ++k) {
      content += pick({"20 0 0 20 5 5", "0 30 -30 0 35 5", "-25 3 4 -25 30 30", "1e6 0 0 1e6 -5e5 -5e5",
                       "0.01 0 0 0.01 10 10", "1e300 0 0 1 0 0", "1 2 2 4 0 0", "40 0 0 -40 0 40"}) +
                 " cm BI /W " + pick({"1", "3", "8", "17", "0", "-4", "100000", "2147483647"}) + " /H " +
                 pick({"1", "2", "9", "0", "2147483647"}) + " " +
                 pick({"/IM true", "/IM true /D [1 0]", "/BPC 8 /CS /G", "/BPC 1 /CS /G /D [1 0]", "/BPC 4 /CS /RGB",
                       "/BPC 16 /CS /RGB", "/BPC 2 /CS [/I /RGB 1 <FF000000FF00>]", "/BPC 8 /CS [/I /RGB 0 <>]",
                       "/BPC 3 /CS /G", "/BPC 8 /CS /CMYK /D [0 1 0 1]", "/BPC 8 /CS /RGB /Mask [0 10 0 10 0 10]",
                       "/BPC 0 /CS /G"}) +
                 " ID\n";
      const int bytes = static_cast<int>(rng() % 200);
      for (int i = 0; i < bytes; ++i) {
        char c = static_cast<char>(rng() & 0xFF);
        if (c == 'E') c = 'e';
        content += c;
      }
      content += "\nEI ";
    }
    content += "Q 0 0 1 1 re f";
    const uint8_t white[3] = {255, 255, 255};
    RasterOutputDevice device(round % 3 ? kBgr8 : kMono8, 1, false, white, true, round % 4 != 0);
    RunPage(&device, content);
    // Something besides the final one-point square was drawn.
    drawn += PixelsBelow(*device.GetPageBitmap(), 255) > 1;
  }
  // Most random images lack data for their rows, which are then left undrawn; the rest still draw.
  EXPECT_GT(drawn, 40);
}

TEST(RasterOutputDeviceImages, StencilMaskInsideAType3GlyphUsesGlyphRounding) {
  // A Type 3 glyph whose procedure (with d1, so it is drawn into a glyph bitmap of its own) paints an inline
  // stencil mask over the middle half of the glyph box. At 20 points on whole pixels the mask spans 10 pixel
  // widths: glyph rounding takes the 10 x 10 pixels whose centres lie inside, where page rounding would
  // take 11 x 11.
  const std::string proc = "1 0 0 0 1 1 d1 q 0.5 0 0 0.5 0.25 0.25 cm BI /W 8 /H 4 /IM true ID\n" +
                           std::string(4, '\0') + "\nEI Q";
  const std::string content = "0 g BT /T3 20 Tf 20 20 Td (a) Tj ET";
  pdftest::PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
              "/Resources << /Font << /T3 5 0 R >> >> >>");
  b.Stream(4, "", content);
  b.Object(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
              "/Encoding << /Type /Encoding /Differences [97 /m] >> /FirstChar 97 /LastChar 97 /Widths [1] "
              "/CharProcs << /m 6 0 R >> /Resources << >> >>");
  b.Stream(6, "", proc);
  b.ClassicXref("/Root 1 0 R");
  pdftest::FileDocument doc(b.Data());
  ASSERT_TRUE(doc->IsOk());
  const uint8_t white[3] = {255, 255, 255};
  RasterOutputDevice device(kRgb8, 1, false, white, true, true);
  device.StartDocument(doc->GetXref());
  doc->DisplayPage(&device, 1, 72, 72, 0, false, true, true, nullptr, nullptr);
  EXPECT_EQ(PixelsBelow(*device.GetPageBitmap(), 128), 100);
}

// An image whose decode is refused or fails is not drawn: the page keeps what lies under it. One that fails
// part-way draws the rows it decoded and leaves the rest.
TEST(RasterOutputDeviceImages, RefusedAndDamagedImagesLeaveThePageUnderThem) {
  // A bi-level page no memory could hold, and a JPEG 2000 file cut inside its header.
  const std::vector<uint8_t> hugePage = {0, 0, 0, 0, 48, 0, 1, 0, 0, 0, 19, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<unsigned char> jp2 =
      testsupport::ReadFileBytes(testsupport::SharedDir() + "/corpus/decoders/jpeg2000/buggie-gray.jpf");
  ASSERT_GT(jp2.size(), 200u);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int bits;
    bool jbig2;
  };
  const Case cases[] = {
      {"refused bi-level page", hugePage, 1, true},
      {"damaged JPEG 2000", std::vector<uint8_t>(jp2.begin(), jp2.begin() + 120), 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevicePage page(40, 40);
    Place(&page, 0, 0, 40, 40);
    Bytes data(c.data);
    PdfValue none;
    PdfStream* stream = c.jbig2 ? static_cast<PdfStream*>(new PdfJbig2Decoder(data.stream.release(), &none))
                                : new PdfJpxDecoder(data.stream.release());
    auto map = Map(c.bits, new PdfDeviceGrayColorSpace());
    page->DrawImage(page.state.get(), nullptr, stream, 20, 20, map.get(), nullptr, false);
    delete stream;
    page->EndPage();
    EXPECT_EQ(PixelsBelow(*page->GetPageBitmap(), 255), 0);
  }

  // Ten rows of twenty: the top half of the image is drawn, the bottom half is not.
  DevicePage page(40, 40);
  Place(&page, 0, 0, 40, 40);
  Bytes rows(std::vector<uint8_t>(20 * 10, 0x40));
  auto map = Map(8, new PdfDeviceGrayColorSpace());
  page->DrawImage(page.state.get(), nullptr, rows.get(), 20, 20, map.get(), nullptr, false);
  page->EndPage();
  for (int32_t y = 0; y < 40; ++y) EXPECT_EQ(page.At(10, y), y < 20 ? 0x40 : 255) << y;
}
