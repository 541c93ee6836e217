// Fonts of real PDF files loaded through the font engine: documents made by reportlab and cairo (simple
// TrueType, embedded Type 1 and Type 1C, CID-keyed CFF and TrueType, non-embedded standard fonts) and the
// shared corpus. Each glyph is checked against FreeType's rendering of the same character from the installed
// font the document's font was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfXrefTable.h"
#include "engine/fonts/PdfFont.h"
#include "engine/raster/RasterFontEngine.h"
#include "engine/raster/RasterFreeTypeEngine.h"
#include "engine/raster/RasterOutputDevice.h"
#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterFreeTypeFont.h"
#include "support/ScopedSettings.h"
#include "tests/engine/document/PdfFileBuilder.h"
#include "tests/engine/raster/RasterFontTestHelpers.h"

namespace {

const char kFixtureScript[] = R"PY(
import sys, cairo
from reportlab.pdfgen import canvas
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
out = sys.argv[1]
pdfmetrics.registerFont(TTFont('DejaVu', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'))
face = pdfmetrics.EmbeddedType1Face('/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm',
                                    '/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb')
pdfmetrics.registerTypeFace(face)
pdfmetrics.registerFont(pdfmetrics.Font('NimbusEmb', 'NimbusSans-Regular', 'WinAnsiEncoding'))
c = canvas.Canvas(out + '/reportlab.pdf')
c.setFont('DejaVu', 12); c.drawString(50, 700, u'Hello Wqg \u00c4\u00d6\u00fc \u20ac')
c.setFont('NimbusEmb', 12); c.drawString(50, 680, 'Hello Wqg AOu')
c.setFont('Helvetica', 12); c.drawString(50, 660, 'Hello Wqg')
c.save()
s = cairo.PDFSurface(out + '/cairo.pdf', 300, 200)
cr = cairo.Context(s)
for i, fam in enumerate(['Noto Sans CJK JP', 'DejaVu Serif', 'Nimbus Roman', 'Droid Sans Fallback']):
    cr.select_font_face(fam); cr.set_font_size(14); cr.move_to(10, 30 + 30 * i)
    cr.show_text(u'Aa\u6c38\u6771\u4eac Wq')
s.finish()
# Fonts whose embedded programs are damaged: junk, a truncated TrueType font, a CFF header with nothing after.
dejavu = open('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 'rb').read()
programs = [(b'FontFile2', b'/TrueType', b'Z' * 3000), (b'FontFile2', b'/TrueType', dejavu[:1500]),
            (b'FontFile', b'/Type1', b'%!PS-AdobeFont-1.0: Junk\n' + b'\x00' * 500),
            (b'FontFile3', b'/Type1', b'\x01\x00\x04\x01' + b'\xff' * 64)]
objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [] /Count 0 >>']
for key, subtype, data in programs:
    n = len(objs) + 1
    sub = b' /Subtype /Type1C' if key == b'FontFile3' else b''
    objs.append(b'<< /Type /Font /Subtype ' + subtype + b' /BaseFont /Damaged /FirstChar 32 /LastChar 126'
                b' /FontDescriptor << /Type /FontDescriptor /Flags 32 /FontName /Damaged /' + key +
                b' ' + str(n + 1).encode() + b' 0 R >> >>')
    objs.append(b'<< /Length ' + str(len(data)).encode() + sub + b' >>\nstream\n' + data + b'\nendstream')
pdf = b'%PDF-1.4\n'
offsets = []
for i, body in enumerate(objs):
    offsets.append(len(pdf))
    pdf += str(i + 1).encode() + b' 0 obj\n' + body + b'\nendobj\n'
xref = len(pdf)
pdf += b'xref\n0 ' + str(len(objs) + 1).encode() + b'\n0000000000 65535 f \n'
for o in offsets:
    pdf += b'%010d 00000 n \n' % o
pdf += b'trailer\n<< /Size ' + str(len(objs) + 1).encode() + b' /Root 1 0 R >>\nstartxref\n' + \
       str(xref).encode() + b'\n%%EOF\n'
open(out + '/damaged.pdf', 'wb').write(pdf)
)PY";

using testsupport::ScopedSettings;

// Every font of a document (resource font dictionaries: simple fonts and Type0 fonts, not their descendants).
struct DocumentFonts {
  explicit DocumentFonts(const std::string& path)
      : doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr) {
    if (!doc.IsOk()) return;
    PdfXrefTable* xref = doc.GetXref();
    for (int32_t num = 1; num <= xref->GetMaxObjectNumber(); ++num) {
      PdfValue obj;
      if (!xref->Fetch(num, 0, &obj, 0)->IsDictionary()) continue;
      PdfDictionary* dict = obj.GetDictionary();
      PdfValue type, subtype;
      dict->Lookup("Type", &type, 0);
      dict->Lookup("Subtype", &subtype, 0);
      if (!type.IsName("Font") || subtype.IsName("CIDFontType0") || subtype.IsName("CIDFontType2")) continue;
      if (PdfFont* font = PdfFont::Create(xref, "F", num, 0, dict)) {
        if (font->IsOk()) {
          fonts.emplace_back(font);
        } else {
          delete font;
        }
      }
    }
  }
  PdfDocument doc;
  std::vector<std::unique_ptr<PdfFont>> fonts;
};

std::string BaseName(const PdfFont* font) {
  if (!font->GetName()) return std::string();
  std::string name = font->GetName()->GetData();
  if (name.size() > 7 && name[6] == '+') name = name.substr(7);  // subset tag
  return name;
}

// The installed file and face whose PostScript name is name.
bool FindInstalled(const std::string& name, std::string* path, int* face) {
  static const char* const kFiles[] = {
      fonttest::kDejaVu, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", fonttest::kNimbusType1,
      "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1", fonttest::kNotoCjk,
      "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"};
  FT_Library library;
  FT_Init_FreeType(&library);
  bool found = false;
  for (const char* file : kFiles) {
    for (int i = 0; !found && i < 10; ++i) {
      FT_Face f;
      if (FT_New_Face(library, file, i, &f) != 0) break;
      const char* ps = FT_Get_Postscript_Name(f);
      if (ps && name == ps) {
        *path = file;
        *face = i;
        found = true;
      }
      FT_Done_Face(f);
    }
    if (found) break;
  }
  FT_Done_FreeType(library);
  return found;
}

// Characters of a font: code bytes with their code and single Unicode value.
struct Char {
  int32_t code;
  uint32_t unicode;
};

// The shown characters of a font, each at the lowest code that decodes to it: reportlab's subsets put the
// characters beyond ASCII at codes from 128 on, below where the fallback encoding would decode them.
std::vector<Char> Characters(PdfFont* font, const std::set<uint32_t>& shown) {
  std::map<uint32_t, int32_t> codes;
  const int bytes = font->IsCidFont() ? 2 : 1;
  for (int32_t c = 0; c < (bytes == 2 ? 65536 : 256); ++c) {
    unsigned char s[2] = {static_cast<unsigned char>(bytes == 2 ? c >> 8 : c), static_cast<unsigned char>(c)};
    uint32_t code = 0, u[PdfFont::kMaxUnicodeValues];
    int32_t n = 0;
    double dx, dy, ox, oy;
    if (font->DecodeNextChar(bytes == 2 ? s : s + 1, bytes, &code, u, PdfFont::kMaxUnicodeValues, &n, &dx, &dy,
                             &ox, &oy) != bytes || n != 1 || !shown.count(u[0])) {
      continue;
    }
    codes.emplace(u[0], static_cast<int32_t>(code));
  }
  std::vector<Char> out;
  for (const auto& [unicode, code] : codes) out.push_back({code, unicode});
  return out;
}

}  // namespace

TEST(RasterPdfFontLoad, GlyphsOfEmbeddedAndInstalledFontsAreTheCharactersTheDocumentShows) {
  if (testsupport::RunCommand("/usr/bin/python3 -c 'import reportlab, cairo' 2>/dev/null") != 0) {
    GTEST_FAIL() << "no reportlab or pycairo";
  }
  ScopedSettings settings;
  testsupport::ScratchDir out, tmp;
  testsupport::ScopedEnv tmpEnv("TMPDIR", tmp.path().c_str());
  testsupport::WriteFileBytes(out.File("make.py"), kFixtureScript, sizeof kFixtureScript - 1);
  ASSERT_EQ(testsupport::RunCommand("/usr/bin/python3 " + out.File("make.py") + " " + out.path()), 0);
  std::set<PdfFontKind> kinds;
  // The fixtures and the characters they show; subsets hold no others.
  const std::pair<const char*, std::set<uint32_t>> fixtures[] = {
      {"reportlab.pdf", {'H', 'e', 'l', 'o', 'W', 'q', 'g', 'A', 'O', 'u', 0xC4, 0xD6, 0xFC, 0x20AC}},
      {"cairo.pdf", {'A', 'a', 'W', 'q', 0x6C38, 0x6771, 0x4EAC}},
  };
  for (const auto& [name, shown] : fixtures) {
    DocumentFonts doc(out.File(name));
    ASSERT_TRUE(doc.doc.IsOk());
    ASSERT_FALSE(doc.fonts.empty());
    std::set<uint32_t> compared;
    {
      // Unhinted, so that a subset without the hinting tables renders as the installed font does.
      RasterFontEngine engine(true, true, true);
      for (const auto& font : doc.fonts) {
        const std::string base = BaseName(font.get());
        SCOPED_TRACE(testing::Message() << name << " " << base << " kind " << static_cast<int>(font->GetKind()));
        RasterFontFile* file = engine.LoadPdfFont(doc.doc.GetXref(), font.get());
        ASSERT_NE(file, nullptr);
        kinds.insert(font->GetKind());
        const double t[4] = {20, 0, 0, 20};
        RasterFont* rf = engine.GetFont(file, t, fonttest::kTopDown);
        // Found again by its object from now on.
        EXPECT_EQ(engine.LoadPdfFont(doc.doc.GetXref(), font.get()), file);
        std::string refPath;
        int refFace = 0;
        if (font->GetEmbeddedRef().num < 0) {
          refPath = file->GetFileName()->GetData();  // the installed (or substitute) file itself
        } else {
          ASSERT_TRUE(FindInstalled(base, &refPath, &refFace)) << base;
        }
        for (const Char& c : Characters(font.get(), shown)) {
          const FT_UInt index = fonttest::DirectIndex(refPath.c_str(), refFace, c.unicode);
          if (index == 0) continue;
          const fonttest::Glyph ref = fonttest::RenderDirect(refPath.c_str(), refFace, index, rf->GetMatrix(), 0,
                                                             static_cast<RasterFreeTypeFont*>(rf)->GetLoadFlags(),
                                                             true);
          const fonttest::Glyph ours = fonttest::Get(rf, c.code);
          SCOPED_TRACE(testing::Message() << "code " << c.code << " U+" << std::hex << c.unicode);
          ASSERT_TRUE(ours.ok);
          EXPECT_EQ(ours.width, ref.width);
          EXPECT_EQ(ours.height, ref.height);
          EXPECT_TRUE(ours.data == ref.data);
          compared.insert(c.unicode);
        }
      }
    }
    EXPECT_EQ(compared, shown);
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) ADD_FAILURE() << entry.path();
  }
  // Damaged embedded programs load as nothing or as whatever FreeType still reads; a failure leaves no file.
  {
    DocumentFonts doc(out.File("damaged.pdf"));
    ASSERT_TRUE(doc.doc.IsOk());
    ASSERT_EQ(doc.fonts.size(), 4u);
    RasterFontEngine engine(true, false, true);
    for (const auto& font : doc.fonts) {
      const int before = fonttest::CountFiles(tmp.path());
      RasterFontFile* file = engine.LoadPdfFont(doc.doc.GetXref(), font.get());
      EXPECT_GE(font->GetEmbeddedRef().num, 0);  // each goes through the temporary-file path
      if (!file) {
        EXPECT_EQ(fonttest::CountFiles(tmp.path()), before);
        continue;
      }
      RasterFont* rf = fonttest::FontAt(&engine, file, 12);
      for (int32_t code = 0; code < 256; ++code) fonttest::Get(rf, code);
    }
  }
  EXPECT_EQ(fonttest::CountFiles(tmp.path()), 0);

