// Shading and pattern objects as read from their dictionaries and streams: defaults, malformed entries,
// the bit-packed mesh data of types 4 to 7 and the bounds on hostile meshes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ObjectFixture.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfPattern.h"
#include "engine/content/PdfShading.h"

namespace {

constexpr const char* kRed = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

std::unique_ptr<PdfShading> ParseShading(ObjectFixture* f, const std::string& text) {
  PdfValue v;
  f->Parse(text, &v);
  return std::unique_ptr<PdfShading>(PdfShading::Parse(&v));
}

std::unique_ptr<PdfPattern> ParsePattern(ObjectFixture* f, const std::string& text) {
  PdfValue v;
  f->Parse(text, &v);
  return std::unique_ptr<PdfPattern>(PdfPattern::Parse(&v));
}

// The triangles of a mesh as "a b c" strings.
std::vector<std::string> Triangles(const PdfShading* s) {
  const auto* mesh = static_cast<const PdfTriangleMeshShading*>(s);
  std::vector<std::string> out;
  for (int32_t i = 0; i < mesh->triangleCount; ++i) {
    out.push_back(std::to_string(mesh->triangles[i][0]) + " " + std::to_string(mesh->triangles[i][1]) + " " +
                  std::to_string(mesh->triangles[i][2]));
  }
  return out;
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace

TEST(PdfShading, DictionariesThatDoNotMakeAShading) {
  ObjectFixture f;
  const std::string rgb = std::string("/ColorSpace /DeviceRGB ") + kRed;
  for (const std::string& text : std::vector<std::string>{
           "<< /ShadingType 2 /Coords [0 0 1 1 1] " + rgb + " >>",         // Coords of 5
           "<< /ShadingType 3 /Coords [0 0 1 1 1] " + rgb + " >>",         // radial needs 6
           "<< /ShadingType 2.0 /Coords [0 0 1 1] " + rgb + " >>",         // a real type
           "<< /ShadingType 8 " + rgb + " >>",                            // no such type
           "<< /ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1] " +
               rgb + " >>",                                                // a mesh as a plain dictionary
           "<< /ShadingType 2 /Coords [0 0 1 1] /ColorSpace /Nonsense " + std::string(kRed) + " >>",
           std::string("<< /ShadingType 2 /Coords [0 0 1 1] /ColorSpace /DeviceRGB /Function 5 >>"),
       }) {
    EXPECT_EQ(ParseShading(&f, text), nullptr) << text;
  }
  // 33 functions are too many; 32 are fine.
  std::string many = "[";
  for (int i = 0; i < 33; ++i) many += " << /FunctionType 2 /Domain [0 1] /N 1 >>";
  EXPECT_EQ(ParseShading(&f, "<< /ShadingType 2 /Coords [0 0 1 1] /ColorSpace /DeviceGray /Function " + many + "] >>"),
            nullptr);
}

TEST(PdfShading, AxialAndFunctionEntriesAndTheirDefaults) {
  ObjectFixture f;
  auto axial = ParseShading(&f, std::string("<< /ShadingType 2 /Coords [1 2 3 4] /Domain [0 1 2] /Extend [true false] "
                                            "/ColorSpace /DeviceRGB /Background [0.5] /BBox [0 0 5] ") +
                                    kRed + " >>");
  ASSERT_NE(axial, nullptr);
  const auto* a = static_cast<const PdfAxialShading*>(axial.get());
  EXPECT_EQ(a->x1, 3);
  EXPECT_EQ(a->y1, 4);
  EXPECT_EQ(a->t0, 0);
  EXPECT_EQ(a->t1, 1);  // a Domain of 3 elements keeps the default
  EXPECT_EQ(a->extend0, 1);
  EXPECT_EQ(a->extend1, 0);
  EXPECT_EQ(a->backgroundSet, 0);  // one value for three components
  EXPECT_EQ(a->bboxSet, 0);
  PdfColor c;
  a->ColorAt(0.5, &c);
  EXPECT_EQ(c.c[0], 32768);
  EXPECT_EQ(c.c[2], 32768);

  auto fn = ParseShading(&f, "<< /ShadingType 1 /Domain [0 2 10 20] /ColorSpace /DeviceRGB /Background [0.5 0.25 1] "
                             "/BBox [1 2 3 4] /Function [] >>");
  ASSERT_NE(fn, nullptr);
  const auto* s = static_cast<const PdfFunctionShading*>(fn.get());
  EXPECT_EQ(s->x0, 0);
  EXPECT_EQ(s->x1, 2);
  EXPECT_EQ(s->y0, 10);
  EXPECT_EQ(s->y1, 20);
  ASSERT_EQ(s->backgroundSet, 1);
  EXPECT_EQ(s->background.c[0], 32768);
  EXPECT_EQ(s->background.c[1], 16384);
  EXPECT_EQ(s->background.c[2], 65536);
  EXPECT_EQ(s->bboxSet, 1);
  EXPECT_EQ(s->bbox[3], 4);
  // No functions: every colour is black.
  s->ColorAt(1, 15, &c);
  EXPECT_EQ(c.c[0], 0);
  EXPECT_EQ(c.c[1], 0);

  // A clone stands on its own.
  std::unique_ptr<PdfShading> copy(axial->Clone());
  axial.reset();
  static_cast<const PdfAxialShading*>(copy.get())->ColorAt(1, &c);
  EXPECT_EQ(c.c[2], 65536);
}

TEST(PdfShading, FreeFormTrianglesFollowTheirEdgeFlags) {
  ObjectFixture f;
  // Seven vertices of 4 bytes (flag, x, y, gray) with flags 0, x, x, 1, 2, 0, x.
  std::string data;
  for (int flag : {0, 9, 9, 1, 2, 0, 9}) data += Bytes({flag, 10, 20, 128});
  auto s = ParseShading(&f, ObjectFixture::Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                                  "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                                                  data));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(static_cast<const PdfTriangleMeshShading*>(s.get())->vertexCount, 7);
  EXPECT_EQ(Triangles(s.get()), (std::vector<std::string>{"0 1 2", "1 2 3", "1 3 4"}));
  double x[3], y[3];
  PdfColor c[3];
  static_cast<const PdfTriangleMeshShading*>(s.get())->FetchTriangle(0, x, y, c);
  EXPECT_EQ(x[0], 10);
  EXPECT_EQ(y[0], 20);
  EXPECT_EQ(c[0].c[0], PdfColorComponentFromDouble(128.0 / 255));

  // 14 bits a vertex (2 flag, 4 + 4 coordinates, 4 colour): the last 2 bits of the second byte are skipped.
  s = ParseShading(&f, ObjectFixture::Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 4 "
                                             "/BitsPerComponent 4 /BitsPerFlag 2 /Decode [0 15 0 15 0 15]",
                                             Bytes({0x06, 0xC3, 0x0A, 0x6C, 0x0F, 0xF0, 0x3F, 0xFC})));
  ASSERT_NE(s, nullptr);
  const auto* mesh = static_cast<const PdfTriangleMeshShading*>(s.get());
  ASSERT_EQ(mesh->vertexCount, 4);
  // 00 0001 1011 0000 | 11: x 1, y 11, colour 0; then 00 0010 1001 1011 | 00: x 2, y 9, colour 11. The fourth
  // vertex has flag 0 and starts a triangle that never ends.
  EXPECT_EQ(mesh->vertices[0].x, 1);
  EXPECT_EQ(mesh->vertices[0].y, 11);
  EXPECT_EQ(mesh->vertices[1].x, 2);
  EXPECT_EQ(mesh->vertices[1].y, 9);
  EXPECT_EQ(mesh->vertices[1].color.c[0], 11 * 65536);
  EXPECT_EQ(mesh->triangleCount, 1);
}

TEST(PdfShading, LatticeRowsMakeTwoTrianglesPerCell) {
  ObjectFixture f;
  auto lattice = [&](int vertices, int perRow) {
    std::string data;
    for (int i = 0; i < vertices; ++i) data += Bytes({i, i, 0});
    return ParseShading(&f, ObjectFixture::Stream("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                                  "/BitsPerComponent 8 /VerticesPerRow " +
                                                      std::to_string(perRow) + " /Decode [0 1 0 1 0 1]",
                                                  data));
  };
  const std::vector<std::string> nine = {"0 1 3", "1 3 4", "1 2 4", "2 4 5", "3 4 6", "4 6 7", "4 5 7", "5 7 8"};
  auto s = lattice(9, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Triangles(s.get()), nine);
  s = lattice(10, 3);  // the tenth vertex makes no row
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Triangles(s.get()), nine);
  // A row of one vertex has no cells: such a lattice is refused, as are widths that read nothing.
  EXPECT_EQ(lattice(9, 1), nullptr);
  EXPECT_EQ(lattice(9, 0), nullptr);
  EXPECT_EQ(ParseShading(&f, ObjectFixture::Stream("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 0 "
                                                   "/BitsPerComponent 8 /VerticesPerRow 2 /Decode [0 1 0 1 0 1]",
                                                   "abc")),
            nullptr);
  EXPECT_EQ(ParseShading(&f, ObjectFixture::Stream("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                                   "/BitsPerComponent 8 /VerticesPerRow 2 /Decode [0 1 0 1 0]",
                                                   "abc")),
            nullptr);
}

TEST(PdfShading, PatchesShareEdgesWithThePreviousPatch) {
  ObjectFixture f;
  // Type 7 with 8-bit values. Patch 1: flag 0, sixteen points (k, k), four gray corners.
  std::string data = Bytes({0});
  for (int k = 0; k < 16; ++k) data += Bytes({k * 10, k * 10 + 1});
  data += Bytes({10, 20, 30, 40});
  // Patch 2: flag 2, twelve points, two corners.
  data += Bytes({2});
  for (int k = 0; k < 12; ++k) data += Bytes({200 + k, 200 + k});
  data += Bytes({50, 60});
  // Patch 3 is cut short: dropped.
  data += Bytes({0, 1, 2, 3});
  auto s = ParseShading(&f, ObjectFixture::Stream("/ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                                  "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 255]",
                                                  data));
  ASSERT_NE(s, nullptr);
  const auto* mesh = static_cast<const PdfPatchMeshShading*>(s.get());
  ASSERT_EQ(mesh->patchCount, 2);
  const PdfShadingPatch& p = mesh->patches[0];
  const PdfShadingPatch& q = mesh->patches[1];
  // Points of the first patch in the listed order: p00 p01 p02 p03 p13 p23 p33 p32 p31 p30 p20 p10 p11 p12 p22 p21.
  EXPECT_EQ(p.x[0][3], 30);
  EXPECT_EQ(p.x[3][3], 60);
  EXPECT_EQ(p.x[3][0], 90);
  EXPECT_EQ(p.x[2][1], 150);
  EXPECT_EQ(p.color[0][0].c[0], 10 * 65536);
  EXPECT_EQ(p.color[0][1].c[0], 20 * 65536);
  EXPECT_EQ(p.color[1][1].c[0], 30 * 65536);
  EXPECT_EQ(p.color[1][0].c[0], 40 * 65536);
  // Flag 2: the first row is p33, p32, p31, p30 of the previous patch, with its colours of p33 and p30.
  EXPECT_EQ(q.x[0][0], p.x[3][3]);
  EXPECT_EQ(q.x[0][1], p.x[3][2]);
  EXPECT_EQ(q.x[0][3], p.x[3][0]);
  EXPECT_EQ(q.color[0][0].c[0], 30 * 65536);
  EXPECT_EQ(q.color[0][1].c[0], 40 * 65536);
  EXPECT_EQ(q.x[1][3], 200);
  EXPECT_EQ(q.color[1][1].c[0], 50 * 65536);
  EXPECT_EQ(q.color[1][0].c[0], 60 * 65536);
}

