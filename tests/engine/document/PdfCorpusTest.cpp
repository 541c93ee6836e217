// The shared corpus against MuPDF: page count, media box, crop box and rotation of every page, for the files
// as they are, for copies rewritten by qpdf (classic tables, object streams, linearized), and for damaged copies
// (which must keep their page count).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfPage.h"
#include "support/TestSupport.h"

namespace {

// One page's media box, crop box and rotation; both readers fill it so the two results can be
// compared field by field.
struct PageInfo {
  PdfRect media;
  PdfRect crop;
  int rotate;
};

// The parsed result of one document: ok says whether it was read, error holds the engine's open
// error code, and pages is in page order starting from page 1.
struct DocumentInfo {
  bool ok = false;
  int error = 0;
  std::vector<PageInfo> pages;
};

// Wraps a string in single quotes for the shell, turning each embedded quote into '\'' so that it
// closes the quoting, adds a literal quote and reopens: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Puts the corners in order so that x1 <= x2 and y1 <= y2 whichever way round they were given:
// (10, 20, 5, 8) becomes [5 8 10 20].
PdfRect Ordered(double a, double b, double c, double d) {
  return PdfRect{std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)};
}

// What MuPDF sees, brought to this engine's conventions: a missing media box is US Letter, a missing crop box
// is the media box, the crop box is clipped to the media box, and the rotation is taken modulo 360.
DocumentInfo MuPdfInfo(const std::string& path) {
  DocumentInfo info;
  std::string out;
  // The script's standard error is thrown away and its exit status is not checked; only the lines
  // that parse below count.
  testsupport::RunCommand("mutool run " +
                              Quote(testsupport::SourceDir() + "/tests/engine/document/fixtures/pages.js") + " " +
                              Quote(path) + " 2>/dev/null",
                          &out);
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    double m[4], c[4];
    int rotate, n;
    char crop[256];
    // The crop field takes everything up to the first 'r', the one in "rotate", so it holds either
    // four numbers or other text; lines that fit neither pattern are skipped.
    if (std::sscanf(line.c_str(), "page %d: media %lf %lf %lf %lf crop %255[^r]rotate %d", &n, &m[0], &m[1], &m[2],
                    &m[3], crop, &rotate) != 7) {
      // A page whose media reads "none" gets US Letter, 612 by 792.
      if (std::sscanf(line.c_str(), "page %d: media none crop %255[^r]rotate %d", &n, crop, &rotate) != 3) continue;
      m[0] = 0, m[1] = 0, m[2] = 612, m[3] = 792;
    }
    PageInfo page;
    page.media = Ordered(m[0], m[1], m[2], m[3]);
    // Each crop coordinate is clamped into the media box: a crop x2 of 700 on media [0 0 612 792]
    // becomes 612.
    if (std::sscanf(crop, "%lf %lf %lf %lf", &c[0], &c[1], &c[2], &c[3]) == 4) {
      PdfRect r = Ordered(c[0], c[1], c[2], c[3]);
      auto clamp = [](double v, double lo, double hi) { return std::min(std::max(v, lo), hi); };
      page.crop = PdfRect{clamp(r.x1, page.media.x1, page.media.x2), clamp(r.y1, page.media.y1, page.media.y2),
                          clamp(r.x2, page.media.x1, page.media.x2), clamp(r.y2, page.media.y1, page.media.y2)};
    } else {
      page.crop = page.media;
    }
    // Brings any rotation into 0 to 359, negatives included: -90 % 360 is -90, plus 360 is 270,
    // and 270 % 360 stays 270.
    page.rotate = ((rotate % 360) + 360) % 360;
    info.pages.push_back(page);
  }
  // A document with no parsed page lines counts as unreadable, so a failed mutool run leads the
  // caller to skip the file.
  info.ok = !info.pages.empty();
  return info;
}

DocumentInfo EngineInfo(const std::string& path) {
  DocumentInfo info;
  PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
  info.ok = doc.IsOk();
  info.error = doc.GetErrorCode();
  if (!info.ok) return info;
  PdfCatalog* catalog = doc.GetCatalog();
  // Page numbers start at 1, and every page up to the count is loaded.
  for (int n = 1; n <= catalog->GetPageCount(); ++n) {
    const PdfPageAttributes* attrs = catalog->GetPage(n)->GetAttributes();
    info.pages.push_back(PageInfo{*attrs->GetMediaBox(), *attrs->GetCropBox(), attrs->GetRotate()});
  }
  return info;
}

// MuPDF keeps boxes as single-precision floats.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-3 * std::max(1.0, std::fabs(a)); }
// Two rectangles are near when all four coordinates are, each within 1e-3 relative to a, or 1e-3
// absolute when a's magnitude is below 1.
bool Near(const PdfRect& a, const PdfRect& b) {
  return Near(a.x1, b.x1) && Near(a.y1, b.y1) && Near(a.x2, b.x2) && Near(a.y2, b.y2);
}

std::string Text(const PdfRect& r) {
  char s[128];
  std::snprintf(s, sizeof s, "[%g %g %g %g]", r.x1, r.y1, r.x2, r.y2);
  return s;
}

// The sizes are asserted first, so a count mismatch stops the comparison before the loop can index
// past the shorter list.
void ExpectSamePages(const DocumentInfo& want, const DocumentInfo& got, const std::string& what) {
  ASSERT_EQ(got.pages.size(), want.pages.size()) << what;
  for (size_t i = 0; i < want.pages.size(); ++i) {
    EXPECT_TRUE(Near(got.pages[i].media, want.pages[i].media))
        << what << " page " << i + 1 << " media " << Text(got.pages[i].media) << " want " << Text(want.pages[i].media);
    EXPECT_TRUE(Near(got.pages[i].crop, want.pages[i].crop))
        << what << " page " << i + 1 << " crop " << Text(got.pages[i].crop) << " want " << Text(want.pages[i].crop);
    EXPECT_EQ(got.pages[i].rotate, want.pages[i].rotate) << what << " page " << i + 1;
  }
}

