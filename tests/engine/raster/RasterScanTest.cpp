#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterEdgeList.h"
#include "engine/raster/RasterEdgeScanner.h"
#include "engine/raster/RasterPath.h"
#include "support/TestSupport.h"
#include "tests/engine/raster/RasterTestHelpers.h"

namespace {

using rastertest::Coverage;
using rastertest::kIdentity;
using rastertest::Polygon;

// A sorted edge list with its scanner over rows -1000..1000 (or the rows given).
struct Scan {
  Scan(const RasterPath& path, bool evenOdd, bool antiAlias = false, int32_t y0 = -1000, int32_t y1 = 1000,
       int64_t budget = RasterEdgeScanner::kMaxCrossings, const double* m = kIdentity)
      : list(path, m, 1.0, true) {
    if (antiAlias) list.ScaleForAntiAlias();
    list.Sort();
    scanner = std::make_unique<RasterEdgeScanner>(&list, evenOdd, y0, y1, budget);
  }
  RasterEdgeList list;
  std::unique_ptr<RasterEdgeScanner> scanner;
};

std::string Spans(RasterEdgeScanner* s, int32_t y) {
  std::ostringstream out;
  int32_t x0, x1;
  while (s->NextSpan(y, &x0, &x1)) out << "[" << x0 << "," << x1 << "]";
  return out.str();
}

// Row y's spans straight from the scan rule, edge by edge: an edge whose rows (floor of its upper to floor
// of its lower y) include y crosses the row between its x on the row's top and bottom lines, each line
// computed from the edge's start and clamped to the edge's extent; it counts for winding only where
// top <= y < bottom. Crossings in column order merge into spans while the winding says inside.
std::string RuleSpans(const RasterEdgeList& list, bool evenOdd, int32_t y) {
  std::vector<std::array<int32_t, 3>> row;  // x0, x1, winding
  const double yd = y;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const RasterEdge& e = list.GetEdges()[i];
    const double top = e.UpperY(), bottom = e.LowerY();
    if (std::floor(top) > yd || std::floor(bottom) < yd) continue;
    const double xl = std::min(e.x0, e.x1), xr = std::max(e.x0, e.x1);
    int32_t x0 = RasterFloorToInt(xl), x1 = RasterFloorToInt(xr), w = 0;
    if (!(e.Flags() & kEdgeHorizontal)) {
      if (!(e.Flags() & kEdgeVertical)) {
        auto at = [&](double line) {
          const double x = e.x0 + (line - e.y0) * e.Dxdy();
          return RasterFloorToInt(!(x >= xl) ? xl : (x > xr ? xr : x));
        };
        x0 = std::min(at(yd), at(yd + 1));
        x1 = std::max(at(yd), at(yd + 1));
      }
      if (top <= yd && yd < bottom) w = (evenOdd || (e.Flags() & kEdgeFlipped)) ? 1 : -1;
    }
    row.push_back({x0, x1, w});
  }
  std::sort(row.begin(), row.end());
  std::ostringstream out;
  for (size_t i = 0; i < row.size();) {
    int32_t s0 = row[i][0], s1 = row[i][1], winding = row[i][2];
    for (++i; i < row.size(); ++i) {
      const bool inside = evenOdd ? (winding & 1) != 0 : winding != 0;
      if (!(row[i][0] <= s1 || inside)) break;
      s1 = std::max(s1, row[i][1]);
      winding += row[i][2];
    }
    out << "[" << s0 << "," << s1 << "]";
  }
  return out.str();
}

}  // namespace