  for (PdfFontKind kind : {PdfFontKind::kType1, PdfFontKind::kTrueType, PdfFontKind::kType1C,
                           PdfFontKind::kCidType0C, PdfFontKind::kCidType2}) {
    EXPECT_TRUE(kinds.count(kind)) << static_cast<int>(kind);
  }
}

// A Chinese font the document does not embed is drawn with the installed CJK fallback font through its
// collection's CID-to-Unicode table. That font has only the fullwidth forms of ASCII, which stand in for the
// ASCII the table gives.
TEST(RasterPdfFontLoad, UnembeddedCollectionFontDrawsTheFallbackFontsGlyphs) {
  ScopedSettings settings;
  testsupport::ScratchDir out;
  pdftest::PdfFileBuilder b("%PDF-1.4\n");
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(3, "<< /Type /Font /Subtype /Type0 /BaseFont /VellumorTestSong /Encoding /Identity-H "
              "/DescendantFonts [4 0 R] >>");
  b.Object(4, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /VellumorTestSong /CIDSystemInfo << /Registry "
              "(Adobe) /Ordering (GB1) /Supplement 5 >> /DW 1000 /FontDescriptor << /Type /FontDescriptor "
              "/FontName /VellumorTestSong /Flags 6 /FontBBox [0 -120 1000 880] /ItalicAngle 0 /Ascent 880 "
              "/Descent -120 /CapHeight 700 /StemV 80 >> >>");
  b.ClassicXref("/Root 1 0 R");
  testsupport::WriteFileBytes(out.File("gb1.pdf"), b.Data().data(), b.Data().size());
  DocumentFonts doc(out.File("gb1.pdf"));
  ASSERT_TRUE(doc.doc.IsOk());
  ASSERT_EQ(doc.fonts.size(), 1u);
  RasterFontEngine engine(true, true, true);
  RasterFontFile* file = engine.LoadPdfFont(doc.doc.GetXref(), doc.fonts[0].get());
  ASSERT_NE(file, nullptr);
  const char* droid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
  const double t[4] = {20, 0, 0, 20};
  RasterFont* rf = engine.GetFont(file, t, fonttest::kTopDown);
  struct Case {
    int32_t cid;
    unsigned long unicode;
  } cases[] = {
      {4162, 0x4E00},  // a Han character
      {814, 0xFF01},   // the fullwidth exclamation mark, given as U+0021
      {2, 0xFF01},     // the proportional one
  };
  for (const Case& c : cases) {
    const FT_UInt index = fonttest::DirectIndex(droid, 0, c.unicode);
    ASSERT_NE(index, 0u);
    const fonttest::Glyph ref = fonttest::RenderDirect(droid, 0, index, rf->GetMatrix(), 0,
                                                       static_cast<RasterFreeTypeFont*>(rf)->GetLoadFlags(), true);
    const fonttest::Glyph ours = fonttest::Get(rf, c.cid);
    ASSERT_TRUE(ours.ok) << c.cid;
    EXPECT_TRUE(ours.width == ref.width && ours.height == ref.height && ours.data == ref.data) << "CID " << c.cid;
  }
}

