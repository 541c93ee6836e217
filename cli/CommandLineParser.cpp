/*
 * Turns a command line into CommandLineSettings and a list of problems. ParseArguments first joins
 * the program's arguments with JoinArguments, which quotes values that would otherwise be misread
 * and records where arguments holding a double quote sit. Parse then moves the view rest_ through
 * that line one token per pass. NextOptionToken, TakeFlagOption and TakeValuedOption consume the
 * text, and ApplyFlag, ApplyValue or ApplyMissingValue store what was read. Two flags carry state
 * from one token to the next: the closing quote of a value, and the value of an unknown option.
 * CheckCombinations runs once after the whole line is read.
 */
#include "cli/CommandLineParser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/AsciiCase.h"
#include "convert/OutputFormatTable.h"
#include "convert/PageRangeParser.h"

namespace {

// Options that take no value, then options that take one; a letter in neither is reported as an
// unknown option.
constexpr const char* kFlagLetters = "#?adfmv";
constexpr const char* kValuedLetters = "bceghilnoqtuwxyz";

bool EqualsNoCase(std::string_view a, const char* b) {
  return EqualsIgnoringAsciiCase(a, b);
}

// The '\0' test is needed because strchr also finds the string's terminator, so a missing letter
// would otherwise count as a member of either set.
bool IsOneOf(char letter, const char* letters) { return letter != '\0' && std::strchr(letters, letter) != nullptr; }

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  return quoted;
}

std::string Option(char letter) { return std::string("-") + letter; }

}  // namespace

void CommandLineParser::TrimSpacesInPlace(std::string& text) {
  const std::string_view trimmed = TrimSpaces(text);
  text = std::string(trimmed);
}

// Each format is compared by its name and by its alias when it has one, and the first match wins;
// 0 means no format matched.
int32_t CommandLineParser::FormatCodeFromName(std::string_view name) {
  for (const OutputFormat& format : AllOutputFormats()) {
    if (EqualsNoCase(name, format.name) || (format.alias && EqualsNoCase(name, format.alias))) return format.id;
  }
  return 0;
}

// JPG and JPEG give the same code; any name not in the table gives -1, which ApplyValue reports as
// an unknown compression.
int32_t CommandLineParser::CompressionCodeFromName(std::string_view name) {
  static constexpr struct {
    const char* name;
    int32_t code;
  } kNames[] = {{"NONE", kCompressionNone},       {"LZW", kCompressionLzw},       {"JPG", kCompressionJpeg},
                {"JPEG", kCompressionJpeg},       {"PACKBITS", kCompressionPackBits}, {"G4", kCompressionGroup4},
                {"G3", kCompressionGroup3},       {"RLE", kCompressionRle},       {"ZIP", kCompressionZip}};
  for (const auto& entry : kNames) {
    if (EqualsNoCase(name, entry.name)) return entry.code;
  }
  return -1;
}

bool CommandLineParser::IsNamedPageSelection(std::string_view text) {
  return EqualsNoCase(text, "first") || EqualsNoCase(text, "last") || EqualsNoCase(text, "odd") ||
         EqualsNoCase(text, "even");
}

// Warnings alone never make this true; only an entry marked as an error does.
bool CommandLineParser::HasErrors() const {
  for (const CommandLineProblem& problem : problems_) {
    if (problem.error) return true;
  }
  return false;
}

void CommandLineParser::Error(std::string text) { problems_.push_back({true, std::move(text)}); }
void CommandLineParser::Warning(std::string text) { problems_.push_back({false, std::move(text)}); }

void CommandLineParser::TrimRest() { rest_ = TrimSpaces(rest_); }

// Runs up to the first space, or to the end of the rest when there is no space.
std::string_view CommandLineParser::CurrentToken() const { return rest_.substr(0, rest_.find(' ')); }

// Drops the token and the spaces that follow it; when no space follows, the rest becomes empty.
void CommandLineParser::SkipToken() {
  const size_t space = rest_.find(' ');
  rest_ = space == std::string_view::npos ? std::string_view() : TrimSpaces(rest_.substr(space));
}