TEST(RasterScan, SquareSpansIncludeTheFarSides) {
  RasterPath square;
  Polygon(&square, {0, 0, 10, 0, 10, 10, 0, 10});
  for (bool evenOdd : {false, true}) {
    Scan s(square, evenOdd);
    int32_t x0, y0, x1, y1;
    s.scanner->GetBounds(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(y1, 10);
    EXPECT_FALSE(s.scanner->HasPartialClip());
    for (int32_t y = 0; y <= 10; ++y) EXPECT_EQ(Spans(s.scanner.get(), y), "[0,10]") << y;
    EXPECT_EQ(Spans(s.scanner.get(), -1), "");
    EXPECT_EQ(Spans(s.scanner.get(), 11), "");
    EXPECT_TRUE(s.scanner->Validate());
  }
}

TEST(RasterScan, NonzeroAgainstEvenOddOnOverlaps) {
  RasterPath two;
  Polygon(&two, {0, 0, 10, 0, 10, 10, 0, 10});
  Polygon(&two, {5, 5, 15, 5, 15, 15, 5, 15});
  Scan nonzero(two, false), evenOdd(two, true);
  struct Row {
    int32_t y;
    const char* nonzero;
    const char* evenOdd;
  } rows[] = {
      {2, "[0,10]", "[0,10]"},
      {5, "[0,15]", "[0,15]"},  // the top of the second square touches everything
      {7, "[0,15]", "[0,5][10,15]"},
      {10, "[0,15]", "[0,15]"},
      {12, "[5,15]", "[5,15]"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Spans(nonzero.scanner.get(), r.y), r.nonzero) << r.y;
    EXPECT_EQ(Spans(evenOdd.scanner.get(), r.y), r.evenOdd) << r.y;
  }
  // Points: on an edge counts as inside whatever the winding; the hole only under even-odd.
  EXPECT_TRUE(evenOdd.scanner->Contains(5, 7));
  EXPECT_TRUE(evenOdd.scanner->Contains(10, 7));
  EXPECT_FALSE(evenOdd.scanner->Contains(7, 7));
  EXPECT_TRUE(nonzero.scanner->Contains(7, 7));
  EXPECT_FALSE(nonzero.scanner->Contains(16, 7));
  EXPECT_FALSE(nonzero.scanner->Contains(3, 20));
  // Spans: a span across the hole is not contained under even-odd.
  EXPECT_TRUE(nonzero.scanner->ContainsSpan(2, 12, 7));
  EXPECT_FALSE(evenOdd.scanner->ContainsSpan(2, 12, 7));
  EXPECT_TRUE(evenOdd.scanner->ContainsSpan(1, 5, 7));
  EXPECT_TRUE(evenOdd.scanner->ContainsSpan(10, 15, 7));
  EXPECT_FALSE(evenOdd.scanner->ContainsSpan(10, 16, 7));
  EXPECT_FALSE(evenOdd.scanner->ContainsSpan(0, 3, 99));
}

TEST(RasterScan, EdgesRunningLeftKeepTheirColumnsInOrder) {
  // The hypotenuse runs to the left, and in the second triangle so does the horizontal edge.
  RasterPath forward, backward;
  Polygon(&forward, {0, 0, 8, 0, 0, 8});
  Polygon(&backward, {8, 0, 0, 0, 0, 8});
  for (const RasterPath* p : {&forward, &backward}) {
    Scan s(*p, false);
    EXPECT_TRUE(s.scanner->Validate());
    for (int32_t y = 0; y <= 8; ++y) {
      EXPECT_EQ(Spans(s.scanner.get(), y), "[0," + std::to_string(8 - y) + "]") << y;
    }
  }
}

TEST(RasterScan, NextSpanRestartsARowAndKeepsItsCursor) {
  RasterPath two;
  Polygon(&two, {0, 0, 2, 0, 2, 4, 0, 4});
  Polygon(&two, {6, 0, 8, 0, 8, 4, 6, 4});
  Scan s(two, false);
  int32_t x0, x1;
  ASSERT_TRUE(s.scanner->NextSpan(1, &x0, &x1));
  EXPECT_EQ(x0, 0);
  EXPECT_TRUE(s.scanner->Contains(7, 3));  // other queries do not disturb the cursor
  ASSERT_TRUE(s.scanner->NextSpan(1, &x0, &x1));
  EXPECT_EQ(x0, 6);
  EXPECT_FALSE(s.scanner->NextSpan(1, &x0, &x1));
  ASSERT_TRUE(s.scanner->NextSpan(2, &x0, &x1));
  EXPECT_EQ(x0, 0);
  ASSERT_TRUE(s.scanner->NextSpan(1, &x0, &x1));  // back to row 1: starts over
  EXPECT_EQ(x0, 0);
}

TEST(RasterScan, RowsClampedToTheClip) {
  RasterPath square;
  Polygon(&square, {0, -5, 10, -5, 10, 30, 0, 30});
  Scan s(square, false, false, 0, 19);
  int32_t x0, y0, x1, y1;
  s.scanner->GetBounds(&x0, &y0, &x1, &y1);
  EXPECT_EQ(y0, 0);
  EXPECT_EQ(y1, 19);
  EXPECT_TRUE(s.scanner->HasPartialClip());
  EXPECT_EQ(Spans(s.scanner.get(), 20), "");
  EXPECT_FALSE(s.scanner->Contains(5, -1));
}

TEST(RasterScan, EmptyListScansNothing) {
  RasterPath lone;
  lone.MoveTo(3, 3);
  Scan s(lone, false);
  int32_t x0, y0, x1, y1;
  s.scanner->GetBounds(&x0, &y0, &x1, &y1);
  EXPECT_GT(x0, x1);
  EXPECT_GT(y0, y1);
  EXPECT_EQ(Spans(s.scanner.get(), 3), "");
  EXPECT_FALSE(s.scanner->Contains(3, 3));
  EXPECT_FALSE(s.scanner->ContainsSpan(3, 3, 3));
}

TEST(RasterScan, AntiAliasBoundsUseFloor) {
  RasterPath p;
  Polygon(&p, {-1.25, -1.25, -0.25, -1.25, -0.25, -0.25});  // sub-samples -5..-1
  Scan s(p, false, true);
  int32_t x0, y0, x1, y1;
  s.scanner->GetAntiAliasBounds(&x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, -2);
  EXPECT_EQ(y0, -2);
  EXPECT_EQ(x1, -1);
  EXPECT_EQ(y1, -1);
}

TEST(RasterScan, HintTargets) {
  struct Case {
    double left, right;  // x of the rectangle's two vertical sides
    double snappedLeft, snappedRight;
  } cases[] = {
      {10.3, 10.4, 10, 10.99},  // both round to column 10: one whole column
      {10.3, 12.7, 10, 12.99},
      {12.7, 10.3, 12.99, 10},  // control edges given right to left
  };
  for (const Case& c : cases) {
    RasterPath p;
    p.MoveTo(c.left, 0);
    p.LineTo(c.left, 5);
    p.LineTo(c.right, 5);
    p.LineTo(c.right, 0);
    p.Close(true);
    p.AddHint(0, 2, 0, 4);
    RasterEdgeList list(p, kIdentity, 1.0, true);
    ASSERT_GE(list.GetCount(), 4);
    EXPECT_DOUBLE_EQ(list.GetEdges()[0].x0, c.snappedLeft);
    EXPECT_DOUBLE_EQ(list.GetEdges()[1].x1, c.snappedRight);
  }
  // A filled stroke of width 1 at x = 10.4 covers exactly one column once snapped.
  RasterPath bar;
  Polygon(&bar, {9.9, 0, 10.9, 0, 10.9, 5, 9.9, 5});
  bar.AddHint(3, 1, 0, 4);
  Scan s(bar, false);
  EXPECT_EQ(Spans(s.scanner.get(), 2), "[10,10]");
}

TEST(RasterScan, MixedHintDisablesAllSnapping) {
  RasterPath p;
  Polygon(&p, {10.3, 0.3, 20.7, 0.3, 20.7, 5.7, 10.3, 5.7});
  p.AddHint(0, 2, 0, 4);  // two horizontal edges: usable
  p.AddHint(1, 0, 0, 4);  // one vertical, one horizontal: no snapping at all
  RasterEdgeList list(p, kIdentity, 1.0, true);
  EXPECT_DOUBLE_EQ(list.GetEdges()[0].y0, 0.3);
  EXPECT_DOUBLE_EQ(list.GetEdges()[0].x0, 10.3);

  RasterPath q;
  Polygon(&q, {10.3, 0.3, 20.7, 0.3, 20.7, 5.7, 10.3, 5.7});
  q.AddHint(0, 2, 0, 4);
  RasterEdgeList snapped(q, kIdentity, 1.0, true);
  EXPECT_DOUBLE_EQ(snapped.GetEdges()[0].y0, 0);
  EXPECT_DOUBLE_EQ(snapped.GetEdges()[1].y1, 5.99);
}

TEST(RasterScan, AntiAliasRowsCoverOnlyTheirSubRows) {
  RasterPath p;
  Polygon(&p, {1.5, 0.25, 3.25, 0.25, 3.25, 2.0, 1.5, 2.0});  // sub-samples x 6..13, y 1..8
  Scan s(p, false, true, 0, 4 * 4 - 1);
  RasterBitmap buffer(4 * 8, 4, 1, kMono1, false, true);
  std::memset(buffer.GetData(), 0xFF, 4 * 4);  // stale bits must not leak into the result
  int32_t x0, x1;
  s.scanner->RenderAntiAliasRows(&buffer, &x0, &x1, 0);
  EXPECT_EQ(x0, 1);
  EXPECT_EQ(x1, 3);
  EXPECT_EQ(Coverage(buffer, 1), 6);  // samples 6, 7 in sub-rows 1..3
  EXPECT_EQ(Coverage(buffer, 2), 12);
  EXPECT_EQ(Coverage(buffer, 3), 6);
  s.scanner->RenderAntiAliasRows(&buffer, &x0, &x1, 2);  // only sub-row 8 holds spans
  EXPECT_EQ(x0, 1);
  EXPECT_EQ(x1, 3);
  EXPECT_EQ(Coverage(buffer, 2), 4);
  s.scanner->RenderAntiAliasRows(&buffer, &x0, &x1, 3);
  EXPECT_GT(x0, x1);

  // Clipping the rows by a second path leaves only what lies inside both.
  RasterPath clip;
  Polygon(&clip, {0, 0, 2.5, 0, 2.5, 4, 0, 4});  // sub-samples x 0..10
  Scan c(clip, false, true, 0, 15);
  s.scanner->RenderAntiAliasRows(&buffer, &x0, &x1, 0);
  c.scanner->ClipAntiAliasRows(&buffer, &x0, &x1, 0);
  EXPECT_EQ(Coverage(buffer, 1), 6);
  EXPECT_EQ(Coverage(buffer, 2), 9);  // samples 8..10
  EXPECT_EQ(Coverage(buffer, 3), 0);
}

TEST(RasterScan, HugeCoordinatesAreClamped) {
  RasterPath p;
  Polygon(&p, {-1e300, -1e300, 1e300, -1e300, 1e300, 1e300, -1e300, 1e300});
  Scan s(p, false, false, 0, 9);
  std::string clamped = "[";
  clamped += std::to_string(-kRasterIntLimit) + "," + std::to_string(kRasterIntLimit) + "]";
  EXPECT_EQ(Spans(s.scanner.get(), 5), clamped);
  EXPECT_TRUE(s.scanner->ContainsSpan(0, 1000000, 9));
  Scan aa(p, false, true, 0, 39);
  RasterBitmap buffer(400, 4, 1, kMono1, false, true);
  int32_t x0, x1;
  aa.scanner->RenderAntiAliasRows(&buffer, &x0, &x1, 3);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 99);
  EXPECT_EQ(Coverage(buffer, 50), 16);
}

