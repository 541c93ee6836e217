// The catalog and page tree: page counts, lazy loading with inheritance, placeholders for broken trees,
// loops, lying Counts, and the list of embedded files.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfPage.h"
#include "PdfFileBuilder.h"

using pdftest::FileDocument;
using pdftest::PdfFileBuilder;

namespace {

// A document from numbered object bodies; object 1 is the catalog.
std::string Document(const std::vector<std::pair<int, std::string>>& objects) {
  PdfFileBuilder b;
  for (const auto& [num, body] : objects) b.Object(num, body);
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

bool IsPlaceholder(PdfCatalog* catalog, int n) {
  PdfPage* page = catalog->GetPage(n);
  const PdfRect* box = page->GetAttributes()->GetMediaBox();
  return box->x2 == 50 && box->y2 == 50 && catalog->GetPageRef(n)->num == -1 && page->GetContents()->IsNull();
}

// The page count is what the tree holds, whatever the root's Count says.
TEST(PdfCatalogTest, PageCountIsWhatTheTreeHolds) {
  struct Case {
    const char* count;
    int leaves;
    int expected;
  } cases[] = {
      {"/Count 3", 3, 3}, {"/Count 0", 3, 3}, {"/Count 5", 2, 2},
      {"/Count 2", 3, 3}, {"/Count 2.0", 3, 3}, {"", 3, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, std::string>> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    std::string kids;
    for (int i = 0; i < c.leaves; ++i) {
      objects.push_back({10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(100 + i) + " 100] >>"});
      kids += std::to_string(10 + i) + " 0 R ";
    }
    objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] " + c.count + " >>"});
    // Enough objects that a Count of 5 is believable.
    for (int i = 0; i < 4; ++i) objects.push_back({20 + i, "null"});
    FileDocument doc(Document(objects));
    ASSERT_TRUE(doc->IsOk()) << c.count;
    PdfCatalog* catalog = doc->GetCatalog();
    EXPECT_EQ(catalog->GetPageCount(), c.expected) << c.count;
    for (int n = 1; n <= c.expected; ++n) {
      if (n <= c.leaves) {
        EXPECT_EQ(catalog->GetPage(n)->GetAttributes()->GetMediaBox()->x2, 99 + n) << c.count;
        EXPECT_EQ(catalog->GetPageRef(n)->num, 9 + n);
      } else {
        EXPECT_TRUE(IsPlaceholder(catalog, n)) << c.count << " page " << n;
      }
    }
    EXPECT_EQ(catalog->GetPage(0), nullptr);
    EXPECT_EQ(catalog->GetPage(c.expected + 1), nullptr);
  }
}

TEST(PdfCatalogTest, UnusableRootsFailTheCatalog) {
  const char* roots[] = {
      "<< /Type /Catalog /Pages << /Type /Pages /Count 1 /Kids [] >> >>",  // Pages not a reference
      "<< /Type /Catalog /Pages 2 0 R >>",                                  // Pages not a dictionary
      "<< /Type /Catalog /Pages 3 0 R >>",                                  // negative Count
      "[/Catalog]",                                                         // not a dictionary
  };
  for (const char* root : roots) {
    FileDocument doc(Document({{1, root}, {2, "42"}, {3, "<< /Type /Pages /Count -1 /Kids [] >>"}}));
    EXPECT_FALSE(doc->IsOk()) << root;
    EXPECT_EQ(doc->GetErrorCode(), kPdfOpenCatalogError) << root;
  }
}

TEST(PdfCatalogTest, AttributesAreInheritedDownTheTree) {
  FileDocument doc(Document({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /Rotate 90 /MediaBox [0 0 500 600] >>"},
      {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /CropBox [10 10 400 400] "
          "/Resources << /Font << >> >> >>"},
      {4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 300] >>"},
      {5, "<< /Type /Page /Parent 3 0 R /Rotate 180 /Resources << /XObject << >> >> >>"},
      {6, "<< /Type /Page /Parent 2 0 R >>"},
  }));
  ASSERT_TRUE(doc->IsOk());
  PdfCatalog* catalog = doc->GetCatalog();
  ASSERT_EQ(catalog->GetPageCount(), 3);
  const PdfPageAttributes* a1 = catalog->GetPage(1)->GetAttributes();
  EXPECT_EQ(a1->GetMediaBox()->x2, 300);
  // The ancestor's crop box applies to a page with its own media box, clipped to it.
  EXPECT_EQ(a1->GetCropBox()->x1, 10);
  EXPECT_EQ(a1->GetCropBox()->x2, 300);
  EXPECT_EQ(a1->GetRotate(), 90);
  ASSERT_NE(a1->GetResources(), nullptr);
  PdfValue font;
  EXPECT_TRUE(a1->GetResources()->LookupUnresolved("Font", &font)->IsDictionary());
  const PdfPageAttributes* a2 = catalog->GetPage(2)->GetAttributes();
  EXPECT_EQ(a2->GetMediaBox()->x2, 500);
  EXPECT_EQ(a2->GetRotate(), 180);
  EXPECT_TRUE(a2->GetResources()->LookupUnresolved("Font", &font)->IsNull()) << "own resources replace";
  const PdfPageAttributes* a3 = catalog->GetPage(3)->GetAttributes();
  EXPECT_EQ(a3->GetCropBox()->x2, 500) << "no crop box on this branch";
  EXPECT_EQ(a3->GetRotate(), 90);
  EXPECT_EQ(a3->GetResources(), nullptr);
  // The same page object every time.
  EXPECT_EQ(catalog->GetPage(2), catalog->GetPage(2));
  EXPECT_EQ(catalog->GetPageRef(2)->num, 5);
}

// Pages the tree cannot deliver are not pages: a loop adds none, and no blank page stands in for them.
TEST(PdfCatalogTest, LoopingTreesHoldOnlyThePagesTheyReach) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> objects;
    int pages;
  } cases[] = {
      {"kid back to the root",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /MediaBox [0 0 300 300] >>"},
        {4, "<< /Type /Pages /Kids [2 0 R] /Count 2 >>"},
        {5, "null"}},
       1},
      {"root its own kid",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}, {3, "null"}},
       0},
      {"loop below a page",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [4 0 R 3 0 R 5 0 R] /Count 9 >>"},
        {3, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 4 >>"},
        {4, "<< /Type /Page /MediaBox [0 0 300 300] >>"},
        {5, "<< /Type /Page /MediaBox [0 0 300 300] >>"},
        {6, "<< /Type /Page /MediaBox [0 0 300 300] >>"},
        {7, "null"}, {8, "null"}, {9, "null"}, {10, "null"}},
       3},
  };
  for (const Case& c : cases) {
    FileDocument doc(Document(c.objects));
    ASSERT_TRUE(doc->IsOk()) << c.name;
    PdfCatalog* catalog = doc->GetCatalog();
    ASSERT_EQ(catalog->GetPageCount(), c.pages) << c.name;
    for (int n = 1; n <= c.pages; ++n) {
      EXPECT_FALSE(IsPlaceholder(catalog, n)) << c.name << " page " << n;
      EXPECT_EQ(catalog->GetPage(n)->GetAttributes()->GetMediaBox()->x2, 300) << c.name << " page " << n;
    }
    EXPECT_EQ(catalog->GetPage(c.pages + 1), nullptr) << c.name;
  }
}

