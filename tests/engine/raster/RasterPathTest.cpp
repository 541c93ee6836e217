#include "engine/raster/RasterPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "tests/engine/raster/RasterTestHelpers.h"

namespace {

using rastertest::kIdentity;

// "M0,0 L2,0 | M3,0 L6,0": subpaths separated by bars, C for curve points, a trailing * on closed points.
std::string Describe(const RasterPath& path) {
  std::ostringstream out;
  for (int32_t i = 0; i < path.GetCount(); ++i) {
    const uint8_t f = path.GetFlags()[i];
    if ((f & kPathFirst) && i > 0) out << " | ";
    else if (i > 0) out << " ";
    out << ((f & kPathFirst) ? "M" : (f & kPathCurve) ? "C" : "L") << path.GetPoints()[i].x << ","
        << path.GetPoints()[i].y << ((f & kPathClosed) ? "*" : "");
  }
  return out.str();
}

std::string Dashed(const RasterPath& path, std::initializer_list<double> dash, double phase) {
  auto result = RasterPath::Dash(path, dash.begin(), static_cast<int32_t>(dash.size()), phase);
  EXPECT_TRUE(result->Validate());
  return Describe(*result);
}

RasterPath* Line(RasterPath* p, double x0, double y0, double x1, double y1) {
  p->MoveTo(x0, y0);
  p->LineTo(x1, y1);
  return p;
}

}  // namespace

TEST(RasterPath, BuildingRules) {
  RasterPath p;
  EXPECT_EQ(p.LineTo(1, 1), kRasterNoCurrentPoint);
  EXPECT_EQ(p.CurveTo(1, 1, 2, 2, 3, 3), kRasterNoCurrentPoint);
  EXPECT_EQ(p.Close(false), kRasterNoCurrentPoint);
  double x, y;
  EXPECT_FALSE(p.GetCurrentPoint(&x, &y));
  EXPECT_EQ(p.MoveTo(0, 0), kRasterOk);
  EXPECT_EQ(p.MoveTo(5, 5), kRasterOnePointSubpath);  // the lone point stays the open subpath
  EXPECT_EQ(p.LineTo(1, 0), kRasterOk);
  EXPECT_EQ(p.CurveTo(2, 0, 2, 1, 1, 1), kRasterOk);
  ASSERT_TRUE(p.GetCurrentPoint(&x, &y));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(Describe(p), "M0,0 L1,0 C2,0 C2,1 L1,1");
  EXPECT_TRUE(p.Validate());
}

TEST(RasterPath, CloseAddsAPointOnlyWhenNeeded) {
  RasterPath tri;
  tri.MoveTo(0, 0);
  tri.LineTo(4, 0);
  tri.LineTo(0, 3);
  tri.LineTo(0, 0);
  EXPECT_EQ(tri.Close(false), kRasterOk);
  EXPECT_EQ(Describe(tri), "M0,0* L4,0 L0,3 L0,0*");
  EXPECT_EQ(tri.GetCurrentSubpathStart(), tri.GetCount());
  EXPECT_EQ(tri.LineTo(1, 1), kRasterNoCurrentPoint);

  RasterPath forced;
  forced.MoveTo(0, 0);
  forced.LineTo(4, 0);
  forced.LineTo(0, 0);
  forced.Close(true);
  EXPECT_EQ(Describe(forced), "M0,0* L4,0 L0,0 L0,0*");

  RasterPath open;
  open.MoveTo(0, 0);
  open.LineTo(4, 0);
  open.Close(false);
  EXPECT_EQ(Describe(open), "M0,0* L4,0 L0,0*");

  RasterPath lone;
  lone.MoveTo(2, 3);
  lone.Close(false);
  EXPECT_EQ(Describe(lone), "M2,3* L2,3*");
  EXPECT_TRUE(lone.Validate());
}

