// Text operators through the interpreter against the recording device: the text state, the glyph-by-glyph
// and string routes, TJ adjustments, word spacing, hidden text, Type 3 glyph procedures and their nesting bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "InterpreterHarness.h"

namespace {

// A Helvetica with widths 500 for every code from 32 to 126, and a Type 3 font whose glyph 'a' draws a square
// and whose glyph 'r' shows text in the font itself.
const char kResources[] =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 "
    "/Widths [500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 "
    "500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 "
    "500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 "
    "500 500 500 500 500 500 500 500 500 500 500 500 500 500 500] >> "
    "/T3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
    "/Encoding << /Differences [97 /sq 114 /rec] >> /FirstChar 97 /LastChar 114 "
    "/Widths [10 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 10] "
    "/CharProcs << /sq 10 0 R /rec 11 0 R >> >> >> /Properties << /Off << /Visible false >> >> >>";

std::string Lines(const std::string& text, const char* prefix) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind(prefix, 0) == 0) out += line + "\n";
    start = end + 1;
  }
  return out;
}

TEST(PdfContentTextTest, GlyphRouteAppliesSpacingScalingAndRise) {
  InterpreterHarness h(kResources);
  // Character spacing 1, word spacing 2 (on the byte 32 only), horizontal scaling 50 %, rise 3.
  EXPECT_EQ(Lines(h.Run("BT /F1 10 Tf 1 0 0 1 5 20 Tm 1 Tc 2 Tw 50 Tz 3 Ts (a b) Tj ET"), "DrawGlyph"),
            "DrawGlyph at=5,23 advance=3,0 origin=0,0 code=97 bytes=1 unicode=[]\n"
            "DrawGlyph at=8,23 advance=4,0 origin=0,0 code=32 bytes=1 unicode=[]\n"
            "DrawGlyph at=12,23 advance=3,0 origin=0,0 code=98 bytes=1 unicode=[]\n");
  // The text matrix maps the advance: a quarter turn sends it up.
  InterpreterHarness plain(kResources);
  EXPECT_EQ(Lines(plain.Run("BT /F1 10 Tf 0 1 -1 0 50 50 Tm (aa) Tj ET"), "DrawGlyph"),
            "DrawGlyph at=50,50 advance=0,5 origin=0,0 code=97 bytes=1 unicode=[]\n"
            "DrawGlyph at=50,55 advance=0,5 origin=0,0 code=97 bytes=1 unicode=[]\n");
}

TEST(PdfContentTextTest, TextStateOperatorsAndLineMoves) {
  InterpreterHarness h(kResources);
  EXPECT_EQ(h.Run("BT 2 0 0 2 10 10 Tm 12 TL T* 3 4 Td 1 -5 TD T* 50 Tz 1 Tr ET"),
            "UpdateTextMatrix tm=[1 0 0 1 0 0]\nUpdateTextPosition x=0 y=0\n"
            "UpdateTextMatrix tm=[2 0 0 2 10 10]\nUpdateTextPosition x=10 y=10\n"
            "UpdateTextPosition x=10 y=-14\n"   // T*: (0, -12) in text space, doubled
            "UpdateTextPosition x=16 y=-6\n"    // Td 3 4
            "UpdateTextPosition x=18 y=-16\n"   // TD 1 -5 sets the leading to 5
            "UpdateTextPosition x=18 y=-26\n"   // T*
            "UpdateHorizontalScaling scale=0.5\nUpdateRenderMode mode=1\nEndTextObject\n");
  // ' and " move to the next line before showing, and " sets both spacings.
  InterpreterHarness plain(kResources);
  EXPECT_EQ(Lines(plain.Run("BT /F1 10 Tf 10 TL 0 50 Td (a) ' 1 2 (a) \" ET"), "DrawGlyph"),
            "DrawGlyph at=0,40 advance=5,0 origin=0,0 code=97 bytes=1 unicode=[]\n"
            "DrawGlyph at=0,30 advance=7,0 origin=0,0 code=97 bytes=1 unicode=[]\n");
  // An unknown font changes nothing; showing without any font is ignored.
  InterpreterHarness fresh(kResources);
  EXPECT_EQ(Lines(fresh.Run("BT /Nope 10 Tf (a) Tj ET"), "DrawGlyph"), "");
  EXPECT_EQ(Lines(fresh.Run("BT /F1 10 Tf /Nope 20 Tf (a) Tj ET"), "UpdateFont"), "UpdateFont font=set size=10\n");
}

