// Golden traces of small hand-written content streams: the operator table and its operand rules, the save
// and restore balance, flushing and abort polling, path, clip and colour operators and the extended graphics
// state.
#include "engine/content/PdfContentInterpreter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "InterpreterHarness.h"
#include "engine/content/PdfOperatorTable.h"
#include "engine/content/PdfPath.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfPage.h"
#include "support/TestSupport.h"

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

int CountLines(const std::string& text, const std::string& prefix) {
  int n = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (text.compare(at, prefix.size(), prefix) == 0) ++n;
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return n;
}

TEST(PdfOperatorTableTest, SortedInByteOrderAndFoundByName) {
  const PdfOperatorEntry* rows = PdfOperatorTable::kEntries;
  for (int i = 1; i < PdfOperatorTable::kCount; ++i) {
    EXPECT_LT(std::strcmp(rows[i - 1].name, rows[i].name), 0) << rows[i].name;
  }
  for (int i = 0; i < PdfOperatorTable::kCount; ++i) {
    EXPECT_EQ(PdfOperatorTable::Find(rows[i].name), &rows[i]) << rows[i].name;
    // Positions past a row's operands never match.
    const int used = rows[i].argCount >= 0 ? rows[i].argCount : -rows[i].argCount;
    for (int k = used; k < 33; ++k) EXPECT_EQ(rows[i].argTypes.at[k], PdfOperandType::kNone) << rows[i].name;
  }
  for (const char* unknown : {"", "A", "BDD", "Tjj", "z", "\xff", "T", "scnx"}) {
    EXPECT_EQ(PdfOperatorTable::Find(unknown), nullptr) << unknown;
  }
}

TEST(PdfOperatorTableTest, OperandTypes) {
  ObjectFixture f;
  PdfValue b, i, r, s, n, a, d;
  f.Parse("true", &b);
  f.Parse("3", &i);
  f.Parse("0.5", &r);
  f.Parse("(s)", &s);
  f.Parse("/N", &n);
  f.Parse("[1]", &a);
  f.Parse("<< /A 1 >>", &d);
  const PdfValue* all[] = {&b, &i, &r, &s, &n, &a, &d};
  using T = PdfOperandType;
  // Which of bool, int, real, string, name, array, dictionary each type accepts.
  const struct {
    T type;
    const char* accepts;
  } cases[] = {{T::kBool, "1000000"},   {T::kInt, "0100000"},         {T::kNumber, "0110000"},
               {T::kString, "0001000"}, {T::kName, "0000100"},        {T::kArray, "0000010"},
               {T::kProps, "0000101"},  {T::kColorOperand, "0110100"}, {T::kNone, "0000000"}};
  for (const auto& c : cases) {
    for (int k = 0; k < 7; ++k) {
      EXPECT_EQ(PdfOperatorTable::CheckOperand(all[k], c.type), c.accepts[k] == '1')
          << int(c.type) << " " << k;
    }
  }
}

TEST(PdfContentInterpreterTest, OperandRules) {
  const struct {
    const char* content;
    std::string expected;
  } cases[] = {
      // A fixed count takes the last operands.
      {"0 0 m 1 2 3 4 5 6 7 l S", Stroke("M 0 0 L 6 7")},
      // Too few operands: skipped, and its operands are gone.
      {"0 0 m 5 l 1 1 l S", Stroke("M 0 0 L 1 1")},
      // A variable count of at most 4.
      {"1 2 3 4 5 sc 0.5 0.25 0.125 rg 1 2 3 sc", "UpdateFillColorSpace space=DeviceRGB\n"
                                                  "UpdateFillColor space=DeviceRGB color=[32768 16384 8192] pattern=0\n"
                                                  "UpdateFillColor space=DeviceRGB color=[65536 131072 196608] "
                                                  "pattern=0\n"},
      // Wrong types: J needs an integer, w a number, m two numbers.
      {"0.5 J 2 J", "UpdateLineCap cap=2\n"},
      {"/a w (x) 1 m 1 [2] m 3 w", "UpdateLineWidth width=3\n"},
      {"[1 2] (x) d [3] 1 d", "UpdateDash dash=[3] phase=1\n"},
      // Operands of an unknown operator are dropped with it, inside BX ... EX or not.
      {"7 foo w BX 8 bar w EX 9 w", "UpdateLineWidth width=9\n"},
      // Leftover operands at the end draw nothing.
      {"1 w 2 3", "UpdateLineWidth width=1\n"},
  };
  ExpectTraces(cases);
}

TEST(PdfContentInterpreterTest, ThirtyFourthOperandIsDropped) {
  std::string numbers;
  for (int i = 1; i <= 34; ++i) numbers += std::to_string(i) + " ";
  InterpreterHarness h;
  // The operator receives the first 33; w takes the last of those.
  EXPECT_EQ(h.Run(numbers + "w"), "UpdateLineWidth width=33\n");
  // sc with more than 4 is skipped entirely.
  EXPECT_EQ(h.Run(numbers + "sc"), "");
}