// The rest's offset in the line is taken by pointer difference, so rest_ has to be a view into
// line_. The emptiness test runs first because a reset, empty rest_ points nowhere in the line.
const QuotedArgument* CommandLineParser::ArgumentAtRest() const {
  if (quotedArguments_.empty() || rest_.empty()) return nullptr;
  const size_t at = static_cast<size_t>(rest_.data() - line_.data());
  for (const QuotedArgument& argument : quotedArguments_) {
    if (argument.begin == at) return &argument;
  }
  return nullptr;
}

// The rest starts just after the argument's closing character in the line; the loop in Parse trims
// the space that follows.
void CommandLineParser::SkipArgument(const QuotedArgument& argument) { rest_ = line_.substr(argument.end); }

// Offsets in quotedArguments_ hold only for this joined line, so they are cleared afterwards and a
// later plain Parse call sees none.
bool CommandLineParser::ParseArguments(const std::vector<std::string>& args) {
  std::vector<QuotedArgument> quoted;
  const std::string line = JoinArguments(args, &quoted);
  quotedArguments_ = std::move(quoted);
  const bool parsed = Parse(line);
  quotedArguments_.clear();
  return parsed;
}

bool CommandLineParser::Parse(std::string_view line) {
  line_ = line;
  rest_ = TrimSpaces(line);
  // An empty line sets nothing and returns false, which stands for "no arguments" rather than an
  // error.
  if (rest_.empty()) return false;
  while (!rest_.empty()) {
    if (NextOptionToken()) {
      // A hyphen followed by a space ("- x") leaves a space here; that case falls to the
      // lone-hyphen error below.
      const char letter = rest_.empty() ? '\0' : rest_.front();
      if (IsOneOf(letter, kFlagLetters)) {
        // The token is copied before TakeFlagOption consumes it. For "-ab" the message then names
        // "-ab" and says that -a takes no value.
        const std::string token(CurrentToken());
        if (TakeFlagOption()) {
          ApplyFlag(letter);
        } else {
          Error(Quoted("-" + token) + " is not an option: " + Option(letter) + " takes no value.");
        }
      } else if (IsOneOf(letter, kValuedLetters)) {
        const std::string token(CurrentToken());
        std::string value;
        switch (TakeValuedOption(value)) {
          case ValueResult::kTaken: ApplyValue(letter, value); break;
          case ValueResult::kMissing: ApplyMissingValue(letter); break;
          // For example "-q80" is refused, and the whole token is skipped.
          case ValueResult::kGlued:
            Error(Quoted("-" + token) + " is not an option: put a space between " + Option(letter) +
                  " and its value.");
            break;
        }
      } else {
        if (letter == ' ' || letter == '\0') {
          Error("A lone \"-\" is not an option.");
        } else {
          const std::string token(CurrentToken());
          Error("Unknown option " + Quoted("-" + token) + ".");
          // Marks the next plain word as this option's value, so "-k 5" reports only "-k" and not
          // "5" as well.
          afterUnknownOption_ = true;
        }
        SkipToken();
      }
    }
    TrimRest();
  }
  // This step runs even when errors were found, and Parse still returns true; callers check
  // HasErrors to decide whether to run.
  CheckCombinations();
  return true;
}

void CommandLineParser::CheckCombinations() {
  // Only a warning: both values stay as given.
  if ((settings_.resizeWidth > 0) != (settings_.resizeHeight > 0)) {
    Warning("-w and -h go together: with only one of them the pages keep their size.");
  }
  if (settings_.mirrorFolders && (!settings_.subfolders || settings_.outputFolder.empty())) {
    Warning("-# mirrors folder trees only together with -d and -o; it is ignored.");
  }
  if (settings_.multipage && !FindOutputFormat(settings_.format).multipage) {
    Warning("-m makes multipage files only with -t tif; it is ignored.");
  }
}

