// Damaged content: random operator soups over resources with forms, soft masks and marked content, and
// mutated copies of real page contents run over their real resources. Each run must end with the page's
// state back where it started and every save balanced by a restore.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "InterpreterHarness.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfPage.h"
#include "engine/document/PdfStream.h"
#include "support/TestSupport.h"

namespace {

// Counts SaveState lines up and RestoreState lines down, and returns -1 the moment a restore has
// no save before it; otherwise it returns the depth left open, so 0 means balanced. For Save,
// Restore, Restore it returns -1 at the third line.
int Balance(const std::vector<std::string>& lines) {
  int depth = 0;
  for (const std::string& l : lines) {
    if (l.rfind("SaveState", 0) == 0) ++depth;
    if (l.rfind("RestoreState", 0) == 0) --depth;
    if (depth < 0) return -1;
  }
  return depth;
}

// Operators, numbers, strings and the resource names below, plus stray delimiters, a comment and a
// lone true; each soup picks its tokens from this pool with equal odds.
const char* const kTokens[] = {
    "q",   "Q",     "cm",   "w",        "J",          "j",    "d",    "i",     "M",   "m",
    "l",   "c",     "v",    "y",        "re",         "h",    "n",    "S",     "s",   "f",
    "F",   "f*",    "B",    "b*",       "W",          "W*",   "g",    "rg",    "k",   "G",
    "cs",  "CS",    "sc",   "scn",      "SCN",        "gs",   "Do",   "BDC",   "BMC", "EMC",
    "MP",  "DP",    "BX",   "EX",       "BT",         "ET",   "Tj",   "TJ",    "sh",  "BI",
    "ID",  "EI",    "0",    "1",        "-3",         "0.5",  "1e9",  "-1e30", "72",  "(s)",
    "<>",  "[1 2]", "[]",   "/OC",      "/Span",      "/On",  "/Off", "/F1",   "/F2", "/Self",
    "/G1", "/SM",   "/CS1", "/Pattern", "/DeviceRGB", "/W",   "/H",   "/BPC",  "/CS", "<< /ActualText (x) >>",
    "[",   "]",     "<<",   ">>",       "{",          "%c\n", "/ID",  "true",
};

// Runs 300 random soups; limits, when given, replace the interpreter's bounds on saved states.
void RunOperatorSoups(const int32_t* limits) {
  // Forms F1 and F2 leave q's, a BMC and an optional-content BDC on /Off unclosed, and the soft
  // mask's group leaves a q and an unfinished clip open, so each run must undo what its resources
  // leave behind.
  const std::string resources =
      "<< /Properties << /On << /Visible true >> /Off << /Visible false >> >>"
      "   /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <000000ffffff>] >>"
      "   /ExtGState << /G1 << /LW 2 /D [[1 1] 0] /BM /Multiply /ca 0.5 >>"
      "     /SM << /SMask << /G << /BBox [0 0 9 9] /Group << /S /Transparency >> /Length 9 >> stream\n"
      "q 0 0 m W\nendstream >> >> >>"
      "   /XObject << /F1 << /Subtype /Form /BBox [0 0 5 5] /Length 14 >> stream\nq q 1 w /On BMC\nendstream"
      "     /F2 << /Subtype /Form /BBox [0 0 5 5] /Group << /S /Transparency >> /Length 12 >> stream\n"
      "/OC /Off BDC\nendstream >> >>";
  // A fixed seed makes every soup the same on each run; a failing soup is printed with its check.
  std::mt19937 random(20261212);
  for (int run = 0; run < 300; ++run) {
    std::string content;
    // random() % 60 is 0 to 59, so a soup has 1 to 60 tokens.
    const int length = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) {
      content += kTokens[random() % (sizeof kTokens / sizeof kTokens[0])];
      content += ' ';
    }
    InterpreterHarness h(resources);
    // The three values go to SetStateDepthLimits in the order the caller gave them.
    if (limits) h.interpreter()->SetStateDepthLimits(limits[0], limits[1], limits[2]);
    h.RunPage(content);
    // After the page's contents ctm[0] must be 1 again, the page's own value at 72 by 72.
    EXPECT_EQ(Balance(h.device().Lines()), 0) << content;
    EXPECT_EQ(h.state()->savedState, nullptr);
    EXPECT_EQ(h.state()->ctm[0], 1) << content;
    EXPECT_EQ(h.interpreter()->GetFormDepth(), 0);
    EXPECT_TRUE(h.interpreter()->IsContentVisible()) << content;
    // This runs after the state checks because Finish ends the page; the last 8 characters of its
    // text must be the EndPage line.
    const std::string end = h.Finish();
    EXPECT_EQ(end.substr(end.size() - 8), "EndPage\n") << content;
  }
}