TEST(RasterScan, DegeneratePathsTouchTheirPixels) {
  RasterPath dot, sliver, spike;
  Polygon(&dot, {5.5, 5.5, 5.5, 5.5, 5.5, 5.5});
  Polygon(&sliver, {0, 3, 10, 3, 0, 3});
  Polygon(&spike, {2, 0, 2, 6, 2, 0});
  Scan d(dot, false), s(sliver, true), v(spike, false);
  EXPECT_EQ(Spans(d.scanner.get(), 5), "[5,5]");
  EXPECT_EQ(Spans(d.scanner.get(), 6), "");
  EXPECT_EQ(Spans(s.scanner.get(), 3), "[0,10]");
  for (int32_t y = 0; y <= 6; ++y) EXPECT_EQ(Spans(v.scanner.get(), y), "[2,2]") << y;
  EXPECT_FALSE(v.scanner->ContainsSpan(2, 3, 3));
}

// Sorting puts the edges in order of their upper end (y, then x) and keeps every edge whole, however
// they were ordered and however many share an upper end.
TEST(RasterScan, SortOrdersEdgesByUpperEndAndKeepsThemAll) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> small(0, 6);
  for (int count : {0, 1, 2, 17, 300}) {
    RasterEdgeList list;
    for (int i = 0; i < count; ++i) list.AddEdge(small(rng), small(rng), small(rng) + 0.5, small(rng) - 0.5);
    auto whole = [](const RasterEdgeList& l) {
      std::vector<std::array<double, 4>> v;
      for (int32_t i = 0; i < l.GetCount(); ++i) {
        const RasterEdge& e = l.GetEdges()[i];
        v.push_back({e.x0, e.y0, e.x1, e.y1});
      }
      std::sort(v.begin(), v.end());
      return v;
    };
    const auto before = whole(list);
    list.Sort();
    EXPECT_EQ(whole(list), before) << count;
    EXPECT_TRUE(list.Validate());
    for (int32_t i = 1; i < list.GetCount(); ++i) {
      const RasterEdge& a = list.GetEdges()[i - 1];
      const RasterEdge& b = list.GetEdges()[i];
      ASSERT_TRUE(a.UpperY() < b.UpperY() || (a.UpperY() == b.UpperY() && a.UpperX() <= b.UpperX())) << i;
    }
    // An edge added after sorting is checked for, not assumed in place.
    list.AddEdge(0, -1, 1, -2);
    EXPECT_EQ(list.IsSorted(), count == 0);
  }
}