TEST(PdfContentInterpreterTest, UnbalancedRestoreNeitherPopsNorReachesTheDevice) {
  InterpreterHarness h;
  // The page's contents run isolated: SaveState first, one RestoreState last, none for the stray Q's.
  EXPECT_EQ(h.RunPage("Q Q 2 w Q"),
            "SaveState\n"
            "UpdateLineWidth width=2\n"
            "Flush\n"
            "RestoreState ctm=[1 0 0 -1 0 100]\n");
  EXPECT_EQ(h.state()->lineWidth, 1);
  EXPECT_EQ(h.state()->savedState, nullptr);
  // Outside an isolated run a stray Q is ignored too.
  EXPECT_EQ(h.Run("Q"), "");
}

TEST(PdfContentInterpreterTest, OpenSavesAreClosedBeforeTheNextDrawing) {
  InterpreterHarness h;
  EXPECT_EQ(h.RunPage("q q 2 0 0 2 0 0 cm q 0 0 5 5 re W n"),
            "SaveState\n"
            "SaveState\n"
            "SaveState\n"
            "UpdateTransform m=[2 0 0 2 0 0] ctm=[2 0 0 -2 0 100]\n"
            "SaveState\n"
            "ClipToPath ctm=[2 0 0 -2 0 100] path=[M 0 0 L 5 0 L 5 5 L 0 5 L 0 0 Z]\n"
            "Flush\n"
            "RestoreState ctm=[2 0 0 -2 0 100]\n"
            "RestoreState ctm=[1 0 0 -1 0 100]\n"
            "RestoreState ctm=[1 0 0 -1 0 100]\n"
            "RestoreState ctm=[1 0 0 -1 0 100]\n");
  // The page's state is back: transform and clip box as before the contents.
  const double page[6] = {1, 0, 0, -1, 0, 100};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(h.state()->ctm[i], page[i]);
  EXPECT_EQ(h.state()->clipMaxX, 100);
  EXPECT_EQ(h.state()->clipMaxY, 100);
  EXPECT_EQ(h.Finish(), "EndPage\n");
}

// q nested past the depth bound saves nothing on the device, but keeps the interpreter's state (a run of q
// with nothing between them sharing one copy), so its Q still restores what the q saw and the levels below
// stay paired; a form that leaves such q's open takes them with it.
TEST(PdfContentInterpreterTest, SavesPastTheDepthBoundKeepTheirStateWithoutDeviceSaves) {
  const int bound = PdfContentInterpreter::kMaxStateDepth;
  const std::string opens = Repeat("q ", bound + 500), closes = Repeat("Q ", bound + 499);
  InterpreterHarness h("<< /XObject << /F << /Subtype /Form /BBox [0 0 5 5] /Length 10 >> stream\nq q q 3 w\n"
                       "endstream >> >>");
  const std::string trace = h.Run("2 w " + opens + "5 w 2 0 0 2 0 0 cm /F Do Q 0 0 1 1 re f " + closes);
  int saves = 0, restores = 0, savesBeforeForm = -1;
  size_t start = 0;
  for (size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = trace.substr(start, end - start);
    if (line.rfind("SaveState", 0) == 0) ++saves;
    if (line.rfind("RestoreState", 0) == 0) ++restores;
    if (line == "UpdateLineWidth width=5") savesBeforeForm = saves;
  }
  EXPECT_EQ(savesBeforeForm, bound);
  EXPECT_EQ(saves, restores);
  // The first Q, past the bound, gave back the width and the transform of the q's below it, and the fill
  // after it was drawn with them.
  const std::string restored = "UpdateTransform m=[0.5 0 0 0.5 0 0] ctm=[1 0 0 -1 0 100]\n"
                               "UpdateLineWidth width=2\n";
  const size_t at = trace.find(restored);
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(at, trace.find(Fill("M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z")));
  // Every Q found its q: the state is the one from before the first q.
  EXPECT_EQ(h.state()->savedState, nullptr);
  EXPECT_EQ(h.state()->lineWidth, 2);
}

