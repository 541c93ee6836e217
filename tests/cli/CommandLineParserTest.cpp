// The command line as vellumorcmd reads it: quoting and gluing, option values, clamps and refusals, and what a
// user is told about each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLineParser.h"

namespace {

// The outcome of one parse: whether the parse call returned true, the settings the parser was
// built on, and a copy of the problems it recorded. The tests read all three.
struct Parsed {
  bool parsed = false;
  CommandLineSettings settings;
  std::vector<CommandLineProblem> problems;

  // Every problem is either an error or a warning, so Warnings is simply the rest. For example,
  // two problems with one error flag set give Errors() 1 and Warnings() 1.
  int Errors() const {
    int n = 0;
    for (const CommandLineProblem& p : problems) n += p.error ? 1 : 0;
    return n;
  }
  int Warnings() const { return static_cast<int>(problems.size()) - Errors(); }
  // Each problem's text is ended with a newline. The result is only streamed into failure
  // messages, and it is empty when nothing was told.
  std::string AllText() const {
    std::string text;
    for (const CommandLineProblem& p : problems) text += p.text + "\n";
    return text;
  }
};

// The parser is built on result.settings, so the fields the line does not name keep
// CommandLineSettings' own defaults. The problems are copied out only after Parse has returned.
Parsed Parse(const std::string& line) {
  Parsed result;
  CommandLineParser parser(result.settings);
  result.parsed = parser.Parse(line);
  result.problems = parser.Problems();
  return result;
}

// The program's arguments as the program reads them.
Parsed ParseArguments(const std::vector<std::string>& args) {
  // This takes the same path as Parse, but hands the parser an argument vector. The quoting and
  // plain-word cases below depend on how that vector is read.
  Parsed result;
  CommandLineParser parser(result.settings);
  result.parsed = parser.ParseArguments(args);
  result.problems = parser.Problems();
  return result;
}

// A line of spaces counts as empty. "-a" is the shortest line that parses, which is why other
// tests use it as a base line.
TEST(CommandLineParser, EmptyOrBlankLineIsNotParsed) {
  EXPECT_FALSE(Parse("").parsed);
  EXPECT_FALSE(Parse("    ").parsed);
  EXPECT_TRUE(Parse("-a").parsed);
}

TEST(CommandLineParser, DefaultsHoldWhenNothingIsGiven) {
  // "-a" is needed only because an empty line does not parse. Every field checked below keeps its
  // default except finalMessage, which is false with -a given.
  const Parsed p = Parse("-a");
  const CommandLineSettings& s = p.settings;
  EXPECT_TRUE(s.inputItems.empty());
  EXPECT_EQ(s.outputFolder, "");
  // Format 3 is JPG, the third name in the format table below.
  EXPECT_EQ(s.format, 3);
  EXPECT_EQ(s.depthChoice, 24);
  EXPECT_EQ(s.compression, -1);
  EXPECT_EQ(s.quality, 75);
  EXPECT_EQ(s.dpiX, 150);
  EXPECT_EQ(s.dpiY, 150);
  EXPECT_EQ(s.zoom, 100);
  EXPECT_EQ(s.resizeWidth, 0);
  EXPECT_EQ(s.rotation, 0);
  EXPECT_TRUE(s.reportOn);
  EXPECT_FALSE(s.finalMessage);
  EXPECT_TRUE(p.problems.empty());
}

TEST(CommandLineParser, QuotedValueWithSpacesIsTakenWholeAndLaterOptionsStillApply) {
  // Format 4 is PNG. The option after the closing quote is still read, and no problem is recorded.
  const Parsed p = Parse(R"(-i "C:\My Files\a.pdf" -t png)");
  ASSERT_EQ(p.settings.inputItems.size(), 1u);
  EXPECT_EQ(p.settings.inputItems[0], R"(C:\My Files\a.pdf)");
  EXPECT_EQ(p.settings.format, 4);
  EXPECT_TRUE(p.problems.empty()) << p.AllText();
}

TEST(CommandLineParser, UnclosedQuoteRunsToTheEndOfTheLine) {
  // With no closing quote, "-t png" becomes part of the input value, so the format stays at its
  // default of 3.
  const Parsed p = Parse(R"(-i "a b -t png)");
  ASSERT_EQ(p.settings.inputItems.size(), 1u);
  EXPECT_EQ(p.settings.inputItems[0], "a b -t png");
  EXPECT_EQ(p.settings.format, 3);
}

TEST(CommandLineParser, TextGluedToAClosingQuoteIsSkippedAndTold) {
  // The glued "x" is dropped from the value and told once as an error. Parsing then goes on, so -t
  // png still applies.
  const Parsed p = Parse(R"(-i "a b"x -t png)");
  ASSERT_EQ(p.settings.inputItems.size(), 1u);
  EXPECT_EQ(p.settings.inputItems[0], "a b");
  EXPECT_EQ(p.settings.format, 4);
  EXPECT_EQ(p.Errors(), 1) << p.AllText();
}

TEST(CommandLineParser, InputsAccumulateAndLaterValuesWin) {
  // Each -i adds one input. -t and -o keep only their last value, so bmp (1) and "y" win.
  const Parsed p = Parse("-i a.pdf -t png -i b -t bmp -o x -o y");
  EXPECT_EQ(p.settings.inputItems, (std::vector<std::string>{"a.pdf", "b"}));
  EXPECT_EQ(p.settings.format, 1);
  EXPECT_EQ(p.settings.outputFolder, "y");
}

TEST(CommandLineParser, FlagsApplyOnlyWhenStandingAlone) {
  // Each single-character flag is given on its own and sets its field. -a is the one that leaves
  // finalMessage false.
  const Parsed all = Parse("-# -? -a -d -f -m -v");
  EXPECT_TRUE(all.settings.mirrorFolders);
  EXPECT_TRUE(all.settings.helpAsked);
  EXPECT_FALSE(all.settings.finalMessage);
  EXPECT_TRUE(all.settings.subfolders);
  EXPECT_TRUE(all.settings.overwrite);
  EXPECT_TRUE(all.settings.multipage);
  EXPECT_TRUE(all.settings.openOutputFolder);

  // A flag with a letter glued to it is refused whole. Nothing it might stand for is set, and the
  // error quotes the word as given.
  const Parsed glued = Parse("-dx");
  EXPECT_FALSE(glued.settings.subfolders);
  EXPECT_EQ(glued.Errors(), 1);
  EXPECT_NE(glued.AllText().find("-dx"), std::string::npos);

  const Parsed apart = Parse("-d -x 300");
  EXPECT_TRUE(apart.settings.subfolders);
  EXPECT_EQ(apart.settings.dpiX, 300);
  EXPECT_EQ(apart.Errors(), 0);
}

TEST(CommandLineParser, ValuedOptionWithoutItsValueLeavesTheNextOptionToBeRead) {
  // A valued option followed directly by another option takes no value. The next option is read as
  // an option, and the missing value is one error.
  const Parsed p = Parse("-o -t png");
  EXPECT_EQ(p.settings.outputFolder, "");
  EXPECT_EQ(p.settings.format, 4);
  EXPECT_EQ(p.Errors(), 1);
  EXPECT_NE(p.AllText().find("-o needs a value"), std::string::npos) << p.AllText();

  EXPECT_EQ(Parse("-t png -o").Errors(), 1);
  // An empty quoted value adds no input and counts as the missing-value error.
  EXPECT_EQ(Parse(R"(-i "")").settings.inputItems.size(), 0u);
  EXPECT_EQ(Parse(R"(-i "")").Errors(), 1);
}

TEST(CommandLineParser, ValueGluedToItsLetterIsRefused) {
  // "-ofoo" is not split into -o and foo. The output folder stays empty, and the -t that follows
  // is still read.
  const Parsed p = Parse("-ofoo -t png");
  EXPECT_EQ(p.settings.outputFolder, "");
  EXPECT_EQ(p.settings.format, 4);
  EXPECT_EQ(p.Errors(), 1);
}

TEST(CommandLineParser, PlainWordsUnknownOptionsAndLoneHyphensAreErrors) {
  // A bare word is not taken as an input. Its error mentions -i as a hint.
  const Parsed word = Parse("a.pdf -t png");
  EXPECT_TRUE(word.settings.inputItems.empty());
  EXPECT_EQ(word.settings.format, 4);
  EXPECT_EQ(word.Errors(), 1);
  EXPECT_NE(word.AllText().find("-i"), std::string::npos);

  // The value after an unknown option is not told about a second time.
  const Parsed unknown = Parse("-k 5 -t png");
  EXPECT_EQ(unknown.settings.format, 4);
  EXPECT_EQ(unknown.Errors(), 1) << unknown.AllText();

  // A lone hyphen is one error, whether it stands alone or between other options.
  EXPECT_EQ(Parse("-").Errors(), 1);
  EXPECT_EQ(Parse("-t png - -a").Errors(), 1);
  EXPECT_FALSE(Parse("-t png - -a").settings.finalMessage);
}

TEST(CommandLineParser, NumbersAreClampedWithAWarningAndChoicesOutsideTheirSetRefused) {
  // Each case says whether the line should produce nothing, exactly one warning, or exactly one
  // error.
  enum Told { kNothing, kWarning, kError };
  struct Case {
    const char* line;
    // A pointer to a member lets one loop check a different settings field for each case.
    int32_t CommandLineSettings::*field;
    int32_t expected;
    Told told;
  };
  // Numbers out of range are clamped with a warning: dpi to 72..600, zoom to at least 50, width to
  // at least 10, height to at most 5000, quality to 1..100. A value too large for an int also
  // clamps to 600. Non-numbers such as "300dpi", and choices outside their set (depth 16, rotation
  // 45, format abc), are errors that keep the default. Names match in any case, and spaces inside
  // quotes are trimmed.
  const Case cases[] = {
      {"-x 50", &CommandLineSettings::dpiX, 72, kWarning},
      {"-x 900", &CommandLineSettings::dpiX, 600, kWarning},
      {"-y 300", &CommandLineSettings::dpiY, 300, kNothing},
      {"-x 99999999999999", &CommandLineSettings::dpiX, 600, kWarning},
      {"-z 20", &CommandLineSettings::zoom, 50, kWarning},
      {"-z 200", &CommandLineSettings::zoom, 200, kNothing},
      {"-w 5 -h 20", &CommandLineSettings::resizeWidth, 10, kWarning},
      {"-w 20 -h 9000", &CommandLineSettings::resizeHeight, 5000, kWarning},
      {"-q 0", &CommandLineSettings::quality, 1, kWarning},
      {"-q 101", &CommandLineSettings::quality, 100, kWarning},
      {R"(-q " 90 ")", &CommandLineSettings::quality, 90, kNothing},
      {"-b 16", &CommandLineSettings::depthChoice, 24, kError},
      {"-b 7", &CommandLineSettings::depthChoice, 7, kNothing},
      {"-b 1", &CommandLineSettings::depthChoice, 1, kNothing},
      {"-g 45", &CommandLineSettings::rotation, 0, kError},
      {"-g 270", &CommandLineSettings::rotation, 270, kNothing},
      {"-c deflate", &CommandLineSettings::compression, 2, kError},
      {"-c zip", &CommandLineSettings::compression, 7, kNothing},
      {"-c PackBits", &CommandLineSettings::compression, 3, kNothing},
      {"-c JPG", &CommandLineSettings::compression, 2, kNothing},
      {"-t abc", &CommandLineSettings::format, 3, kError},
      {"-t tiff", &CommandLineSettings::format, 6, kNothing},
      {"-t TIF", &CommandLineSettings::format, 6, kNothing},
      {"-t JPEG", &CommandLineSettings::format, 3, kNothing},
      {"-t vicar", &CommandLineSettings::format, 38, kNothing},
      {R"(-t " png ")", &CommandLineSettings::format, 4, kNothing},
      {"-x 300dpi", &CommandLineSettings::dpiX, 150, kError},
      {"-q high", &CommandLineSettings::quality, 75, kError},
  };
  // Besides the field's value, each case must produce exactly the kind of problem it names and
  // none of the other kind.
  for (const Case& c : cases) {
    const Parsed p = Parse(c.line);
    EXPECT_EQ(p.settings.*c.field, c.expected) << c.line;
    EXPECT_EQ(p.Errors(), c.told == kError ? 1 : 0) << c.line << ": " << p.AllText();
    EXPECT_EQ(p.Warnings(), c.told == kWarning ? 1 : 0) << c.line << ": " << p.AllText();
  }
}

TEST(CommandLineParser, EveryFormatNameSelectsItsId) {
  // The format ids run from 1 to 52 in the order of this list. The list mixes upper and lower
  // case, so a match must ignore case.
  const char* names[] = {"BMP", "GIF", "JPG", "PNG", "ICO", "TIF", "TGA", "PCX", "WBMP", "WMF", "JP2",
                         "JPC", "PGX", "PNM", "RAS", "JBG", "MNG", "SKA", "DCX", "EMF", "PSD", "fits",
                         "xpm", "xbm", "viff", "pcl", "ps", "eps", "ps2", "eps2", "ps3", "eps3", "pdb",
                         "art", "jng", "palm", "sgi", "VICAR", "sun", "ptif", "ppm", "pgm", "pbm", "pam",
                         "pict", "pcd", "epsf", "mat", "fax", "dpx", "dib", "avs"};
  // The index is id - 1 because ids start at 1. An empty name and a mere prefix such as "pn" both
  // give 0.
  for (int32_t id = 1; id <= 52; ++id) EXPECT_EQ(CommandLineParser::FormatCodeFromName(names[id - 1]), id);
  EXPECT_EQ(CommandLineParser::FormatCodeFromName(""), 0);
  EXPECT_EQ(CommandLineParser::FormatCodeFromName("pn"), 0);
}

TEST(CommandLineParser, PageSelectionIsCheckedBeforeAnythingRuns) {
  // Page words and lists are checked while the line is parsed and stored exactly as given. An
  // invalid selection is an error that quotes it.
  EXPECT_EQ(Parse("-e first").Errors(), 0);
  EXPECT_EQ(Parse("-e ODD").Errors(), 0);
  EXPECT_EQ(Parse("-e 1,3,5-7,9-").settings.pageSelection, "1,3,5-7,9-");
  EXPECT_EQ(Parse("-e 1,3,5-7,9-").Errors(), 0);
  const Parsed bad = Parse("-e abc");
  EXPECT_EQ(bad.Errors(), 1);
  EXPECT_NE(bad.AllText().find("abc"), std::string::npos);
}

TEST(CommandLineParser, ReportOption) {
  // "off" turns the report off in any case. Any other value is taken as the report path.
  EXPECT_FALSE(Parse("-l off").settings.reportOn);
  EXPECT_FALSE(Parse("-l OFF").settings.reportOn);
  const Parsed path = Parse("-l logs/run.log");
  EXPECT_TRUE(path.settings.reportOn);
  EXPECT_EQ(path.settings.reportPath, "logs/run.log");
  // -l alone, or with the next option straight after it, puts the report back at its default place.
  const Parsed reset = Parse("-l x.log -l -a");
  EXPECT_TRUE(reset.settings.reportOn);
  EXPECT_EQ(reset.settings.reportPath, "");
  EXPECT_EQ(reset.Errors(), 0);
  const Parsed again = Parse("-l off -l");
  EXPECT_TRUE(again.settings.reportOn);
}

TEST(CommandLineParser, PasswordsAreKeptWhole) {
  // A 200-character password and one holding a space are both kept unchanged.
  const std::string longPassword(200, 'p');
  const Parsed p = Parse(R"(-u "two words" -n )" + longPassword);
  EXPECT_EQ(p.settings.firstPassword, "two words");
  EXPECT_EQ(p.settings.secondPassword, longPassword);
}

TEST(CommandLineParser, OptionsThatNeedEachOtherAreToldWhenAlone) {
  // Options that depend on another option give one warning when the other is missing: -w without
  // -h, -# with -d but no -o, and -m with a format other than TIFF.
  EXPECT_EQ(Parse("-w 100").Warnings(), 1);
  EXPECT_EQ(Parse("-w 100 -h 100").Warnings(), 0);
  EXPECT_EQ(Parse("-# -d").Warnings(), 1);
  EXPECT_EQ(Parse("-# -d -o out").Warnings(), 0);
  EXPECT_EQ(Parse("-m -t png").Warnings(), 1);
  EXPECT_EQ(Parse("-m -t tif").Warnings(), 0);
}

TEST(JoinArguments, QuotesArgumentsWithSpacesSoTheyStayOneValue) {
  // Arguments holding spaces, and empty arguments, are put in double quotes. A lone inner quote
  // stays bare. Parsing the joined line gives back the same values.
  const std::vector<std::string> args = {"-i", "/tmp/my files/a.pdf", "-o", "", "-t", "png", "-u", "p\"q"};
  const std::string line = JoinArguments(args);
  EXPECT_EQ(line, R"(-i "/tmp/my files/a.pdf" -o "" -t png -u p"q)");
  const Parsed p = Parse(line);
  ASSERT_EQ(p.settings.inputItems.size(), 1u);
  EXPECT_EQ(p.settings.inputItems[0], "/tmp/my files/a.pdf");
  EXPECT_EQ(p.settings.format, 4);
  EXPECT_EQ(p.settings.firstPassword, "p\"q");
  EXPECT_EQ(JoinArguments({}), "");
}

// Arguments of nothing but spaces are a line of spaces, which is an empty line; one among others is a word.
TEST(JoinArguments, BlankArgumentsAloneMakeAnEmptyLine) {
  // Arguments that are only blank join to an empty string, which does not parse. A blank argument
  // next to a real one is kept in quotes, so it stays a word.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"   "}, std::vector<std::string>{" "}, std::vector<std::string>{"", "  "}}) {
    EXPECT_EQ(JoinArguments(args), "");
    EXPECT_FALSE(Parse(JoinArguments(args)).parsed);
  }
  EXPECT_EQ(JoinArguments({"-a", "   "}), R"(-a "   ")");
}