// Every row's spans are those of its crossings taken one by one from the rule, for paths made of many
// small overlapping figures (as stroke outlines are), long edges across them, curves, columns beyond the
// integer limits, and a crossing budget that forces bands, with the edges sorted or not.
TEST(RasterScan, SpansFollowTheRuleEdgeByEdge) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coord(-10, 110), step(-4, 4);
  for (int round = 0; round < 16; ++round) {
    RasterPath p;
    for (int figure = 0; figure < 30; ++figure) {
      const double cx = coord(rng), cy = coord(rng);
      p.MoveTo(cx, cy);
      p.LineTo(cx + step(rng), cy + step(rng));
      if (figure % 5 == 0) p.CurveTo(cx + step(rng), cy + 9, cx - 9, cy + step(rng), cx + step(rng), cy);
      p.LineTo(cx + step(rng), cy + step(rng));
      if (figure % 7 == 0) p.LineTo(cx, cy + 3);  // vertical
      if (figure % 6 == 0) p.LineTo(cx + 5, cy + 3);  // horizontal
      p.Close(false);
    }
    Polygon(&p, {-5, -5, 106, 2, 40, 108});
    if (round % 4 == 3) Polygon(&p, {-7e8, 10, 9e8, 60, 3e8, 62});  // columns beyond 2^29
    const bool evenOdd = round & 1;
    const bool antiAlias = round & 2;
    const int32_t y1 = antiAlias ? 4 * 110 - 1 : 109;
    // The edges as the path gives them, or sorted by upper end.
    RasterEdgeList list(p, kIdentity, 1.0, true);
    if (antiAlias) list.ScaleForAntiAlias();
    if (round % 3 == 0) list.Sort();
    RasterEdgeScanner scanner(&list, evenOdd, 0, y1, round & 4 ? 40 : RasterEdgeScanner::kMaxCrossings);
    ASSERT_TRUE(scanner.Validate());
    for (int32_t y = 0; y <= y1; ++y) {
      ASSERT_EQ(Spans(&scanner, y), RuleSpans(list, evenOdd, y)) << round << " " << y;
    }
  }
}

