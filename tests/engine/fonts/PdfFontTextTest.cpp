// Fonts of real documents decode to the text an outside tool extracts (mutool draw -F txt) and to the widths
// reportlab computes: the standard 14 fonts, Differences encodings, embedded Type 1 (pdfTeX), Type 1C
// (Ghostscript), TrueType (reportlab, LibreOffice) and CID-keyed fonts (cairo), from files made here by outside
// tools and from the shared corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfPage.h"
#include "engine/document/PdfPageAttributes.h"
#include "engine/document/PdfParser.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/PdfFontDictionary.h"
#include "tests/engine/fonts/PdfFontsTestSupport.h"

using fontstest::BuiltPdf;
using fontstest::ScopedSettings;

namespace {

// Standard UTF-8: for example U+0391 has 0x391 >> 6 = 0x0E and 0x391 & 0x3F = 0x11, giving the
// bytes 0xCE 0x91; code points from 0x10000 up take four bytes.
void AppendUtf8(std::string* out, uint32_t u) {
  if (u < 0x80) {
    out->push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (u >> 6)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (u >> 12)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (u >> 18)));
    out->push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

// The text of one shown string and the sum of its glyph advances (text space units).
struct Shown {
  std::string text;
  double advance = 0;
};

// DecodeNextChar consumes used bytes per code, one or more depending on the font, and gives up to
// kMaxUnicodeValues values and the advance; a failed ASSERT_GT returns from this function only,
// which also ends the loop instead of spinning on zero bytes.
void DecodeString(PdfFont* font, const ByteString* s, Shown* shown) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s->GetData());
  int32_t left = s->GetLength();
  while (left > 0) {
    uint32_t code;
    uint32_t u[PdfFont::kMaxUnicodeValues];
    int32_t n = 0;
    double dx, dy, ox, oy;
    int32_t used = font->DecodeNextChar(p, left, &code, u, PdfFont::kMaxUnicodeValues, &n, &dx, &dy, &ox, &oy);
    ASSERT_GT(used, 0);
    for (int32_t i = 0; i < n; ++i) {
      // Presentation-form ligatures as the letters they join, as text extraction gives them.
      static const std::map<uint32_t, const char*> kLigatures = {
          {0xFB00, "ff"}, {0xFB01, "fi"}, {0xFB02, "fl"}, {0xFB03, "ffi"}, {0xFB04, "ffl"}};
      auto it = kLigatures.find(u[i]);
      if (it != kLigatures.end()) {
        shown->text += it->second;
      } else {
        AppendUtf8(&shown->text, u[i]);
      }
    }
    // Only the horizontal advance dx is summed; the vertical advance and origin offsets are not
    // used.
    shown->advance += dx;
    p += used;
    left -= used;
  }
}

// Every string the page's content streams show, in order, decoded through the page's fonts (text in form
// XObjects is not followed).
std::vector<Shown> ShowPage(PdfDocument* doc, int32_t n) {
  std::vector<Shown> result;
  PdfPage* page = doc->GetCatalog()->GetPage(n);
  if (page == nullptr) return result;
  PdfXrefTable* xref = doc->GetXref();
  PdfDictionary* resources = page->GetAttributes()->GetResources();
  PdfValue fontDict;
  // Without a Font resource dictionary no string can be decoded, so the result is empty.
  if (resources == nullptr || !resources->Lookup("Font", &fontDict, 0)->IsDictionary()) return result;
  PdfFontDictionary fonts(xref, doc->GetCatalog()->GetPageRef(n), fontDict.GetDictionary());
  PdfValue contents;
  page->GetContents()->Resolve(xref, &contents, 0);
  if (!contents.IsStream() && !contents.IsArray()) return result;
  // The lexer takes the contents whether it is one stream or an array of them.
  PdfParser parser(xref, new PdfLexer(xref, &contents), false);
  std::vector<PdfValue> operands;
  PdfFont* font = nullptr;
  for (;;) {
    PdfValue v;
    parser.ReadValue(&v);
    if (v.IsEof()) break;
    if (!v.IsCommand()) {
      operands.emplace_back(std::move(v));
      continue;
    }
    std::string op = v.GetCommand();
    // Tf takes a name and a size, so the font name is the second-to-last operand.
    if (op == "Tf" && operands.size() >= 2 && operands[operands.size() - 2].IsName()) {
      font = fonts.Lookup(operands[operands.size() - 2].GetName());
    } else if ((op == "Tj" || op == "'" || op == "\"") && font != nullptr && !operands.empty() &&
               operands.back().IsString()) {
      Shown shown;
      DecodeString(font, operands.back().GetString(), &shown);
      result.push_back(shown);
    } else if (op == "TJ" && font != nullptr && !operands.empty() && operands.back().IsArray()) {
      Shown shown;
      PdfArray* a = operands.back().GetArray();
      for (int32_t i = 0; i < a->GetLength(); ++i) {
        PdfValue item;
        if (a->Get(i, &item)->IsString()) DecodeString(font, item.GetString(), &shown);
      }
      result.push_back(shown);
    }
    // Operands are dropped after every operator, handled or not, so those of other operators never
    // reach the next one.
    operands.clear();
  }
  return result;
}

// Only ASCII white space is removed, which makes line breaks and spacing from layout irrelevant.
std::string WithoutSpace(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') out.push_back(c);
  }
  return out;
}

