// The engine settings file: tokens and quotes, over-long lines, argument checks, repeated commands, includes
// (including files that include themselves) and glyph-name files.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/document/PdfGlobalSettings.h"
#include "tests/support/TestSupport.h"

namespace {

// Renders an optional ByteString as std::string using its stored length, so embedded bytes
// survive; a null pointer becomes "(none)", which every expectation here uses to mean that the
// lookup found nothing.
std::string Str(const std::unique_ptr<ByteString>& s) {
  return s ? std::string(s->GetData(), static_cast<size_t>(s->GetLength())) : std::string("(none)");
}

// Writes the text byte for byte with nothing added, so each case controls its own line endings,
// including CRLF and a missing final newline.
void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteFileBytes(path, text.data(), text.size());
}

// Writes the text into the scratch folder and builds settings from that path. Calling it again
// with the same name overwrites the earlier file, so each object reads only the latest text.
std::unique_ptr<PdfGlobalSettings> FromText(const testsupport::ScratchDir& dir, const std::string& text,
                                            const char* name = "settings.conf") {
  std::string path = dir.File(name);
  WriteText(path, text);
  return std::unique_ptr<PdfGlobalSettings>(new PdfGlobalSettings(path.c_str()));
}

// Renders the file that LocateFontFile returns for the name, so a name with no entry compares
// equal to "(none)".
std::string FontFile(PdfGlobalSettings* settings, const char* fontName) {
  ByteString name(fontName);
  return Str(settings->LocateFontFile(&name));
}

}  // namespace

TEST(PdfGlobalSettingsFileTest, TokensMayBeQuoted) {
  testsupport::ScratchDir dir;
  // Each line tests one rule: single and double quotes, tabs with CRLF, an unclosed quote, "#"
  // inside a token, comment lines with and without a space, an empty quoted name and a quote glued
  // to a token. The trailing blank and space-only lines must add nothing.
  std::unique_ptr<PdfGlobalSettings> settings = FromText(
      dir,
      "font-file \"My Font\" '/fonts/a b.pfb'\n"
      "  font-file\tTabbed   /fonts/tabbed.pfb  \r\n"
      "font-file Quote \"it's here\"\n"
      "font-file Open \"/fonts/open ended\n"
      "font-file A#B /fonts/a#b.pfb\n"
      "# font-file Comment /fonts/comment.pfb\n"
      "#font-file Comment2 /fonts/comment.pfb\n"
      "font-file \"\" /fonts/empty-name.pfb\n"
      "font-file Glued\"/fonts/glued.pfb\"\n"
      "\n   \n");
  struct Case {
    const char* font;
    const char* path;
  } cases[] = {
      {"My Font", "/fonts/a b.pfb"},
      {"Tabbed", "/fonts/tabbed.pfb"},
      {"Quote", "it's here"},
      {"Open", "/fonts/open ended"},  // an unterminated quote runs to the end of the line, not into its LF
      {"A#B", "/fonts/a#b.pfb"},        // "#" after the first token is an ordinary character
      {"Comment", "(none)"},
      {"Comment2", "(none)"},
      {"Glued\"/fonts/glued.pfb\"", "(none)"},  // a quote inside a token does not split it: two tokens only
  };
  // The font name goes into the failure message so a failing row can be told apart from the
  // others.
  for (const Case& c : cases) EXPECT_EQ(FontFile(settings.get(), c.font), c.path) << c.font;
  // The quoted empty name is a key of its own. If the empty token were dropped, the path would
  // move into the name slot and the line would lose its argument.
  ByteString empty("");
  EXPECT_EQ(Str(settings->LocateFontFile(&empty)), "/fonts/empty-name.pfb");
}