// 16,400 q left open, then two squares each placed by its own q cm ... Q: both land at x 100 to 150 pt.
TEST(PdfContentInterpreterTest, PageThatLeaksSavesStillUndoesEachTransform) {
  const std::string file = testsupport::SharedDir() + "/fixtures/turn5/qleak.pdf";
  PdfDocument doc(new ByteString(file.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_TRUE(doc.IsOk()) << file;
  PdfPage* page = doc.GetCatalog()->GetPage(1);
  PdfValue contents;
  page->GetContents()->Resolve(doc.GetXref(), &contents, 0);
  RecordingDevice device;
  const PdfRect box{0, 0, 400, 200};
  {
    TestInterpreter interpreter(&doc, &device, 1, page->GetAttributes()->GetResources(), 72, 72, &box, nullptr, 0,
                                nullptr, nullptr);
    interpreter.RunPageContents(&contents);
  }
  std::vector<std::string> fills;
  int depth = 0;
  for (const std::string& line : device.Lines()) {
    if (line.rfind("FillPath", 0) == 0) fills.push_back(line);
    if (line.rfind("SaveState", 0) == 0) ++depth;
    if (line.rfind("RestoreState", 0) == 0) --depth;
  }
  const std::string square = " path=[M 0 0 L 50 0 L 50 50 L 0 50 L 0 0 Z]";
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0], "FillPath ctm=[1 0 0 -1 100 200]" + square);
  EXPECT_EQ(fills[1], "FillPath ctm=[1 0 0 -1 100 140]" + square);
  EXPECT_EQ(depth, 0);
}

// With a bound of one device save: what a Q past it restores and what it tells the device.
TEST(PdfContentInterpreterTest, RestoresPastTheDepthBound) {
  const std::string page = "ctm=[1 0 0 -1 0 100]";
  const std::string colours =
      "UpdateFillColorSpace space=DeviceGray\nUpdateFillColor space=DeviceGray color=[0] pattern=0\n"
      "UpdateStrokeColorSpace space=DeviceGray\nUpdateStrokeColor space=DeviceGray color=[0] pattern=0\n";
  const std::string deviceRestore =
      "RestoreState " + page + "\nUpdateTransform m=[1 0 0 1 0 0] " + page +
      "\nUpdateDash dash=[] phase=0\nUpdateFlatness flatness=1\nUpdateLineJoin join=0\nUpdateLineCap cap=0\n"
      "UpdateMiterLimit limit=10\nUpdateLineWidth width=1\nUpdateStrokeAdjust adjust=0\n" +
      colours +
      "UpdateBlendMode mode=0\nUpdateFillOpacity opacity=1\nUpdateStrokeOpacity opacity=1\n"
      "UpdateFillOverprint overprint=0\nUpdateStrokeOverprint overprint=0\nUpdateOverprintMode mode=0\n"
      "UpdateTransfer functions=[none none none none]\nUpdateTextMatrix tm=[1 0 0 1 0 0]\n"
      "UpdateCharSpacing spacing=0\nUpdateWordSpacing spacing=0\nUpdateHorizontalScaling scale=1\n"
      "UpdateRise rise=0\nUpdateRenderMode mode=0\n";
  const struct {
    const char* content;
    std::string expected;
  } cases[] = {
      // A run of q shares one save: its first Q restores, the rest find the state unchanged.
      {"q q q q 3 w 1 2 3 4 5 6 cm Q Q 0 0 1 1 re f Q Q",
       "SaveState\nUpdateLineWidth width=3\nUpdateTransform m=[1 2 3 4 5 6] ctm=[1 -2 3 -4 5 94]\n"
       "UpdateTransform m=[-2 1 1.5 -0.5 1 -2] " + page + "\nUpdateLineWidth width=1\n" + colours +
           Fill("M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z") + colours + "RestoreState " + page + "\n"},
      // A clip past the bound makes the device save, so that the Q can take the clip back; after the device's
      // restore every update follows, since the device is back where it saved.
      {"q q 0 0 5 5 re W n 0.5 g Q 0 0 9 9 re f Q",
       "SaveState\nSaveState\n" + Clip("M 0 0 L 5 0 L 5 5 L 0 5 L 0 0 Z") +
           "UpdateFillColorSpace space=DeviceGray\nUpdateFillColor space=DeviceGray color=[32768] pattern=0\n" +
           deviceRestore + Fill("M 0 0 L 9 0 L 9 9 L 0 9 L 0 0 Z") + "RestoreState " + page + "\n"},
      // So does a soft mask.
      {"q q /None gs Q Q", "SaveState\nSaveState\nClearSoftMask\n" + deviceRestore + "RestoreState " + page + "\n"},
  };
  for (const auto& c : cases) {
    InterpreterHarness h("<< /ExtGState << /None << /SMask /None >> >> >>");
    h.interpreter()->SetStateDepthLimits(1, 8, 8);
    EXPECT_EQ(h.Run(c.content), c.expected) << c.content;
    EXPECT_EQ(h.state()->savedState, nullptr) << c.content;
  }
}

