// The table of output formats against the program that reads it: every row's names select its format on the
// command line, and a batch run in that format writes a file with the row's extension, at the depth the
// format's rules give, that the row's image code (or, for the outside library's stand-in, TIFF) reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "cli/BatchRunner.h"
#include "cli/CommandLineParser.h"
#include "cli/Messages.h"
#include "cli/ReportFile.h"
#include "convert/ConverterTypes.h"
#include "convert/GeneratedPages.h"
#include "convert/OutputFormatTable.h"
#include "convert/OutsideConverter.h"
#include "image/PixImage.h"
#include "support/TestSupport.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

int32_t FormatOfLine(const std::string& line) {
  CommandLineSettings settings;
  CommandLineParser parser(settings);
  EXPECT_TRUE(parser.Parse(line)) << line;
  return settings.format;
}

TEST(OutputFormatTable, EveryNameOfARowSelectsItsFormatOnTheCommandLine) {
  ASSERT_EQ(AllOutputFormats().size(), static_cast<size_t>(kFormatLast));
  for (const OutputFormat& row : AllOutputFormats()) {
    for (const char* name : {row.name, row.alias}) {
      if (!name) continue;
      for (const std::string& spelling : {std::string(name), Lower(name), Upper(name)})
        EXPECT_EQ(FormatOfLine("-a -t " + spelling), row.id) << spelling;
    }
    // Files are named by the format's name, in the case the converter writes (VICAR stays upper case).
    EXPECT_EQ(row.extension, row.id == 38 ? std::string("VICAR") : Lower(row.name));
    // The type list of the windowed program names the same format (cut to four letters for VICAR).
    EXPECT_EQ(Upper(row.name).rfind(row.listName, 0), 0u) << row.listName;
  }
  EXPECT_EQ(FormatOfLine("-a -t vica"), kFormatJpg);
}

// The words of every <code> element in html.
std::vector<std::string> CodeWords(const std::string& html) {
  std::vector<std::string> words;
  for (size_t at = html.find("<code>"); at != std::string::npos; at = html.find("<code>", at)) {
    at += 6;
    std::istringstream code(html.substr(at, html.find("</code>", at) - at));
    for (std::string word; code >> word;) words.push_back(word);
  }
  return words;
}

// The names of the formats the system writes itself, or of those the outside library makes, in id order; with
// the aliases after the name they stand for when asked.
std::vector<std::string> Names(bool outside, bool aliases) {
  std::vector<std::string> names;
  for (const OutputFormat& row : AllOutputFormats()) {
    if ((row.writer == OutputWriter::kOutsideLibrary) != outside) continue;
    names.push_back(Lower(row.name));
    if (aliases && row.alias) names.push_back(Lower(row.alias));
  }
  return names;
}

TEST(OutputFormatTable, UsageAndHelpPageListTheFormatsOfTheTable) {
  const std::string usage = Messages::UsageText();
  const size_t from = usage.find("output format: ") + 15;
  std::istringstream line(usage.substr(from, usage.find('\n', from) - from));
  std::vector<std::string> listed;
  for (std::string word; line >> word;) listed.push_back(word);
  EXPECT_EQ(listed, Names(false, false));

  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(testsupport::SourceDir() + "/cli/help.html");
  const std::string help(bytes.begin(), bytes.end());
  const size_t row = help.find("<td>-t FORMAT</td>");
  ASSERT_NE(row, std::string::npos);
  const size_t split = help.find("The formats", row);
  const size_t end = help.find("need the outside", split);
  ASSERT_TRUE(split != std::string::npos && end != std::string::npos);
  EXPECT_EQ(CodeWords(help.substr(row, split - row)), Names(false, true));
  EXPECT_EQ(CodeWords(help.substr(split, end - split)), Names(true, false));
}

// The -b choices and what they ask the converter for.
struct DepthChoice {
  const char* option;
  int32_t depth;
  bool gray;
};
constexpr DepthChoice kChoices[] = {{"1", 1, false}, {"3", 4, true}, {"4", 4, false},
                                    {"7", 8, true},  {"8", 8, false}, {"24", 24, false}};

