// Pattern and shading fills as the interpreter hands them to the device: tiling ranges and colours, the sh
// operator, shading patterns, and the pieces of one colour a shading breaks into when the device leaves it to
// the interpreter.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "InterpreterHarness.h"

namespace {

// Lines of a trace that start with the prefix.
std::vector<std::string> Lines(const std::string& trace, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

std::string Gray(double c0, double c1) {
  return "<< /FunctionType 2 /Domain [0 1] /C0 [" + std::to_string(c0) + "] /C1 [" + std::to_string(c1) +
         "] /N 1 >>";
}

// Resources with one shading /S and one shading pattern /P over it.
std::string ShadingResources(const std::string& shading) {
  return "<< /Shading << /S " + shading + " >> /Pattern << /P << /PatternType 2 /Shading " + shading +
         " >> >> /Properties << /Hidden << /Visible false >> >> >>";
}

}  // namespace

TEST(PdfContentShadings, PiecesOfConstantShadings) {
  struct Case {
    const char* what;
    std::string shading;
    size_t fills;
  };
  const std::vector<Case> cases = {
      // A strip is accepted only once it spans at most 64 of 256 steps.
      {"axial", "<< /ShadingType 2 /Coords [0 0 100 0] /ColorSpace /DeviceGray /Function " + Gray(0.5, 0.5) + " >>",
       4},
      // Rings of 128, 64, 32, 16, 8, 4, 2, 1 and 1 steps.
      {"radial", "<< /ShadingType 3 /Coords [50 50 0 50 50 40] /ColorSpace /DeviceGray /Function " + Gray(0.5, 0.5) +
                     " >>",
       9},
      // A rectangle is split at least once.
      {"function", "<< /ShadingType 1 /Matrix [100 0 0 100 0 0] /ColorSpace /DeviceGray /Function " +
                       Gray(0.5, 0.5) + " >>",
       4},
  };
  for (const Case& c : cases) {
    InterpreterHarness h(ShadingResources(c.shading));
    const std::string trace = h.Run("/S sh");
    EXPECT_EQ(Lines(trace, "FillPath").size(), c.fills) << c.what << "\n" << trace;
    EXPECT_EQ(Lines(trace, "SetInShading on=1").size(), 1u) << c.what;
    EXPECT_EQ(Lines(trace, "SetInShading on=0").size(), 1u) << c.what;
  }
}

TEST(PdfContentShadings, DevicesThatDrawShadingsGetThemWhole) {
  InterpreterHarness h(ShadingResources("<< /ShadingType 2 /Coords [0 0 100 0] /ColorSpace /DeviceGray /Function " +
                                        Gray(0, 1) + " >>"),
                       false);
  h.device().drawsShadings = true;
  h.device().shadingResult = true;
  h.Start();
  const std::string trace = h.Run("/S sh");
  EXPECT_EQ(Lines(trace, "FillAxialShading -> 1").size(), 1u) << trace;
  EXPECT_TRUE(Lines(trace, "FillPath").empty()) << trace;
}

TEST(PdfContentShadings, ShNeitherShowsHiddenNorPaintsTheBackground) {
  const std::string shading = "<< /ShadingType 2 /Coords [0 0 100 0] /ColorSpace /DeviceGray /Background [0] "
                              "/BBox [10 10 60 60] /Function " +
                              Gray(0.5, 0.5) + " >>";
  InterpreterHarness h(ShadingResources(shading));
  EXPECT_TRUE(Lines(h.Run("/OC /Hidden BDC /S sh EMC"), "FillPath").empty());
  const std::string trace = h.Run("/S sh");
  // The box clips; every piece has the shading's colour, none the background's.
  EXPECT_EQ(Lines(trace, "ClipToPath").size(), 1u) << trace;
  for (const std::string& line : Lines(trace, "UpdateFillColor ")) {
    EXPECT_NE(line.find("color=[32768]"), std::string::npos) << line;
  }
  // A shading pattern paints the background first, over the clip box.
  const std::string pattern = h.Run("/Pattern cs /P scn 0 0 100 100 re f");
  const std::vector<std::string> colors = Lines(pattern, "UpdateFillColor ");
  ASSERT_GE(colors.size(), 3u) << pattern;  // the pattern colour, the background, the pieces
  EXPECT_NE(colors[1].find("color=[0]"), std::string::npos) << pattern;
}

TEST(PdfContentShadings, CloseGouraudTriangleIsOneFillInItsFirstColour) {
  // One triangle with 16-bit grays 0.5, a hair lighter, and 0.5 again: all close, so one piece.
  std::string data;
  const int vertices[3][3] = {{10, 10, 0x8000}, {90, 10, 0x8040}, {10, 90, 0x8000}};
  for (const auto& v : vertices) {
    data += std::string(1, '\0') + static_cast<char>(v[0]) + static_cast<char>(v[1]);
    data += std::string(1, static_cast<char>(v[2] >> 8)) + static_cast<char>(v[2] & 0xFF);
  }
  const std::string stream = ObjectFixture::Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                                   "/BitsPerComponent 16 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                                                   data);
  InterpreterHarness h("<< /Shading << /S " + stream + " >> >>");
  const std::string trace = h.Run("/S sh");
  EXPECT_EQ(Lines(trace, "FillTriangleMeshShading -> 0").size(), 1u) << trace;
  ASSERT_EQ(Lines(trace, "FillPath").size(), 1u) << trace;
  EXPECT_NE(Lines(trace, "UpdateFillColor ")[0].find("color=[32768]"), std::string::npos) << trace;
}

TEST(PdfContentShadings, MeshDataReadOnAPageIsBounded) {
  // A lattice of 8 x 8 vertices of one gray: each triangle is one piece.
  std::string data;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) data += std::string(1, static_cast<char>(c * 10)) + static_cast<char>(r * 10) + '\x80';
  }
  const std::string stream = ObjectFixture::Stream("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                                   "/BitsPerComponent 8 /VerticesPerRow 8 /Decode [0 255 0 255 0 1]",
                                                   data);
  InterpreterHarness h("<< /Shading << /S " + stream + " >> >>");
  h.interpreter()->SetMeshBudget(100);
  // 64 vertices, then the 36 left (four rows and a half), then none.
  EXPECT_EQ(Lines(h.Run("/S sh"), "FillPath").size(), 2u * 7 * 7);
  EXPECT_EQ(Lines(h.Run("/S sh"), "FillPath").size(), 2u * 3 * 7);
  EXPECT_EQ(Lines(h.Run("/S sh"), "FillPath").size(), 0u);
}

