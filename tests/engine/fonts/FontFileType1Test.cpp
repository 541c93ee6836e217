/*
 * Checks the Type 1 font reader on small hand-written texts and on installed fonts. It covers the
 * font name and encoding read from the cleartext header, custom encoding arrays built from dup
 * lines, and PFB files whose segments lose their headers and are joined. The installed fonts are
 * compared line by line with what the fontTools helper script prints.
 */
#include "engine/fonts/FontFileType1.h"

#include <gtest/gtest.h>

#include <memory>

#include "FontTestSupport.h"
#include "engine/fonts/FontFileTables.h"
#include "support/TestSupport.h"

using fonttest::Bytes;

namespace {

// Keeps the parsed buffer owned next to the reader; members are destroyed in reverse order, so t1
// goes before the bytes it was built from.
struct Parsed {
  Bytes bytes;
  std::unique_ptr<FontFileType1> t1;
};

std::unique_ptr<Parsed> Parse(const std::string& text) {
  auto p = std::make_unique<Parsed>();
  p->bytes.assign(text.begin(), text.end());
  p->t1.reset(FontFileType1::FromMemory(p->bytes.data(), static_cast<int32_t>(p->bytes.size())));
  return p;
}

// Turns a null name into "(none)" so EXPECT_EQ compares text rather than pointers and a missing
// name prints readably.
std::string Name(const char* s) { return s ? s : "(none)"; }

// Builds one PFB segment: marker 0x80, the type byte (1 text, 2 binary), then the body length as
// four little-endian bytes and the body; a 3-byte body gives 80 02 03 00 00 00.
Bytes Segment(int type, const std::string& body) {
  Bytes b{0x80, static_cast<uint8_t>(type)};
  uint32_t n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(n >> (8 * i)));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

TEST(FontFileType1, NameAndStandardEncoding) {
  // The header mixes CRLF, CR and LF line ends, so each of the three must end a line.
  auto p = Parse("%!PS-AdobeFont-1.0: Abc-Bold 001\r\n/FontName /Abc-Bold def\r/Encoding StandardEncoding def\n");
  EXPECT_EQ(Name(p->t1->GetName()), "Abc-Bold");
  EXPECT_EQ(p->t1->GetEncoding(), kFontStandardEncoding);

  auto none = Parse("%!FontType1\n/FontName\n");
  EXPECT_EQ(none->t1->GetName(), nullptr);
  EXPECT_EQ(none->t1->GetEncoding(), nullptr);
  auto empty = Parse("");
  EXPECT_EQ(empty->t1->GetName(), nullptr);

  // Only the first hundred lines are looked at.
  std::string late;
  for (int i = 0; i < 100; ++i) late += "% filler\n";
  EXPECT_EQ(Parse(late + "/FontName /Late def\n")->t1->GetName(), nullptr);
  EXPECT_EQ(Name(Parse(late.substr(9) + "/FontName /Late def\n")->t1->GetName()), "Late");
}

TEST(FontFileType1, CustomEncodingLines) {
  struct Case {
    const char* what;
    std::string lines;
    std::vector<std::pair<int, const char*>> named;
  };
  const Case cases[] = {
      {"decimal and octal codes, the later wins", "dup 65 /A put\ndup 8#101 /B put\n", {{65, "B"}}},
      {"two entries on one line", "dup 32 /space put dup 33 /exclam put\n", {{32, "space"}, {33, "exclam"}}},
      {"codes out of range are skipped", "dup 300 /x put dup 34 /quotedbl put\n", {{34, "quotedbl"}}},
      {"a missing slash ends the line", "dup 66 A put dup 67 /C put\ndup 68 /D put\n", {{68, "D"}}},
      {"a missing put ends the line", "dup 66 /B dup 67 /C put\n", {{66, "B"}}},
      {"blanks and tabs before dup", " \tdup 70 /F put\n", {{70, "F"}}},
  };
  for (const Case& c : cases) {
    // The for-loop that fills .notdef must leave every slot null, since the count below allows
    // only the listed names.
    auto p = Parse("/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n" + c.lines +
                   "readonly def\n/FontName /N def\n");
    const char* const* enc = p->t1->GetEncoding();
    ASSERT_TRUE(enc) << c.what;
    int count = 0;
    for (int i = 0; i < 256; ++i) count += enc[i] != nullptr;
    EXPECT_EQ(count, static_cast<int>(c.named.size())) << c.what;
    for (const auto& [code, name] : c.named) EXPECT_EQ(Name(enc[code]), name) << c.what;
    EXPECT_EQ(Name(p->t1->GetName()), "N") << c.what;  // reading goes on after the array
  }

  // An array whose closing line never comes stops after 300 lines; the lines after are not entries.
  std::string lines = "/Encoding 256 array\n";
  // The dup line comes after 300 lines of comments, so slot 65 stays null while the array itself
  // still exists.
  for (int i = 0; i < 300; ++i) lines += "% nothing\n";
  lines += "dup 65 /A put\n";
  auto p = Parse(lines);
  ASSERT_TRUE(p->t1->GetEncoding());
  EXPECT_EQ(p->t1->GetEncoding()[65], nullptr);
}

TEST(FontFileType1, PfbSegmentsAreJoined) {
  // The final two bytes 0x80 3 end the file; the joined data holds only the segment bodies, with
  // the six-byte headers removed.
  Bytes pfb = fonttest::Concat({Segment(1, "%!PS-AdobeFont-1.0: X\n/FontName /X-Y def\n"), Segment(2, "\x01\x02\x03"),
                                Segment(1, "cleartomark\n"), Bytes{0x80, 3}});
  std::unique_ptr<FontFileType1> t1(FontFileType1::FromMemory(pfb.data(), static_cast<int32_t>(pfb.size())));
  std::string joined(reinterpret_cast<const char*>(t1->GetData()), static_cast<size_t>(t1->GetLength()));
  EXPECT_EQ(joined, "%!PS-AdobeFont-1.0: X\n/FontName /X-Y def\n\x01\x02\x03" "cleartomark\n");
  EXPECT_EQ(Name(t1->GetName()), "X-Y");

  // A segment that does not fit ends the joining.
  Bytes cut = fonttest::Concat({Segment(1, "/FontName /Z def\n"), Segment(2, "abc")});
  // Dropping the last byte leaves two of the three bytes the binary segment declares, so only the
  // first body, the 17 bytes of "/FontName /Z def\n", is kept.
  cut.pop_back();
  std::unique_ptr<FontFileType1> t2(FontFileType1::FromMemory(cut.data(), static_cast<int32_t>(cut.size())));
  EXPECT_EQ(t2->GetLength(), 17);
  EXPECT_EQ(Name(t2->GetName()), "Z");
}

// Names and encodings of the installed Type 1 fonts, as text (.t1) and as PFB, against fontTools.
TEST(FontFileType1, AgreesWithFontTools) {
  // These paths must exist on the machine; a missing file fails the ASSERT below rather than being
  // skipped.
  const char* const files[] = {
      "/usr/share/fonts/type1/urw-base35/D050000L.t1",
      "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1",
      "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
      "/usr/share/fonts/X11/Type1/D050000L.pfb",
      "/usr/share/fonts/X11/Type1/C059-BdIta.pfb",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Bytes data = fonttest::ReadFile(file);
    ASSERT_FALSE(data.empty());
    std::unique_ptr<FontFileType1> t1(FontFileType1::FromMemory(data.data(), static_cast<int32_t>(data.size())));
    std::vector<std::string> codes(256);
    // The script prints tab-separated lines: "name" with the font name, and "code" with a code and
    // its glyph name; codes it never mentions stay empty and must match a null slot.
    for (const auto& l : fonttest::RunExpect(std::string("type1 ") + file)) {
      if (l[0] == "name") {
        EXPECT_EQ(Name(t1->GetName()), l[1]);
      } else if (l[0] == "code") {
        codes[std::stoul(l[1])] = l[2];
      }
    }
    const char* const* enc = t1->GetEncoding();
    ASSERT_TRUE(enc);
    for (int code = 0; code < 256; ++code) EXPECT_EQ(enc[code] ? enc[code] : "", codes[code]) << "code " << code;
  }
}

}  // namespace
