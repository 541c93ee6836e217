// Resource font dictionaries: identities of referenced and direct fonts, slots of entries that are no fonts or
// fail to build, lookups by tag, and the fonts a document shares between its pages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfXrefTable.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/PdfFontCache.h"
#include "engine/fonts/PdfFontDictionary.h"
#include "tests/engine/fonts/PdfFontsTestSupport.h"

using fontstest::BuiltPdf;
using fontstest::ScopedSettings;
using fontstest::Str;

namespace {

TEST(PdfFontDictionaryTest, IdentitiesSlotsAndLookups) {
  ScopedSettings settings;
  BuiltPdf pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                "<< /F1 4 0 R /F2 << /Subtype /Type1 /BaseFont /Courier >> /F3 << /Subtype /TrueType >> /F4 7 "
                "/F5 << /Subtype /Type0 /Encoding /No-Such-CMap /DescendantFonts [<< /Subtype /CIDFontType2 "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>] >> /F1 5 0 R /F6 6 0 R >>",
                "<< /Subtype /Type1 /BaseFont /Helvetica >>", "<< /Subtype /Type1 /BaseFont /Times-Roman >>",
                "(not a font)",
                // Other resource font dictionaries (objects 7 to 10); the second entry is the one compared.
                "<< /F1 4 0 R /G << /Subtype /Type1 /BaseFont /Courier >> >>",
                "<< /F1 4 0 R /F2 << /Subtype /Type1 /BaseFont /Helvetica >> >>",
                "<< /F1 4 0 R /F2 << /BaseFont /Courier /Subtype /Type1 >> >>",
                "<< /F1 4 0 R /F2 << /Subtype /Type1 /BaseFont /Courier /Widths [600] >> >>"});
  ASSERT_TRUE(pdf.IsOk());
  PdfValue resources;
  ASSERT_TRUE(pdf.Fetch(3, &resources)->IsDictionary());
  PdfRef owner{12, 0};
  PdfFontDictionary fonts(pdf.Xref(), &owner, resources.GetDictionary());
  ASSERT_EQ(fonts.GetCount(), 7);
  EXPECT_EQ(fonts.GetFont(0)->GetRef(), (PdfRef{4, 0}));
  EXPECT_EQ(fonts.GetFont(3), nullptr);  // an integer
  EXPECT_EQ(fonts.GetFont(4), nullptr);  // a CID font without its CMap
  EXPECT_EQ(fonts.GetFont(6), nullptr);  // a reference to a string
  EXPECT_EQ(fonts.GetFont(7), nullptr);
  EXPECT_EQ(Str(fonts.Lookup("F1")->GetName()), "Helvetica");  // the first of two equal tags
  EXPECT_EQ(Str(fonts.Lookup("F2")->GetName()), "Courier");
  EXPECT_EQ(fonts.Lookup("F4"), nullptr);
  EXPECT_EQ(fonts.Lookup("F9"), nullptr);
  // Fonts written in line get identities no reference can name, whatever its generation.
  const PdfRef courier = fonts.GetFont(1)->GetRef(), trueType = fonts.GetFont(2)->GetRef();
  for (const PdfRef& ref : {courier, trueType}) {
    EXPECT_GT(ref.num, PdfXrefTable::kMaxObjectNumber);
    EXPECT_GE(ref.gen, PdfFontCache::kInventedGeneration);
  }
  EXPECT_FALSE(courier == trueType);
  // Fonts of no document (a form field drawn without one) never get a document's identities either.
  const PdfRef loose = PdfFontCache::InventIdentityWithoutDocument();
  EXPECT_GT(loose.num, PdfXrefTable::kMaxObjectNumber);
  EXPECT_GT(loose.gen, courier.gen);
  EXPECT_FALSE(PdfFontCache::InventIdentityWithoutDocument() == loose);
  // The same fonts written the same way elsewhere, with or without an owner, are known as the same; another
  // font at the same place of another dictionary is not.
  PdfFontDictionary noOwner(pdf.Xref(), nullptr, resources.GetDictionary());
  EXPECT_EQ(noOwner.GetFont(1)->GetRef(), courier);
  EXPECT_EQ(noOwner.GetFont(2)->GetRef(), trueType);
  const struct {
    int32_t object;
    bool sameAsCourier;
  } others[] = {
      {7, true},  // another tag and owner
      {8, false},  // another font at the same place
      {9, false},  // written otherwise
      {10, false},  // with more entries
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.object);
    PdfValue dict;
    ASSERT_TRUE(pdf.Fetch(other.object, &dict)->IsDictionary());
    PdfFontDictionary fonts2(pdf.Xref(), nullptr, dict.GetDictionary());
    ASSERT_NE(fonts2.GetFont(1), nullptr);
    const PdfRef ref = fonts2.GetFont(1)->GetRef();
    EXPECT_EQ(ref == courier, other.sameAsCourier);
    EXPECT_FALSE(ref == trueType);
    EXPECT_FALSE(ref == (PdfRef{4, 0}));
  }
}