TEST(PdfContentPatterns, TilingRangesAndSteps) {
  auto tiling = [](const std::string& step, const std::string& content) {
    const std::string pattern = ObjectFixture::Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                                      "/XStep " +
                                                          step + " /YStep 10 /Resources << >>",
                                                      "0 0 5 5 re f");
    InterpreterHarness h("<< /Pattern << /P " + pattern + " >> >>", false);
    h.device().tilesPatterns = true;
    h.Start();
    return Lines(h.Run(content), "FillTilingPattern");
  };
  const std::string fill = "/Pattern cs /P scn 0 0 40 20 re f";
  const std::vector<std::string> positive = tiling("20", fill);
  ASSERT_EQ(positive.size(), 1u);
  EXPECT_EQ(tiling("-20", fill), positive);
  EXPECT_NE(positive[0].find("step=20,10"), std::string::npos) << positive[0];
  // A step of 0 gives no lattice: nothing is tiled.
  EXPECT_TRUE(tiling("0", fill).empty());
}

TEST(PdfContentPatterns, UncolouredPatternPaintsInTheColourGivenWithIt) {
  const std::string pattern = ObjectFixture::Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] "
                                                    "/XStep 10 /YStep 10 /Resources << >>",
                                                    "0 0 5 5 re f");
  InterpreterHarness h("<< /Pattern << /P " + pattern + " >> /ColorSpace << /CS [/Pattern /DeviceRGB] >> >>", false);
  h.device().tilesPatterns = true;
  h.Start();
  const std::string trace = h.Run("/CS CS 1 0 0 /P SCN 5 w 10 10 m 90 90 l S");
  EXPECT_EQ(Lines(trace, "ClipToStrokedPath").size(), 1u) << trace;
  ASSERT_EQ(Lines(trace, "FillTilingPattern paint=2").size(), 1u) << trace;
  bool filled = false;
  for (const std::string& line : Lines(trace, "UpdateFillColor ")) {
    filled = filled || line.find("space=DeviceRGB color=[65536 0 0]") != std::string::npos;
  }
  EXPECT_TRUE(filled) << trace;
}

TEST(PdfContentPatterns, InterpretedCellsAreBounded) {
  // A device that does not tile: each cell is a form, and a fill of a million cells draws none.
  const std::string pattern = ObjectFixture::Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                                                    "/XStep 0.1 /YStep 0.1 /Resources << >>",
                                                    "0 0 1 1 re f");
  InterpreterHarness h("<< /Pattern << /P " + pattern + " >> >>");
  EXPECT_TRUE(Lines(h.Run("/Pattern cs /P scn 0 0 100 100 re f"), "FillPath").empty());
  // A few cells are drawn one by one: those whose box can reach the clip box, 3 by 3.
  const std::string few = ObjectFixture::Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                                "/XStep 50 /YStep 50 /Resources << >>",
                                                "0 0 5 5 re f");
  InterpreterHarness g("<< /Pattern << /P " + few + " >> >>");
  EXPECT_EQ(Lines(g.Run("/Pattern cs /P scn 0 0 100 100 re f"), "FillPath").size(), 9u);
}