TEST(PdfCatalogTest, BrokenTreesGivePlaceholders) {
  {
    // A kid that is not a reference is skipped, in the count as in loading: later pages move down.
    FileDocument doc(Document({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R << /Type /Page >> 4 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /MediaBox [0 0 1 1] >>"},
        {4, "<< /Type /Page /MediaBox [0 0 2 2] >>"},
    }));
    ASSERT_TRUE(doc->IsOk());
    PdfCatalog* catalog = doc->GetCatalog();
    ASSERT_EQ(catalog->GetPageCount(), 2);
    EXPECT_EQ(catalog->GetPage(2)->GetAttributes()->GetMediaBox()->x2, 2);
  }
  {
    // Counting a tree that loops stops at the loop; shared subtrees count each time they appear.
    FileDocument doc(Document({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 3 0 R 2 0 R] /Count 0 >>"},
        {3, "<< /Type /Pages /Kids [4 0 R 5 0 R] >>"},
        {4, "<< /Type /Page >>"},
        {5, "<< /Type /Page >>"},
    }));
    ASSERT_TRUE(doc->IsOk());
    EXPECT_EQ(doc->GetCatalog()->GetPageCount(), 4);
  }
  {
    // A page whose Contents is a number is replaced by a blank 50 by 50 page.
    FileDocument doc(pdftest::SimpleDocument("/Contents 12"));
    ASSERT_TRUE(doc->IsOk());
    EXPECT_TRUE(IsPlaceholder(doc->GetCatalog(), 1));
  }
}