// Text shown in a clipping mode clips at ET, so its level past the bound saves on the device first; text that
// does not clip leaves the device alone.
TEST(PdfContentInterpreterTest, TextClipPastTheDepthBoundIsUndoneByItsQ) {
  const std::string font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  for (const int mode : {0, 4, 7}) {
    InterpreterHarness h(font);
    h.interpreter()->SetStateDepthLimits(1, 8, 8);
    const std::string trace = h.Run("q q BT /F1 10 Tf " + std::to_string(mode) + " Tr (a) Tj ET Q Q");
    const bool clips = mode >= 4;
    EXPECT_EQ(CountLines(trace, "SaveState"), clips ? 2 : 1) << mode;
    EXPECT_EQ(CountLines(trace, "RestoreState"), clips ? 2 : 1) << mode;
    if (clips) {
      EXPECT_LT(trace.rfind("SaveState"), trace.find("EndTextObject")) << mode;
      EXPECT_LT(trace.find("BeginTextOperator"), trace.rfind("SaveState")) << mode;
    }
  }
}

// Past the bounds of saved copies and of device saves the page still pairs every q with its Q: a q past both
// saves nothing, and a clip whose level could not save on the device outlives its Q.
TEST(PdfContentInterpreterTest, SavesPastEveryBoundStayPaired) {
  InterpreterHarness h;
  h.interpreter()->SetStateDepthLimits(1, 2, 1);
  const std::string trace = h.Run(
      "q q 2 w q 3 w q 4 w q 5 w 0 0 50 50 re W n Q Q 0 0 1 1 re S Q 0 0 40 40 re W n Q 0 0 2 2 re S Q");
  std::vector<std::string> widths;
  size_t start = 0;
  int depth = 0;
  for (size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = trace.substr(start, end - start);
    if (line.rfind("UpdateLineWidth", 0) == 0 || line.rfind("StrokePath", 0) == 0) widths.push_back(line);
    if (line.rfind("SaveState", 0) == 0) ++depth;
    if (line.rfind("RestoreState", 0) == 0) --depth;
  }
  EXPECT_EQ(depth, 0);
  // The two ignored q's kept nothing: their Q's leave width 5; the third Q gives back 2, the fourth 1.
  const std::vector<std::string> expected = {
      "UpdateLineWidth width=2", "UpdateLineWidth width=3", "UpdateLineWidth width=4",
      "UpdateLineWidth width=5", "StrokePath ctm=[1 0 0 -1 0 100] path=[M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z]",
      "UpdateLineWidth width=2", "UpdateLineWidth width=1",
      "StrokePath ctm=[1 0 0 -1 0 100] path=[M 0 0 L 2 0 L 2 2 L 0 2 L 0 0 Z]"};
  EXPECT_EQ(widths, expected);
  EXPECT_EQ(h.state()->savedState, nullptr);
  EXPECT_EQ(h.state()->lineWidth, 1);
}

TEST(PdfContentInterpreterTest, DestructionClosesStatesBeforeEndPage) {
  InterpreterHarness h;
  h.Run("q q q");
  EXPECT_EQ(h.Finish(),
            "RestoreState ctm=[1 0 0 -1 0 100]\n"
            "RestoreState ctm=[1 0 0 -1 0 100]\n"
            "RestoreState ctm=[1 0 0 -1 0 100]\n"
            "EndPage\n");
}

TEST(PdfContentInterpreterTest, PageSetUpAndCropClip) {
  RecordingDevice device;
  const PdfRect box{0, 0, 200, 100};
  const PdfRect crop{10, 20, 30, 40};
  {
    PdfContentInterpreter interpreter(nullptr, &device, 7, nullptr, 144, 72, &box, &crop, 0, nullptr, nullptr);
    EXPECT_EQ(interpreter.GetState()->clipMinX, 20);
    EXPECT_EQ(interpreter.GetState()->clipMaxX, 60);
  }
  const auto& lines = device.Lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "BeginPage page=7 size=400,100");
  EXPECT_EQ(lines[1], "SetDefaultTransform m=[2 0 0 -1 0 100]");
  EXPECT_EQ(lines[2], "UpdateAll");
  EXPECT_EQ(lines[lines.size() - 2],
            "ClipToPath ctm=[2 0 0 -1 0 100] path=[M 10 20 L 30 20 L 30 40 L 10 40 L 10 20 Z]");
  EXPECT_EQ(lines.back(), "EndPage");
}

TEST(PdfContentInterpreterTest, FlushEveryTwentyThousandOperators) {
  const struct {
    int operators;
    int flushes;
  } cases[] = {{1, 1}, {19998, 1}, {19999, 1}, {20000, 2}, {40000, 3}};
  for (const auto& c : cases) {
    InterpreterHarness h;
    const std::string trace = h.Run(Repeat("n ", c.operators), true);
    EXPECT_EQ(CountLines(trace, "Flush"), c.flushes) << c.operators;
  }
  // Not at the top level, only the periodic flush.
  InterpreterHarness h;
  EXPECT_EQ(h.Run(Repeat("n ", 19998), false), "");
  EXPECT_EQ(h.Run("0 0 m 1 1 l S", true), Stroke("M 0 0 L 1 1") + "Flush\n");
}