TEST(PdfGlobalSettingsFileTest, AnOverLongLineIsReadAsPiecesOf510Bytes) {
  testsupport::ScratchDir dir;
  std::string prefix = "font-file Long /";
  // The prefix "font-file Long /" is 16 bytes, and 584 "a" bytes bring the line to 600. The first
  // piece then holds 510 bytes and the rest holds 90.
  std::string line = prefix + std::string(600 - prefix.size(), 'a');
  ASSERT_EQ(line.size(), 600u);
  // The second piece (90 bytes of "a") is a line of its own: an unknown command that changes nothing. The line
  // after it is read as usual.
  std::unique_ptr<PdfGlobalSettings> settings =
      FromText(dir, line + "\nfont-file After /fonts/after.pfb\n" + std::string(90, 'b') + " no\n");
  // Worked: 510 minus the 16-byte prefix leaves 494 "a" bytes, so the stored path is "/" plus 494
  // "a" bytes. The other 90 bytes are never joined to it.
  EXPECT_EQ(FontFile(settings.get(), "Long"), "/" + std::string(510 - prefix.size(), 'a'));
  EXPECT_EQ(FontFile(settings.get(), "After"), "/fonts/after.pfb");

  // A piece boundary can split a command from its argument: "screen-size" ends the first piece.
  std::string padded = std::string(510 - 11, ' ') + "screen-size 7\n";
  settings = FromText(dir, padded);
  // "screen-size" alone has the wrong token count, and "7" is a one-token unknown command, so the
  // size keeps its default of -1.
  EXPECT_EQ(settings->GetHalftoneSize(), -1);
}

TEST(PdfGlobalSettingsFileTest, ArgumentsAreCheckedByKind) {
  struct Case {
    const char* line;
    int32_t size;
    double gamma;
  } cases[] = {
      {"screen-size 12", 12, 1.0},
      {"screen-size -3", -3, 1.0},
      {"screen-size 12a", -1, 1.0},
      {"screen-size +4", -1, 1.0},
      {"screen-size \"\"", -1, 1.0},
      {"screen-size -", 0, 1.0},
      {"screen-size 99999999999", INT32_MAX, 1.0},
      {"screen-size -99999999999", INT32_MIN, 1.0},
      {"screen-size 1 2", -1, 1.0},  // wrong token count
      {"screen-size", -1, 1.0},
      {"screen-gamma 2.5", -1, 2.5},
      {"screen-gamma 1e3", -1, 1.0},
      {"screen-gamma -", -1, 0.0},
      {"screen-gamma .", -1, 0.0},
      {"screen-gamma -.25", -1, -0.25},
      {"screen-gamma 1.5.7", -1, 1.5},
      {"screen-gamma 3.", -1, 3.0},
      {"Screen-Size 5", -1, 1.0},  // keywords are case-sensitive
  };
  testsupport::ScratchDir dir;
  // Every row rewrites the same settings.conf and builds a new object, so no value carries over
  // from an earlier row.
  for (const Case& c : cases) {
    std::unique_ptr<PdfGlobalSettings> settings = FromText(dir, std::string(c.line) + "\n");
    EXPECT_EQ(settings->GetHalftoneSize(), c.size) << c.line;
    // Gamma is compared exactly because every expected value here (2.5, -0.25, 1.5, 3.0, 0.0, 1.0)
    // is exact in binary.
    EXPECT_EQ(settings->GetHalftoneGamma(), c.gamma) << c.line;
  }
}

