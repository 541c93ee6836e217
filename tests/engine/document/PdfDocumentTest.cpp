// Opening documents: file names, the header search, the rebuild retry, open error codes and progress.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfPage.h"
#include "engine/document/PdfXrefTable.h"
#include "PdfFileBuilder.h"

using pdftest::FileDocument;
using pdftest::PdfFileBuilder;

namespace {

TEST(PdfDocumentTest, FilesThatCannotBeOpened) {
  testsupport::ScratchDir dir;
  for (const std::string& name : {dir.File("missing.pdf"), dir.path()}) {
    PdfDocument doc(new ByteString(name.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_FALSE(doc.IsOk()) << name;
    EXPECT_EQ(doc.GetErrorCode(), kPdfOpenFileError) << name;
    EXPECT_EQ(doc.GetPageCount(), 0);
  }
}

TEST(PdfDocumentTest, OpensThroughTheLowerCasedName) {
  // The whole path is lower-cased, so the folder must have no capitals.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vellumor-lower-" + std::to_string(getpid()));
  const std::string folder = dir.string();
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
    EXPECT_STREQ(doc.GetFileName()->GetData(), mixed.c_str());
    EXPECT_EQ(doc.GetPageCount(), 1);
  }
  std::filesystem::remove_all(dir);
}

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
    FileDocument doc(std::string(c.junk, 'j') + pdftest::SimpleDocument("/MediaBox [0 0 200 100]"));
    ASSERT_TRUE(doc->IsOk()) << c.junk;
    EXPECT_EQ(doc->GetXref()->GetOrigin(), c.origin) << c.junk;
    EXPECT_EQ(doc->GetCatalog()->GetPage(1)->GetAttributes()->GetMediaBox()->x2, 200) << c.junk;
  }
}

TEST(PdfDocumentTest, AnyVersionOpens) {
  std::string data = pdftest::SimpleDocument();
  data.replace(0, 8, "%PDF-2.0");
  FileDocument doc(data);
  EXPECT_TRUE(doc->IsOk());
}

TEST(PdfDocumentTest, DamagedTablesAreRebuiltOnce) {
  {
    // startxref names a wrong offset.
    std::string data = pdftest::SimpleDocument();
    const size_t digits = data.rfind("startxref\n") + 10;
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
    std::snprintf(wrong, sizeof wrong, "%010lld", static_cast<long long>(b.Offset(2)));
    char right[16];
    std::snprintf(right, sizeof right, "%010lld", static_cast<long long>(b.Offset(1)));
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
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 20 >>");
  b.ClassicXref("/Root 1 0 R");
  int32_t progress = 0;
  FileDocument doc(b.Data(), 0, &progress);
  ASSERT_TRUE(doc->IsOk());
  EXPECT_EQ(progress, 15) << "7 after the catalog, then 8 steps over 20 pages";
  int32_t quick = 0;
  FileDocument quickDoc(b.Data(), PdfDocument::kOpenQuick, &quick);
  EXPECT_EQ(quick, 7);
  int32_t small = 0;
  FileDocument smallDoc(pdftest::SimpleDocument(), 0, &small);
  EXPECT_EQ(small, 8);
}

}  // namespace