TEST(PdfContentInterpreterTest, AbortPolledAfterTenThenEveryEleven) {
  struct Poll {
    int calls = 0;
    int stopAt = 0;
  };
  auto check = [](void* data) {
    Poll* p = static_cast<Poll*>(data);
    return ++p->calls == p->stopAt ? 1 : 0;
  };
  {
    Poll poll{0, 1};
    InterpreterHarness h("", false);
    h.SetAbortCheck(check, &poll);
    h.Start();
    EXPECT_EQ(CountLines(h.Run(Repeat("1 w ", 30)), "UpdateLineWidth"), 10);
  }
  {
    Poll poll{0, 0};
    InterpreterHarness h("", false);
    h.SetAbortCheck(check, &poll);
    h.Start();
    h.Run(Repeat("1 w ", 32));
    EXPECT_EQ(poll.calls, 3);  // after 10, 21 and 32
    h.Run(Repeat("1 w ", 31));
    EXPECT_EQ(poll.calls, 5);  // each loop counts afresh
  }
}

TEST(PdfContentInterpreterTest, ContentArrays) {
  ObjectFixture f;
  PdfValue good, bad;
  std::string goodText = "[";
  goodText += ObjectFixture::Stream("", "0 0 m") + " " + ObjectFixture::Stream("", "5 5 l S") + "]";
  std::string badText = "[";
  badText += ObjectFixture::Stream("", "0 0 m 5 5 l S") + " 12]";
  f.Parse(goodText, &good);
  f.Parse(badText, &bad);
  InterpreterHarness h;
  h.device().Clear();
  h.interpreter()->Run(&good, false);
  // The streams are one sequence: a path may continue across them.
  EXPECT_EQ(h.device().Text(), Stroke("M 0 0 L 5 5"));
  h.device().Clear();
  h.interpreter()->Run(&bad, true);
  EXPECT_EQ(h.device().Text(), "");
  PdfValue number;
  number.InitInt(3);
  h.interpreter()->Run(&number, true);
  EXPECT_EQ(h.device().Text(), "");
}

TEST(PdfContentInterpreterTest, GeneralStateOperators) {
  InterpreterHarness h;
  EXPECT_EQ(h.Run("[] 0 d 1.9 i -1.9 i 2 j -1 J 4.5 M -2 w /Perceptual ri 1 0 0 1 5 6 cm"),
            "UpdateDash dash=[] phase=0\n"
            "UpdateFlatness flatness=1\n"
            "UpdateFlatness flatness=-1\n"
            "UpdateLineJoin join=2\n"
            "UpdateLineCap cap=-1\n"
            "UpdateMiterLimit limit=4.5\n"
            "UpdateLineWidth width=-2\n"
            "UpdateTransform m=[1 0 0 1 5 6] ctm=[1 0 0 -1 5 94]\n");
  // Dash elements that are not numbers count as 0.
  EXPECT_EQ(h.Run("[2 /x 3] 0.5 d"), "UpdateDash dash=[2 0 3] phase=0.5\n");
}

TEST(PdfContentInterpreterTest, PathConstruction) {
  const struct {
    const char* content;
    std::string expected;
  } cases[] = {
      // Segments and close need a current point; re and m do not.
      {"1 1 l 1 2 3 4 5 6 c 1 2 3 4 v 1 2 3 4 y h 0 0 10 10 re f", Fill(kSquare)},
      {"0 0 m 1 2 3 4 5 6 c 7 8 9 10 v 11 12 13 14 y S",
       Stroke("M 0 0 C 1 2 3 4 5 6 C 5 6 7 8 9 10 C 11 12 13 14 13 14")},
      // v after re starts at the rectangle's corner.
      {"2 3 10 10 re 4 5 6 7 v S", Stroke("M 2 3 L 12 3 L 12 13 L 2 13 L 2 3 Z M 2 3 C 2 3 4 5 6 7")},
      // h returns to the subpath's start, and the next segment starts from there.
      {"1 1 m 5 1 l h 5 5 l S", Stroke("M 1 1 L 5 1 L 1 1 Z M 1 1 L 5 5")},
      // b closes before painting.
      {"0 0 m 10 0 l 10 10 l b", "FillPath ctm=[1 0 0 -1 0 100] path=[M 0 0 L 10 0 L 10 10 L 0 0 Z]\n"
                                 "StrokePath ctm=[1 0 0 -1 0 100] path=[M 0 0 L 10 0 L 10 10 L 0 0 Z]\n"},
      {"0 0 10 10 re B*", "FillPathEvenOdd ctm=[1 0 0 -1 0 100] path=[" + std::string(kSquare) + "]\n" +
                              Stroke(kSquare)},
      {"0 0 10 10 re F 0 0 10 10 re s", Fill(kSquare) + Stroke(kSquare)},
  };
  ExpectTraces(cases);
}