// Polygons of hundreds of random vertices across the whole area: every row holds hundreds of long edges
// whose order changes from row to row where they cross, edges enter and leave in mid-band, and shallow
// edges span many columns. Spans, sample rows and point answers follow the rule row by row, with the
// edges sorted or not, in one band or many.
TEST(RasterScan, ManyCrossingLinesFollowTheRule) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> coord(-15, 215);
  std::uniform_real_distribution<double> shallow(-0.4, 0.4);
  RasterBitmap buffer(4 * 200, 4, 1, kMono1, false, true);
  for (int round = 0; round < 8; ++round) {
    RasterPath p;
    p.MoveTo(coord(rng), coord(rng));
    for (int i = 0; i < 300; ++i) p.LineTo(coord(rng), coord(rng));
    p.Close(false);
    // Near-horizontal edges touch many columns in one row and overlap their neighbours.
    p.MoveTo(0, 100);
    for (int i = 1; i <= 40; ++i) p.LineTo(5 * i, 100 + shallow(rng) * i);
    p.Close(false);
    const bool evenOdd = round & 1;
    const bool antiAlias = round & 2;
    const int32_t y1 = antiAlias ? 4 * 200 - 1 : 199;
    RasterEdgeList list(p, kIdentity, 1.0, true);
    if (antiAlias) list.ScaleForAntiAlias();
    if (round % 3 != 1) list.Sort();
    RasterEdgeScanner scanner(&list, evenOdd, 0, y1, round & 4 ? 5000 : RasterEdgeScanner::kMaxCrossings);
    ASSERT_TRUE(scanner.Validate());
    for (int32_t y = 0; y <= y1; ++y) {
      ASSERT_EQ(Spans(&scanner, y), RuleSpans(list, evenOdd, y)) << round << " " << y;
    }
    if (!antiAlias) continue;
    // Each pixel's samples are those of the rule's spans on its four sub-rows.
    for (int32_t y = 0; y < 200; ++y) {
      int32_t x0, x1;
      scanner.RenderAntiAliasRows(&buffer, &x0, &x1, y);
      std::vector<int32_t> expected(200, 0);
      for (int32_t i = 0; i < 4; ++i) {
        std::istringstream spans(RuleSpans(list, evenOdd, 4 * y + i));
        char open, comma, close;
        int32_t s, e;
        while (spans >> open >> s >> comma >> e >> close) {
          for (int32_t x = std::max(s, 0); x <= std::min(e, 4 * 200 - 1); ++x) ++expected[x / 4];
        }
      }
      for (int32_t x = 0; x < 200; ++x) {
        const int32_t got = x >= x0 && x <= x1 ? Coverage(buffer, x) : 0;
        ASSERT_EQ(got, expected[x]) << round << " " << x << " " << y;
      }
    }
  }
}

