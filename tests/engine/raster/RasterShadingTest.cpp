// Shadings drawn by the raster device: the colour sources, the painted areas (extends, the hole of a radial
// shading, mesh outlines), the bounds on hostile meshes, and pages from outside writers against MuPDF.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DeviceTestHelpers.h"
#include "RenderCompareSupport.h"
#include "base/ByteString.h"
#include "engine/content/PdfShading.h"
#include "engine/document/PdfDocument.h"
#include "support/TestSupport.h"
#include "tests/engine/document/PdfFileBuilder.h"
#include "engine/raster/RasterMeshColors.h"
#include "engine/raster/RasterShadingColors.h"

using devicetest::DevicePage;
using devicetest::LinearFunction;

namespace {

// A gray shading of the given kind whose colour runs from black at t = 0 to white at t = 1.
template <typename T>
std::unique_ptr<T> GrayShading() {
  auto s = std::make_unique<T>();
  s->colorSpace = new PdfDeviceGrayColorSpace();
  s->functions.functions[0] = std::make_unique<LinearFunction>(0, 1);
  s->functions.count = 1;
  return s;
}

std::string Fixture(const std::string& name) { return testsupport::SourceDir() + "/tests/fixtures/shading/" + name; }

}  // namespace

TEST(RasterShadingColors, RadialParameterIsTheLargestCircleThroughThePoint) {
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  std::vector<uint8_t> table(RasterShadingColors::kTableSize, 0);
  // Concentric circles of radius 10 and 50: the parameter grows with the distance from the centre.
  const double nested[6] = {0, 0, 10, 0, 0, 50};
  RasterRadialColors rings(identity, table, 1, nested, 0, 1);
  EXPECT_NEAR(rings.ParameterAt(30, 0), 0.5, 1e-9);
  EXPECT_NEAR(rings.ParameterAt(0, -50), 1, 1e-9);
  // Two equal circles side by side: where both pass through a point, the later one counts.
  const double side[6] = {0, 0, 10, 10, 0, 10};
  RasterRadialColors cone(identity, table, 1, side, 0, 1);
  EXPECT_NEAR(cone.ParameterAt(5, 0), 0.5, 1e-9);   // on the circle at s = 0.5 only (as its leftmost point)
  EXPECT_NEAR(cone.ParameterAt(20, 0), 1, 1e-9);
  EXPECT_NEAR(cone.ParameterAt(10, 10), 1, 1e-9);   // top of the last circle
}

TEST(RasterMeshColors, TrianglesSharingAnEdgeLeaveNoGap) {
  RasterMeshColors colors(0, 0, 20, 20, 1, 1);
  const uint8_t black[1] = {0}, white[1] = {255};
  const double ax[3] = {0, 20, 0}, ay[3] = {0, 0, 20};
  const double bx[3] = {20, 20, 0}, by[3] = {0, 20, 20};
  const uint8_t* ca[3] = {black, white, white};
  const uint8_t* cb[3] = {white, white, white};
  // All 400 pixels; the 20 whose centres lie on the shared diagonal belong to both.
  EXPECT_EQ(colors.PaintTriangle(ax, ay, ca) + colors.PaintTriangle(bx, by, cb), 420);
  uint8_t c[3];
  colors.GetColor(0, 0, c);
  EXPECT_LT(c[0], 16);  // next to the black corner
  colors.GetColor(10, 0, c);
  EXPECT_NEAR(c[0], 134, 8);  // half way along the first edge
  colors.GetColor(19, 19, c);
  EXPECT_EQ(c[0], 255);
  colors.GetColor(-100, 500, c);  // outside: the nearest pixel
  EXPECT_EQ(c[0], 255);
}

TEST(RasterShadingDevice, AxialShadingPaintsOnlyWhereItExtends) {
  for (int run = 0; run < 4; ++run) {
    const int extend = run & 1;
    // Colour and gray pages alike.
    DevicePage page(100, 20, 72, run < 2 ? kBgr8 : kMono8);
    auto s = GrayShading<PdfAxialShading>();
    const double coords[4] = {25, 0, 75, 0};
    s->SetCoords(coords);
    s->extend0 = s->extend1 = extend;
    EXPECT_TRUE(page->FillAxialShading(page.state.get(), s.get()));
    // Inside the axis the gray rises from black to white.
    EXPECT_LT(page.At(26, 10), 16);
    EXPECT_NEAR(page.At(50, 10), 128, 6);
    EXPECT_GT(page.At(73, 10), 240);
    // Before the start: black when extended, else the paper (white) untouched.
    EXPECT_EQ(page.At(5, 10), extend ? 0 : 255) << run;
  }
}