// Both tools are needed; without them the test fails rather than skips.
bool HaveTools() { return testsupport::HaveProgram("mutool") && testsupport::HaveProgram("qpdf"); }

// The qpdf options of each rewritten copy; "" is the file as it is.
class PdfCorpusTest : public testing::TestWithParam<const char*> {};

TEST_P(PdfCorpusTest, PagesMatchMuPdf) {
  if (!HaveTools()) GTEST_FAIL() << "mutool or qpdf missing";
  const std::vector<std::string> files = testsupport::CorpusPdfFiles();
  // Guards against an empty or misplaced corpus passing with nothing compared.
  ASSERT_GT(files.size(), 60u) << "corpus not found under " << testsupport::SharedDir();
  testsupport::ScratchDir scratch;
  const std::string options = GetParam();
  int compared = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string path = files[i];
    // A rewritten copy goes into a scratch file named by the file's index; a qpdf exit of 2 or a
    // missing output skips that file.
    if (!options.empty()) {
      path = scratch.File(std::to_string(i) + ".pdf");
      // Exit code 3 is success with warnings; 2 is failure (the encrypted file without its password).
      if (testsupport::RunCommand("qpdf " + options + " " + Quote(files[i]) + " " + Quote(path) +
                                  " >/dev/null 2>&1") == 2 ||
          !std::filesystem::exists(path)) {
        continue;
      }
    }
    const DocumentInfo want = MuPdfInfo(path);
    const DocumentInfo got = EngineInfo(path);
    if (!want.ok) continue;  // damaged beyond what MuPDF reads; this engine may still do better
    if (got.error == kPdfOpenEncryptionError) continue;  // waits for the security handler
    ASSERT_TRUE(got.ok) << files[i] << " " << options << " error " << got.error;
    ExpectSamePages(want, got, files[i] + " " + options);
    ++compared;
  }
  // Each rewriting must leave more than 60 files actually compared.
  EXPECT_GT(compared, 60) << options;
}

// The names pair with the Values list by index, so a new option needs a new name in the same
// position.
std::string CopyName(const testing::TestParamInfo<const char*>& info) {
  static const char* const kNames[] = {"AsIs", "Qdf", "ObjectStreams", "Linearized", "NoObjectStreams"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Rewritten, PdfCorpusTest,
                         testing::Values("", "--qdf", "--object-streams=generate", "--linearize",
                                         "--object-streams=disable"),
                         CopyName);

// Damaged copies keep their page count.
std::vector<std::pair<std::string, std::string>> Damages(const std::string& d) {
  std::vector<std::pair<std::string, std::string>> out;
  // Cuts the file 10 bytes before the last startxref, which also removes the end of whatever
  // precedes it.
  const size_t startxref = d.rfind("startxref");
  if (startxref != std::string::npos && startxref > 10) out.push_back({"tail cut off", d.substr(0, startxref - 10)});
  // Finds the first digit at or after startxref, or none when there is no startxref, and adds 3
  // mod 10 to each digit of that run: 1234 becomes 4567, 8 becomes 1.
  const size_t digits = d.find_first_of("0123456789", startxref == std::string::npos ? d.size() : startxref);
  if (digits != std::string::npos) {
    std::string changed = d;
    for (size_t i = digits; i < changed.size() && changed[i] >= '0' && changed[i] <= '9'; ++i) {
      changed[i] = static_cast<char>('0' + (changed[i] - '0' + 3) % 10);
    }
    out.push_back({"startxref digits changed", changed});
  }
  // Inserts an 81-character comment line after the first newline past the middle, which moves
  // every later byte offset.
  const size_t line = d.find('\n', d.size() / 2);
  if (line != std::string::npos) {
    out.push_back({"bytes inserted in the middle",
                   d.substr(0, line + 1) + "% inserted " + std::string(80, 'x') + "\n" + d.substr(line + 1)});
  }
  // Prefixes 99 or 1999 junk bytes plus a newline, which shifts every offset and puts the header
  // away from the file's start.
  out.push_back({"junk before the header", std::string(99, 'J') + "\n" + d});
  out.push_back({"much junk before the header", std::string(1999, 'J') + "\n" + d});
  return out;
}

// The baseline is this engine's own reading of the undamaged file, not MuPDF's, and originals it
// cannot open are skipped.
TEST(PdfCorpusDamageTest, DamagedCopiesKeepTheirPageCount) {
  const std::vector<std::string> files = testsupport::CorpusPdfFiles();
  ASSERT_GT(files.size(), 60u);
  testsupport::ScratchDir scratch;
  int compared = 0;
  for (const std::string& file : files) {
    const DocumentInfo original = EngineInfo(file);
    if (!original.ok) continue;
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(file);
    for (const auto& [what, data] : Damages(std::string(bytes.begin(), bytes.end()))) {
      // Every damaged copy reuses one scratch path and overwrites it.
      const std::string path = scratch.File("damaged.pdf");
      testsupport::WriteFileBytes(path, data.data(), data.size());
      const DocumentInfo damaged = EngineInfo(path);
      ASSERT_TRUE(damaged.ok) << file << ": " << what << " error " << damaged.error;
      EXPECT_EQ(damaged.pages.size(), original.pages.size()) << file << ": " << what;
      ++compared;
    }
  }
  // More than 300 damaged copies must be opened across the corpus.
  EXPECT_GT(compared, 300);
}

}  // namespace