TEST(PdfShading, CoonsPatchOfAFlatSquareHasEvenInteriorPoints) {
  ObjectFixture f;
  // A square 0..30 with its boundary control points at thirds: the interior points fall on the grid.
  const int ring[12][2] = {{0, 0}, {0, 10}, {0, 20}, {0, 30}, {10, 30}, {20, 30},
                           {30, 30}, {30, 20}, {30, 10}, {30, 0}, {20, 0}, {10, 0}};
  std::string data = Bytes({0});
  for (const auto& pt : ring) data += Bytes({pt[0], pt[1]});
  data += Bytes({0, 0, 0, 0});
  auto s = ParseShading(&f, ObjectFixture::Stream("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                                  "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                                                  data));
  ASSERT_NE(s, nullptr);
  const PdfShadingPatch& p = static_cast<const PdfPatchMeshShading*>(s.get())->patches[0];
  EXPECT_NEAR(p.x[1][1], 10, 1e-9);
  EXPECT_NEAR(p.y[1][1], 10, 1e-9);
  EXPECT_NEAR(p.x[1][2], 10, 1e-9);
  EXPECT_NEAR(p.y[1][2], 20, 1e-9);
  EXPECT_NEAR(p.x[2][1], 20, 1e-9);
  EXPECT_NEAR(p.y[2][2], 20, 1e-9);
}