// Returns true with rest_ just past the hyphen. It returns false after it has consumed a plain
// word. The two carried flags are read and cleared first, so they only affect the token that
// directly follows.
bool CommandLineParser::NextOptionToken() {
  const bool closingQuote = afterQuotedValue_;
  const bool unknownValue = afterUnknownOption_;
  afterQuotedValue_ = false;
  afterUnknownOption_ = false;
  // A "-" that is the whole rest is an error, and the rest is emptied, which ends the loop in
  // Parse.
  if (rest_ == "-") {
    Error("A lone \"-\" is not an option.");
    rest_ = {};
    return false;
  }
  if (rest_.front() == '-') {
    rest_.remove_prefix(1);
    return true;
  }
  // A plain word: inputs come only through -i, so it carries no meaning. The closing quote of a value is one
  // too, and is only worth a word when something is glued to it.
  if (closingQuote) {
    const std::string_view token = CurrentToken();
    // For `-o "a b"x` the rest here is `"x`, so the error names "x"; a quote that stands alone is
    // skipped silently.
    if (token.size() > 1) {
      Error("Text glued to the closing quote of a value is ignored: " + Quoted(token.substr(1)) + ".");
    }
    SkipToken();
    return false;
  }
  // A word in quotes (an argument that holds spaces) is one word, told as it was given, without the quotes; an
  // argument that holds quotes of its own is one word too, quotes and all.
  std::string_view word = CurrentToken();
  if (const QuotedArgument* argument = ArgumentAtRest()) {
    word = argument->text;
    SkipArgument(*argument);
  } else if (rest_.front() == '"') {
    const size_t quote = rest_.find('"', 1);
    word = rest_.substr(1, quote == std::string_view::npos ? std::string_view::npos : quote - 1);
    rest_ = quote == std::string_view::npos ? std::string_view() : rest_.substr(quote + 1);
  } else {
    SkipToken();
  }
  if (!unknownValue) Error(Quoted(word) + " is not an option (give input files and folders with -i).");
  return false;
}

bool CommandLineParser::TakeFlagOption() {
  // A flag stands alone only when its letter is last or followed by a space; otherwise the whole
  // token is dropped and false is returned.
  if (rest_.size() == 1 || rest_[1] == ' ') {
    rest_.remove_prefix(1);
    TrimRest();
    return true;
  }
  SkipToken();
  return false;
}

CommandLineParser::ValueResult CommandLineParser::TakeValuedOption(std::string& value) {
  // A letter followed by text is "glued", such as "-q80". A letter at the very end of the line has
  // no value.
  if (rest_.size() > 1 && rest_[1] != ' ') {
    SkipToken();
    return ValueResult::kGlued;
  }
  if (rest_.size() == 1) {
    rest_ = {};
    return ValueResult::kMissing;
  }
  rest_.remove_prefix(1);
  TrimRest();
  // A hyphen here starts the next option, which is then read as such.
  if (rest_.empty() || rest_.front() == '-') return ValueResult::kMissing;
  // An argument that held a double quote is taken whole, so a password such as a"b survives
  // intact.
  if (const QuotedArgument* argument = ArgumentAtRest()) {
    value = argument->text;
    SkipArgument(*argument);
  } else if (rest_.front() == '"') {
    rest_.remove_prefix(1);
    const size_t quote = rest_.find('"');
    // The value runs to the closing quote, or to the end of the line when there is none.
    value.assign(rest_.substr(0, quote));
    // The rest starts at the closing quote, read next as a plain word.
    rest_ = quote == std::string_view::npos ? std::string_view() : rest_.substr(quote);
    afterQuotedValue_ = quote != std::string_view::npos;
  } else {
    const size_t space = rest_.find(' ');
    value.assign(rest_.substr(0, space));
    rest_ = space == std::string_view::npos ? std::string_view() : rest_.substr(space);
  }
  // An empty quoted value (`-o ""`) counts as missing, so `-l ""` behaves like -l alone.
  return value.empty() ? ValueResult::kMissing : ValueResult::kTaken;
}