TEST(PdfContentTextTest, ShowSpaceArrayMovesByThousandthsOfTheFontSize) {
  InterpreterHarness h(kResources);
  EXPECT_EQ(h.Run("BT /F1 10 Tf 50 Tz [(a) -200 (b) /x (c)] TJ ET"),
            "UpdateTextMatrix tm=[1 0 0 1 0 0]\nUpdateTextPosition x=0 y=0\n"
            "UpdateHorizontalScaling scale=0.5\nUpdateFont font=set size=10\nBeginTextOperator\n"
            "BeginString s=<61>\nDrawGlyph at=0,0 advance=2.5,0 origin=0,0 code=97 bytes=1 unicode=[]\nEndString\n"
            "ShiftText shift=-200\n"
            "BeginString s=<62>\nDrawGlyph at=3.5,0 advance=2.5,0 origin=0,0 code=98 bytes=1 unicode=[]\nEndString\n"
            "BeginString s=<63>\nDrawGlyph at=6,0 advance=2.5,0 origin=0,0 code=99 bytes=1 unicode=[]\nEndString\n"
            "EndTextOperator\nEndTextObject\n");
}

// Path construction inside a text object leaves the text position where the text left it; the path keeps its
// own current point for v.
TEST(PdfContentTextTest, PathsInsideTextLeaveTheTextPosition) {
  InterpreterHarness h(kResources);
  const std::string out =
      h.Run("BT /F1 10 Tf 10 20 Td (a) Tj 100 100 m 200 200 l 5 5 50 50 re 7 7 m 1 1 2 2 v n (b) Tj T* (c) Tj "
            "ET 30 30 m 40 40 50 50 v S");
  EXPECT_EQ(Lines(out, "DrawGlyph"),
            "DrawGlyph at=10,20 advance=5,0 origin=0,0 code=97 bytes=1 unicode=[]\n"
            "DrawGlyph at=15,20 advance=5,0 origin=0,0 code=98 bytes=1 unicode=[]\n"
            "DrawGlyph at=10,20 advance=5,0 origin=0,0 code=99 bytes=1 unicode=[]\n");
  EXPECT_EQ(Lines(out, "StrokePath"), "StrokePath ctm=[1 0 0 -1 0 100] path=[M 30 30 C 30 30 40 40 50 50]\n");
}

TEST(PdfContentTextTest, StringRouteShiftsByTheWholeAdvance) {
  InterpreterHarness h(kResources, false);
  h.device().glyphCalls = false;
  h.Start();
  EXPECT_EQ(Lines(h.Run("BT /F1 10 Tf 1 Tc 2 Tw (a b) Tj ET"), "Draw"), "DrawString s=<612062>\n");
  // Three characters of 5, three character spacings and one word spacing.
  EXPECT_DOUBLE_EQ(h.interpreter()->GetState()->currentX, 20);
}

TEST(PdfContentTextTest, HiddenTextIsCountedAndStillMovesLines) {
  InterpreterHarness h(kResources, false);
  h.device().charCounts = true;
  h.Start();
  const std::string out =
      h.Run("/OC /Off BDC BT /F1 10 Tf 10 TL (abc) Tj [(de) 5 (f)] TJ (gh) ' EMC ET");
  EXPECT_EQ(Lines(out, "DrawGlyph"), "");
  EXPECT_EQ(Lines(out, "AddCharCount"), "AddCharCount n=3\nAddCharCount n=2\nAddCharCount n=1\nAddCharCount n=2\n");
  EXPECT_EQ(Lines(out, "UpdateTextPosition"), "UpdateTextPosition x=0 y=0\nUpdateTextPosition x=0 y=-10\n");
}