TEST(RasterShadingDevice, RadialShadingLeavesTheInnerDiskUnlessExtended) {
  for (int extend = 0; extend < 2; ++extend) {
    DevicePage page(100, 100);
    auto s = GrayShading<PdfRadialShading>();
    const double coords[6] = {50, 50, 10, 50, 50, 40};
    s->SetCoords(coords);
    s->extend0 = extend;
    page.SetFillGray(0.5);
    page.Rect(0, 0, 100, 100);  // a gray backdrop, to tell the paper from the shading
    page.Fill();
    EXPECT_TRUE(page->FillRadialShading(page.state.get(), s.get()));
    EXPECT_EQ(page.At(50, 50), extend ? 0 : 128) << extend;  // the centre: inside the first circle
    EXPECT_NEAR(page.At(50 + 25, 50), 128, 8);               // half way between the circles
    EXPECT_EQ(page.At(95, 50), 128);                          // outside the last circle, not extended
  }
}

TEST(RasterShadingDevice, MeshPaintsItsTrianglesOnlyAndTheirColoursBlend) {
  DevicePage page(100, 100);
  auto mesh = std::make_unique<PdfTriangleMeshShading>(kShadingFreeTriangles);
  mesh->colorSpace = new PdfDeviceGrayColorSpace();
  mesh->vertexCount = 3;
  mesh->vertices = CheckedAllocArrayOf<PdfShadingVertex>(3);
  const double xy[3][2] = {{10, 10}, {90, 10}, {10, 90}};  // user space, y up
  for (int32_t k = 0; k < 3; ++k) {
    mesh->vertices[k] = PdfShadingVertex{};
    mesh->vertices[k].x = xy[k][0];
    mesh->vertices[k].y = xy[k][1];
    mesh->vertices[k].color.c[0] = k == 0 ? 0 : 65536;
  }
  mesh->triangleCount = 1;
  mesh->triangles = CheckedAllocArrayOf<int32_t[3]>(1);
  mesh->triangles[0][0] = 0;
  mesh->triangles[0][1] = 1;
  mesh->triangles[0][2] = 2;
  EXPECT_TRUE(page->FillTriangleMeshShading(page.state.get(), mesh.get()));
  // Rows count from the top: user y 10 is row 90.
  EXPECT_LT(page.At(11, 88), 20);          // by the black corner
  EXPECT_NEAR(page.At(50, 88), 128, 12);   // half way to a white corner
  EXPECT_EQ(page.At(80, 20), 255);         // beyond the long edge: untouched paper
  EXPECT_EQ(page.At(5, 50), 255);
}

TEST(RasterShadingDevice, HostileMeshesEndQuicklyWithinBounds) {
  // Bounded by the test's ctest time limit (tests named "...Quickly" get a short one), not by a clock here.
  DevicePage page(200, 200);
  // The most patches a mesh can hold, each covering the whole page many times over.
  auto patches = std::make_unique<PdfPatchMeshShading>(kShadingTensor);
  patches->colorSpace = new PdfDeviceGrayColorSpace();
  patches->patchCount = kPdfMaxMeshPatches;
  patches->patches = CheckedAllocArrayOf<PdfShadingPatch>(patches->patchCount);
  for (int32_t p = 0; p < patches->patchCount; ++p) {
    PdfShadingPatch& patch = patches->patches[p];
    patch = PdfShadingPatch{};
    for (int32_t i = 0; i < 4; ++i) {
      for (int32_t j = 0; j < 4; ++j) {
        patch.x[i][j] = (j % 2 ? 1e4 : -1e4) + p;
        patch.y[i][j] = (i % 2 ? 1e4 : -1e4);
      }
    }
    patch.color[0][0].c[0] = 65536;
  }
  EXPECT_TRUE(page->FillPatchMeshShading(page.state.get(), patches.get()));
  // Triangles with coordinates far beyond any bitmap, and ones that are not numbers.
  auto triangles = std::make_unique<PdfTriangleMeshShading>(kShadingFreeTriangles);
  triangles->colorSpace = new PdfDeviceGrayColorSpace();
  triangles->vertexCount = 3 * 4096;
  triangles->vertices = CheckedAllocArrayOf<PdfShadingVertex>(triangles->vertexCount);
  triangles->triangleCount = 4096;
  triangles->triangles = CheckedAllocArrayOf<int32_t[3]>(triangles->triangleCount);
  for (int32_t t = 0; t < triangles->triangleCount; ++t) {
    for (int32_t k = 0; k < 3; ++k) {
      PdfShadingVertex& v = triangles->vertices[3 * t + k];
      v = PdfShadingVertex{};
      v.x = t % 3 == 0 ? NAN : (k == 1 ? 1e300 : -1e9 * (k + 1));
      v.y = k == 2 ? 1e12 : -1e12;
      triangles->triangles[t][k] = 3 * t + k;
    }
  }
  EXPECT_TRUE(page->FillTriangleMeshShading(page.state.get(), triangles.get()));
  // Smooth shadings with geometry far out of range, or not numbers.
  for (double v : {1e300, -1e300, 1e-300, double(NAN), double(INFINITY)}) {
    auto axial = GrayShading<PdfAxialShading>();
    const double a[4] = {0, 0, v, v};
    axial->SetCoords(a);
    axial->extend0 = axial->extend1 = 1;
    EXPECT_TRUE(page->FillAxialShading(page.state.get(), axial.get()));
    for (int32_t k = 0; k < 3; ++k) {
      auto radial = GrayShading<PdfRadialShading>();
      double r[6] = {10, 10, 5, 50, 50, 40};
      r[k * 2 + (k == 0 ? 0 : 1)] = v;
      radial->SetCoords(r);
      radial->extend0 = radial->extend1 = 1;
      EXPECT_TRUE(page->FillRadialShading(page.state.get(), radial.get()));
    }
    auto function = std::make_unique<PdfFunctionShading>();
    function->colorSpace = new PdfDeviceGrayColorSpace();
    function->matrix[0] = v;
    function->matrix[4] = v;
    EXPECT_TRUE(page->FillFunctionShading(page.state.get(), function.get()));
  }
}