// The bits per pixel a page of the format holds when read back, as the formats are meant to be written: palette
// depths where a format has them, gray pages at 8 bits, bi-level formats at 1.
int32_t ExpectedBits(int32_t id, const DepthChoice& c) {
  const bool palette = c.depth != 24;
  switch (id) {
    case kFormatGif: return palette ? c.depth : 8;
    case kFormatJpg:
    case kFormatJp2:
    case kFormatJpc:
    case kFormatPnm:
    case kFormatRas: return c.gray ? 8 : 24;
    case kFormatWbmp:
    case kFormatJbg: return 1;
    case kFormatTga: return c.depth == 8 ? 8 : 24;
    case kFormatSka:
    case kFormatPgx: return 8;  // SKA stores one byte a pixel whatever its palette
    case kFormatWmf:
    case kFormatEmf: return 24;  // the page as rendered
    default: return c.depth;  // BMP, PNG, ICO, PCX, TIF, and the outside library's temporary TIFF
  }
}

class FormatRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf_ = dir_.File("page.pdf");
    // Four colour fields on a white page, so that every palette step has colours to choose from.
    const std::string content =
        "1 0 0 rg 0 0 306 396 re f 0 0.6 0 rg 306 0 306 396 re f 0 0 1 rg 0 396 306 396 re f "
        "0.9 0.8 0.1 rg 320 410 200 300 re f";
    const std::string bytes = generatedpages::LetterPdf(content);
    testsupport::WriteFileBytes(pdf_, bytes.data(), bytes.size());
    stub_ = LoadOutsideConverterFrom(KESTRUNE_STUB_DIR) == 1;
  }
  void TearDown() override { UnloadOutsideConverter(); }

  // One batch run of the page in the format with the depth choice, as vellumorcmd makes it from its command
  // line; returns the report text.
  std::string Run(const OutputFormat& row, const DepthChoice& choice, const std::string& folder) {
    CommandLineSettings settings;
    CommandLineParser parser(settings);
    EXPECT_TRUE(parser.Parse(std::string("-a -l off -x 72 -y 72 -z 50 -w 48 -h 32 -t ") + row.name + " -b " +
                             choice.option + " -o \"" + folder + "\" -i \"" + pdf_ + "\""));
    std::ostringstream out, err;
    Messages messages(out, err);
    ReportFile report;
    BatchRunner batch(settings, messages, report);
    batch.RunBatch({PdfEntry{pdf_, ""}}, 0, dir_.path() + "/");
    return report.Text();
  }

  testsupport::ScratchDir dir_;
  std::string pdf_;
  bool stub_ = false;
};

TEST_F(FormatRuns, EveryRowIsWrittenWithItsExtensionAtItsDepth) {
  ASSERT_TRUE(stub_) << "the outside library's stand-in did not load from " << KESTRUNE_STUB_DIR;
  for (const OutputFormat& row : AllOutputFormats()) {
    const bool outside = row.writer == OutputWriter::kOutsideLibrary;
    const bool metafile =
        row.writer == OutputWriter::kWindowsMetafile || row.writer == OutputWriter::kEnhancedMetafile;
    for (const DepthChoice& choice : kChoices) {
      // The outside formats all take one road, and the metafiles ignore the depth; two choices show it.
      if ((outside || metafile) && choice.depth != 1 && !choice.gray) continue;
      const std::string label = std::string(row.name) + " -b " + choice.option;
      const std::string folder = dir_.File(std::to_string(row.id) + "-" + choice.option);
      const std::string report = Run(row, choice, folder);
      const std::string file = folder + "/page0001." + row.extension;
      EXPECT_NE(report.find("Output=" + file), std::string::npos) << label << "\n" << report;
      EXPECT_NE(report.find("Status=Completed."), std::string::npos) << label << "\n" << report;

      // The stand-in copies the temporary TIFF it is given. A WMF is written bare, as recorded; the reader takes
      // it behind a placeable header of the page's size (a Letter page at 72 dpi and zoom 50, in pixels at 96
      // units an inch).
      if (row.writer == OutputWriter::kWindowsMetafile) {
        const auto placeable = testsupport::WithPlaceableHeader(testsupport::ReadFileBytes(file), 306, 396, 96);
        testsupport::WriteFileBytes(file, placeable.data(), placeable.size());
      }
      PixImage image;
      ASSERT_TRUE(image.Load(file.c_str(), outside ? kPixTIF : row.imageFormat))
          << label << ": " << image.GetLastError();
      // The metafiles hold the page at the size it was rendered at (half of 612 at zoom 50); every other
      // format is resized.
      EXPECT_EQ(image.GetWidth(), metafile ? 306 : 48) << label;
      EXPECT_EQ(image.GetBpp(), ExpectedBits(row.id, choice)) << label;
    }
  }
}

}  // namespace