// Equal in-line font dictionaries share one identity and one font however large they are and however many
// the document has: a 300 KiB dictionary built again, and the last of 44 more of 200 KiB (almost 9 MiB of
// them) built again after all the others.
TEST(PdfFontDictionaryTest, LargeAndManyInLineFontsKeepTheirIdentity) {
  ScopedSettings settings;
  constexpr int kFonts = 45;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
  for (int i = 0; i < kFonts; ++i) {
    const std::string note((i == 0 ? 300 : 200) << 10, static_cast<char>('a' + i % 26));
    objects.push_back("<< /F << /Subtype /Type1 /BaseFont /Courier /Note (" + note + ") /N " + std::to_string(i) +
                      " >> >>");
  }
  BuiltPdf pdf(objects);
  ASSERT_TRUE(pdf.IsOk());
  auto build = [&](int i) {
    PdfValue resources;
    EXPECT_TRUE(pdf.Fetch(3 + i, &resources)->IsDictionary());
    return std::make_unique<PdfFontDictionary>(pdf.Xref(), nullptr, resources.GetDictionary());
  };
  std::vector<PdfRef> first;
  for (int i = 0; i < kFonts; ++i) {
    std::unique_ptr<PdfFontDictionary> fonts = build(i);
    ASSERT_NE(fonts->GetFont(0), nullptr);
    first.push_back(fonts->GetFont(0)->GetRef());
    EXPECT_GT(first.back().num, PdfXrefTable::kMaxObjectNumber);
    if (i > 0) {
      EXPECT_FALSE(first.back() == first[i - 1]);
    }
  }
  for (int i : {0, kFonts - 1}) {
    SCOPED_TRACE(i);
    std::unique_ptr<PdfFontDictionary> again = build(i), third = build(i);
    EXPECT_EQ(again->GetFont(0)->GetRef(), first[i]);
    EXPECT_EQ(third->GetFont(0), again->GetFont(0));  // the document's font, built once
  }
}

// A font is built once per document and tag: the next page's dictionary takes the same font, which outlives
// the dictionary that built it, and a dictionary naming it by another tag builds its own. A font written in
// line is shared where it is written the same way.
TEST(PdfFontDictionaryTest, ReferencedFontsAreBuiltOncePerDocument) {
  ScopedSettings settings;
  BuiltPdf pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                "<< /F1 5 0 R /F2 << /Subtype /Type1 /BaseFont /Courier >> >>", "<< /G7 5 0 R >>",
                "<< /Subtype /Type1 /BaseFont /Helvetica >>"});
  ASSERT_TRUE(pdf.IsOk());
  PdfValue first, other;
  ASSERT_TRUE(pdf.Fetch(3, &first)->IsDictionary());
  ASSERT_TRUE(pdf.Fetch(4, &other)->IsDictionary());
  auto page1 = std::make_unique<PdfFontDictionary>(pdf.Xref(), nullptr, first.GetDictionary());
  PdfFontDictionary page2(pdf.Xref(), nullptr, first.GetDictionary());
  EXPECT_EQ(page2.Lookup("F1"), page1->Lookup("F1"));
  EXPECT_EQ(page2.Lookup("F2"), page1->Lookup("F2"));
  PdfFont* shared = page1->Lookup("F1");
  page1.reset();
  EXPECT_EQ(page2.Lookup("F1"), shared);
  EXPECT_EQ(Str(page2.Lookup("F1")->GetName()), "Helvetica");
  PdfFontDictionary renamed(pdf.Xref(), nullptr, other.GetDictionary());
  ASSERT_NE(renamed.Lookup("G7"), nullptr);
  EXPECT_NE(renamed.Lookup("G7"), shared);
  EXPECT_EQ(Str(renamed.Lookup("G7")->GetTag()), "G7");
  EXPECT_EQ(PdfFontCache::Of(pdf.Xref())->GetCount(), 3);
}

// The cache keeps the most recently used fonts only.
TEST(PdfFontDictionaryTest, DocumentFontCacheIsBounded) {
  ScopedSettings settings;
  BuiltPdf pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                "<< /Subtype /Type1 /BaseFont /Helvetica >>"});
  ASSERT_TRUE(pdf.IsOk());
  PdfValue dict;
  ASSERT_TRUE(pdf.Fetch(3, &dict)->IsDictionary());
  PdfFontCache* cache = PdfFontCache::Of(pdf.Xref());
  std::shared_ptr<PdfFont> font(PdfFont::Create(pdf.Xref(), "F", 3, 0, dict.GetDictionary()));
  ASSERT_TRUE(font->IsOk());
  for (int32_t i = 0; i < PdfFontCache::kMaxFonts + 5; ++i) cache->Add(PdfRef{100 + i, 0}, "F", font);
  EXPECT_EQ(cache->GetCount(), PdfFontCache::kMaxFonts);
  EXPECT_EQ(cache->Find(PdfRef{100, 0}, "F"), nullptr);
  EXPECT_EQ(cache->Find(PdfRef{100 + PdfFontCache::kMaxFonts + 4, 0}, "F"), font);
  EXPECT_EQ(cache->Find(PdfRef{105, 0}, "G"), nullptr);
}

}  // namespace
