// Coverage of a few shapes compared with the same shapes drawn by cairo: a check against a rasteriser
// nobody here wrote. Anti-aliasing differs (cairo's coverage is linear and exact-area, ours counts 4 x 4
// samples that a shape touches and applies a 1.5 gamma), so the comparison is of area and placement, not bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/raster/RasterTestHelpers.h"
#include "tests/support/TestSupport.h"

using rastertest::Canvas;

namespace {

constexpr int kW = 80, kH = 60;

const char kScript[] = R"PY(
import cairo, sys
W, H = 80, 60
K = 0.55228475
def shapes():
    def circle(c):
        c.move_to(60, 30)
        c.curve_to(60, 30 + K * 20, 40 + K * 20, 50, 40, 50)
        c.curve_to(40 - K * 20, 50, 20, 30 + K * 20, 20, 30)
        c.curve_to(20, 30 - K * 20, 40 - K * 20, 10, 40, 10)
        c.curve_to(40 + K * 20, 10, 60, 30 - K * 20, 60, 30)
        c.close_path()
        c.fill()
    def miter(c):
        c.set_line_width(6); c.set_line_join(cairo.LINE_JOIN_MITER); c.set_miter_limit(10)
        c.set_line_cap(cairo.LINE_CAP_BUTT)
        c.move_to(10, 50); c.line_to(40, 12); c.line_to(70, 50); c.stroke()
    def roundcap(c):
        c.set_line_width(10); c.set_line_cap(cairo.LINE_CAP_ROUND)
        c.move_to(15, 30); c.line_to(65, 30); c.stroke()
    def squarecap(c):
        c.set_line_width(8); c.set_line_cap(cairo.LINE_CAP_SQUARE); c.set_line_join(cairo.LINE_JOIN_BEVEL)
        c.move_to(15, 45); c.line_to(40, 15); c.line_to(65, 45); c.stroke()
    def dashed(c):
        c.set_line_width(3); c.set_dash([8, 4], 0); c.set_line_cap(cairo.LINE_CAP_BUTT)
        c.move_to(10, 50); c.curve_to(10, 10, 70, 10, 70, 50); c.stroke()
    def star(c):
        c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
        pts = [(40, 5), (55, 55), (12, 22), (68, 22), (25, 55)]
        c.move_to(*pts[0])
        for p in pts[1:]: c.line_to(*p)
        c.close_path(); c.fill()
    return [circle, miter, roundcap, squarecap, dashed, star]
out = bytearray()
for draw in shapes():
    s = cairo.ImageSurface(cairo.FORMAT_A8, W, H)
    c = cairo.Context(s)
    draw(c)
    s.flush()
    data = bytes(s.get_data())
    stride = s.get_stride()
    for y in range(H):
        out += data[y * stride:y * stride + W]
open(sys.argv[1], 'wb').write(out)
)PY";

void Draw(int shape, RasterRenderer* r) {
  const double k = 0.55228475;
  RasterPath p;
  switch (shape) {
    case 0:
      p.MoveTo(60, 30);
      p.CurveTo(60, 30 + k * 20, 40 + k * 20, 50, 40, 50);
      p.CurveTo(40 - k * 20, 50, 20, 30 + k * 20, 20, 30);
      p.CurveTo(20, 30 - k * 20, 40 - k * 20, 10, 40, 10);
      p.CurveTo(40 + k * 20, 10, 60, 30 - k * 20, 60, 30);
      p.Close(false);
      r->Fill(&p, false);
      break;
    case 1:
      r->SetLineWidth(6);
      r->SetLineJoin(0);
      r->SetMiterLimit(10);
      p.MoveTo(10, 50);
      p.LineTo(40, 12);
      p.LineTo(70, 50);
      r->Stroke(p);
      break;
    case 2:
      r->SetLineWidth(10);
      r->SetLineCap(1);
      p.MoveTo(15, 30);
      p.LineTo(65, 30);
      r->Stroke(p);
      break;
    case 3:
      r->SetLineWidth(8);
      r->SetLineCap(2);
      r->SetLineJoin(2);
      p.MoveTo(15, 45);
      p.LineTo(40, 15);
      p.LineTo(65, 45);
      r->Stroke(p);
      break;
    case 4: {
      r->SetLineWidth(3);
      const double dash[2] = {8, 4};
      r->SetLineDash(dash, 2, 0);
      p.MoveTo(10, 50);
      p.CurveTo(10, 10, 70, 10, 70, 50);
      r->Stroke(p);
      break;
    }
    case 5:
      rastertest::Polygon(&p, {40, 5, 55, 55, 12, 22, 68, 22, 25, 55});
      r->Fill(&p, true);
      break;
  }
}

}  // namespace

TEST(RasterCairoCompare, CoverageAgreesWithCairo) {
  if (!testsupport::HaveProgram("/usr/bin/python3")) GTEST_FAIL() << "no Debian python";
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("shapes.py"), kScript, sizeof kScript - 1);
  if (testsupport::RunCommand("/usr/bin/python3 -c 'import cairo' 2>/dev/null") != 0) GTEST_FAIL() << "no pycairo";
  ASSERT_EQ(testsupport::RunCommand("/usr/bin/python3 " + dir.File("shapes.py") + " " + dir.File("shapes.bin")), 0);
  const std::vector<unsigned char> ref = testsupport::ReadFileBytes(dir.File("shapes.bin"));
  const int shapes = 6;
  ASSERT_EQ(ref.size(), static_cast<size_t>(shapes * kW * kH));
  for (int s = 0; s < shapes; ++s) {
    SCOPED_TRACE(testing::Message() << "shape " << s);
    Canvas cv(kW, kH, kMono8, true, true, 255, 0);
    Draw(s, cv.renderer.get());
    double oursArea = 0, refArea = 0, diff = 0;
    int solidMismatch = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // Our alpha is gamma^1.5 of the sample count: undo it to compare areas.
        const double ours = std::pow(cv.Alpha(x, y) / 255.0, 1 / 1.5);
        const double theirs = ref[static_cast<size_t>(s * kW * kH + y * kW + x)] / 255.0;
        oursArea += ours;
        refArea += theirs;
        diff += std::fabs(ours - theirs);
        // A pixel solid in one and empty in the other is a placement fault, not anti-aliasing.
        solidMismatch += (ours > 0.99 && theirs < 0.01) || (theirs > 0.99 && ours < 0.01);
      }
    }
    EXPECT_GT(refArea, 100);
    // Touched-sample counting adds about a quarter pixel along every edge: most for the thin dashes (4),
    // least for the disc (0). A missing cap or join, or a wrong fill rule, falls out of these ranges.
    static const double kMaxRatio[6] = {1.03, 1.09, 1.05, 1.07, 1.18, 1.08};
    EXPECT_GT(oursArea / refArea, 0.99) << oursArea << " against " << refArea;
    EXPECT_LT(oursArea / refArea, kMaxRatio[s]) << oursArea << " against " << refArea;
    EXPECT_LT(diff / refArea, kMaxRatio[s] - 1 + 0.01);
    EXPECT_EQ(solidMismatch, 0);
  }
}