std::string MutoolText(const std::string& path, int32_t page) {
  std::string out;
  // The exit status is ignored and stderr discarded; an empty result is caught by the caller's
  // ASSERT_FALSE.
  testsupport::RunCommand("mutool draw -F txt -o - '" + path + "' " + std::to_string(page) + " 2>/dev/null", &out);
  return out;
}

// Our text of a page against mutool's, white space aside. Content order is kept for files whose producers
// write text in reading order; otherwise the characters are compared as a multiset.
void ExpectPageText(const std::string& path, int32_t page, bool ordered) {
  BuiltPdf pdf(path);
  ASSERT_TRUE(pdf.IsOk()) << path;
  std::string ours;
  for (const Shown& s : ShowPage(pdf.Document(), page)) ours += s.text;
  // mutool shows a character without Unicode value as U+FFFD; we give none.
  std::string theirs = WithoutSpace(MutoolText(path, page));
  for (size_t at; (at = theirs.find("\xEF\xBF\xBD")) != std::string::npos;) theirs.erase(at, 3);
  ours = WithoutSpace(ours);
  ASSERT_FALSE(theirs.empty()) << path;
  // Sorting a std::string sorts bytes, so the unordered comparison is of UTF-8 byte multisets
  // rather than characters.
  if (!ordered) {
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
  }
  EXPECT_EQ(ours, theirs) << path << " page " << page;
}

class PdfFontTextTest : public ::testing::Test {
 protected:
  // Runs the fixture script once for the suite, writing the generated PDFs and widths.txt into a
  // scratch directory; made_ records whether it exited with status 0.
  static void SetUpTestSuite() {
    dir_ = new testsupport::ScratchDir();
    std::string script = testsupport::SourceDir() + "/tests/engine/fonts/PdfFontTextFixtures.py";
    made_ = testsupport::RunCommand("/usr/bin/python3 '" + script + "' '" + dir_->path() + "' >/dev/null 2>&1") == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing mutool or a failed
    // script fails each test instead of comparing against nothing.
    if (!testsupport::HaveProgram("mutool")) GTEST_FAIL() << "mutool is not installed";
    ASSERT_TRUE(made_);
    // Each test gets fresh settings, dropped with the fixture.
    settings_.reset(new ScopedSettings());
  }
  static std::string File(const char* name) { return dir_->File(name); }
  static testsupport::ScratchDir* dir_;
  static bool made_;
  std::unique_ptr<ScopedSettings> settings_;
};
testsupport::ScratchDir* PdfFontTextTest::dir_ = nullptr;
bool PdfFontTextTest::made_ = false;

TEST_F(PdfFontTextTest, GeneratedDocumentsDecodeToMutoolsText) {
  for (const char* name : {"reportlab-standard.pdf", "reportlab-truetype.pdf", "cairo.pdf", "ps2pdf.pdf"}) {
    ExpectPageText(File(name), 1, true);
  }
}

TEST_F(PdfFontTextTest, WidthsAgreeWithReportlab) {
  std::map<std::string, double> expected;
  // Each line is a width, a tab and the shown text; lines without a tab are skipped and std::stod
  // throws on a width that is not a number.
  std::ifstream in(File("widths.txt"));
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab != std::string::npos) expected[line.substr(tab + 1)] = std::stod(line.substr(0, tab));
  }
  // Nine distinct strings across both files, and matched must also reach nine, so every shown
  // string must be expected and none missing.
  ASSERT_EQ(expected.size(), 9u);
  int matched = 0;
  for (const char* name : {"reportlab-standard.pdf", "reportlab-truetype.pdf"}) {
    BuiltPdf pdf(File(name));
    ASSERT_TRUE(pdf.IsOk());
    for (const Shown& s : ShowPage(pdf.Document(), 1)) {
      auto it = expected.find(s.text);
      if (it == expected.end()) {
        ADD_FAILURE() << "unexpected string " << s.text;
        continue;
      }
      // Advances are in text space per unit of font size, so an advance of 0.5565 compares as
      // 556.5 against the file's width, within half a unit.
      EXPECT_NEAR(s.advance * 1000, it->second, 0.5) << s.text;
      ++matched;
    }
  }
  EXPECT_EQ(matched, 9);
}

TEST_F(PdfFontTextTest, CorpusDocumentsDecodeToMutoolsText) {
  std::string corpus = testsupport::SharedDir() + "/corpus/sample-files/";
  struct Case {
    const char* file;
    int32_t page;
    bool ordered;
  } cases[] = {
      {"001-trivial/minimal-document.pdf", 1, true},
      {"002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf", 1, false},
      {"004-pdflatex-4-pages/pdflatex-4-pages.pdf", 2, false},
      {"006-pdflatex-outline/pdflatex-outline.pdf", 1, false},
      {"011-google-doc-document/google-doc-document.pdf", 1, false},
      {"013-reportlab-overlay/reportlab-overlay.pdf", 1, false},
      {"015-arabic/habibi.pdf", 1, false},
      {"015-arabic/habibi-oneline-cmap.pdf", 1, false},
      {"016-libre-office-link/libre-office-link.pdf", 1, false},
      {"022-pdfkit/pdfkit.pdf", 1, false},
      {"026-latex-multicolumn/multicolumn.pdf", 1, false},
  };
  // Each corpus case gives its page, and only the first file is compared in content order.
  for (const Case& c : cases) ExpectPageText(corpus + c.file, c.page, c.ordered);
}

}  // namespace