// Converting band by band must give exactly the spans, point answers and sample rows of converting at once.
TEST(RasterScan, BandsMatchOneBand) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-20, 220);
  for (int round = 0; round < 12; ++round) {
    RasterPath p;
    p.MoveTo(coord(rng), coord(rng));
    for (int i = 0; i < 12; ++i) {
      if (i % 4 == 3) {
        p.CurveTo(coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng));
      } else {
        p.LineTo(coord(rng), coord(rng));
      }
    }
    p.Close(false);
    const bool evenOdd = round & 1;
    const bool antiAlias = round & 2;
    const int32_t y1 = antiAlias ? 4 * 200 - 1 : 199;
    Scan whole(p, evenOdd, antiAlias, 0, y1), banded(p, evenOdd, antiAlias, 0, y1, 64);
    RasterBitmap b1(4 * 200, 4, 1, kMono1, false, true), b2(4 * 200, 4, 1, kMono1, false, true);
    for (int32_t y = -2; y <= y1 + 2; ++y) {
      ASSERT_EQ(Spans(whole.scanner.get(), y), Spans(banded.scanner.get(), y)) << round << " " << y;
      for (int32_t x = -5; x < 4 * 200 + 5; x += 13) {
        ASSERT_EQ(whole.scanner->Contains(x, y), banded.scanner->Contains(x, y)) << x << " " << y;
        ASSERT_EQ(whole.scanner->ContainsSpan(x, x + 20, y), banded.scanner->ContainsSpan(x, x + 20, y));
      }
    }
    ASSERT_TRUE(banded.scanner->Validate());
    if (!antiAlias) continue;
    for (int32_t y = 0; y < 200; ++y) {
      int32_t a0, a1, c0, c1;
      whole.scanner->RenderAntiAliasRows(&b1, &a0, &a1, y);
      banded.scanner->RenderAntiAliasRows(&b2, &c0, &c1, y);
      ASSERT_EQ(a0, c0);
      ASSERT_EQ(a1, c1);
      for (int32_t x = a0; x <= a1; ++x) ASSERT_EQ(Coverage(b1, x), Coverage(b2, x)) << round << " " << x << " " << y;
    }
  }
}