TEST(PdfContentInterpreterTest, PaintingAndPendingClips) {
  const struct {
    const char* content;
    std::string expected;
  } cases[] = {
      // S on an empty path does nothing and keeps W pending until the next path end.
      {"W S 0 0 10 10 re n", Clip(kSquare)},
      // S right after m only ends the path, applying the clip.
      {"3 4 m W S", Clip("")},
      // m W n clips to the point.
      {"3 4 m W* n", "ClipToPathEvenOdd ctm=[1 0 0 -1 0 100] path=[]\n"},
      // W f fills within the old clip, then clips.
      {"0 0 10 10 re W f", Fill(kSquare) + Clip(kSquare)},
      // A path ended by n is gone.
      {"0 0 10 10 re n S", ""},
  };
  ExpectTraces(cases);
  InterpreterHarness h;
  h.Run("3 4 m W n");
  // A path without segments has the box (0, 0, 0, 0): the clip box shrinks to that point.
  EXPECT_EQ(h.state()->clipMinX, 0);
  EXPECT_EQ(h.state()->clipMaxX, 0);
  EXPECT_EQ(h.state()->clipMinY, 0);
  EXPECT_EQ(h.state()->clipMaxY, 0);
}

// Marks each paint call that the interpreter calls the path's last use with "!", then empties the path
// there as the raster device does: whatever follows (a stroke, a clip) must not have needed it.
class LastUseDevice : public RecordingDevice {
 public:
  std::string marks;
  void FillPath(PdfGraphicsState* state) override {
    RecordingDevice::FillPath(state);
    Mark("f", state);
  }
  void FillPathEvenOdd(PdfGraphicsState* state) override {
    RecordingDevice::FillPathEvenOdd(state);
    Mark("f*", state);
  }
  void StrokePath(PdfGraphicsState* state) override {
    RecordingDevice::StrokePath(state);
    Mark("S", state);
  }

 private:
  void Mark(const char* op, PdfGraphicsState* state) {
    marks += std::string(op) + (state->path->lastUse ? "!" : "") + " ";
    if (state->path->lastUse) state->path->Clear();
  }
};

TEST(PdfContentInterpreterTest, OnlyAPathsLastPaintMayLetItGo) {
  const struct {
    const char* content;
    const char* marks;
    std::string expected;
  } cases[] = {
      {"0 0 10 10 re f", "f! ", Fill(kSquare)},
      {"0 0 10 10 re S", "S! ", Stroke(kSquare)},
      // The stroke after the fill, and the clip after the paint, still get the whole path.
      {"0 0 10 10 re B", "f S! ", Fill(kSquare) + Stroke(kSquare)},
      {"0 0 10 10 re b*", "f* S! ",
       "FillPathEvenOdd ctm=[1 0 0 -1 0 100] path=[" + std::string(kSquare) + "]\n" + Stroke(kSquare)},
      {"0 0 10 10 re W f", "f ", Fill(kSquare) + Clip(kSquare)},
      {"0 0 10 10 re W B", "f S ", Fill(kSquare) + Stroke(kSquare) + Clip(kSquare)},
      // The mark does not outlive its call.
      {"0 0 10 10 re f 0 0 10 10 re W n", "f! ", Fill(kSquare) + Clip(kSquare)},
  };
  for (const auto& c : cases) {
    LastUseDevice device;
    const PdfRect box{0, 0, 100, 100};
    TestInterpreter interpreter(nullptr, &device, 1, nullptr, 72, 72, &box, nullptr, 0, nullptr, nullptr);
    device.Clear();
    PdfValue content;
    content.InitStream(new PdfMemoryStream(reinterpret_cast<const uint8_t*>(c.content), 0,
                                           static_cast<int>(std::strlen(c.content)), nullptr));
    interpreter.Run(&content, false);
    EXPECT_EQ(device.marks, c.marks) << c.content;
    EXPECT_EQ(device.Text(), c.expected) << c.content;
  }
}

