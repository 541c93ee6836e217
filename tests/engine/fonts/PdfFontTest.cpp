// The font base: the kind decision against real font programs, the descriptor's values, the embedded file read
// whole (a 20 MB one too) and the ToUnicode stream.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfDictionary.h"
#include "engine/fonts/FontFileTrueType.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/PdfSimpleFont.h"
#include "engine/fonts/PdfToUnicodeMap.h"
#include "tests/engine/fonts/PdfFontsTestSupport.h"

using fontstest::BuiltPdf;
using fontstest::ScopedSettings;
using fontstest::StreamObject;

namespace {

using fontstest::FileText;
using fontstest::WithPageTree;
std::string TrueTypeData() { return FileText("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); }
std::string Type1Data() { return FileText("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"); }
// The bare CFF program inside an OpenType-CFF font.
std::string CffData() {
  // Opens the OpenType file and copies its CFF table out, giving an empty string when the file
  // fails to open or has no CFF table.
  std::unique_ptr<FontFileTrueType> otf(
      FontFileTrueType::FromFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"));
  const uint8_t* data = nullptr;
  int32_t length = 0;
  if (!otf || !otf->GetCffTable(&data, &length)) return "";
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
}

// The bodies become objects 3, 4, 5 and on after the page tree, so the first body is the font
// dictionary fetched as object 3 and later bodies are what its 4 0 R and 5 0 R references reach;
// DetermineKind returns the kind and fills ref with the embedded program's reference.
PdfFontKind KindOf(const std::vector<std::string>& bodies, PdfRef* embedded = nullptr) {
  BuiltPdf pdf(WithPageTree(bodies));
  EXPECT_TRUE(pdf.IsOk());
  PdfValue font;
  pdf.Fetch(3, &font);
  EXPECT_TRUE(font.IsDictionary());
  PdfRef ref;
  PdfFontKind kind = PdfFont::DetermineKind(pdf.Xref(), font.GetDictionary(), &ref);
  // The ref is computed either way and dropped when the caller passes no pointer.
  if (embedded) *embedded = ref;
  return kind;
}

TEST(PdfFontTest, KindsFromDictionariesAndTheirPrograms) {
  using K = PdfFontKind;
  PdfRef ref;
  EXPECT_EQ(KindOf({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}, &ref), K::kType1);
  // A num of -1 marks that no embedded program was found.
  EXPECT_EQ(ref.num, -1);
  EXPECT_EQ(KindOf({"<< /Subtype /MMType1 >>"}), K::kType1);
  EXPECT_EQ(KindOf({"<< /Subtype /Type3 >>"}), K::kType3);
  EXPECT_EQ(KindOf({"<< /Subtype /TrueType >>"}), K::kTrueType);
  EXPECT_EQ(KindOf({"<< /Subtype /Bogus >>"}), K::kUnknown);
  // A string in place of a name is not taken as a subtype.
  EXPECT_EQ(KindOf({"<< /Subtype (Type1) >>"}), K::kUnknown);
  // The identified program wins over the dictionaries.
  EXPECT_EQ(KindOf({"<< /Subtype /TrueType /FontDescriptor 4 0 R >>", "<< /FontFile3 5 0 R >>",
                    StreamObject("/Subtype /Type1C", CffData())},
                   &ref),
            K::kType1C);
  // The ref names the font file stream, object 5, not the descriptor that holds it.
  EXPECT_EQ(ref.num, 5);
  EXPECT_EQ(KindOf({"<< /Subtype /Type1 /FontDescriptor 4 0 R >>", "<< /FontFile 5 0 R >>",
                    StreamObject("", TrueTypeData())}),
            K::kTrueType);
  EXPECT_EQ(
      KindOf({"<< /Subtype /Type1 /FontDescriptor 4 0 R >>", "<< /FontFile 5 0 R >>", StreamObject("", Type1Data())}),
      K::kType1);
  // FontFile comes first even when FontFile2 is there too.
  EXPECT_EQ(KindOf({"<< /Subtype /Type1 /FontDescriptor 4 0 R >>", "<< /FontFile2 6 0 R /FontFile 5 0 R >>",
                    StreamObject("", Type1Data()), StreamObject("", TrueTypeData())},
                   &ref),
            K::kType1);
  // Object 5 is the FontFile stream, not object 6 behind FontFile2.
  EXPECT_EQ(ref.num, 5);
  // A direct (not referenced) font file is not taken.
  EXPECT_EQ(KindOf({"<< /Subtype /Type1 /FontDescriptor << /FontFile 3 >> >>"}, &ref), K::kType1);
  // The bare number 3 is not a reference, so no ref is recorded and the subtype alone decides.
  EXPECT_EQ(ref.num, -1);
  // Composite fonts.
  EXPECT_EQ(KindOf({"<< /Subtype /Type0 /DescendantFonts [4 0 R] >>", "<< /Subtype /CIDFontType2 >>"}), K::kCidType2);
  // A descendant given as a direct dictionary counts the same as a referenced one.
  EXPECT_EQ(KindOf({"<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 >>] >>"}), K::kCidType0);
  EXPECT_EQ(KindOf({"<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 /FontDescriptor 4 0 R >>] >>",
                    "<< /FontFile3 5 0 R >>", StreamObject("/Subtype /CIDFontType0C", CffData())}),
            K::kCidType0C);
  // A CIDFontType0 descendant whose program is identified as TrueType becomes kCidType2.
  EXPECT_EQ(KindOf({"<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 /FontDescriptor 4 0 R >>] >>",
                    "<< /FontFile2 5 0 R >>", StreamObject("", TrueTypeData())}),
            K::kCidType2);
  // With no descendant and no descriptor there is nothing to decide the kind from.
  EXPECT_EQ(KindOf({"<< /Subtype /Type0 /DescendantFonts [] >>"}), K::kUnknown);
  // An empty descendant list leaves the descriptor with the font dictionary.
  EXPECT_EQ(KindOf({"<< /Subtype /Type0 /DescendantFonts [] /FontDescriptor 4 0 R >>", "<< /FontFile2 5 0 R >>",
                    StreamObject("", TrueTypeData())}),
            K::kCidType2);
  // An OpenType program declared as such.
  EXPECT_EQ(KindOf({"<< /Subtype /TrueType /FontDescriptor 4 0 R >>", "<< /FontFile3 5 0 R >>",
                    StreamObject("/Subtype /OpenType", TrueTypeData())}),
            K::kTrueType);  // the file is plain TrueType: the identified kind differs and wins
  // When the program cannot be identified, the declared OpenType subtype decides, giving
  // kTrueTypeOpenType for a TrueType font.
  EXPECT_EQ(KindOf({"<< /Subtype /TrueType /FontDescriptor 4 0 R >>", "<< /FontFile3 5 0 R >>",
                    StreamObject("/Subtype /OpenType", "not a font")}),
            K::kTrueTypeOpenType);
}

// Exposes the protected readers of the base.
class ProbeFont : public PdfSimpleFont {
 public:
  using PdfSimpleFont::PdfSimpleFont;
  // Forwards to the protected reader; the returned buffer is freed with CheckedFree by the caller,
  // as the test below does.
  uint8_t* Read(PdfXrefTable* xref, int32_t* length) { return ReadEmbeddedFontFile(xref, length); }
};

// Builds the probe with the same kind and embedded ref that DetermineKind gives for object num, so
// the reader works from the ref the kind decision chose.
ProbeFont* MakeProbe(const BuiltPdf& pdf, int32_t num) {
  PdfValue dict;
  pdf.Fetch(num, &dict);
  PdfRef ref;
  PdfFontKind kind = PdfFont::DetermineKind(pdf.Xref(), dict.GetDictionary(), &ref);
  return new ProbeFont(pdf.Xref(), "F1", num, 0, nullptr, kind, ref, dict.GetDictionary());
}

TEST(PdfFontTest, DescriptorValues) {
  ScopedSettings settings;
  // Expected values are in text space, descriptor units over 1000. From the cases: Ascent -800
  // comes out 0.8 and Descent 200 comes out -0.2, so signs are forced; Ascent 0 or 5000 falls back
  // to 0.95, a missing or out-of-range Descent such as -3000 to -0.35; a real Flags value 4.0 is
  // ignored, leaving 2 as with no Flags.
  struct Case {
    const char* descriptor;
    double ascent, descent;
    int32_t flags;
  } cases[] = {
      {"/Ascent 0 /Descent 200", 0.95, -0.2, 2},
      {"/Ascent 5000 /Descent -3000", 0.95, -0.35, 2},
      {"/Ascent -800 /Descent -250 /Flags 32", 0.8, -0.25, 32},
      {"/Ascent 700.5 /Flags 4.0", 0.7005, -0.35, 2},
  };
  for (const Case& c : cases) {
    BuiltPdf pdf(
        WithPageTree({"<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /FontName /ABC+Foo /MissingWidth 250 "
                      "/FontBBox [-100 -200 1000 (x) 5] " +
                      std::string(c.descriptor) + " >> >>"}));
    std::unique_ptr<ProbeFont> font(MakeProbe(pdf, 3));
    EXPECT_DOUBLE_EQ(font->GetAscent(), c.ascent) << c.descriptor;
    EXPECT_DOUBLE_EQ(font->GetDescent(), c.descent) << c.descriptor;
    EXPECT_EQ(font->GetFlags() & ~1, c.flags & ~1) << c.descriptor;  // bit 0x1 is rewritten from the widths
    EXPECT_EQ(fontstest::Str(font->GetEmbeddedName()), "ABC+Foo");
    EXPECT_DOUBLE_EQ(font->GetMissingWidth(), 250);
    // FontBBox entries are scaled by 1/1000 too: -100 gives -0.1 and 1000 gives 1.0.
    EXPECT_DOUBLE_EQ(font->GetBBox()[0], -0.1);
    EXPECT_DOUBLE_EQ(font->GetBBox()[2], 1.0);
    EXPECT_DOUBLE_EQ(font->GetBBox()[3], 0.0);  // not a number
  }
}

TEST(PdfFontTest, EmbeddedFilesAreReadWholeInLinearTime) {
  ScopedSettings settings;
  // 20 MiB plus 3 bytes, with a byte every 4096 set to its block number (i >> 12, cut to a char),
  // so a block read twice, skipped or out of place fails the comparison.
  std::string big(20 * 1024 * 1024 + 3, '\0');
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i >> 12);
  // Objects: 3 is a font with the big stream 4, and 5 is a font whose FontFile2 points at object
  // 6, the integer 42.
  BuiltPdf pdf(WithPageTree({"<< /Subtype /TrueType /FontDescriptor << /FontFile2 4 0 R >> >>", StreamObject("", big),
                             "<< /Subtype /TrueType /FontDescriptor << /FontFile2 6 0 R >> >>", "42"}));
  std::unique_ptr<ProbeFont> font(MakeProbe(pdf, 3));
  int32_t length = 0;
  uint8_t* data = font->Read(pdf.Xref(), &length);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(length, static_cast<int32_t>(big.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), big.size()), big);
  CheckedFree(data);
  // A reference to something that is not a stream makes the font not embedded.
  std::unique_ptr<ProbeFont> other(MakeProbe(pdf, 5));
  // Before the read the ref still points at object 6.
  EXPECT_EQ(other->GetEmbeddedRef().num, 6);
  EXPECT_EQ(other->Read(pdf.Xref(), &length), nullptr);
  // The failed read clears the ref to -1.
  EXPECT_EQ(other->GetEmbeddedRef().num, -1);
}

TEST(PdfFontTest, ToUnicodeStreamsMergeOverTheEncoding) {
  ScopedSettings settings;
  // Two mappings: 'A' to U+0391, and 'B' to the two values 0066 0066, so one code yields two
  // Unicode values.
  std::string cmap = "/CIDInit /ProcSet findresource begin 2 beginbfchar <41> <0391> <42> <00660066> endbfchar end";
  fontstest::FontDocument doc({"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 4 0 R >>",
                               StreamObject("", cmap + std::string("\0 1 beginbfchar <43> <0058> endbfchar", 37))});
  ASSERT_TRUE(doc.Font()->IsOk());
  // Decodes a one-byte string and keeps only its Unicode values.
  auto text = [&](unsigned char c) { return doc.Decode({c}).text; };
  EXPECT_EQ(text('A'), (std::vector<uint32_t>{0x391}));
  EXPECT_EQ(text('B'), (std::vector<uint32_t>{0x66, 0x66}));
  EXPECT_EQ(text('C'), (std::vector<uint32_t>{0x43}));  // the stream ends at its NUL byte
  // 'a' is not in the stream, so its value comes from the WinAnsi encoding.
  EXPECT_EQ(text('a'), (std::vector<uint32_t>{0x61}));
}

}  // namespace