// A node typed Pages without Kids (a file cut after its page-tree root) holds no page and is none itself;
// any other dictionary without Kids is a page, the root included.
TEST(PdfCatalogTest, APagesNodeWithoutKidsHoldsNoPage) {
  struct Case {
    const char* root;
    const char* kid;
    int pages;
  } cases[] = {
      {"<< /Type /Pages >>", "", 0},
      {"<< /Type /Pages /Count 1 >>", "", 0},
      {"<< /Type /Pages /Count 1 /Kids null /MediaBox [0 0 9 9] >>", "", 0},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", "<< /Type /Pages /Count 1 >>", 2},
      {"<< /Type /Page /MediaBox [0 0 7 7] >>", "", 1},
      {"<< /MediaBox [0 0 7 7] >>", "", 1},
  };
  for (const Case& c : cases) {
    FileDocument doc(Document({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, c.root},
        {3, "<< /Type /Page /MediaBox [0 0 3 3] >>"},
        {4, *c.kid ? c.kid : "null"},
        {5, "<< /Type /Page /MediaBox [0 0 5 5] >>"},
    }));
    ASSERT_TRUE(doc->IsOk()) << c.root;
    PdfCatalog* catalog = doc->GetCatalog();
    ASSERT_EQ(catalog->GetPageCount(), c.pages) << c.root;
    EXPECT_EQ(catalog->GetPage(1) == nullptr, c.pages == 0) << c.root;
    for (int n = 1; n <= c.pages; ++n) EXPECT_FALSE(IsPlaceholder(catalog, n)) << c.root << " page " << n;
  }
  // The empty node among the kids takes no number: the page after it is page 2.
  FileDocument doc(Document({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, cases[3].root},
      {3, "<< /Type /Page /MediaBox [0 0 3 3] >>"},
      {4, cases[3].kid},
      {5, "<< /Type /Page /MediaBox [0 0 5 5] >>"},
  }));
  ASSERT_EQ(doc->GetCatalog()->GetPageCount(), 2);
  EXPECT_EQ(doc->GetCatalog()->GetPage(2)->GetAttributes()->GetMediaBox()->x2, 5);
}

TEST(PdfCatalogTest, ACountBeyondWhatTheFileHoldsIsNotBelieved) {
  // Count two billion with one leaf: the count is bounded by the objects in the file, and the page arrays
  // stay small.
  FileDocument doc(pdftest::SimpleDocument("", "/Count 2000000000"));
  ASSERT_TRUE(doc->IsOk());
  EXPECT_EQ(doc->GetCatalog()->GetPageCount(), 1);
  FileDocument deep(Document({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2147483647 >>"},
      {3, "<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 2000000000 >>"},
      {4, "<< /Type /Page >>"},
  }));
  ASSERT_TRUE(deep->IsOk());
  PdfCatalog* catalog = deep->GetCatalog();
  // Four leaves counted (a shared subtree counts each time it appears), no more than the objects in the file.
  EXPECT_EQ(catalog->GetPageCount(), 4);
  for (int n = 1; n <= 4; ++n) EXPECT_FALSE(IsPlaceholder(catalog, n)) << n;
}