// Rows asked for out of order (fill after fill under one clip, each going down a few rows while the fills
// move up the page, or at random) rebuild bands wherever they start, with the same answers.
TEST(RasterScan, BandsAskedOutOfOrderMatchOneBand) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(0, 200);
  RasterPath p;
  for (int blob = 0; blob < 40; ++blob) {
    const double cx = coord(rng), cy = coord(rng);
    p.MoveTo(cx, cy - 6);
    p.LineTo(cx + 6, cy + 4);
    p.LineTo(cx - 5, cy + 5);
    p.Close(false);
  }
  const int32_t y1 = 4 * 200 - 1;
  std::vector<int32_t> order;
  for (int32_t top = y1 - 40; top >= 0; top -= 37) {
    for (int32_t y = top; y < top + 60 && y <= y1; ++y) order.push_back(y);
  }
  std::uniform_int_distribution<int32_t> row(-3, y1 + 3);
  for (int i = 0; i < 400; ++i) order.push_back(row(rng));
  // Bands as small as they come (four rows), and larger.
  for (const int64_t budget : {int64_t{1}, int64_t{64}}) {
    Scan whole(p, false, true, 0, y1), banded(p, false, true, 0, y1, budget);
    // Bands over the edges as the path gives them, taken through their index by first row.
    RasterEdgeList unsortedList(p, kIdentity, 1.0, true);
    unsortedList.ScaleForAntiAlias();
    RasterEdgeScanner unsorted(&unsortedList, false, 0, y1, budget);
    ASSERT_TRUE(unsorted.IsBanded());
    for (int32_t y : order) {
      const std::string spans = Spans(whole.scanner.get(), y);
      ASSERT_EQ(spans, Spans(banded.scanner.get(), y)) << y;
      ASSERT_EQ(spans, Spans(&unsorted, y)) << y;
      for (int32_t x = -3; x < 4 * 200 + 3; x += 7) {
        ASSERT_EQ(whole.scanner->Contains(x, y), banded.scanner->Contains(x, y)) << x << " " << y;
        ASSERT_EQ(whole.scanner->Contains(x, y), unsorted.Contains(x, y)) << x << " " << y;
      }
    }
    ASSERT_TRUE(banded.scanner->Validate());
    ASSERT_TRUE(unsorted.Validate());
  }
}

// One long subpath (a random walk of thousands of segments, hundreds crossing each row) converted band by
// band, its edges in path order or sorted: walking down the rows works out each edge's rows and slope once,
// however many bands an edge spans, and the sample rows are those of converting at once.
TEST(RasterScan, LongSubpathBandsWorkOutEachEdgeOnce) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> step(-12, 12);
  RasterPath p;
  double x = 100, y = 100;
  p.MoveTo(x, y);
  for (int i = 0; i < 20000; ++i) {
    x = std::clamp(x + step(rng), 2.0, 198.0);
    y = std::clamp(y + step(rng), 2.0, 198.0);
    p.LineTo(x, y);
  }
  p.Close(false);
  const int32_t y1 = 4 * 200 - 1;
  RasterBitmap b1(4 * 200, 4, 1, kMono1, false, true), b2(4 * 200, 4, 1, kMono1, false, true);
  for (const bool evenOdd : {false, true}) {
    for (const bool sorted : {false, true}) {
      RasterEdgeList list(p, kIdentity, 1.0, true);
      list.ScaleForAntiAlias();
      if (sorted) list.Sort();
      RasterEdgeScanner whole(&list, evenOdd, 0, y1), banded(&list, evenOdd, 0, y1, 20000);
      ASSERT_FALSE(whole.IsBanded());
      ASSERT_TRUE(banded.IsBanded());
      for (int32_t row = 0; row < 200; ++row) {
        int32_t a0, a1, c0, c1;
        whole.RenderAntiAliasRows(&b1, &a0, &a1, row);
        banded.RenderAntiAliasRows(&b2, &c0, &c1, row);
        ASSERT_EQ(a0, c0) << row;
        ASSERT_EQ(a1, c1) << row;
        for (int32_t col = a0; col <= a1; ++col) ASSERT_EQ(Coverage(b1, col), Coverage(b2, col)) << col << " " << row;
      }
      ASSERT_TRUE(banded.Validate());
      EXPECT_LE(banded.StepsMade(), list.GetCount()) << evenOdd << sorted;
    }
  }
}

