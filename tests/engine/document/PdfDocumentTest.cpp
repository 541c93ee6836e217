// Opening documents: file names, the header search, the rebuild retry, open error codes and progress.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfPage.h"
#include "engine/document/PdfXrefTable.h"
#include "PdfFileBuilder.h"

using pdftest::FileDocument;
using pdftest::PdfFileBuilder;

namespace {

// A missing file and a directory are both refused with the file error code and report zero pages.
TEST(PdfDocumentTest, FilesThatCannotBeOpened) {
  testsupport::ScratchDir dir;
  for (const std::string& name : {dir.File("missing.pdf"), dir.path()}) {
    PdfDocument doc(new ByteString(name.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_FALSE(doc.IsOk()) << name;
    EXPECT_EQ(doc.GetErrorCode(), kPdfOpenFileError) << name;
    EXPECT_EQ(doc.GetPageCount(), 0);
  }
}

// The file is written as mixed.pdf but opened as MiXeD.PdF, so opening succeeds only through the
// lower-cased path.
TEST(PdfDocumentTest, OpensThroughTheLowerCasedName) {
  // The whole path is lower-cased, so the folder must have no capitals.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vellumor-lower-" + std::to_string(getpid()));
  const std::string folder = dir.string();
  // With capitals anywhere in the folder, the lower-cased path would name a folder that does not
  // exist.
  if (std::any_of(folder.begin(), folder.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    GTEST_SKIP() << "temporary folder has capitals";
  }
  std::filesystem::create_directories(dir);
  const std::string data = pdftest::SimpleDocument();
  testsupport::WriteFileBytes(folder + "/mixed.pdf", data.data(), data.size());
  const std::string mixed = folder + "/MiXeD.PdF";
  {
    PdfDocument doc(new ByteString(mixed.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(doc.IsOk());
    // The document keeps the name as it was passed, not the lower-cased one.
    EXPECT_STREQ(doc.GetFileName()->GetData(), mixed.c_str());
    EXPECT_EQ(doc.GetPageCount(), 1);
  }
  // The inner scope has already destroyed the document, so the file is no longer in use when the
  // folder is removed.
  std::filesystem::remove_all(dir);
}

// Junk bytes go before the header; the builder's offsets count from its own start, so they are
// right only when measured from the header.
TEST(PdfDocumentTest, OffsetsCountFromTheHeader) {
  struct Case {
    size_t junk;
    PdfXrefTable::Origin origin;
  } cases[] = {
      {0, PdfXrefTable::Origin::kClassic},
      {100, PdfXrefTable::Origin::kClassic},   // found: offsets count from it
      {1018, PdfXrefTable::Origin::kClassic},  // the last position searched
      {1019, PdfXrefTable::Origin::kRebuilt},  // not found: offsets count from 0 and are wrong
  };
  for (const Case& c : cases) {
    // Each case prepends c.junk copies of 'j'.
    FileDocument doc(std::string(c.junk, 'j') + pdftest::SimpleDocument("/MediaBox [0 0 200 100]"));
    ASSERT_TRUE(doc->IsOk()) << c.junk;
    EXPECT_EQ(doc->GetXref()->GetOrigin(), c.origin) << c.junk;
    // The MediaBox read back (x2 = 200) shows the right page is found whether the table was read
    // or rebuilt.
    EXPECT_EQ(doc->GetCatalog()->GetPage(1)->GetAttributes()->GetMediaBox()->x2, 200) << c.junk;
  }
}

TEST(PdfDocumentTest, AnyVersionOpens) {
  std::string data = pdftest::SimpleDocument();
  // The first 8 bytes, "%PDF-1.7", become "%PDF-2.0".
  data.replace(0, 8, "%PDF-2.0");
  FileDocument doc(data);
  EXPECT_TRUE(doc->IsOk());
}

TEST(PdfDocumentTest, DamagedTablesAreRebuiltOnce) {
  {
    // startxref names a wrong offset.
    std::string data = pdftest::SimpleDocument();
    // "startxref\n" is 10 bytes long, so digits points at the first digit of the table offset.
    const size_t digits = data.rfind("startxref\n") + 10;
    // The old number is replaced in full: its length runs up to the next newline. Offset 40 falls
    // inside the catalog's dictionary (header 15 bytes, then "1 0 obj\n" ends at 23).
    data.replace(digits, data.find('\n', digits) - digits, "40");
    FileDocument doc(data);
    ASSERT_TRUE(doc->IsOk());
    EXPECT_EQ(doc->GetXref()->GetOrigin(), PdfXrefTable::Origin::kRebuilt);
    EXPECT_EQ(doc->GetPageCount(), 1);
  }
  {
    // The newest section sends the catalog to the wrong place, while the object itself is intact.
    PdfFileBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Rotate 90 >>");
    b.ClassicXref("/Root 1 0 R");
    std::string data = b.Data();
    char wrong[16];
    // Offsets are written as 10 zero-padded digits, as in the table's entry lines, so object 1's
    // entry can be found by its text.
    std::snprintf(wrong, sizeof wrong, "%010lld", static_cast<long long>(b.Offset(2)));
    char right[16];
    std::snprintf(right, sizeof right, "%010lld", static_cast<long long>(b.Offset(1)));
    // Object 1's entry now holds object 2's offset; the Rotate of 90 read back proves the rebuilt
    // table reaches the real catalog.
    data.replace(data.find(std::string(right) + " 00000 n"), 10, wrong);
    FileDocument doc(data);
    ASSERT_TRUE(doc->IsOk());
    EXPECT_EQ(doc->GetXref()->GetOrigin(), PdfXrefTable::Origin::kRebuilt);
    EXPECT_EQ(doc->GetCatalog()->GetPage(1)->GetAttributes()->GetRotate(), 90);
  }
  {
    // Nothing usable anywhere: the table's code.
    FileDocument doc("%PDF-1.4\nnothing here\n");
    EXPECT_FALSE(doc->IsOk());
    EXPECT_EQ(doc->GetErrorCode(), kPdfOpenXrefError);
  }
}

TEST(PdfDocumentTest, EncryptedFilesAreRefusedUntilAPasswordIsAccepted) {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page >>");
  // The O and U strings are filler that no password can match, and no password is given at all.
  b.Object(4, "<< /Filter /Standard /V 1 /R 2 /O (0123456789abcdef0123456789abcdef) "
              "/U (0123456789abcdef0123456789abcdef) /P -4 >>");
  b.ClassicXref("/Root 1 0 R /Encrypt 4 0 R /ID [(a) (a)]");
  FileDocument doc(b.Data());
  EXPECT_FALSE(doc->IsOk());
  EXPECT_EQ(doc->GetErrorCode(), kPdfOpenEncryptionError);
}

TEST(PdfDocumentTest, ProgressCounter) {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < 20; ++i) {
    b.Object(10 + i, "<< /Type /Page >>");
    kids += std::to_string(10 + i) + " 0 R ";
  }
  // The Pages node is written after its 20 kids, and numbers 3 to 9 stay free in the table that
  // spans 0 to 29.
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 20 >>");
  b.ClassicXref("/Root 1 0 R");
  int32_t progress = 0;
  // The counter is passed by address and read once the constructor has returned.
  FileDocument doc(b.Data(), 0, &progress);
  ASSERT_TRUE(doc->IsOk());
  EXPECT_EQ(progress, 15) << "7 after the catalog, then 8 steps over 20 pages";
  int32_t quick = 0;
  FileDocument quickDoc(b.Data(), PdfDocument::kOpenQuick, &quick);
  EXPECT_EQ(quick, 7);
  int32_t small = 0;
  FileDocument smallDoc(pdftest::SimpleDocument(), 0, &small);
  // One page adds 1 to the 7 reached after the catalog.
  EXPECT_EQ(small, 8);
}

}  // namespace

namespace {

// Hostile documents: each must open (or fail cleanly) without recursing, looping or growing without bound.
struct HostileCase {
  // Label printed with each failed expectation.
  const char* name;
  std::string (*make)();
  // The page count the catalog must report.
  int pages;
};

// Each section lists one of objects 1 to 3 (k % 3 + 1) and carries a 10-character placeholder for
// its Prev offset.
std::string PrevChain() {
  // 2000 sections, each naming the next as Prev, the last naming the first again.
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page >>");
  const int sections = 2000;
  std::vector<int64_t> at;
  std::string& d = b.MutableData();
  for (int k = 0; k < sections; ++k) {
    at.push_back(b.Size());
    d += "xref\n" + std::to_string(k % 3 + 1) + " 1\n" + b.ClassicEntries(k % 3 + 1, 1) +
         "trailer\n<< /Size 4 /Root 1 0 R /Prev " + std::string(10, '#') + " >>\n";
  }
  for (int k = 0; k < sections; ++k) {
    char prev[16];
    std::snprintf(prev, sizeof prev, "%010lld", static_cast<long long>(at[(k + 1) % sections]));
    // find always returns the first placeholder still left, which belongs to section k, because
    // the earlier sections' placeholders were replaced in order; section 1999 ends up pointing at
    // section 0.
    d.replace(d.find("##########"), 10, prev);
  }
  // startxref names the first section, which starts the loop.
  b.StartXref(at[0]);
  return d;
}

// Pages nodes 10 to 2009 form a chain, each with a single kid, and the one leaf is object 2010.
std::string DeepTree() {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 10 0 R >>");
  const int depth = 2000;
  for (int k = 0; k < depth; ++k) {
    b.Object(10 + k, "<< /Type /Pages /Kids [" + std::to_string(11 + k) + " 0 R] /Count 1 >>");
  }
  b.Object(10 + depth, "<< /Type /Page >>");
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

std::string SharedSubtrees() {
  // Every level names the next twice: 2^60 leaves by naive counting.
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 10 0 R >>");
  for (int k = 0; k < 60; ++k) {
    const std::string next = std::to_string(11 + k) + " 0 R ";
    // Each node lists the next node twice and declares a Count of 0.
    b.Object(10 + k, "<< /Type /Pages /Kids [" + next + next + "] /Count 0 >>");
  }
  b.Object(70, "<< /Type /Page >>");
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

// Count claims two billion pages while Kids holds one.
std::string CountTwoBillion() { return pdftest::SimpleDocument("", "/Count 2000000000"); }

std::string ObjectNumberTwoBillion() {
  std::string data = pdftest::SimpleDocument();
  // The insertion lands before the first "xref\n", shifting the table and making the startxref
  // offset wrong as well; the test still requires a maximum object number of no more than 2100.
  data.insert(data.find("xref\n"), "2000000000 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  return data;  // the offsets after the insertion are wrong: the table is rebuilt
}

std::string EndlessLines() {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page >>");
  std::string& d = b.MutableData();
  // 20000 repetitions of these lines sit between the objects and the table.
  for (int i = 0; i < 20000; ++i) d += "endstream\ntrailer <<\n";
  b.ClassicXref("/Root 1 0 R", false);
  // The startxref offset of 3 falls inside the header line.
  b.StartXref(3);
  return d;
}

// Each case must open, report its expected page count and keep the object count and maximum object
// number within 2100, which is above the 2000 sections or levels plus the few other objects.
TEST(PdfDocumentTest, HostileDocumentsStaySmall) {
  const HostileCase cases[] = {
      {"Prev chain that loops", PrevChain, 1},
      {"page tree 2000 levels deep", DeepTree, 0},  // its one leaf lies beyond the depth the walk goes
      {"shared subtrees counted", SharedSubtrees, 62},  // no more pages than the 62 objects
      {"Count of two billion", CountTwoBillion, 1},
      {"object number of two billion", ObjectNumberTwoBillion, 1},
      {"endstream and trailer lines", EndlessLines, 1},
  };
  for (const HostileCase& c : cases) {
    FileDocument doc(c.make());
    ASSERT_TRUE(doc->IsOk()) << c.name;
    PdfCatalog* catalog = doc->GetCatalog();
    EXPECT_EQ(catalog->GetPageCount(), c.pages) << c.name;
    EXPECT_LE(doc->GetXref()->CountObjectsInUse(), 2100) << c.name;
    EXPECT_LE(doc->GetXref()->GetMaxObjectNumber(), 2100) << c.name;
    // Every page number up to the reported count must resolve to a page.
    for (int n = 1; n <= catalog->GetPageCount(); ++n) EXPECT_NE(catalog->GetPage(n), nullptr);
  }
}

}  // namespace