TEST(RasterPath, HintsMustNameExistingPoints) {
  RasterPath p;
  p.MoveTo(0, 0);
  p.LineTo(10, 0);
  p.LineTo(10, 10);
  p.LineTo(0, 10);
  p.Close(true);  // 5 points
  p.AddHint(0, 2, 0, 4);
  p.AddHint(1, 3, 0, 4);
  p.AddHint(4, 0, 0, 4);    // control edge 4 has no second point
  p.AddHint(-1, 2, 0, 4);   // negative index
  p.AddHint(0, 2, 3, 1);    // first after last
  p.AddHint(0, 2, 0, 5);    // last beyond the path
  p.AddHint(0, 2, 0, 1 << 30);
  EXPECT_EQ(p.GetHintCount(), 2);
  EXPECT_TRUE(p.Validate());
}

TEST(RasterPath, OffsetAndAppend) {
  RasterPath a, b;
  Line(&a, 0, 0, 1, 0);
  b.MoveTo(5, 5);
  b.LineTo(6, 5);
  b.AddHint(0, 0, 0, 1);
  a.Append(b);
  a.Offset(1, 2);
  EXPECT_EQ(Describe(a), "M1,2 L2,2 | M6,7 L7,7");
  EXPECT_EQ(a.GetHintCount(), 0);  // hints are not copied
  EXPECT_EQ(a.GetCurrentSubpathStart(), 2);
  EXPECT_TRUE(a.Validate());
}

