// Resource font dictionaries: identities of referenced and direct fonts, slots of entries that are no fonts or
// fail to build, and lookups by tag.
#include <gtest/gtest.h>

#include <memory>

#include "base/ByteString.h"
#include "engine/document/PdfDictionary.h"
#include "engine/fonts/PdfFont.h"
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
                "(not a font)"});
  ASSERT_TRUE(pdf.IsOk());
  PdfValue resources;
  ASSERT_TRUE(pdf.Fetch(3, &resources)->IsDictionary());
  PdfRef owner{12, 0};
  PdfFontDictionary fonts(pdf.Xref(), &owner, resources.GetDictionary());
  ASSERT_EQ(fonts.GetCount(), 7);
  EXPECT_EQ(fonts.GetFont(0)->GetRef(), (PdfRef{4, 0}));
  EXPECT_EQ(fonts.GetFont(1)->GetRef(), (PdfRef{1, 100012}));
  EXPECT_EQ(fonts.GetFont(2)->GetRef(), (PdfRef{2, 100012}));
  EXPECT_EQ(fonts.GetFont(3), nullptr);  // an integer
  EXPECT_EQ(fonts.GetFont(4), nullptr);  // a CID font without its CMap
  EXPECT_EQ(fonts.GetFont(6), nullptr);  // a reference to a string
  EXPECT_EQ(fonts.GetFont(7), nullptr);
  EXPECT_EQ(Str(fonts.Lookup("F1")->GetName()), "Helvetica");  // the first of two equal tags
  EXPECT_EQ(Str(fonts.Lookup("F2")->GetName()), "Courier");
  EXPECT_EQ(fonts.Lookup("F4"), nullptr);
  EXPECT_EQ(fonts.Lookup("F9"), nullptr);
  PdfFontDictionary noOwner(pdf.Xref(), nullptr, resources.GetDictionary());
  EXPECT_EQ(noOwner.GetFont(1)->GetRef(), (PdfRef{1, 999999}));
}

}  // namespace