TEST(PdfContentInterpreterTest, ColourOperators) {
  const char* kResources =
      "<< /ColorSpace << /P0 [/Pattern /DeviceGray] /CS1 [/Indexed /DeviceRGB 1 <000000ffffff>] >>"
      "   /Pattern << /P1 << /PatternType 1 >> >> >>";
  const struct {
    const char* content;
    std::string expected;
  } cases[] = {
      {"0.5 g 1.5 G", "UpdateFillColorSpace space=DeviceGray\n"
                      "UpdateFillColor space=DeviceGray color=[32768] pattern=0\n"
                      "UpdateStrokeColorSpace space=DeviceGray\n"
                      "UpdateStrokeColor space=DeviceGray color=[98304] pattern=0\n"},
      {"1 0 0 RG 0 0 0 1 k", "UpdateStrokeColorSpace space=DeviceRGB\n"
                             "UpdateStrokeColor space=DeviceRGB color=[65536 0 0] pattern=0\n"
                             "UpdateFillColorSpace space=DeviceCMYK\n"
                             "UpdateFillColor space=DeviceCMYK color=[0 0 0 65536] pattern=0\n"},
      // Device names and Pattern need no resources; the colour starts at the space's default.
      {"/DeviceRGB cs /Pattern CS", "UpdateFillColorSpace space=DeviceRGB\n"
                                    "UpdateFillColor space=DeviceRGB color=[0 0 0] pattern=0\n"
                                    "UpdateStrokeColorSpace space=Pattern\n"
                                    "UpdateStrokeColor space=Pattern color=[] pattern=0\n"},
      {"/CS1 cs 1 sc", "UpdateFillColorSpace space=Indexed\n"
                       "UpdateFillColor space=Indexed color=[0] pattern=0\n"
                       "UpdateFillColor space=Indexed color=[65536] pattern=0\n"},
      // A wrong component count changes nothing; an unknown space changes nothing either.
      {"/DeviceRGB cs 1 0 sc /Nowhere cs 1 0 0 sc", "UpdateFillColorSpace space=DeviceRGB\n"
                                                    "UpdateFillColor space=DeviceRGB color=[0 0 0] pattern=0\n"
                                                    "UpdateFillColor space=DeviceRGB color=[65536 0 0] pattern=0\n"},
      // scn takes names in component places as 0 outside a pattern space.
      {"/DeviceGray cs /x scn", "UpdateFillColorSpace space=DeviceGray\n"
                                "UpdateFillColor space=DeviceGray color=[0] pattern=0\n"
                                "UpdateFillColor space=DeviceGray color=[0] pattern=0\n"},
      // Uncoloured pattern: components for the underlying space, then the name; other counts change nothing.
      {"/P0 cs 0.5 /P1 scn 0.5 0.5 /P1 scn 0.5 scn /P1 scn", "UpdateFillColorSpace space=Pattern\n"
                                                             "UpdateFillColor space=Pattern color=[] pattern=0\n"
                                                             "UpdateFillColor space=Pattern color=[] pattern=0\n"},
      // sc in a pattern space has no components to set: without operands it clears the colour.
      {"/Pattern cs sc 1 sc", "UpdateFillColorSpace space=Pattern\n"
                              "UpdateFillColor space=Pattern color=[] pattern=0\n"
                              "UpdateFillColor space=Pattern color=[] pattern=0\n"},
  };
  ExpectTraces(cases, kResources);
  InterpreterHarness h(kResources);
  h.Run("/P0 cs 0.5 /P1 scn");
  EXPECT_EQ(h.state()->fillColor.c[0], 32768);
  h.Run("0.25 0.25 /P1 scn");
  EXPECT_EQ(h.state()->fillColor.c[0], 32768);
}

TEST(PdfContentInterpreterTest, PatternSpacePaintsNothingUntilPatternsArrive) {
  InterpreterHarness h;
  EXPECT_EQ(h.Run("/Pattern cs /Pattern CS 0 0 10 10 re W B"),
            "UpdateFillColorSpace space=Pattern\n"
            "UpdateFillColor space=Pattern color=[] pattern=0\n"
            "UpdateStrokeColorSpace space=Pattern\n"
            "UpdateStrokeColor space=Pattern color=[] pattern=0\n" +
                Clip(kSquare));
}