// Flags only ever set their setting, so repeating one changes nothing and no flag can undo
// another.
void CommandLineParser::ApplyFlag(char letter) {
  switch (letter) {
    case '#': settings_.mirrorFolders = true; break;
    case '?': settings_.helpAsked = true; break;
    case 'a': settings_.finalMessage = false; break;
    case 'd': settings_.subfolders = true; break;
    case 'f': settings_.overwrite = true; break;
    case 'm': settings_.multipage = true; break;
    case 'v': settings_.openOutputFolder = true; break;
    default: break;
  }
}

void CommandLineParser::ApplyMissingValue(char letter) {
  if (letter == 'l') {
    // -l alone asks for the report at its default place.
    settings_.reportOn = true;
    // An earlier "-l path" is forgotten here, so the report goes back to its default place.
    settings_.reportPath.clear();
    return;
  }
  Error(Option(letter) + " needs a value.");
}

// Spaces around the value are ignored and one sign is allowed: " +12 " gives 12. "1.5" and "12a"
// are refused, and then *number is left unchanged.
bool CommandLineParser::ReadNumber(char letter, const std::string& value, int32_t* number) {
  const std::string_view text = TrimSpaces(value);
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    Error(Option(letter) + " needs a whole number, not " + Quoted(value) + ".");
    return false;
  }
  // Saturates: a number too long for 32 bits is as far out of range as the largest one.
  int64_t n = 0;
  for (char ch : digits) {
    // The check runs after each digit, so n, which is 64-bit, never gets past 10 times INT32_MAX
    // before it stops. "-99999999999" gives -INT32_MAX.
    n = n * 10 + (ch - '0');
    if (n > INT32_MAX) {
      n = INT32_MAX;
      break;
    }
  }
  *number = static_cast<int32_t>(negative ? -n : n);
  return true;
}

void CommandLineParser::ReadClamped(char letter, const std::string& value, int32_t low, int32_t high,
                                    const char* what, int32_t* out) {
  int32_t n = 0;
  if (!ReadNumber(letter, value, &n)) return;
  // For example "-q 150" stores 100 and warns "-q 150: the quality is 1 to 100; 100 is used."
  const int32_t clamped = n < low ? low : n > high ? high : n;
  if (clamped != n) {
    Warning(Option(letter) + " " + std::to_string(n) + ": the " + what + " is " + std::to_string(low) + " to " +
            std::to_string(high) + "; " + std::to_string(clamped) + " is used.");
  }
  *out = clamped;
}