TEST(PdfShading, HugeMeshDataStopsAtTheVertexBound) {
  ObjectFixture f;
  // A small run-length stream of one-byte vertices that expands far beyond the bound: reading stops there.
  std::string runs;
  for (int32_t i = 0; i < kPdfMaxMeshVertices / 128 + 16; ++i) runs += Bytes({129, 0});
  runs += Bytes({128});
  auto s = ParseShading(&f, ObjectFixture::Stream("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 1 "
                                                  "/BitsPerComponent 1 /VerticesPerRow 1024 /Decode [0 1 0 1 0 1] "
                                                  "/Filter /RunLengthDecode",
                                                  runs));
  ASSERT_NE(s, nullptr);
  const auto* mesh = static_cast<const PdfTriangleMeshShading*>(s.get());
  EXPECT_EQ(mesh->vertexCount, kPdfMaxMeshVertices);
  EXPECT_EQ(mesh->triangleCount, 2 * (kPdfMaxMeshVertices / 1024 - 1) * 1023);
}

TEST(PdfPattern, TilingPatternEntriesAndDefaults) {
  ObjectFixture f;
  auto p = ParsePattern(&f, ObjectFixture::Stream("/PatternType 1", ""));
  ASSERT_NE(p, nullptr);
  auto* t = static_cast<PdfTilingPattern*>(p.get());
  EXPECT_EQ(t->paintType, 1);
  EXPECT_EQ(t->tilingType, 1);
  EXPECT_EQ(t->bbox[2], 1);
  EXPECT_EQ(t->xStep, 1);
  EXPECT_TRUE(t->resources.IsNull());
  EXPECT_EQ(t->matrix[0], 1);
  EXPECT_TRUE(t->cellContent.IsStream());

  p = ParsePattern(&f, ObjectFixture::Stream("/PatternType 1 /PaintType 2 /BBox [0 0 /N 10] /XStep -20 /YStep 5 "
                                             "/Matrix [2 0 0 /x 0 0] /Resources << >>",
                                             "0 0 1 1 re f"));
  ASSERT_NE(p, nullptr);
  t = static_cast<PdfTilingPattern*>(p.get());
  EXPECT_EQ(t->paintType, 2);
  EXPECT_EQ(t->bbox[2], 1);  // the name keeps the default
  EXPECT_EQ(t->bbox[3], 10);
  EXPECT_EQ(t->xStep, -20);
  EXPECT_EQ(t->matrix[0], 2);
  EXPECT_EQ(t->matrix[3], 1);
  EXPECT_TRUE(t->resources.IsDictionary());
  // A clone keeps its content and resources after the first pattern is gone.
  std::unique_ptr<PdfPattern> copy(p->Clone());
  p.reset();
  EXPECT_TRUE(static_cast<PdfTilingPattern*>(copy.get())->cellContent.IsStream());
  EXPECT_TRUE(static_cast<PdfTilingPattern*>(copy.get())->resources.IsDictionary());

  p = ParsePattern(&f, ObjectFixture::Stream("/PatternType 1 /BBox [0 0 5] /Matrix [2 0 0 2 0]", ""));
  ASSERT_NE(p, nullptr);
  t = static_cast<PdfTilingPattern*>(p.get());
  EXPECT_EQ(t->bbox[2], 1);
  EXPECT_EQ(t->matrix[0], 1);
}

TEST(PdfPattern, KindMustMatchTheObject) {
  ObjectFixture f;
  const std::string shading = std::string("<< /ShadingType 2 /Coords [0 0 1 0] /ColorSpace /DeviceRGB ") + kRed + " >>";
  EXPECT_EQ(ParsePattern(&f, "<< /PatternType 1 /PaintType 1 >>"), nullptr);
  EXPECT_EQ(ParsePattern(&f, ObjectFixture::Stream("/PatternType 2 /Shading " + shading, "")), nullptr);
  EXPECT_EQ(ParsePattern(&f, ObjectFixture::Stream("/PatternType 1.0", "")), nullptr);
  EXPECT_EQ(ParsePattern(&f, "<< /PatternType 2 /Shading << /ShadingType 2 >> >>"), nullptr);
  auto p = ParsePattern(&f, "<< /PatternType 2 /Matrix [1 0 0 1 5 6] /Shading " + shading + " >>");
  ASSERT_NE(p, nullptr);
  auto* s = static_cast<PdfShadingPattern*>(p.get());
  EXPECT_EQ(s->matrix[4], 5);
  EXPECT_EQ(s->shading->shadingType, kShadingAxial);
}