// A name the resources lack leaves the font as it was; a font they hold but that cannot be built (here a CID
// font whose CMap does not exist) stops the text that follows from being drawn with the previous font.
TEST(PdfContentTextTest, UnusableFontDrawsNothingWhereAMissingNameKeepsTheFont) {
  std::string resources = kResources;
  resources.replace(resources.find("/T3 <<"), 0,
                    "/Bad << /Type /Font /Subtype /Type0 /BaseFont /Nothing /Encoding /NoSuchCMap-H "
                    "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Nothing "
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Nothing) /Supplement 0 >> >>] >> ");
  InterpreterHarness h(resources);
  const std::string out = h.Run("BT /F1 10 Tf (a) Tj /Missing 12 Tf (b) Tj /Bad 12 Tf (c) Tj /F1 10 Tf (d) Tj ET");
  EXPECT_EQ(Lines(out, "DrawGlyph"),
            "DrawGlyph at=0,0 advance=5,0 origin=0,0 code=97 bytes=1 unicode=[]\n"
            "DrawGlyph at=5,0 advance=5,0 origin=0,0 code=98 bytes=1 unicode=[]\n"
            "DrawGlyph at=10,0 advance=5,0 origin=0,0 code=100 bytes=1 unicode=[]\n")
      << out;
}