void CommandLineParser::ApplyValue(char letter, const std::string& value) {
  switch (letter) {
    // Each -i is added, so inputs stay in the order given.
    case 'i': settings_.inputItems.push_back(value); break;
    case 'o': settings_.outputFolder = value; break;
    case 't': {
      const int32_t format = FormatCodeFromName(TrimSpaces(value));
      // An unknown name still sets the format, to JPG, next to the error.
      settings_.format = format != 0 ? format : static_cast<int32_t>(kFormatJpg);
      if (format == 0) Error("Unknown output format " + Quoted(value) + ".");
      break;
    }
    case 'e': {
      // Only the syntax is checked here; the selection is stored even when it is refused.
      settings_.pageSelection = value;
      // The list's syntax does not depend on the document, so a wrong one is found before anything runs.
      PageRangeParser check;
      if (!IsNamedPageSelection(value) && !check.Parse(value.c_str(), 1, true)) {
        Error("Page selection " + Quoted(value) + " is not first, last, odd, even or a page list such as 1,3,5-7 (" +
              check.ErrorText() + ").");
      }
      break;
    }
    case 'b': {
      int32_t depth = 0;
      // A value that is not a number leaves the earlier depth in place; a number that is not a
      // known depth falls back to 24 with an error.
      if (!ReadNumber(letter, value, &depth)) break;
      const bool known = depth == kDepthBilevel || depth == kDepthGray4 || depth == kDepthColor4 ||
                         depth == kDepthGray8 || depth == kDepthColor8 || depth == kDepthTrueColor;
      settings_.depthChoice = known ? depth : static_cast<int32_t>(kDepthTrueColor);
      if (!known) Error("-b " + value + ": the depth is one of 1, 3 (4-bit gray), 4, 7 (8-bit gray), 8 or 24.");
      break;
    }
    case 'c': {
      const int32_t code = CompressionCodeFromName(value);
      settings_.compression = code >= 0 ? code : static_cast<int32_t>(kCompressionJpeg);
      if (code < 0) {
        Error("Unknown compression " + Quoted(value) + " (NONE, LZW, JPG, JPEG, PACKBITS, G4, G3, RLE or ZIP).");
      }
      break;
    }
    case 'q': ReadClamped(letter, value, 1, 100, "quality", &settings_.quality); break;
    case 'x': ReadClamped(letter, value, 72, 600, "resolution", &settings_.dpiX); break;
    case 'y': ReadClamped(letter, value, 72, 600, "resolution", &settings_.dpiY); break;
    case 'z': ReadClamped(letter, value, 50, 200, "zoom", &settings_.zoom); break;
    case 'w': ReadClamped(letter, value, 10, 5000, "width", &settings_.resizeWidth); break;
    case 'h': ReadClamped(letter, value, 10, 5000, "height", &settings_.resizeHeight); break;
    case 'g': {
      int32_t degrees = 0;
      if (!ReadNumber(letter, value, &degrees)) break;
      const bool known = degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
      settings_.rotation = known ? degrees : 0;
      if (!known) Error("-g " + value + ": the rotation is 0, 90, 180 or 270.");
      break;
    }
    case 'u': settings_.firstPassword = value; break;
    case 'n': settings_.secondPassword = value; break;
    case 'l':
      // "off" is matched without regard to case, so "OFF" turns the report off; any other value is
      // taken as the report's path.
      if (EqualsNoCase(value, "off")) {
        settings_.reportOn = false;
      } else {
        settings_.reportOn = true;
        settings_.reportPath = value;
      }
      break;
    default: break;
  }
}

std::string JoinArguments(const std::vector<std::string>& args) { return JoinArguments(args, nullptr); }

std::string JoinArguments(const std::vector<std::string>& args, std::vector<QuotedArgument>* quoted) {
  // Arguments of nothing but spaces make a line of spaces, which is an empty line: the usage, not a mistake.
  const bool blank = std::all_of(
      args.begin(), args.end(), [](const std::string& arg) { return arg.find_first_not_of(' ') == std::string::npos; });
  // This check also covers an empty argument list; the empty line then makes Parse return false.
  if (blank) return std::string();
  std::string line;
  bool valueMayFollow = false;
  for (const std::string& arg : args) {
    if (!line.empty()) line += ' ';
    // Only exactly a hyphen and a known letter counts here: "-t" does, "-t5" and "-k" do not.
    const bool optionToken =
        arg.size() == 2 && arg[0] == '-' && (IsOneOf(arg[1], kFlagLetters) || IsOneOf(arg[1], kValuedLetters));
    // A value that starts with a hyphen but is no option (a page list "-3", a password "-abc") would be read as
    // the start of an option; quoted, it stays the value it plainly is.
    const bool hyphenValue = valueMayFollow && !optionToken && !arg.empty() && arg[0] == '-';
    // Taken before the opening quote is added, so begin is where the rest starts when the parser
    // reaches this argument.
    const size_t begin = line.size();
    if (arg.empty() || arg.find(' ') != std::string::npos || hyphenValue) {
      line += '"' + arg + '"';
    } else {
      line += arg;
    }
    // For the arguments -u and a"b, the line is `-u a"b` and the record is begin 3, end 6.
    if (quoted != nullptr && arg.find('"') != std::string::npos) quoted->push_back({begin, line.size(), arg});
    // A hyphen value is quoted only right after a valued option: with -e followed by -3 the line
    // is `-e "-3"`, while with -e followed by -t, -t stays an option and -e gets no value.
    valueMayFollow = optionToken && IsOneOf(arg[1], kValuedLetters);
  }
  return line;
}