TEST(PdfGlobalSettingsFileTest, SwitchesScreenTypesAndRealSettings) {
  testsupport::ScratchDir dir;
  // Each switch is set to the opposite of its default, so a line that was ignored leaves a value
  // that fails its check.
  std::unique_ptr<PdfGlobalSettings> settings = FromText(
      dir,
      "font-engine no\nhinting-off yes\nglyph-antialias no\nvector-antialias no\nstroke-adjust no\n"
      "draw-annotations no\nmap-numeric-glyph-names no\nmap-unmapped-codes yes\ntrace-operators yes\n"
      "screen-type clustered\nscreen-dot-radius 3\nscreen-black-threshold 0.1\n"
      "screen-white-threshold 0.9\nmin-stroke-width 0.5\n");
  EXPECT_FALSE(settings->IsFontEngineEnabled());
  EXPECT_TRUE(settings->IsHintingDisabled());
  EXPECT_FALSE(settings->IsGlyphAntialiasEnabled());
  EXPECT_FALSE(settings->IsVectorAntialiasEnabled());
  EXPECT_FALSE(settings->IsStrokeAdjustEnabled());
  EXPECT_FALSE(settings->IsAnnotationDrawingEnabled());
  EXPECT_FALSE(settings->IsNumericGlyphNameMappingEnabled());
  EXPECT_TRUE(settings->IsUnmappedCodeIdentityEnabled());
  EXPECT_TRUE(settings->IsOperatorTraceEnabled());
  EXPECT_EQ(settings->GetHalftoneType(), kHalftoneClustered);
  EXPECT_EQ(settings->GetHalftoneDotRadius(), 3);
  // EXPECT_DOUBLE_EQ allows a few units of rounding, because 0.1 and 0.9 have no exact binary
  // form.
  EXPECT_DOUBLE_EQ(settings->GetHalftoneBlackThreshold(), 0.1);
  EXPECT_DOUBLE_EQ(settings->GetHalftoneWhiteThreshold(), 0.9);
  EXPECT_DOUBLE_EQ(settings->GetMinimumStrokeWidth(), 0.5);

  // Each row is a fresh file. A rejected value leaves the default (automatic type, trace off), and
  // a later line with a rejected value does not undo an earlier accepted one, as the "round" and
  // "maybe" rows show.
  struct Case {
    const char* text;
    int32_t type;
    bool trace;
  } cases[] = {
      {"screen-type dispersed\n", kHalftoneDispersed, false},
      {"screen-type stochastic-clustered\n", kHalftoneStochasticClustered, false},
      {"screen-type dispersed\nscreen-type round\n", kHalftoneDispersed, false},
      {"trace-operators yes\ntrace-operators maybe\n", kHalftoneAutomatic, true},
      {"trace-operators YES\n", kHalftoneAutomatic, false},
      {"trace-operators yes no\n", kHalftoneAutomatic, false},
  };
  for (const Case& c : cases) {
    settings = FromText(dir, c.text);
    EXPECT_EQ(settings->GetHalftoneType(), c.type) << c.text;
    EXPECT_EQ(settings->IsOperatorTraceEnabled(), c.trace) << c.text;
  }
}

TEST(PdfGlobalSettingsFileTest, LaterFontFileLinesWin) {
  testsupport::ScratchDir dir;
  // Only well-formed lines count. The three-argument line, the one-argument line and the unknown
  // command all leave the second path, which replaced the first.
  std::unique_ptr<PdfGlobalSettings> settings = FromText(
      dir,
      "font-file Face /fonts/first.pfb\nfont-file Face /fonts/second.pfb\nfont-file Face too many args\n"
      "font-file Face\nunknown-command Face /fonts/x.pfb\n");
  EXPECT_EQ(FontFile(settings.get(), "Face"), "/fonts/second.pfb");
}

TEST(PdfGlobalSettingsFileTest, IncludesReadOtherFilesAndMissingOnesAreIgnored) {
  testsupport::ScratchDir dir;
  // The inner file sets size 5 after the outer file has set 1. An include is read at its place in
  // the file, so its values override the earlier lines of the file that includes it.
  WriteText(dir.File("inner.conf"), "font-file Inner /fonts/inner.pfb\nscreen-size 5\n");
  // The include of a missing file is skipped and reading goes on, which the dot-radius line after
  // it proves.
  std::unique_ptr<PdfGlobalSettings> settings = FromText(
      dir, "screen-size 1\ninclude " + dir.File("inner.conf") + "\ninclude " + dir.File("missing.conf") +
               "\nscreen-dot-radius 2\n");
  EXPECT_EQ(FontFile(settings.get(), "Inner"), "/fonts/inner.pfb");
  EXPECT_EQ(settings->GetHalftoneSize(), 5);
  EXPECT_EQ(settings->GetHalftoneDotRadius(), 2);
}