// A scatter plot drawn as one fill: its edges are held once, at their four coordinates each, and a scanner
// that converts them band by band holds per edge only its place in row order, whatever their order in the
// list; the spans are those of one band.
TEST(RasterScan, ManySmallFiguresAreHeldOnce) {
  constexpr int kTriangles = 87000;  // 261,000 edges, just below a power of two
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> coord(0, 400);
  RasterPath p;
  for (int i = 0; i < kTriangles; ++i) {
    const double x = coord(rng), y = coord(rng);
    p.MoveTo(x, y);
    p.LineTo(x + 0.3, y);
    p.LineTo(x + 0.15, y + 0.3);
    p.Close(false);
  }
  const size_t start = testsupport::HeapInUse();
  RasterEdgeList list(p, kIdentity, 1.0, true);
  ASSERT_EQ(list.GetCount(), 3 * kTriangles);
  list.ScaleForAntiAlias();
  const size_t listBytes = testsupport::HeapInUse() - start;
  EXPECT_LT(listBytes / list.GetCount(), 40u);
  {
    RasterEdgeScanner banded(&list, false, 0, 4 * 400 - 1, 20000);
    ASSERT_TRUE(banded.IsBanded());
    EXPECT_LT(testsupport::HeapInUse() - start - listBytes, 8u * list.GetCount() + (2u << 20));
    RasterEdgeScanner whole(&list, false, 0, 4 * 400 - 1, int64_t{1} << 40);
    ASSERT_FALSE(whole.IsBanded());
    for (int32_t y = 0; y < 4 * 400; y += 3) ASSERT_EQ(Spans(&banded, y), Spans(&whole, y)) << y;
  }
}

// Hostile geometry: NaN, infinities, huge and degenerate coordinates, long curves, at any transform.
TEST(RasterScan, HostilePathsRunClean) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double specials[] = {nan, inf, -inf, 1e308, -1e308, 1e-320, 0, 3.5, -7.25, 1e12, 2.5e9};
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, 20);
  std::uniform_real_distribution<double> plain(-50, 150);
  auto value = [&]() { int k = pick(rng); return k < 11 ? specials[k] : plain(rng); };
  const double transforms[][6] = {{1, 0, 0, 1, 0, 0}, {1e200, 0, 0, 1e200, 0, 0}, {0, 1, -1, 0, 50, 50},
                                  {nan, 0, 0, 1, 0, 0}, {1e-300, 0, 0, 1e-300, 0, 0}};
  RasterBitmap buffer(4 * 100, 4, 1, kMono1, false, true);
  for (int round = 0; round < 60; ++round) {
    RasterPath p;
    p.MoveTo(value(), value());
    for (int i = 0; i < 8; ++i) {
      if (pick(rng) < 6) {
        p.CurveTo(value(), value(), value(), value(), value(), value());
      } else {
        p.LineTo(value(), value());
      }
      if (pick(rng) == 0) {
        p.Close(pick(rng) < 10);
        p.MoveTo(value(), value());
      }
    }
    if (pick(rng) < 4) p.AddHint(0, 1, 0, p.GetCount() - 1);
    const double* m = transforms[round % 5];
    for (bool antiAlias : {false, true}) {
      Scan s(p, round & 1, antiAlias, 0, antiAlias ? 399 : 99, round & 2 ? 16 : RasterEdgeScanner::kMaxCrossings, m);
      ASSERT_TRUE(s.list.Validate());
      ASSERT_TRUE(s.scanner->Validate());
      int32_t x0, x1;
      for (int32_t y = -1; y <= 100; ++y) {
        if (antiAlias) {
          s.scanner->RenderAntiAliasRows(&buffer, &x0, &x1, y);
          s.scanner->ClipAntiAliasRows(&buffer, &x0, &x1, y);
        } else {
          int guard = 0;
          while (s.scanner->NextSpan(y, &x0, &x1) && ++guard < 10000) ASSERT_LE(x0, x1);
          s.scanner->Contains(50, y);
          s.scanner->ContainsSpan(-10, 200, y);
        }
      }
    }
  }
}