TEST(RasterShadingDevice, CostlyFunctionsEndQuickly) {
  // Shadings of every smooth kind whose colour function is a calculator program of a million steps: the device
  // samples it a few times and interpolates, instead of a thousand times or once per grid point.
  std::string program = "{";
  for (int i = 0; i < 500000; ++i) program += " 1 pop";
  program += " }";
  const std::string fn = "/Function 9 0 R";
  pdftest::PdfFileBuilder b("%PDF-1.4\n");
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Shading << "
              "/A << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] " + fn + " >> "
              "/R << /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 0 50 50 50] " + fn + " >> "
              "/F << /ShadingType 1 /ColorSpace /DeviceGray /Matrix [100 0 0 100 0 0] /Function 10 0 R >> >> >> >>");
  b.Stream(4, "", "/A sh /R sh /F sh");
  b.Stream(9, "/FunctionType 4 /Domain [0 1] /Range [0 1]", program);
  b.Stream(10, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop " + program.substr(1));
  b.ClassicXref("/Root 1 0 R");
  testsupport::ScratchDir dir;
  const std::string path = dir.File("costly.pdf");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(b.Data().data(), 1, b.Data().size(), f);
  std::fclose(f);
  PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_TRUE(doc.IsOk());
  const uint8_t white[3] = {255, 255, 255};
  RasterOutputDevice device(kRgb8, 1, false, white, true, true);
  device.StartDocument(doc.GetXref());
  doc.DisplayPage(&device, 1, 72, 72, 0, false, true, true, nullptr, nullptr);
  uint8_t c[3];
  device.GetPageBitmap()->GetPixel(50, 50, c);
  // The programs hand back their input (the function kind drops y): the last shading is gray x, half way here.
  EXPECT_NEAR(c[0], 128, 4);
}

TEST(RasterShadingCompare, PagesFromOutsideWritersMatchMutool) {
  if (!testsupport::HaveProgram("mutool")) GTEST_FAIL() << "mutool missing";
  // Every shading type, from ps2pdf, cairo and reportlab (tests/fixtures/shading/make_shadings.py).
  std::string out;
  EXPECT_TRUE(rendercompare::RenderCompare(
      {Fixture("shadings.pdf"), Fixture("meshes.pdf"), Fixture("cairo.pdf:1"), Fixture("cairo.pdf:2"),
       Fixture("cairo.pdf:3"), Fixture("reportlab.pdf"), Fixture("patterns.pdf:6")},
      100, false, rendercompare::Limits(), &out))
      << out;
  // Tiling patterns: MuPDF repeats a cell at whole-pixel steps, where this device places each cell at its
  // own rounded position, so fine patterns drift apart by a pixel every few cells; the edges that differ
  // count as far. The limits still fail a pattern that is missing, misplaced or wrongly coloured.
  rendercompare::Limits tiling;
  tiling.maxMean = 14;
  tiling.maxFraction = 0.08;
  EXPECT_TRUE(rendercompare::RenderCompare({Fixture("patterns.pdf:1"), Fixture("patterns.pdf:2"),
                                            Fixture("patterns.pdf:3"), Fixture("patterns.pdf:4"),
                                            Fixture("patterns.pdf:5"), Fixture("patterns.pdf:7"),
                                            Fixture("cairo.pdf:4")},
                                           100, false, tiling, &out))
      << out;
}
