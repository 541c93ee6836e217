/*
 * Checks PdfGraphicsState: the starting page transform for each rotation and flip, clamping and
 * left-multiplying of the CTM, font and text-matrix arithmetic, clip boxes that only shrink, and
 * the Save/Restore stack with its path handling. Each test builds a state from a resolution pair,
 * a page box, a rotation and an upside-down flag, then checks its public fields. Expected numbers
 * are worked out from the device scale, which is 2 for 144 dpi. The stack tests delete
 * heap-allocated states by hand, so each path must end up with exactly one owner.
 */
#include "engine/content/PdfGraphicsState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/CheckedAlloc.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfPath.h"

namespace {

// Compares all six CTM entries and tags each failure with its index.
void ExpectCtm(const PdfGraphicsState& s, const double (&m)[6]) {
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(s.ctm[i], m[i]) << "entry " << i;
}

}  // namespace

TEST(PdfGraphicsState, InitialTransformForEachRotation) {
  // Letter page box offset from the origin, 144 dpi horizontally and 72 vertically: kx = 2, ky = 1.
  const PdfRect box{10, 20, 622, 812};
  // One orientation: the arguments for the constructor, the expected CTM, and the device page
  // size, which is the box size times the scale, with width and height swapped at 90 and 270.
  struct Case {
    int rotate;
    bool upsideDown;
    double m[6];
    double width, height;
  };
  // Worked row: at rotate 0 upright, x maps to 2x − 20 and y to y − 20, so corner (10, 20) goes to
  // (0, 0) and (622, 812) goes to (1224, 792).
  const Case cases[] = {
      {0, false, {2, 0, 0, 1, -20, -20}, 1224, 792},
      {0, true, {2, 0, 0, -1, -20, 812}, 1224, 792},
      {45, true, {2, 0, 0, -1, -20, 812}, 1224, 792},  // any other rotation acts as 0
      {90, false, {0, -1, 2, 0, -40, 622}, 1584, 612},
      {90, true, {0, 1, 2, 0, -40, -10}, 1584, 612},
      {180, false, {-2, 0, 0, -1, 1244, 812}, 1224, 792},
      {180, true, {-2, 0, 0, 1, 1244, -20}, 1224, 792},
      {270, false, {0, 1, -2, 0, 1624, -10}, 1584, 612},
      {270, true, {0, -1, -2, 0, 1624, 622}, 1584, 612},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotate " << c.rotate << " upside down " << c.upsideDown);
    PdfGraphicsState s(144, 72, &box, c.rotate, c.upsideDown);
    ExpectCtm(s, c.m);
    EXPECT_DOUBLE_EQ(s.pageWidth, c.width);
    EXPECT_DOUBLE_EQ(s.pageHeight, c.height);
    EXPECT_EQ(s.clipMinX, 0);
    EXPECT_EQ(s.clipMinY, 0);
    EXPECT_EQ(s.clipMaxX, c.width);
    EXPECT_EQ(s.clipMaxY, c.height);
    // The page box lands on the device page.
    double xMin, yMin, xMax, yMax;
    // Mapping the device clip back to user space must give the page box for every orientation,
    // which checks each matrix against its page size.
    s.GetUserClipBox(&xMin, &yMin, &xMax, &yMax);
    EXPECT_NEAR(xMin, 10, 1e-9);
    EXPECT_NEAR(yMin, 20, 1e-9);
    EXPECT_NEAR(xMax, 622, 1e-9);
    EXPECT_NEAR(yMax, 812, 1e-9);
  }
}