TEST(PdfContentHostileTest, RandomOperatorSoups) { RunOperatorSoups(nullptr); }

// The same soups with the page's saves past the depth bound from its second q, and the bounds past it small.
TEST(PdfContentHostileTest, RandomOperatorSoupsPastTheDepthBounds) {
  // These bounds make the page's second q already past the depth bound, as the test's comment
  // says.
  const int32_t limits[3] = {2, 3, 2};
  RunOperatorSoups(limits);
}

// The decoded bytes of a stream.
std::string ReadAll(PdfStream* stream) {
  std::string bytes;
  stream->Reset();
  // ReadChar returns a negative value at the end of the data, which stops the loop.
  for (int c; (c = stream->ReadChar()) >= 0;) bytes += static_cast<char>(c);
  stream->Close();
  return bytes;
}

// Four files with 25 mutations each gives 100 runs, but only if every file opens and its page has
// a single content stream.
TEST(PdfContentHostileTest, MutatedRealContents) {
  const std::string root = testsupport::SharedDir() + "/corpus/";
  const char* const files[] = {
      "pdf-differences/Inline-Image-Abbreviations/InlineAbbreviations.pdf",
      "pdf-differences/TextClipModeChanges/TextClippingModeChanges.pdf",
      "pdf-differences/ColorBurn-ColorDodge/ColorBurn.pdf",
      "sample-files/008-reportlab-inline-image/inline-image.pdf",
  };
  std::mt19937 random(7);
  int runs = 0;
  for (const char* name : files) {
    PdfDocument doc(new ByteString((root + name).c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    if (!doc.IsOk()) continue;
    PdfPage* page = doc.GetCatalog()->GetPage(1);
    PdfValue contents;
    page->GetContents()->Resolve(doc.GetXref(), &contents, 0);
    if (!contents.IsStream()) continue;
    const std::string original = ReadAll(contents.GetStream());
    // An empty original is skipped because random() % mutated.size() would divide by zero.
    for (int m = 0; m < 25 && !original.empty(); ++m) {
      std::string mutated = original;
      // Each mutation makes 8 edits: overwrite one byte, erase 1 to 16 bytes (erase stops at the
      // end), or insert a copy of 1 to 32 bytes taken from elsewhere in the string.
      for (int k = 0; k < 8; ++k) {
        const size_t at = random() % mutated.size();
        switch (random() % 3) {
          case 0:
            mutated[at] = static_cast<char>(random());
            break;
          case 1:
            mutated.erase(at, 1 + random() % 16);
            break;
          default:
            mutated.insert(at, mutated.substr(random() % mutated.size(), 1 + random() % 32));
        }
        // Keeping the string non-empty keeps the next modulo valid.
        if (mutated.empty()) mutated.push_back('q');
      }
      RecordingDevice device;
      const PdfRect box{0, 0, 612, 792};
      {
        TestInterpreter interpreter(&doc, &device, 1, page->GetAttributes()->GetResources(), 72, 72, &box, nullptr, 0,
                                    nullptr, nullptr);
        PdfValue stream;
        stream.InitStream(new PdfMemoryStream(reinterpret_cast<const uint8_t*>(mutated.data()), 0,
                                              static_cast<int>(mutated.size()), nullptr));
        interpreter.RunPageContents(&stream);
      }
      EXPECT_EQ(Balance(device.Lines()), 0) << name << " " << m;
      EXPECT_EQ(device.Lines().back(), "EndPage");
      ++runs;
    }
  }
  // With no corpus at all the test fails instead of passing with zero runs.
  if (runs == 0) GTEST_FAIL() << "no corpus";
  EXPECT_EQ(runs, 100);
}

}  // namespace
