/*
 * Checks that format identification reads the kind of a font file correctly from its first bytes.
 * The checks use built inputs, the fonts installed on the machine, and embedded PDF streams. Each
 * case goes through both entry points: a forward-only byte callback (IdentifyFontStream) and a
 * path (IdentifyFontFile). Both must give the same answer. Results are compared as names from
 * Name, so a failure prints readable kinds and the names line up with the fontTools script's
 * output.
 */
#include "engine/fonts/FontFileIdentify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>

#include "FontTestSupport.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfStream.h"
#include "engine/fonts/FontFileTrueType.h"
#include "support/TestSupport.h"

using fonttest::Bytes;

namespace {

// Indexes by the enum's underlying value, so the array must list the names in the enum's
// declaration order.
const char* Name(FontFileFormat f) {
  static const char* const names[] = {"kType1Pfa",        "kType1Pfb",     "kCff8Bit",
                                      "kCffCid",          "kTrueType",     "kTrueTypeCollection",
                                      "kOpenTypeCff8Bit", "kOpenTypeCffCid", "kUnknown",
                                      "kError"};
  return names[static_cast<int>(f)];
}

// Feeds the bytes one at a time through the ByteSource callback, the same forward-only path a PDF
// stream takes.
FontFileFormat FromStream(const Bytes& b) {
  fonttest::ByteSource src{&b};
  return IdentifyFontStream(&fonttest::ByteSource::Next, &src);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Builds a PFB segment header (marker 0x80, segment type 1) followed by the text. The declared
// length is byte-swapped before Append32, so it lands in the reverse of the order Append32 writes.
Bytes Pfb(uint32_t firstLength, const std::string& text) {
  Bytes b{0x80, 1};
  fonttest::Append32(&b, __builtin_bswap32(firstLength));
  Bytes t = Text(text);
  b.insert(b.end(), t.begin(), t.end());
  return b;
}

// Puts a BASE table of `gap` zero bytes ahead of the CFF table, so the CFF data starts that many
// bytes after the directory.
Bytes OpenTypeCff(const Bytes& cff, size_t gap) {
  Bytes pad(gap, 0);
  return fonttest::BuildSfnt(0x4F54544F, {{"BASE", pad}, {"CFF ", cff}});
}

TEST(FontFileIdentify, FirstBytesDecide) {
  fonttest::CffSpec plain;
  fonttest::CffSpec cid;
  cid.cid = true;
  // The opening puts a real-number operand and two integers before the ROS operator, so the top
  // DICT does not open the way a CID font's does and is expected as 8-bit.
  fonttest::CffSpec realFirst;  // a real operand before ROS: not the CID opening
  realFirst.topDictOpening = fonttest::Concat({Bytes{30, 0x1F}, fonttest::CffInt(0), fonttest::CffInt(0),
                                               fonttest::CffOp(0x0C1E)});
  const Bytes cff = fonttest::BuildCff(plain);
  const Bytes cidCff = fonttest::BuildCff(cid);
  // A face with nothing but a zero-filled 54-byte head, enough to stand as the TrueType member of
  // a collection.
  const Bytes trueTypeFace = fonttest::BuildSfnt(0x00010000, {{"head", Bytes(54)}});
  struct Case {
    const char* what;
    Bytes data;
    FontFileFormat want;
  };
  // A declared PFB length of 11 covers "%!FontType1" while 10 falls one byte short, which turns
  // the same text into kUnknown. A collection reports kTrueTypeCollection for a TrueType face but
  // its face's CFF kind for a CFF face. A CFF program behind one leading byte is still found.
  const Case cases[] = {
      {"empty", {}, FontFileFormat::kUnknown},
      {"PFA", Text("%!PS-AdobeFont-1.0: Abc 001\n"), FontFileFormat::kType1Pfa},
      {"PFA short header", Text("%!FontType1-1.0: Abc\n"), FontFileFormat::kType1Pfa},
      {"PFB", Pfb(40, "%!PS-AdobeFont-1.0: Abc 001\n"), FontFileFormat::kType1Pfb},
      {"PFB short header", Pfb(11, "%!FontType1-1.0: Abc\n"), FontFileFormat::kType1Pfb},
      {"PFB first segment too short", Pfb(10, "%!FontType1-1.0: Abc\n"), FontFileFormat::kUnknown},
      {"TrueType, nothing more", Bytes{0, 1, 0, 0}, FontFileFormat::kTrueType},
      {"true", Text("true"), FontFileFormat::kTrueType},
      {"TrueType collection", fonttest::Collection({trueTypeFace}), FontFileFormat::kTrueTypeCollection},
      {"CFF collection", fonttest::Collection({OpenTypeCff(cidCff, 8)}), FontFileFormat::kOpenTypeCffCid},
      {"OpenType CFF", OpenTypeCff(cff, 8), FontFileFormat::kOpenTypeCff8Bit},
      {"OpenType CFF far past the directory", OpenTypeCff(cidCff, 5000), FontFileFormat::kOpenTypeCffCid},
      {"OpenType without CFF", fonttest::BuildSfnt(0x4F54544F, {{"head", Bytes(54)}}), FontFileFormat::kUnknown},
      {"bare CFF", cff, FontFileFormat::kCff8Bit},
      {"bare CID CFF", cidCff, FontFileFormat::kCffCid},
      {"CFF behind one byte", fonttest::Concat({Bytes{' '}, cidCff}), FontFileFormat::kCffCid},
      {"CFF with a real operand first", fonttest::BuildCff(realFirst), FontFileFormat::kCff8Bit},
      {"CFF of version 2", Bytes{2, 0, 4, 4, 0, 0}, FontFileFormat::kUnknown},
      {"CFF cut in its Name INDEX", Bytes(cff.begin(), cff.begin() + 6), FontFileFormat::kUnknown},
      {"text", Text("hello, world"), FontFileFormat::kUnknown},
  };
  // Every case rewrites the same file "f", so each file check sees only that case's bytes.
  testsupport::ScratchDir dir;
  for (const Case& c : cases) {
    EXPECT_STREQ(Name(FromStream(c.data)), Name(c.want)) << c.what << " (stream)";
    testsupport::WriteFileBytes(dir.File("f"), c.data.data(), c.data.size());
    EXPECT_STREQ(Name(IdentifyFontFile(dir.File("f").c_str())), Name(c.want)) << c.what << " (file)";
  }
  // Only the path entry point can fail to open its input, and that failure is reported as kError.
  EXPECT_EQ(IdentifyFontFile(dir.File("missing").c_str()), FontFileFormat::kError);
}

// Every font file of this machine, and bare CFF programs taken out of its OpenType fonts, identified as fontTools
// sees them.
TEST(FontFileIdentify, AgreesWithFontToolsOnInstalledFonts) {
  std::vector<std::string> files;
  for (const std::string& folder : fonttest::FontFolders()) {
    for (const std::string& f : fonttest::FilesUnder(folder)) files.push_back(f);
  }
  // Guards against the font folders being absent, which would otherwise let the comparison pass on
  // almost nothing.
  ASSERT_GT(files.size(), 100u);

  testsupport::ScratchDir dir;
  // Each source is an OpenType CFF font, the last one a collection opened at its default face. Its
  // CFF table is written out bare, so that bare CFF kinds appear among the machine's files.
  const char* const sources[] = {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
                                 "/usr/share/fonts/opentype/urw-base35/D050000L.otf",
                                 "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
  int extracted = 0;
  for (const char* source : sources) {
    std::unique_ptr<FontFileTrueType> font(FontFileTrueType::FromFile(source));
    ASSERT_TRUE(font) << source;
    const uint8_t* cff = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(font->GetCffTable(&cff, &length));
    std::string plain = dir.File("cff" + std::to_string(extracted) + ".cff");
    std::string shifted = dir.File("cff" + std::to_string(extracted) + "-shifted.cff");
    testsupport::WriteFileBytes(plain, cff, static_cast<size_t>(length));
    // The shifted copy puts one newline byte before the CFF data, the installed-font counterpart
    // of the "CFF behind one byte" case.
    Bytes withSpace = fonttest::Concat({Bytes{'\n'}, Bytes(cff, cff + length)});
    testsupport::WriteFileBytes(shifted, withSpace.data(), withSpace.size());
    files.push_back(plain);
    files.push_back(shifted);
    ++extracted;
  }

  // Paths are single-quoted so that names with spaces reach the script as one argument each.
  std::string arguments = "identify";
  for (const std::string& f : files) arguments += " '" + f + "'";
  std::map<std::string, std::string> expected;
  for (const auto& line : fonttest::RunExpect(arguments)) {
    // Only two-field lines count, as path and kind name; other output lines are ignored.
    if (line.size() == 2) expected[line[0]] = line[1];
  }
  // Every file must have received an answer, so a path missing from the output fails here instead
  // of comparing against an empty name.
  ASSERT_EQ(expected.size(), files.size());
  std::map<std::string, int> seen;
  for (const std::string& f : files) {
    FontFileFormat got = IdentifyFontFile(f.c_str());
    EXPECT_EQ(Name(got), expected[f]) << f;
    ++seen[Name(got)];
    // The same bytes fed as a stream, forward only, say the same.
    FILE* file = std::fopen(f.c_str(), "rb");
    ASSERT_TRUE(file) << f;
    // fgetc returns EOF at the end of the file, the callback's end-of-input signal.
    EXPECT_STREQ(Name(IdentifyFontStream([](void* p) { return std::fgetc(static_cast<FILE*>(p)); }, file)),
                 Name(got))
        << f;
    std::fclose(file);
  }
  // The machine's fonts cover every kind a font file can have.
  for (const char* kind : {"kType1Pfa", "kType1Pfb", "kCff8Bit", "kCffCid", "kTrueType", "kTrueTypeCollection",
                           "kOpenTypeCff8Bit", "kOpenTypeCffCid", "kUnknown"}) {
    // kError is left out of the list, since every file here exists and opens.
    EXPECT_GT(seen[kind], 0) << kind;
  }
}

}  // namespace

namespace {

// An embedded font-file stream: the window reads it forward through ReadChar, decoded by the stream's filters.
TEST(FontFileIdentify, EmbeddedPdfStreams) {
  const Bytes otf = fonttest::ReadFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  const Bytes pfb = fonttest::ReadFile("/usr/share/fonts/X11/Type1/D050000L.pfb");
  ASSERT_FALSE(otf.empty());
  ASSERT_FALSE(pfb.empty());
  fonttest::CffSpec cid;
  cid.cid = true;
  // The CFF table lies 5000 bytes past the directory: more than one window.
  const Bytes farCff = OpenTypeCff(fonttest::BuildCff(cid), 5000);

  struct Case {
    const char* what;
    const Bytes* data;
    bool hex;
    FontFileFormat want;
  };
  const Case cases[] = {
      {"OpenType CFF", &otf, false, FontFileFormat::kOpenTypeCff8Bit},
      {"OpenType CFF through ASCIIHexDecode", &otf, true, FontFileFormat::kOpenTypeCff8Bit},
      {"PFB through ASCIIHexDecode", &pfb, true, FontFileFormat::kType1Pfb},
      {"CID CFF table far behind", &farCff, true, FontFileFormat::kOpenTypeCffCid},
  };
  for (const Case& c : cases) {
    std::string hex;
    // Each byte becomes two uppercase hex digits, and the ">" appended after the loop marks the
    // end of the ASCIIHexDecode data.
    static const char digits[] = "0123456789ABCDEF";
    for (uint8_t b : *c.data) {
      hex.push_back(digits[b >> 4]);
      hex.push_back(digits[b & 15]);
    }
    hex += ">";
    const uint8_t* bytes = c.hex ? reinterpret_cast<const uint8_t*>(hex.data()) : c.data->data();
    int length = static_cast<int>(c.hex ? hex.size() : c.data->size());
    PdfStream* stream = new PdfMemoryStream(bytes, 0, length, nullptr);
    // The filter wraps the memory stream, and later Close and Release calls go to the wrapper.
    if (c.hex) stream = PdfStream::MakeFilter("ASCIIHexDecode", stream, nullptr);
    // Reset is needed before the first ReadChar so the stream reads from its start.
    stream->Reset();
    EXPECT_STREQ(Name(IdentifyFontStream(stream)), Name(c.want)) << c.what;
    // Nothing was read beyond what identification needed.
    EXPECT_GE(stream->ReadChar(), 0) << c.what;
    stream->Close();
    stream->Release();
  }
}

}  // namespace