TEST(PdfGraphicsState, DefaultsOfAFreshState) {
  // A zero-width box gives a zero page width and an empty clip instead of failing.
  const PdfRect box{0, 0, 0, 100};  // zero width
  PdfGraphicsState s(72, 72, &box, 0, true);
  EXPECT_EQ(s.pageWidth, 0);
  EXPECT_EQ(s.clipMaxX, 0);
  EXPECT_EQ(s.fillColorSpace->Mode(), PdfColorSpaceMode::kDeviceGray);
  EXPECT_EQ(s.strokeColorSpace->Mode(), PdfColorSpaceMode::kDeviceGray);
  EXPECT_EQ(s.fillColor.c[0], 0);
  EXPECT_EQ(s.lineWidth, 1.0);
  EXPECT_EQ(s.miterLimit, 10.0);
  EXPECT_EQ(s.flatness, 1);
  EXPECT_EQ(s.horizontalScaling, 1.0);
  EXPECT_EQ(s.fillOpacity, 1.0);
  EXPECT_TRUE(s.path != nullptr && s.path->IsEmpty());
  EXPECT_EQ(s.savedState, nullptr);
}

TEST(PdfGraphicsState, TransformsAreClampedIncludingNaN) {
  const PdfRect box{0, 0, 612, 792};
  PdfGraphicsState s(72, 72, &box, 0, false);
  // After the multiply, entries beyond ±1e10 are clamped to that bound.
  s.ConcatTransform(1e12, 0, 0, -1e12, 0, 0);
  EXPECT_EQ(s.ctm[0], 1e10);
  EXPECT_EQ(s.ctm[3], -1e10);
  // NaN ends up at −1e10, and each infinity at its signed bound.
  s.SetTransform(NAN, INFINITY, -INFINITY, 5, -1e10, 1e10);
  const double expected[6] = {-1e10, 1e10, -1e10, 5, -1e10, 1e10};
  ExpectCtm(s, expected);
}

TEST(PdfGraphicsState, ConcatPreMultiplies) {
  const PdfRect box{0, 0, 612, 792};
  PdfGraphicsState s(72, 72, &box, 0, false);  // identity
  s.ConcatTransform(2, 0, 0, 3, 10, 20);
  // The new matrix multiplies on the left: e = 5 × 2 + 10 = 20 and f = 5 × 0 + 20 = 20, while a,
  // b, c and d come from rotating the scale (2, 3).
  s.ConcatTransform(0, 1, -1, 0, 5, 0);  // rotate 90 after translate 5: applied in user space first
  const double expected[6] = {0, 3, -2, 0, 20, 20};
  ExpectCtm(s, expected);
}

TEST(PdfGraphicsState, FontMetricsFollowTextMatrixAndCtm) {
  const PdfRect box{0, 0, 612, 792};
  // With these arguments the CTM is {2, 0, 0, −2, 0, 1584}.
  PdfGraphicsState s(144, 144, &box, 0, true);  // scale 2, y flipped
  s.fontSize = 12;
  s.textMatrix[0] = 1;
  s.textMatrix[3] = 0.5;
  EXPECT_DOUBLE_EQ(s.TransformedFontSize(), 12);  // 12 × 0.5 × 2
  double m11, m12, m21, m22;
  // Each entry is the font size times the text matrix times the CTM: m11 = 12 × 1 × 2 and m22 = 12
  // × 0.5 × −2.
  s.FontTransform(&m11, &m12, &m21, &m22);
  EXPECT_DOUBLE_EQ(m11, 24);
  EXPECT_DOUBLE_EQ(m12, 0);
  EXPECT_DOUBLE_EQ(m21, 0);
  EXPECT_DOUBLE_EQ(m22, -12);
}