// Every font of every corpus document loads (or is left out) and draws, and each document's end leaves no
// temporary font file behind.
TEST(RasterPdfFontLoad, CorpusBatchLeavesNoTemporaryFile) {
  const std::string corpus = testsupport::SharedDir() + "/corpus";
  if (!std::filesystem::exists(corpus)) GTEST_FAIL() << "no corpus";
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() == ".pdf") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  ScopedSettings settings;
  testsupport::ScratchDir tmp;
  testsupport::ScopedEnv tmpEnv("TMPDIR", tmp.path().c_str());
  int loaded = 0, embedded = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    DocumentFonts doc(path);
    if (!doc.doc.IsOk()) continue;
    {
      RasterFontEngine engine(true, false, true);
      for (const auto& font : doc.fonts) {
        RasterFontFile* file = engine.LoadPdfFont(doc.doc.GetXref(), font.get());
        // Type 3 fonts, a program behind an unknown filter and a Japanese font without a collection file
        // configured do not load.
        if (!file) continue;
        ++loaded;
        if (font->GetEmbeddedRef().num >= 0) ++embedded;
        const double t[4] = {11, 0, 0.5, 11};
        RasterFont* rf = engine.GetFont(file, t, fonttest::kTopDown);
        const int32_t codes = font->IsCidFont() ? 600 : 256;
        for (int32_t code = 0; code < codes; ++code) fonttest::Get(rf, code, code & 3);
        for (int32_t code = 32; code < 128; code += 7) rf->GetGlyphPath(code);
      }
    }
    EXPECT_EQ(fonttest::CountFiles(tmp.path()), 0);
  }
  EXPECT_GT(loaded, 50);
  EXPECT_GT(embedded, 40);
}