TEST(RasterPath, FlattenStraightAndBentCurves) {
  RasterPath straight;
  straight.MoveTo(0, 0);
  straight.CurveTo(1, 0, 2, 0, 3, 0);
  auto flat = RasterPath::FlattenToLines(straight, kIdentity, 1.0);
  EXPECT_EQ(Describe(*flat), "M0,0 L3,0");

  // Control points 15 units from the chord's midpoint: subdivided into several lines ending at the end.
  RasterPath far;
  far.MoveTo(0, 0);
  far.CurveTo(0, 0, 30, 0, 30, 0);
  flat = RasterPath::FlattenToLines(far, kIdentity, 1.0);
  EXPECT_GT(flat->GetCount(), 2);
  EXPECT_EQ(flat->GetPoints()[flat->GetCount() - 1].x, 30);

  // The test is made in device space: scaling by 10 needs more pieces for the same curve.
  RasterPath arc;
  arc.MoveTo(0, 0);
  arc.CurveTo(0, 10, 10, 10, 10, 0);
  arc.Close(false);
  const double scale[6] = {10, 0, 0, 10, 0, 0};
  auto small = RasterPath::FlattenToLines(arc, kIdentity, 1.0);
  auto large = RasterPath::FlattenToLines(arc, scale, 1.0);
  EXPECT_GT(large->GetCount(), small->GetCount());
  EXPECT_TRUE(large->GetFlags()[0] & kPathClosed);
  EXPECT_TRUE(large->GetFlags()[large->GetCount() - 1] & kPathClosed);
  EXPECT_TRUE(large->Validate());

  // However flat the tolerance, one curve gives at most 1024 lines.
  auto many = RasterPath::FlattenToLines(arc, scale, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(many->GetCount(), 1 + 1024 + 1);
}

TEST(RasterPath, FlattenKeepsALoneMovetoApart) {
  RasterPath lone, rest;
  lone.MoveTo(1, 1);
  Line(&rest, 5, 5, 6, 6);
  lone.Append(rest);
  auto flat = RasterPath::FlattenToLines(lone, kIdentity, 1.0);
  EXPECT_EQ(Describe(*flat), "M1,1 | M5,5 L6,6");
}

TEST(RasterPath, DashTable) {
  RasterPath ten;
  Line(&ten, 0, 0, 10, 0);
  struct Case {
    std::initializer_list<double> dash;
    double phase;
    const char* expected;
  } cases[] = {
      {{3, 1}, 5, "M0,0 L2,0 | M3,0 L6,0 | M7,0 L10,0"},  // 5 mod 4 = 1: on with 2 left
      {{3, 1}, 0, "M0,0 L3,0 | M4,0 L7,0 | M8,0 L10,0"},
      {{0, 0}, 0, ""},                                    // draws nothing
      {{5, 5}, 0, "M0,0 L5,0"},                           // switches exactly at 5
      {{2}, 0, "M0,0 L2,0 | M4,0 L6,0 | M8,0 L10,0"},     // one entry: on and off alike
      {{3}, 3, "M3,0 L6,0 | M9,0 L10,0"},                 // odd count: the phase runs over two sums
      {{3, 1}, -1, "M1,0 L4,0 | M5,0 L8,0 | M9,0 L10,0"},  // -1 is 3 into the pattern
      {{0, 4}, 0, "M0,0 L0,0 | M4,0 L4,0 | M8,0 L8,0"},   // zero-length dashes become dots
  };
  for (const Case& c : cases) EXPECT_EQ(Dashed(ten, c.dash, c.phase), c.expected) << c.expected;

  RasterPath corner;
  corner.MoveTo(0, 0);
  corner.LineTo(5, 0);
  corner.LineTo(5, 5);
  EXPECT_EQ(Dashed(corner, {4, 2}, 0), "M0,0 L4,0 | M5,1 L5,5");
  EXPECT_EQ(Dashed(corner, {5, 5}, 0), "M0,0 L5,0");  // dash ends exactly at the corner

  // Every subpath restarts the pattern; a closed subpath's closing line is dashed like any other.
  RasterPath two;
  Line(&two, 0, 0, 3, 0);
  Line(&two, 0, 5, 3, 5);
  EXPECT_EQ(Dashed(two, {2, 2}, 0), "M0,0 L2,0 | M0,5 L2,5");
}

TEST(RasterPath, HostileDashesTerminate) {
  RasterPath ten;
  Line(&ten, 0, 0, 10, 0);
  // A negative or non-finite entry makes the pattern invalid: the path is stroked solid.
  EXPECT_EQ(Dashed(ten, {2, -1}, 0), "M0,0 L10,0");
  EXPECT_EQ(Dashed(ten, {1, -1}, 0), "M0,0 L10,0");
  EXPECT_EQ(Dashed(ten, {std::nan(""), 1}, 0), "M0,0 L10,0");
  EXPECT_EQ(Dashed(ten, {1e308, 1e308}, 0), "M0,0 L10,0");  // the sum overflows
  // A phase that rounds onto the period is the start of the pattern.
  EXPECT_EQ(Dashed(ten, {1, 1}, -1e-17), Dashed(ten, {1, 1}, 0));
  EXPECT_EQ(Dashed(ten, {0.1, 0.2}, -1e-18), Dashed(ten, {0.1, 0.2}, 0));
  EXPECT_EQ(Dashed(ten, {3, 1}, std::nan("")), Dashed(ten, {3, 1}, 0));
  Dashed(ten, {3, 1}, 1e300);  // no precision left in the phase: any valid result, in bounded time
  // Far too many pieces: stroked solid instead of exhausting memory.
  EXPECT_EQ(Dashed(ten, {1e-7, 1e-7}, 0), "M0,0 L10,0");
  RasterPath huge;
  Line(&huge, 0, 0, 1e300, 0);
  EXPECT_EQ(Dashed(huge, {1, 1}, 0), "M0,0 L1e+300,0");
  // Segments of infinite or NaN length are skipped.
  RasterPath bad;
  bad.MoveTo(0, 0);
  bad.LineTo(std::numeric_limits<double>::infinity(), 0);
  bad.LineTo(std::nan(""), 1);
  EXPECT_EQ(Dashed(bad, {1, 1}, 0), "");
  // No dash array at all.
  EXPECT_EQ(RasterPath::Dash(ten, nullptr, 2, 0)->GetCount(), 0);
  const double one = 1;
  EXPECT_EQ(RasterPath::Dash(ten, &one, 0, 0)->GetCount(), 0);
}
