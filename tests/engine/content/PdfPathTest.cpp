#include "engine/content/PdfPath.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "support/TestSupport.h"

namespace {

void ExpectPoint(const PdfSubpath* s, int i, double x, double y, int curve) {
  EXPECT_EQ(s->x[i], x) << "point " << i;
  EXPECT_EQ(s->y[i], y) << "point " << i;
  EXPECT_EQ(s->curve[i], curve) << "point " << i;
}

// Subpath i of the varied path below: its length (points) and whether it uses curves and is closed.
int32_t VariedLength(int i) { return i % 50 == 7 ? 1500 + i : 1 + (i * 7) % 23; }
bool VariedCurves(int i) { return i % 3 == 0; }
bool VariedClosed(int i) { return i % 4 == 1; }

// Builds the varied path: lengths from a lone point to well past what a subpath first has room for, lines
// and curves, open and closed. Point j of subpath i is (i, j) before a close.
void BuildVaried(PdfPath* p, int subpaths) {
  for (int i = 0; i < subpaths; ++i) {
    p->MoveTo(i, 0);
    const int32_t n = VariedLength(i);
    int32_t j = 1;
    while (j < n) {
      if (VariedCurves(i) && j + 2 < n) {
        p->CurveTo(i, j, i, j + 1, i, j + 2);
        j += 3;
      } else {
        p->LineTo(i, j);
        ++j;
      }
    }
    if (VariedClosed(i) || n == 1) p->Close();
  }
}

void ExpectVaried(const PdfPath& p, int subpaths) {
  ASSERT_EQ(p.count, subpaths);
  for (int i = 0; i < subpaths; ++i) {
    const PdfSubpath* s = p.subpaths[i];
    const int32_t n = VariedLength(i);
    // Closing adds the start point again unless the last point is the start (a lone point).
    const int32_t expected = n + (VariedClosed(i) && n > 1 ? 1 : 0);
    ASSERT_EQ(s->count, expected) << "subpath " << i;
    int32_t j = 1;
    ExpectPoint(s, 0, i, 0, 0);
    while (j < n) {
      if (VariedCurves(i) && j + 2 < n) {
        ExpectPoint(s, j, i, j, 1);
        ExpectPoint(s, j + 1, i, j + 1, 1);
        ExpectPoint(s, j + 2, i, j + 2, 0);
        j += 3;
      } else {
        ExpectPoint(s, j, i, j, 0);
        ++j;
      }
    }
    if (expected > n) ExpectPoint(s, n, i, 0, 0);
    EXPECT_EQ(s->closed, VariedClosed(i) || n == 1 ? 1 : 0) << "subpath " << i;
  }
}

}  // namespace

TEST(PdfPath, MoveToOnlyRecordsAPendingPoint) {
  PdfPath p;
  EXPECT_FALSE(p.HasCurrentPoint());
  p.MoveTo(3, 4);
  EXPECT_TRUE(p.HasCurrentPoint());
  EXPECT_TRUE(p.IsEmpty());
  p.MoveTo(5, 6);  // a second move replaces the first
  p.LineTo(7, 8);
  ASSERT_EQ(p.count, 1);
  ASSERT_EQ(p.subpaths[0]->count, 2);
  ExpectPoint(p.subpaths[0], 0, 5, 6, 0);
  ExpectPoint(p.subpaths[0], 1, 7, 8, 0);
  EXPECT_EQ(p.movePending, 0);
}

TEST(PdfPath, CurvesFlagTheirControlPoints) {
  PdfPath p;
  p.MoveTo(0, 0);
  p.CurveTo(1, 2, 3, 4, 5, 6);
  const PdfSubpath* s = p.subpaths[0];
  ASSERT_EQ(s->count, 4);
  ExpectPoint(s, 1, 1, 2, 1);
  ExpectPoint(s, 2, 3, 4, 1);
  ExpectPoint(s, 3, 5, 6, 0);
}

TEST(PdfPath, ClosingAddsALineOnlyWhenTheEndDiffersFromTheStart) {
  // A rectangle as re builds it, closed: no zero-length closing segment.
  PdfPath rect;
  rect.MoveTo(0, 0);
  rect.LineTo(10, 0);
  rect.LineTo(10, 10);
  rect.LineTo(0, 10);
  rect.LineTo(0, 0);
  rect.Close();
  EXPECT_EQ(rect.subpaths[0]->count, 5);
  EXPECT_EQ(rect.subpaths[0]->closed, 1);

  PdfPath open;
  open.MoveTo(0, 0);
  open.LineTo(10, 0);
  open.LineTo(10, 10);
  open.Close();
  ASSERT_EQ(open.subpaths[0]->count, 4);
  ExpectPoint(open.subpaths[0], 3, 0, 0, 0);
}