// A plain word is told once, as it was given: one that holds spaces is one word, without the quotes the joined line
// put around it; so is the text glued to a value's closing quote, and the value of an unknown option is skipped
// whole.
TEST(CommandLineParser, PlainWordsAreToldAsTheyWereGiven) {
  // Each case lists every error text in order, compared exactly. Only the cases with more than two
  // arguments contain "-t png", which is why the format check expects 4 there and 3 otherwise.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> errors;
  } cases[] = {
      {{"a.pdf"}, {R"("a.pdf" is not an option (give input files and folders with -i).)"}},
      {{"-a", "my file.pdf"}, {R"("my file.pdf" is not an option (give input files and folders with -i).)"}},
      {{"-a", "   "}, {R"("   " is not an option (give input files and folders with -i).)"}},
      {{"-a", ""}, {R"("" is not an option (give input files and folders with -i).)"}},
      {{"-k", "a b", "-t", "png"}, {R"(Unknown option "-k".)"}},
      // Double quotes inside an argument are part of it: the word is told once, quotes and all.
      {{"-a", R"("x y")"}, {R"(""x y"" is not an option (give input files and folders with -i).)"}},
      {{"-a", R"("x")"}, {R"(""x"" is not an option (give input files and folders with -i).)"}},
      {{"-k", R"("a b")", "-t", "png"}, {R"(Unknown option "-k".)"}},
  };
  for (const Case& c : cases) {
    const Parsed p = ParseArguments(c.args);
    std::vector<std::string> errors;
    for (const CommandLineProblem& problem : p.problems) {
      if (problem.error) errors.push_back(problem.text);
    }
    EXPECT_EQ(errors, c.errors) << JoinArguments(c.args);
    EXPECT_EQ(p.settings.format, c.args.size() > 2 ? 4 : 3) << JoinArguments(c.args);
  }
  // This must be the only problem recorded, and its text is compared whole.
  const Parsed glued = Parse(R"(-i "a b"x -t png)");
  ASSERT_EQ(glued.problems.size(), 1u);
  EXPECT_EQ(glued.problems[0].text, R"(Text glued to the closing quote of a value is ignored: "x".)");
}