namespace {

// A stream object's body.
std::string StreamBody(const std::string& entries, const std::string& bytes) {
  return "<< " + entries + " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
}

// A one-page PDF of 300 x 100 points: content shows text in the fonts of fontResources; objects from 5 on
// follow.
std::string FontPagePdf(const std::string& fontResources, const std::string& content,
                        const std::vector<std::string>& objects, const std::string& xobjects = "") {
  pdftest::PdfFileBuilder b("%PDF-1.4\n");
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R /Resources << /Font " +
                  fontResources + xobjects + " >> >>");
  b.Stream(4, "", content);
  for (size_t i = 0; i < objects.size(); ++i) b.Object(static_cast<int>(5 + i), objects[i]);
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

// What one page of a PDF draws at 72 dpi on a device of its own.
struct DrawnPage {
  std::vector<uint8_t> pixels;
  int64_t dark = 0;
  std::vector<std::string> notices;
  int64_t faces = 0, memoryFaces = 0;
};
DrawnPage DrawPage(const std::string& pdf, const std::string& path) {
  testsupport::WriteFileBytes(path, pdf.data(), pdf.size());
  DrawnPage out;
  PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_TRUE(doc.IsOk());
  const uint8_t white[3] = {255, 255, 255};
  RasterOutputDevice device(kRgb8, 1, false, white, true, true);
  device.SetPrintNotices(false);
  device.StartDocument(doc.GetXref());
  doc.DisplayPage(&device, 1, 72, 72, 0, false, true, true, nullptr, nullptr);
  const RasterBitmap* bitmap = device.GetPageBitmap();
  for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
    for (int32_t x = 0; x < bitmap->GetWidth(); ++x) {
      uint8_t p[3];
      bitmap->GetPixel(x, y, p);
      out.pixels.insert(out.pixels.end(), p, p + 3);
      if (p[0] < 128) ++out.dark;
    }
  }
  out.notices = device.GetPageNotices();
  const RasterFreeTypeEngine* ft = device.GetFontEngine()->GetFreeTypeEngine();
  out.faces = ft->GetFacesOpened();
  out.memoryFaces = ft->GetMemoryFacesOpened();
  return out;
}

}  // namespace