TEST(PdfGlobalSettingsFileTest, FilesThatIncludeThemselvesEnd) {
  testsupport::ScratchDir dir;
  // Directly, twice per file (so unbounded re-reading would also blow up), and through a second file.
  std::string self = dir.File("self.conf");
  // The second include reaches the same file through a "/./" path, so comparing the path text
  // alone would not catch it. The read must still end and must reach the screen-size line after
  // the includes.
  std::unique_ptr<PdfGlobalSettings> settings =
      FromText(dir, "include " + self + "\ninclude " + dir.path() + "/./self.conf\nscreen-size 3\n", "self.conf");
  EXPECT_EQ(settings->GetHalftoneSize(), 3);

  WriteText(dir.File("b.conf"), "include " + dir.File("a.conf") + "\nscreen-dot-radius 4\n");
  // a.conf includes b.conf, which includes a.conf again. The cycle must end, and the own lines of
  // both files are still applied.
  settings = FromText(dir, "include " + dir.File("b.conf") + "\nscreen-size 8\n", "a.conf");
  EXPECT_EQ(settings->GetHalftoneSize(), 8);
  EXPECT_EQ(settings->GetHalftoneDotRadius(), 4);
}

TEST(PdfGlobalSettingsFileTest, IncludesNestAtMostSixteenDeep) {
  testsupport::ScratchDir dir;
  // Writes f19 down to f1, each defining font F<i> and including the next file. f0 is the settings
  // file and includes f1.
  const int files = 20;
  for (int i = files - 1; i >= 1; --i) {
    std::string text = "font-file F" + std::to_string(i) + " /fonts/f" + std::to_string(i) + ".pfb\n";
    // Names built by appending: GCC 12 warns falsely (-Wrestrict) on "f" + std::to_string(i) at -O3.
    auto conf = [&](int n) {
      std::string name = "f";
      name += std::to_string(n) + ".conf";
      return dir.File(name);
    };
    // f19 includes nothing and ends the chain.
    if (i + 1 < files) text += "include " + conf(i + 1) + "\n";
    WriteText(conf(i), text);
  }
  std::unique_ptr<PdfGlobalSettings> settings = FromText(dir, "include " + dir.File("f1.conf") + "\n", "f0.conf");
  // Worked: f0 is the top file and each include adds one level. f16 is reached through sixteen
  // includes, so F16 is defined; its include of f17 would be the seventeenth and is not followed,
  // so F17 is missing.
  EXPECT_EQ(FontFile(settings.get(), "F16"), "/fonts/f16.pfb");
  EXPECT_EQ(FontFile(settings.get(), "F17"), "(none)");
}

TEST(PdfGlobalSettingsFileTest, GlyphNameFilesAddToAndReplaceTheGlyphList) {
  testsupport::ScratchDir dir;
  // Each line is a hex code and a glyph name. A line that fails a check is skipped without
  // stopping the read, so the lines after it still apply.
  WriteText(dir.File("glyphs.txt"),
            "0041 Aalt\n"
            "20ac\teuro.alt\r\n"
            "0042 A\n"                       // replaces the built-in value
            "zz bad\n"                       // not a number
            "justone\n"                      // one token
            "110000 beyond\n"                // past the last code point
            "0043x C.alt\n"                  // trailing junk in the number
            "0044 D.alt extra tokens\n"      // further tokens are ignored
            + std::string(300, '0') + "45 long\n"  // read in pieces of 255 bytes: "0...045 long" is a line
            "  0046   F.alt  \n");
  std::unique_ptr<PdfGlobalSettings> settings =
      FromText(dir, "glyph-names " + dir.File("glyphs.txt") + "\nglyph-names " + dir.File("none.txt") + "\n");
  struct Case {
    const char* name;
    int32_t unicode;
  } cases[] = {
      {"Aalt", 0x41}, {"euro.alt", 0x20AC}, {"A", 0x42},     {"bad", 0},      {"beyond", 0},
      {"C.alt", 0},   {"D.alt", 0x44},      {"long", 0x45},     {"F.alt", 0x46}, {"B", 0x42},
  };
  for (const Case& c : cases) EXPECT_EQ(settings->LookupGlyphUnicode(c.name), c.unicode) << c.name;
}
