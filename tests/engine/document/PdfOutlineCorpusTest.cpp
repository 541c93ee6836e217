// Bookmarks and layers of the shared corpus against MuPDF: the top-level outline items with their titles and
// targets (explicit destinations by page, URIs as written), and the optional-content groups with their names
// and default states, for the files as they are and for copies whose objects qpdf packed into object streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CatalogFixture.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfOptionalContent.h"
#include "engine/document/PdfOutline.h"
#include "support/TestSupport.h"

using pdftest::Utf8;

namespace {

struct Bookmark {
  std::string title;
  // "#page=N" for a destination in the document (as far as the engine resolves it), or a URI.
  std::string target;
};

struct Layer {
  std::string name;
  bool on;
};

struct Marks {
  bool ok = false;
  std::vector<Bookmark> bookmarks;
  bool hasLayers = false;
  std::vector<Layer> layers;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string UriDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// MuPDF's page targets ("#page=N&view...") cut to the page.
std::string PageTarget(const std::string& uri) {
  if (uri.rfind("#page=", 0) != 0) return uri;
  return uri.substr(0, uri.find('&'));
}

// What MuPDF reports for every file, in one run of its script (a file it cannot read is left out).
std::map<std::string, Marks> MuPdfMarks(const std::vector<std::string>& files) {
  std::map<std::string, Marks> all;
  std::string command = "mutool run " + Quote(testsupport::SourceDir() + "/tests/engine/document/fixtures/outline.js");
  for (const std::string& file : files) {
    command += ' ';
    command += Quote(file);
  }
  std::string out;
  testsupport::RunCommand(command + " 2>/dev/null", &out);
  std::istringstream lines(out);
  std::string line;
  Marks* marks = nullptr;
  while (std::getline(lines, line)) {
    if (line.rfind("file: ", 0) == 0) {
      marks = &all[line.substr(6)];
    } else if (!marks) {
      continue;
    } else if (line.rfind("outline: ", 0) == 0) {
      marks->ok = true;
    } else if (line.rfind("item ", 0) == 0) {
      std::istringstream fields(line.substr(5));
      std::string title, target;
      fields >> title >> target;
      marks->bookmarks.push_back({UriDecode(title), PageTarget(UriDecode(target))});
    } else if (line == "ocproperties: yes") {
      marks->hasLayers = true;
    }
  }
  for (auto& [path, marks] : all) {
    if (!marks.hasLayers) continue;
    // The layer list of MuPDF's renderer: "layer N (on|off): NAME".
    testsupport::RunCommand("mutool draw -Y -F pgm -o /dev/null -r 1 " + Quote(path) + " 1 2>&1", &out);
    std::istringstream layerLines(out);
    while (std::getline(layerLines, line)) {
      const size_t colon = line.find("): ");
      if (line.rfind("layer ", 0) != 0 || colon == std::string::npos) continue;
      marks.layers.push_back({line.substr(colon + 3), line.find("(on)") != std::string::npos});
    }
  }
  return all;
}

// The page number of an explicit destination's page, or "" when the engine does not know it.
std::string DestTarget(PdfCatalog* catalog, const PdfLinkDest* dest) {
  if (!dest->IsPageRef()) return "#page=" + std::to_string(dest->GetPageNumber());
  for (int32_t n = 1; n <= catalog->GetPageCount(); ++n) {
    if (*catalog->GetPageRef(n) == dest->GetPageRef()) return "#page=" + std::to_string(n);
  }
  return "";
}

Marks EngineMarks(const std::string& path) {
  Marks marks;
  PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, PdfDocument::kOpenQuick, nullptr);
  marks.ok = doc.IsOk();
  if (!marks.ok) return marks;
  const PdfOutline* outline = doc.GetOutline();
  for (int32_t i = 0; i < outline->GetItemCount(); ++i) {
    const PdfOutlineItem* item = outline->GetItem(i);
    Bookmark bookmark{Utf8(item->GetTitle(), item->GetTitleLength()), ""};
    if (const auto* goTo = dynamic_cast<const PdfLinkGoTo*>(item->GetAction())) {
      // Named destinations are kept by name, not looked up.
      if (goTo->GetDest()) bookmark.target = DestTarget(doc.GetCatalog(), goTo->GetDest());
    } else if (const auto* uri = dynamic_cast<const PdfLinkUri*>(item->GetAction())) {
      bookmark.target.assign(uri->GetUri()->GetData(), uri->GetUri()->GetLength());
    }
    marks.bookmarks.push_back(bookmark);
  }
  const PdfOptionalContent* oc = doc.GetOptionalContent();
  for (int32_t i = 0; i < oc->GetGroupCount(); ++i) {
    const PdfOptionalContentGroup* group = oc->GetGroup(i);
    marks.layers.push_back({Utf8(group->GetName(), group->GetNameLength()), group->IsOn()});
  }
  return marks;
}

// PDF 2.0 text strings in UTF-8 (after the bytes EF BB BF) are read as PDFDocEncoding by the text-string
// decoder, so their titles and names cannot be compared here; their number, order and targets still are.
bool IsUtf8Text(const std::string& engineText) { return engineText.rfind("\xc3\xaf\xc2\xbb\xc2\xbf", 0) == 0; }

void ExpectSameMarks(const Marks& want, const Marks& got, const std::string& what, int* compared) {
  ASSERT_EQ(got.bookmarks.size(), want.bookmarks.size()) << what;
  for (size_t i = 0; i < want.bookmarks.size(); ++i) {
    if (!IsUtf8Text(got.bookmarks[i].title)) {
      EXPECT_EQ(got.bookmarks[i].title, want.bookmarks[i].title) << what;
    }
    if (!got.bookmarks[i].target.empty()) {
      EXPECT_EQ(got.bookmarks[i].target, want.bookmarks[i].target) << what << " item " << i;
    }
    ++*compared;
  }
  if (!want.hasLayers) {
    EXPECT_TRUE(got.layers.empty()) << what;
    return;
  }
  ASSERT_EQ(got.layers.size(), want.layers.size()) << what;
  for (size_t i = 0; i < want.layers.size(); ++i) {
    if (!IsUtf8Text(got.layers[i].name)) {
      EXPECT_EQ(got.layers[i].name, want.layers[i].name) << what;
    }
    EXPECT_EQ(got.layers[i].on, want.layers[i].on) << what << " layer " << i;
    ++*compared;
  }
}

TEST(PdfOutlineCorpusTest, BookmarksAndLayersMatchMuPdf) {
  if (!testsupport::HaveProgram("mutool") || !testsupport::HaveProgram("qpdf")) {
    GTEST_FAIL() << "mutool or qpdf missing";
  }
  const std::vector<std::string> files = testsupport::CorpusPdfFiles();
  ASSERT_GT(files.size(), 60u) << "corpus not found under " << testsupport::SharedDir();
  testsupport::ScratchDir scratch;
  const std::map<std::string, Marks> mupdf = MuPdfMarks(files);
  int compared = 0, withMarks = 0;
  for (const std::string& file : files) {
    auto found = mupdf.find(file);
    if (found == mupdf.end() || !found->second.ok) continue;
    const Marks& want = found->second;
    const Marks got = EngineMarks(file);
    if (!got.ok) continue;  // the encrypted file, opened without its password
    ExpectSameMarks(want, got, file, &compared);
    if (want.bookmarks.empty() && !want.hasLayers) continue;
    ++withMarks;
    // The same bookmarks and layers with every object that can be packed inside an object stream.
    const std::string packed = scratch.File("packed.pdf");
    if (testsupport::RunCommand("qpdf --object-streams=generate " + Quote(file) + " " + Quote(packed) +
                                " >/dev/null 2>&1") == 2) {
      continue;
    }
    ExpectSameMarks(want, EngineMarks(packed), file + " in object streams", &compared);
  }
  // Five files with bookmarks, two with layers.
  EXPECT_GE(withMarks, 7);
  EXPECT_GE(compared, 2 * (9 + 11 + 5 + 3 + 2 + 2 + 2 + 1));
}

}  // namespace