// A font dictionary written in line that is larger than any bound a document might set for remembering such
// dictionaries, in a form drawn 50 times: its program is loaded once.
TEST(RasterPdfFontLoad, LargeInLineFontInAFormDrawnAgainLoadsOnce) {
  if (!fonttest::Exists(fonttest::kDejaVu)) GTEST_FAIL() << "font file missing";
  ScopedSettings settings;
  testsupport::ScratchDir dir;
  testsupport::ScopedEnv tmpEnv("TMPDIR", dir.path().c_str());
  const std::vector<unsigned char> dejavu = testsupport::ReadFileBytes(fonttest::kDejaVu);
  const std::string note(300 << 10, 'n');
  const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
                           "/FontDescriptor << /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 "
                           "/FontBBox [0 0 1000 1000] /FontFile2 6 0 R >> /Note (" + note + ") >>";
  std::string content;
  for (int i = 0; i < 50; ++i) content += "q 1 0 0 1 " + std::to_string(i) + " 0 cm /Fm Do Q ";
  const std::string pdf = FontPagePdf(
      "<< >>", content,
      {StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 300 100] /Resources << /Font << /F " + font + " >> >>",
                  "0 g BT /F 20 Tf 10 40 Td (Hag) Tj ET"),
       StreamBody("", std::string(dejavu.begin(), dejavu.end()))},
      " /XObject << /Fm 5 0 R >>");
  const DrawnPage page = DrawPage(pdf, dir.File("large.pdf"));
  EXPECT_GT(page.dark, 500);
  EXPECT_EQ(page.faces, 1);
  EXPECT_TRUE(page.notices.empty());
}