TEST(PdfGraphicsState, ClipBoxOnlyShrinks) {
  const PdfRect box{0, 0, 100, 100};
  PdfGraphicsState s(72, 72, &box, 0, false);
  // The rectangle is intersected with the current clip, so x 300 is cut back to the page edge at
  // 100.
  s.ClipToRect(10, 20, 300, 50);
  EXPECT_EQ(s.clipMinX, 10);
  EXPECT_EQ(s.clipMinY, 20);
  EXPECT_EQ(s.clipMaxX, 100);
  EXPECT_EQ(s.clipMaxY, 50);

  // The path's box includes its control points.
  s.path->MoveTo(30, 30);
  // The control points reach y 0 and x 60, so the path box is 30..60 by 0..40. Intersecting it
  // with 10..100 by 20..50 gives the expected box.
  s.path->CurveTo(60, 0, 60, 0, 40, 40);
  s.ClipToPathBox();
  EXPECT_EQ(s.clipMinX, 30);
  EXPECT_EQ(s.clipMinY, 20);
  EXPECT_EQ(s.clipMaxX, 60);
  EXPECT_EQ(s.clipMaxY, 40);

  // An empty path clips to the point (0, 0).
  s.ClearPath();
  // The max corner becomes (0, 0) while the min corner stays at (30, 20), which leaves an empty
  // clip.
  s.ClipToPathBox();
  EXPECT_EQ(s.clipMaxX, 0);
  EXPECT_EQ(s.clipMaxY, 0);
}

TEST(PdfGraphicsState, StrokeBoxIsWidenedByHalfTheLineWidth) {
  const PdfRect box{0, 0, 100, 100};
  // Because the CTM doubles x, the segment spans device x 20..40 and y 10..30 before it is
  // widened.
  PdfGraphicsState s(144, 72, &box, 0, false);  // x scale 2, y scale 1
  s.lineWidth = 4;
  s.path->MoveTo(10, 10);
  s.path->LineTo(20, 30);
  s.ClipToStrokeBox();
  EXPECT_EQ(s.clipMinX, 16);  // 20 - 0.5 × 4 × 2
  EXPECT_EQ(s.clipMaxX, 44);
  EXPECT_EQ(s.clipMinY, 8);  // 10 - 0.5 × 4 × 1
  EXPECT_EQ(s.clipMaxY, 32);
}

TEST(PdfGraphicsState, ShiftTransformMovesTranslationAndClip) {
  const PdfRect box{0, 0, 100, 100};
  PdfGraphicsState s(72, 72, &box, 0, false);
  // The offset is added to the CTM translation and to both clip corners, so clipMaxY goes from 100
  // to 107.
  s.ShiftTransform(-5, 7);
  EXPECT_EQ(s.ctm[4], -5);
  EXPECT_EQ(s.ctm[5], 7);
  EXPECT_EQ(s.clipMinX, -5);
  EXPECT_EQ(s.clipMaxY, 107);
}

TEST(PdfGraphicsState, TextShiftUsesTheTextMatrixLinearPart) {
  const PdfRect box{0, 0, 100, 100};
  PdfGraphicsState s(72, 72, &box, 0, false);
  const double tm[6] = {0, 2, -3, 0, 50, 50};
  for (int i = 0; i < 6; ++i) s.textMatrix[i] = tm[i];
  // Only the linear part is used: x = 1 × 0 + 1 × −3 and y = 1 × 2 + 1 × 0. The translation (50,
  // 50) is ignored.
  s.TextShift(1, 1);
  EXPECT_EQ(s.currentX, -3);
  EXPECT_EQ(s.currentY, 2);
  // Shift adds its offsets straight to the current point, with no matrix.
  s.Shift(3, -2);
  EXPECT_EQ(s.currentX, 0);
  EXPECT_EQ(s.currentY, 0);
}