TEST(PdfContentInterpreterTest, ExtendedGraphicsState) {
  const char* kResources =
      "<< /ExtGState <<"
      "  /Lines << /LW 3 /LC 1 /LJ 2.0 /ML 7 /D [[2 1] 0] /FL 2.5 >>"
      "  /Blend << /BM [/Bogus /Multiply] /ca 1.5 /CA -1 >>"
      "  /BadBlend << /BM /Bogus >>"
      "  /OverStroke << /OP true >>"
      "  /OverBoth << /op false /OP true /OPM 1 /SA true >>"
      "  /Transfer << /TR /Identity >>"
      "  /Transfer2 << /TR /Default /TR2 << /FunctionType 2 /Domain [0 1] /N 1 >> >>"
      "  /Transfer4 << /TR [/Identity /Identity /Identity /Identity] >>"
      "  /TransferBad << /TR [/Identity 5 /Identity /Identity] >>"
      "  /NoMask << /SMask /None >>"
      "  /NotDict 5"
      "  /MaskNoGroup << /SMask << /S /Alpha /G << /Length 0 >> stream\n\nendstream >> >>"
      "  /Mask << /SMask << /S /Luminosity /BC [0.5] /TR << /FunctionType 2 /Domain [0 1] /N 2 >>"
      "      /G << /BBox [0 0 50 50] /Matrix [1 0 0 1 5 5] /Group << /S /Transparency /CS /DeviceGray /I true >>"
      "            /Length 12 >> stream\n0 0 1 1 re f\nendstream >> >>"
      "  >> >>";
  const struct {
    const char* content;
    std::string expected;
  } cases[] = {
      {"/Lines gs", "UpdateLineWidth width=3\n"
                    "UpdateLineCap cap=1\n"
                    "UpdateMiterLimit limit=7\n"
                    "UpdateDash dash=[2 1] phase=0\n"
                    "UpdateFlatness flatness=2\n"},
      {"/Blend gs /BadBlend gs", "UpdateBlendMode mode=1\n"
                                 "UpdateFillOpacity opacity=1\n"
                                 "UpdateStrokeOpacity opacity=0\n"},
      {"/OverStroke gs", "UpdateStrokeOverprint overprint=1\nUpdateFillOverprint overprint=1\n"},
      {"/OverBoth gs", "UpdateFillOverprint overprint=0\n"
                       "UpdateStrokeOverprint overprint=1\n"
                       "UpdateOverprintMode mode=1\n"
                       "UpdateStrokeAdjust adjust=1\n"},
      {"/Transfer gs /Transfer2 gs /Transfer4 gs /TransferBad gs",
       "UpdateTransfer functions=[none none none none]\n"
       "UpdateTransfer functions=[exponential none none none]\n"
       "UpdateTransfer functions=[identity identity identity identity]\n"},
      {"/NoMask gs /NotDict gs /Missing gs /MaskNoGroup gs", "ClearSoftMask\n"},
      // A soft mask is its group drawn as a transparency group, ending with SetSoftMask.
      {"/Mask gs", "SaveState\n"
                   "UpdateTransform m=[1 0 0 1 5 5] ctm=[1 0 0 -1 5 95]\n"
                   "ClipToPath ctm=[1 0 0 -1 5 95] path=[M 0 0 L 50 0 L 50 50 L 0 50 L 0 0 Z]\n"
                   "ClearSoftMask\n"
                   "BeginTransparencyGroup bbox=[0 0 50 50] space=DeviceGray isolated=1 knockout=0 softmask=1\n"
                   "FillPath ctm=[1 0 0 -1 5 95] path=[M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z]\n"
                   "EndTransparencyGroup\n"
                   "RestoreState ctm=[1 0 0 -1 0 100]\n"
                   "SetSoftMask bbox=[0 0 50 50] alpha=0 transfer=exponential backdrop=[32768]\n"},
  };
  ExpectTraces(cases, kResources);
}

TEST(PdfContentInterpreterTest, TextShadingAndInlineImagesAreReadPast) {
  InterpreterHarness h;
  // Text without a known font shows nothing; an inline image's data (with E I inside its 8 bytes) go to the
  // device whole.
  EXPECT_EQ(h.Run("BT /F1 12 Tf 1 0 0 1 5 5 Tm (abc) Tj [(a) 5 (b)] TJ ET /Sh sh "
                  "BI /W 8 /H 1 /BPC 8 /CS /G ID\nEIEIEIEI EI 0 0 10 10 re f"),
            "UpdateTextMatrix tm=[1 0 0 1 0 0]\nUpdateTextPosition x=0 y=0\n"
            "UpdateTextMatrix tm=[1 0 0 1 5 5]\nUpdateTextPosition x=5 y=5\nEndTextObject\n"
            "DrawImage ref=none size=8x1 space=DeviceGray comps=1 bits=8 maskcolors=none inline=1 data=8:a7af2f9d\n" +
                Fill(kSquare));
  // Without the facts for its size the image is refused and the first E I ends the data.
  EXPECT_EQ(h.Run("BI /W 8 /H 1 ID\nxyz EI 0 0 10 10 re f"), Fill(kSquare));
  // Stray ID and EI are reported and ignored.
  EXPECT_EQ(h.Run("ID EI 0 0 10 10 re f"), Fill(kSquare));
}

}  // namespace

namespace {

TEST(PdfContentInterpreterTest, OperatorTrace) {
  PdfGlobalSettings::AddUser();
  PdfGlobalSettings::Current()->ParseSettingsLine("trace-operators yes", "test", 1);
  std::string printed;
  {
    InterpreterHarness h("<< /ExtGState << /A << /LW 2 >> >> >>");
    testing::internal::CaptureStdout();
    h.Run("1 2 m /A gs 5 6");
    printed = testing::internal::GetCapturedStdout();
  }
  PdfGlobalSettings::ReleaseUser();
  EXPECT_EQ(printed,
            "1 2 m\n"
            "/A gs\n"
            "gs dictionary: << /LW 2 >> (end of gs dictionary)\n"
            "leftover operands: 5 6\n");
}

}  // namespace