// Fonts that need a temporary file (an embedded TrueType and Type 1 program, an installed TrueType font loaded
// from a repaired copy) draw the same text when no temporary file can be written: TMPDIR missing, or a full
// small tmpfs. Their programs are read from memory.
TEST(RasterPdfFontLoad, FontsDrawFromMemoryWhenNoTemporaryFileCanBeWritten) {
  if (!fonttest::Exists(fonttest::kDejaVu) || !fonttest::Exists(fonttest::kNimbusType1)) {
    GTEST_FAIL() << "font file missing";
  }
  ScopedSettings settings;
  testsupport::ScratchDir dir;
  const std::vector<unsigned char> dejavu = testsupport::ReadFileBytes(fonttest::kDejaVu);
  const std::vector<unsigned char> nimbus = testsupport::ReadFileBytes(fonttest::kNimbusType1);
  auto descriptor = [](const std::string& name, const std::string& file) {
    return "/FontDescriptor << /Type /FontDescriptor /FontName /" + name +
           " /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
           "/StemV 80" + file + " >>";
  };
  const std::string pdf = FontPagePdf(
      "<< /E 5 0 R /I 6 0 R /T 7 0 R >>",
      "0 g BT /E 24 Tf 10 70 Td (Hag) Tj /I 24 Tf 0 -30 Td (Hag) Tj /T 24 Tf 0 -30 Td (Hag) Tj ET",
      {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding " +
           descriptor("DejaVuSans", " /FontFile2 8 0 R") + " >>",
       "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding " +
           descriptor("DejaVuSans", "") + " >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /Encoding /WinAnsiEncoding " +
           descriptor("NimbusSans-Regular", " /FontFile 9 0 R") + " >>",
       StreamBody("", std::string(dejavu.begin(), dejavu.end())),
       StreamBody("", std::string(nimbus.begin(), nimbus.end()))});
  DrawnPage reference;
  {
    testsupport::ScopedEnv tmpEnv("TMPDIR", dir.path().c_str());
    reference = DrawPage(pdf, dir.File("fonts.pdf"));
  }
  // Each line's text: about 300 pixels a font.
  EXPECT_GT(reference.dark, 3 * 200);
  EXPECT_EQ(reference.memoryFaces, 0);
  EXPECT_EQ(reference.faces, 3);

  struct Case {
    const char* what;
    std::string tmp;
  };
  std::vector<Case> cases = {{"TMPDIR missing", "/nonexistent/vellumor-test"}};
  const std::string small = dir.File("small");
  testsupport::ScopedTmpfs tmpfs(small, "size=64k");
  if (tmpfs.Mounted()) {
    // Full to the last block.
    std::FILE* filler = std::fopen((small + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::vector<char> block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    cases.push_back({"full tmpfs", small});
  } else {
    std::printf("no tmpfs could be mounted: the full folder is not tried\n");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScopedEnv tmpEnv("TMPDIR", c.tmp.c_str());
    const DrawnPage page = DrawPage(pdf, dir.File("fonts.pdf"));
    EXPECT_TRUE(page.pixels == reference.pixels);
    EXPECT_EQ(page.memoryFaces, 3);
    EXPECT_TRUE(page.notices.empty());
  }
  if (tmpfs.Mounted()) {
    EXPECT_EQ(fonttest::CountFiles(small), 1);  // the filler alone
  }
}

// A font whose program cannot be loaded is named in the page's notices, once, with the reason.
TEST(RasterPdfFontLoad, FontsThatDoNotLoadAreNamedInThePageNotices) {
  ScopedSettings settings;
  testsupport::ScratchDir dir;
  testsupport::ScopedEnv tmpEnv("TMPDIR", dir.path().c_str());
  const std::string pdf = FontPagePdf(
      "<< /D 5 0 R /H 7 0 R >>",
      "0 g BT /D 24 Tf 10 70 Td (Hag) Tj /H 24 Tf (Hag) Tj /D 20 Tf 0 -30 Td (Hag) Tj ET",
      {"<< /Type /Font /Subtype /TrueType /BaseFont /Damaged\x01" "Font /FontDescriptor << /Type /FontDescriptor "
       "/FontName /Damaged /Flags 32 /FontFile2 6 0 R >> >>",
       StreamBody("", std::string(3000, 'Z')), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  const DrawnPage page = DrawPage(pdf, dir.File("damaged.pdf"));
  EXPECT_GT(page.dark, 200);  // the Helvetica text
  ASSERT_EQ(page.notices.size(), 1u);
  EXPECT_EQ(page.notices[0], "text in font 'Damaged?Font' left undrawn: its font program is damaged.");
  EXPECT_EQ(fonttest::CountFiles(dir.path()), 1);  // the PDF alone
}