TEST(PdfContentTextTest, PatternColouredTextBecomesAClip) {
  InterpreterHarness h(kResources);
  const std::string out = h.Run("BT /Pattern cs /F1 10 Tf 2 Tr (a) Tj ET");
  EXPECT_NE(out.find("UpdateRenderMode mode=5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("EndString\nSaveTextPosition\nEndTextObject\nUpdateRenderMode mode=0\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("RestoreTextPosition\n"), std::string::npos) << out;
}

TEST(PdfContentTextTest, TextStrokedInAPatternBecomesAStrokedClip) {
  // Stroked only: one pass that collects the stroked outlines (mode 5 with the state's flag) and strokes nothing.
  InterpreterHarness stroked(kResources);
  std::string out = stroked.Run("BT /Pattern CS /F1 10 Tf 1 Tr (a) Tj ET");
  EXPECT_NE(out.find("UpdateRenderMode mode=5\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("mode=7"), std::string::npos) << out;
  // Filled and stroked with two patterns: the string is shown twice from the same place, once for each clip,
  // and the text position moves on once.
  InterpreterHarness both(kResources);
  out = both.Run("BT /Pattern cs /Pattern CS /F1 10 Tf 2 Tr (a) Tj (b) Tj ET");
  const size_t fill = out.find("UpdateRenderMode mode=7\n"), stroke = out.find("UpdateRenderMode mode=5\n");
  ASSERT_NE(fill, std::string::npos) << out;
  ASSERT_NE(stroke, std::string::npos) << out;
  EXPECT_LT(fill, stroke);
  size_t glyphs = 0;
  for (size_t at = out.find("DrawGlyph at=0,0 "); at != std::string::npos; at = out.find("DrawGlyph at=0,0 ", at + 1)) {
    ++glyphs;
  }
  EXPECT_EQ(glyphs, 2u) << out;
  EXPECT_NE(out.find("DrawGlyph at=5,0 "), std::string::npos) << out;
}

// Type 3 fonts: the glyph procedure runs inside an isolated state with the glyph transform; a device that
// drew the glyph itself skips it; procedures that show their own font stop at the nesting bound.
class Type3Test : public ::testing::Test {
 protected:
  static std::string Resources() {
    return "<< /Font << /T3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] "
           "/FontMatrix [0.1 0 0 0.1 0 0] /FirstChar 97 "
           "/LastChar 99 /Widths [10 10 10] /Encoding << /Differences [97 /sq /rec /many] >> /CharProcs << /sq " +
           ObjectFixture::Stream("", "10 0 d0 0 0 10 10 re f") + " /rec " +
           ObjectFixture::Stream("", "10 0 0 0 10 10 d1 BT /T3 1 Tf (b) Tj ET") + " /many " +
           ObjectFixture::Stream("", "10 0 0 0 10 10 d1 0 0 1 1 re f BT /T3 1 Tf (cccccccccc) Tj ET") +
           " >> >> >> >>";
  }
};

TEST_F(Type3Test, ProcedureRunsWithTheGlyphTransform) {
  InterpreterHarness h(Resources());
  const std::string out = h.Run("BT /T3 20 Tf 1 0 0 1 10 30 Tm (a) Tj ET 5 5 l S");
  EXPECT_NE(out.find("ctm=[2 0 0 -2 10 70]"), std::string::npos) << out;
  EXPECT_NE(out.find("BeginType3Glyph at=10,30 advance=40,0 code=97 unicode=[] -> 0\n"
                     "SetType3GlyphWidth w=10,0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("FillPath ctm=[2 0 0 -2 10 70] path=[M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z]\n"
                     "EndType3Glyph\n"),
            std::string::npos)
      << out;
  // The advance of 20 points leaves a pending move-to at the text position, which the line continues.
  EXPECT_EQ(Lines(out, "StrokePath"), "StrokePath ctm=[1 0 0 -1 0 100] path=[M 30 30 L 5 5]\n");
}

// Invisible Type 3 text advances without running a procedure or asking the device; the next visible glyph
// lands after it.
TEST_F(Type3Test, InvisibleTextOnlyAdvances) {
  InterpreterHarness h(Resources());
  const std::string out = h.Run("BT /T3 20 Tf 3 Tr (aa) Tj 0 Tr (a) Tj ET");
  EXPECT_EQ(Lines(out, "BeginType3Glyph"), "BeginType3Glyph at=40,0 advance=40,0 code=97 unicode=[] -> 0\n");
  const std::string fills = Lines(out, "FillPath");
  EXPECT_EQ(std::count(fills.begin(), fills.end(), '\n'), 1) << fills;
}

TEST_F(Type3Test, DeviceThatDrewTheGlyphSkipsTheProcedure) {
  InterpreterHarness h(Resources(), false);
  h.device().type3GlyphResult = true;
  h.Start();
  const std::string out = h.Run("BT /T3 20 Tf (aa) Tj ET");
  EXPECT_EQ(Lines(out, "FillPath"), "");
  EXPECT_EQ(Lines(out, "EndType3Glyph"), "");
  EXPECT_EQ(Lines(out, "BeginType3Glyph"),
            "BeginType3Glyph at=0,0 advance=40,0 code=97 unicode=[] -> 1\n"
            "BeginType3Glyph at=20,0 advance=40,0 code=97 unicode=[] -> 1\n");
}

size_t Count(const std::string& out, const char* what) {
  size_t n = 0;
  for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
  return n;
}

// Text in the clipping modes on a device that clips to Type 3 glyphs: each glyph paints in the mode without the
// clip (none for mode 7), then is shown once more in mode 7, its procedure running in mode 0 so that it
// paints its shape. Devices that do not clip so see each glyph once in the mode as set.
TEST_F(Type3Test, ClippingModesShowEachGlyphOnceMoreForTheClip) {
  for (const bool clips : {true, false}) {
    SCOPED_TRACE(clips);
    for (const int mode : {4, 5, 6, 7}) {
      SCOPED_TRACE(mode);
      InterpreterHarness h(Resources(), false);
      h.device().clipsType3 = clips;
      h.Start();
      const std::string out = h.Run("BT /T3 20 Tf " + std::to_string(mode) + " Tr (a) Tj ET");
      std::string expected = "UpdateRenderMode mode=" + std::to_string(mode) + "\n";
      if (clips && mode != 7) {
        expected += "UpdateRenderMode mode=" + std::to_string(mode & 3) + "\nUpdateRenderMode mode=7\n";
      }
      if (clips) expected += "UpdateRenderMode mode=0\n";
      EXPECT_EQ(Lines(out, "UpdateRenderMode"), expected);
      const size_t passes = clips && mode != 7 ? 2 : 1;
      EXPECT_EQ(Count(out, "BeginType3Glyph "), passes);
      EXPECT_EQ(Count(out, "FillPath "), passes);
    }
  }
}

// A font runs inside its own glyphs one level deep: a glyph made of other glyphs of its font draws, a glyph
// that shows itself stops there, each refused glyph still begun and ended on the device.
TEST_F(Type3Test, FontRunsOneLevelInsideItself) {
  InterpreterHarness h(Resources());
  const std::string out = h.Run("BT /T3 20 Tf (b) Tj ET");
  EXPECT_EQ(Count(out, "BeginType3Glyph"), size_t(PdfContentInterpreter::kMaxType3SelfDepth + 2));
  EXPECT_EQ(Count(out, "EndType3Glyph"), Count(out, "BeginType3Glyph"));
}

// The shape of a 1 KB page that took minutes: a glyph that fills its box and shows eight copies of itself in
// its own font. Its procedure runs once for the glyph and once for each copy; the copies' copies are refused.
TEST_F(Type3Test, SelfDrawingGlyphRunsOnceForEachCopy) {
  InterpreterHarness h("<< /Font << /S << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                       "/FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 /LastChar 97 /Widths [1000] "
                       "/Encoding << /Differences [97 /a] >> /CharProcs << /a " +
                       ObjectFixture::Stream("", "1000 0 d0 0 0 1000 1000 re f BT /S 125 Tf (aaaaaaaa) Tj ET") +
                       " >> >> >> >>");
  const std::string out = h.Run("BT /S 100 Tf (a) Tj ET");
  EXPECT_EQ(Count(out, "FillPath"), 9u);
  EXPECT_EQ(Count(out, "BeginType3Glyph"), 1u + 8u + 64u);
}

// Eight fonts, each glyph showing ten glyphs of the next one at the same size, would run 10^7 procedures; the
// page's budgets of nested glyph procedures, of nested operators and of painted area each end it.
TEST_F(Type3Test, ProceduresThatMultiplyAreBounded) {
  std::string fonts = "<< /Font << ";
  for (int i = 0; i < 8; ++i) {
    const std::string next = i < 7 ? " BT /F" + std::to_string(i + 1) + " 10 Tf (cccccccccc) Tj ET" : "";
    fonts += "/F" + std::to_string(i) +
             " << /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
             "/FirstChar 99 /LastChar 99 /Widths [10] /Encoding << /Differences [99 /c] >> /CharProcs << /c " +
             ObjectFixture::Stream("", "10 0 0 0 10 10 d1 0 0 1 1 re f" + next) + " >> >> ";
  }
  fonts += ">> >>";
  const std::string page = "BT /F0 20 Tf (c) Tj ET";
  {
    InterpreterHarness h(fonts);
    h.interpreter()->SetNestedType3GlyphLimit(500);
    EXPECT_EQ(Count(h.Run(page), "FillPath"), 501u);  // the outer glyph and 500 nested ones
  }
  {
    InterpreterHarness h(fonts);
    h.interpreter()->SetNestedOperatorLimit(2000);
    const size_t n = Count(h.Run(page), "FillPath");
    EXPECT_GT(n, 2000u / 8);  // a glyph runs 7 operators (3 in the last font), the outer glyph's nested too
    EXPECT_LT(n, 2000u / 3);
  }
  {
    // Every glyph covers 20 x 20 pixels, its box and its em alike.
    InterpreterHarness h(fonts);
    h.interpreter()->SetNestedType3AreaLimit(400.0 * 100);
    EXPECT_EQ(Count(h.Run(page), "FillPath"), 101u);
  }
}

TEST_F(Type3Test, DeviceWithoutType3SupportGetsGlyphs) {
  InterpreterHarness h(Resources(), false);
  h.device().type3Glyphs = false;
  h.Start();
  EXPECT_EQ(Lines(h.Run("BT /T3 20 Tf (a) Tj ET"), "DrawGlyph"),
            "DrawGlyph at=0,0 advance=20,0 origin=0,0 code=97 bytes=1 unicode=[]\n");
}

}  // namespace