TEST(PdfGraphicsState, PathAndCurrentPointSurviveRestoreEverythingElseReverts) {
  const PdfRect box{0, 0, 100, 100};
  PdfGraphicsState* s = new PdfGraphicsState(72, 72, &box, 0, false);
  s->lineWidth = 3;
  // Save returns a new top, linked to s through savedState, and moves the path up to it.
  PdfGraphicsState* top = s->Save();
  EXPECT_EQ(top->savedState, s);
  EXPECT_EQ(s->path, nullptr);  // the path belongs to the top of the stack
  top->lineWidth = 9;
  top->SetFillColorSpace(new PdfDeviceRgbColorSpace());
  top->path->MoveTo(0, 0);
  top->currentX = 4;
  top->currentY = 5;
  // The path and current point come back down from the top, while every other field reverts to the
  // saved values.
  PdfGraphicsState* back = top->Restore();
  ASSERT_EQ(back, s);
  EXPECT_EQ(back->lineWidth, 3);
  EXPECT_EQ(back->fillColorSpace->Mode(), PdfColorSpaceMode::kDeviceGray);
  EXPECT_TRUE(back->path->HasCurrentPoint());
  EXPECT_EQ(back->path->moveX, 0);
  EXPECT_EQ(back->currentX, 4);
  EXPECT_EQ(back->currentY, 5);
  // On a state with nothing saved below it, Restore returns the state itself.
  EXPECT_EQ(back->Restore(), back);  // nothing below
  delete back;
}

TEST(PdfGraphicsState, ClearingThePathInsideASaveLeavesNothingDangling) {
  // The saved and top states once shared one path object; clearing it on top and then restoring, or
  // deleting a stack without restoring, must neither free twice nor leak.
  const PdfRect box{0, 0, 100, 100};
  PdfGraphicsState* s = new PdfGraphicsState(72, 72, &box, 0, false);
  s->path->MoveTo(1, 1);
  s->path->LineTo(2, 2);
  PdfGraphicsState* top = s->Save();
  // Clearing the path on top replaces the path that was handed up, and the restores that follow
  // must still leave each level with one valid path.
  top->ClearPath();
  top->path->MoveTo(7, 7);
  PdfGraphicsState* deeper = top->Save();
  deeper->ClearPath();
  top = deeper->Restore();
  EXPECT_TRUE(top->path->IsEmpty());
  s = top->Restore();
  EXPECT_TRUE(s->path->IsEmpty());
  // A stack torn down from the top without restores.
  PdfGraphicsState* a = s->Save();
  PdfGraphicsState* b = a->Save();
  b->ClearPath();
  // Each level is deleted on its own, top first, without any Restore.
  delete b;
  delete a;
  delete s;
}

TEST(PdfGraphicsState, CopiesAreDeep) {
  const PdfRect box{0, 0, 100, 100};
  PdfGraphicsState s(72, 72, &box, 0, false);
  // The array is allocated with CheckedAllocArrayOf and given to SetDash. The test never frees it.
  double* dash = CheckedAllocArrayOf<double>(2);
  dash[0] = 3;
  dash[1] = 1;
  s.SetDash(dash, 2, 0.5);
  s.path->MoveTo(1, 2);
  s.path->LineTo(3, 4);
  // Copy(true) gives the copy its own path, dash array and colour space, while Copy(false) shares
  // the path.
  PdfGraphicsState* full = s.Copy(true);
  PdfGraphicsState* borrowed = s.Copy(false);
  EXPECT_NE(full->path, s.path);
  EXPECT_EQ(borrowed->path, s.path);
  EXPECT_NE(full->dashArray, s.dashArray);
  EXPECT_EQ(full->dashArray[0], 3);
  EXPECT_NE(full->fillColorSpace, s.fillColorSpace);
  delete borrowed;  // does not free the borrowed path
  delete full;
  EXPECT_EQ(s.path->count, 1);
  s.SetDash(nullptr, 0, 0);
  EXPECT_EQ(s.dashArray, nullptr);
  // A state below the top of a stack has handed its path up; a copy of it still gets a path.
  PdfGraphicsState* top = s.Save();
  std::unique_ptr<PdfGraphicsState> fromBelow(s.Copy(false));
  EXPECT_TRUE(fromBelow->path && fromBelow->path->IsEmpty());
  // Top is detached from s, which lives on the stack, before top is deleted.
  top->savedState = nullptr;
  delete top;
#ifdef VELLUMOR_VALIDATE
  // Runs the state's own consistency check when the build defines VELLUMOR_VALIDATE.
  s.Validate();
#endif
}