// A value that holds double quotes, a name such as my "best" file.pdf, is the value as it was given.
TEST(CommandLineParser, ValuesHoldingQuotesAreTakenAsGiven) {
  // Going through the argument vector, a value that holds double quotes is kept exactly as given,
  // and no problem is recorded.
  const Parsed p = ParseArguments({"-i", R"(my "best" file.pdf)", "-i", R"("x y".pdf)", "-o", R"(o"ut)", "-u",
                                   R"("secret")", "-t", "png"});
  EXPECT_EQ(p.settings.inputItems, (std::vector<std::string>{R"(my "best" file.pdf)", R"("x y".pdf)"}));
  EXPECT_EQ(p.settings.outputFolder, R"(o"ut)");
  EXPECT_EQ(p.settings.firstPassword, R"("secret")");
  EXPECT_EQ(p.settings.format, 4);
  EXPECT_TRUE(p.problems.empty()) << p.AllText();
}

TEST(JoinArguments, HyphenValuesAfterValuedOptionsStayValues) {
  // A hyphen-led argument after a valued option is quoted so the parser reads it as a value. "-t"
  // after "-o" stays bare, so it is read as an option and -o is left without a value.
  EXPECT_EQ(JoinArguments({"-e", "-3", "-u", "-secret", "-o", "-t", "png", "-a", "-b"}),
            R"(-e "-3" -u "-secret" -o -t png -a -b)");
  const Parsed p = Parse(JoinArguments({"-e", "-3", "-u", "-secret", "-o", "-t", "png"}));
  EXPECT_EQ(p.settings.pageSelection, "-3");
  EXPECT_EQ(p.settings.firstPassword, "-secret");
  EXPECT_EQ(p.settings.outputFolder, "");
  EXPECT_EQ(p.settings.format, 4);
  EXPECT_EQ(p.Errors(), 1) << p.AllText();  // -o has no value
}

}  // namespace