TEST(PdfPath, ClosingAPendingMoveMakesAOnePointSubpath) {
  PdfPath p;
  p.MoveTo(2, 3);
  p.Close();
  ASSERT_EQ(p.count, 1);
  EXPECT_EQ(p.subpaths[0]->count, 1);
  EXPECT_EQ(p.subpaths[0]->closed, 1);
}

TEST(PdfPath, LineAfterCloseStartsAtTheClosedSubpathsLastPoint) {
  PdfPath p;
  p.MoveTo(1, 1);
  p.LineTo(5, 1);
  p.Close();  // appends (1, 1)
  p.LineTo(9, 9);
  ASSERT_EQ(p.count, 2);
  ExpectPoint(p.subpaths[1], 0, 1, 1, 0);
  ExpectPoint(p.subpaths[1], 1, 9, 9, 0);
}

TEST(PdfPath, SegmentsWithoutACurrentPointAreDropped) {
  PdfPath p;
  p.LineTo(1, 1);
  p.CurveTo(1, 2, 3, 4, 5, 6);
  p.Close();
  EXPECT_EQ(p.count, 0);
}

// Subpaths of every length keep their points through growth, trimming and copying; a finished subpath's
// arrays hold what it holds and no more.
TEST(PdfPath, SubpathsOfEveryLengthKeepTheirPointsAndTheirSize) {
  constexpr int kSubpaths = 300;
  PdfPath p;
  BuildVaried(&p, kSubpaths);
  ExpectVaried(p, kSubpaths);
  for (int i = 0; i + 1 < kSubpaths; ++i) EXPECT_EQ(p.subpaths[i]->capacity, p.subpaths[i]->count) << i;
  std::unique_ptr<PdfPath> copy(p.Copy());
  ExpectVaried(*copy, kSubpaths);
  // A path emptied keeps working as a new one.
  p.Clear();
  EXPECT_FALSE(p.HasCurrentPoint());
  BuildVaried(&p, 60);
  ExpectVaried(p, 60);
#ifdef VELLUMOR_VALIDATE
  p.Validate();
  copy->Validate();
#endif
}

// A scatter plot drawn as one path: a hundred thousand triangles cost about what their points take, not a
// heap block sized for sixteen points (three of them) for each.
TEST(PdfPath, ManySmallSubpathsCostAboutTheirPoints) {
  constexpr int kTriangles = 100000;
  const size_t before = testsupport::HeapInUse();
  {
    PdfPath p;
    for (int i = 0; i < kTriangles; ++i) {
      const double x = i % 600, y = i / 600;
      p.MoveTo(x, y);
      p.LineTo(x + 0.3, y);
      p.LineTo(x + 0.15, y + 0.3);
      p.Close();
    }
    ASSERT_EQ(p.count, kTriangles);
    // Four points of 20 bytes each, the subpath's own fields and its pointer: about 130 bytes.
    EXPECT_LT((testsupport::HeapInUse() - before) / kTriangles, 200u);
    ExpectPoint(p.subpaths[kTriangles - 1], 3, (kTriangles - 1) % 600, (kTriangles - 1) / 600, 0);
  }
  EXPECT_LT(testsupport::HeapInUse(), before + 4096);
}

TEST(PdfPath, GrowsPastItsInitialCapacitiesAndCopiesDeeply) {
  PdfPath p;
  for (int i = 0; i < 40; ++i) {
    p.MoveTo(i, 0);
    for (int j = 1; j < 30; ++j) p.CurveTo(i, j, i, j, i, j);
  }
  ASSERT_EQ(p.count, 40);
  EXPECT_EQ(p.subpaths[39]->count, 1 + 29 * 3);
  std::unique_ptr<PdfPath> copy(p.Copy());
  p.subpaths[39]->x[5] = -1;
  EXPECT_EQ(copy->count, 40);
  EXPECT_EQ(copy->subpaths[39]->x[5], 39);
#ifdef VELLUMOR_VALIDATE
  copy->Validate();
#endif
}
