// Resource scopes over a small file's objects: lookups search from the innermost scope outward, resolve or
// keep references as each lookup says, and fonts keep the identity of the dictionary that names them.
#include "engine/content/PdfResourceScope.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ByteString.h"
#include "engine/document/PdfDictionary.h"
#include "engine/fonts/PdfFont.h"
#include "tests/engine/document/PdfFileBuilder.h"

namespace {

class PdfResourceScopeTest : public testing::Test {
 protected:
  PdfResourceScopeTest() {
    pdftest::PdfFileBuilder b;
    b.Object(1, "<< /XObject << /X 10 0 R /Shared 11 0 R >> /ColorSpace 12 0 R /Properties << /P 13 0 R >>"
                "   /ExtGState << /G << /LW 2 >> >> /Font 14 0 R >>");
    b.Object(2, "<< /XObject << /Shared 10 0 R >> /Font << /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >>"
                "   /ExtGState 5 >>");
    b.Stream(10, "/Subtype /Form /BBox [0 0 1 1]", "");
    b.Stream(11, "/Subtype /Image /Width 1 /Height 1", "");
    b.Object(12, "<< /CS [/Indexed /DeviceRGB 0 <ff0000>] >>");
    b.Object(13, "<< /Type /OCG /Name (layer) >>");
    b.Object(14, "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
    b.ClassicXref("");
    xref_ = std::make_unique<pdftest::MemoryXref>(b.Data());
    xref_->get()->Fetch(1, 0, &outer_, 0);
    xref_->get()->Fetch(2, 0, &inner_, 0);
  }

  std::unique_ptr<pdftest::MemoryXref> xref_;
  PdfValue outer_, inner_;
};

TEST_F(PdfResourceScopeTest, LookupsSearchOutward) {
  PdfResourceScope page(xref_->get(), outer_.GetDictionary(), nullptr);
  PdfResourceScope form(xref_->get(), inner_.GetDictionary(), &page);
  PdfValue v;
  // The inner scope's entry wins; names only the outer scope has are found there.
  EXPECT_TRUE(form.LookupXObjectUnresolved("Shared", &v));
  EXPECT_EQ(v.GetRefNum(), 10);
  EXPECT_TRUE(form.LookupXObject("X", &v));
  EXPECT_TRUE(v.IsStream());
  EXPECT_FALSE(form.LookupXObject("Missing", &v));
  EXPECT_TRUE(v.IsNull());
  // An ExtGState entry that is not a dictionary counts as absent.
  EXPECT_TRUE(form.LookupExtGState("G", &v));
  EXPECT_TRUE(v.IsDictionary());
  form.LookupColorSpace("CS", &v);
  EXPECT_TRUE(v.IsArray());
  form.LookupColorSpace("DeviceRGB", &v);
  EXPECT_TRUE(v.IsNull());
  // Property lists stay as written, so that a reference can name an optional-content group.
  EXPECT_TRUE(form.LookupProperties("P", &v));
  EXPECT_TRUE(v.IsRef());
  EXPECT_EQ(form.LookupPattern("P"), nullptr);
  EXPECT_EQ(form.GetNext(), &page);
}

TEST_F(PdfResourceScopeTest, FontsCarryTheirResourceTags) {
  PdfResourceScope page(xref_->get(), outer_.GetDictionary(), nullptr);
  PdfResourceScope form(xref_->get(), inner_.GetDictionary(), &page);
  PdfFont* f1 = form.LookupFont("F1");
  PdfFont* f2 = form.LookupFont("F2");
  ASSERT_NE(f1, nullptr);
  ASSERT_NE(f2, nullptr);
  EXPECT_EQ(f1->GetTag()->CompareCString("F1"), 0);
  EXPECT_EQ(f2->GetTag()->CompareCString("F2"), 0);
  EXPECT_EQ(page.LookupFont("F2"), nullptr);
  EXPECT_EQ(form.LookupFont("F3"), nullptr);
  // No resources at all: every lookup fails quietly.
  PdfResourceScope none(xref_->get(), nullptr, nullptr);
  PdfValue v;
  EXPECT_FALSE(none.LookupExtGState("G", &v));
  EXPECT_EQ(none.LookupFont("F1"), nullptr);
}

}  // namespace