TEST(PdfCatalogTest, SequentialLoadingOfAWideTree) {
  // 3000 pages under one node: loading them in order walks the kids once.
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < 3000; ++i) {
    b.Object(10 + i, "<< /Type /Page /Rotate " + std::to_string((i % 4) * 90) + " >>");
    kids += std::to_string(10 + i) + " 0 R ";
  }
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 3000 >>");
  b.ClassicXref("/Root 1 0 R");
  FileDocument doc(b.Data());
  ASSERT_TRUE(doc->IsOk());
  PdfCatalog* catalog = doc->GetCatalog();
  ASSERT_EQ(catalog->GetPageCount(), 3000);
  EXPECT_EQ(catalog->GetPage(2999)->GetAttributes()->GetRotate(), 180);
  EXPECT_EQ(catalog->GetPageRef(3000)->num, 3009);
}

TEST(PdfCatalogTest, KeepsRootEntriesAndTheBaseUri) {
  FileDocument doc(Document({
      {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /AcroForm << /NeedAppearances true >> "
          "/OCProperties << /OCGs [] >> /Dests << /a [3 0 R /Fit] >> /Names << /Dests << /Names [] >> >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page >>"},
      {4, "<< /Type /Outlines /Count 0 >>"},
  }));
  ASSERT_TRUE(doc->IsOk());
  PdfCatalog* catalog = doc->GetCatalog();
  EXPECT_TRUE(catalog->GetOutlines()->IsDictionary());
  EXPECT_TRUE(catalog->GetAcroForm()->IsDictionary());
  EXPECT_TRUE(catalog->GetOcProperties()->IsDictionary());
  EXPECT_TRUE(catalog->GetDests()->IsDictionary());
  EXPECT_TRUE(catalog->GetNameTreeDests()->IsDictionary());
  // Without a URI Base, the document's folder.
  std::string uri = catalog->GetBaseUri()->GetData();
  EXPECT_EQ(uri.rfind("file://localhost/", 0), 0u) << uri;
  EXPECT_NE(uri.find("vellumor-test-"), std::string::npos) << uri;

  FileDocument based(Document({
      {1, "<< /Type /Catalog /Pages 2 0 R /URI << /Base (http://example.org/) >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page >>"},
  }));
  ASSERT_TRUE(based->IsOk());
  EXPECT_STREQ(based->GetCatalog()->GetBaseUri()->GetData(), "http://example.org/");
}

std::string NameOf(const PdfNamedFile* f) {
  std::string s;
  for (int i = 0; i < f->nameLength; ++i) s += static_cast<char>(f->name[i]);
  return s;
}

TEST(PdfCatalogTest, ListsEmbeddedFiles) {
  FileDocument doc(Document({
      {1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 5 0 R >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Annots [4 0 R << /Subtype /FileAttachment /FS << /EF << /F 9 0 R >> >> >>] >>"},
      {4, "<< /Subtype /FileAttachment /Contents (note.txt) /FS << /EF << /F 9 0 R >> >> >>"},
      {5, "<< /Kids [6 0 R 5 0 R] >>"},  // the second kid loops back
      {6, "<< /Names [(key.txt) << /EF << /F 9 0 R >> >> (uf) << /UF <FEFF00E9> /F (f.txt) /EF << /F 9 0 R >> >> "
          "(bad) << /F (noef.txt) >>] >>"},
      {9, "<< /Length 0 >>\nstream\n\nendstream"},
  }));
  ASSERT_TRUE(doc->IsOk());
  PdfCatalog* catalog = doc->GetCatalog();
  ASSERT_EQ(catalog->GetNamedFileCount(), 4);
  EXPECT_EQ(NameOf(catalog->GetNamedFile(0)), "key.txt");
  EXPECT_EQ(NameOf(catalog->GetNamedFile(1)), "\xe9");
  EXPECT_EQ(NameOf(catalog->GetNamedFile(2)), "note.txt");
  EXPECT_EQ(NameOf(catalog->GetNamedFile(3)), "?");
  EXPECT_EQ(catalog->GetNamedFile(0)->file.GetRefNum(), 9);

  // Quick opening skips the list.
  FileDocument quick(Document({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Annots [4 0 R] >>"},
      {4, "<< /Subtype /FileAttachment /FS << /EF << /F 9 0 R >> >> >>"},
  }), PdfDocument::kOpenQuick);
  ASSERT_TRUE(quick->IsOk());
  EXPECT_EQ(quick->GetCatalog()->GetNamedFileCount(), 0);
}

}  // namespace
