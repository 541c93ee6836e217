#include "engine/content/PdfPath.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

void ExpectPoint(const PdfSubpath* s, int i, double x, double y, int curve) {
  EXPECT_EQ(s->x[i], x) << "point " << i;
  EXPECT_EQ(s->y[i], y) << "point " << i;
  EXPECT_EQ(s->curve[i], curve) << "point " << i;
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
