// The engine settings file: one command per line, tokens split at white space or quoted with " or ', "#" at the
// start of a line for comments. Problems are reported and leave the line without effect.
//
// Commands (every one takes exactly the tokens shown):
//   include FILE                              read another settings file here (at most 16 levels deep)
//   glyph-names FILE                          glyph-name file: its lines "HEX NAME" (e.g. "0041 A") add to,
//                                             or replace in, the glyph list
//   collection-to-unicode COLLECTION FILE     CID-to-Unicode file of a character collection
//   font-unicode-remap FRAGMENT FILE          Unicode remap file of fonts whose name contains FRAGMENT
//   cmap-folder COLLECTION FOLDER             one more CMap folder of a collection
//   to-unicode-folder FOLDER                  one more folder of to-Unicode files
//   font-file FONTNAME FILE                   the file of a font (a later line for the same font wins)
//   font-folder FOLDER                        one more folder searched for fonts by name
//   collection-font-file COLLECTION FILE      the font file of a character collection
//   font-engine, hinting-off, glyph-antialias, vector-antialias, stroke-adjust, draw-annotations,
//   map-numeric-glyph-names, map-unmapped-codes, trace-operators    yes | no
//   screen-type dispersed | clustered | stochastic-clustered
//   screen-size, screen-dot-radius            integer
//   screen-gamma, screen-black-threshold, screen-white-threshold, min-stroke-width    real
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/FileHelpers.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/ReportError.h"

namespace {

// A settings line holds at most this many bytes; a longer line is read in pieces.
constexpr int32_t kSettingsLineLimit = 511;
// A glyph-name file line holds at most 255 bytes.
constexpr int32_t kGlyphLineLimit = 256;
constexpr int32_t kSettingsErrorCategory = 2;

// The tokens of one line; deletes them with itself.
class TokenList {
 public:
  TokenList() = default;
  ~TokenList() {
    for (int32_t i = 0; i < list_.GetCount(); ++i) delete Get(i);
  }
  TokenList(const TokenList&) = delete;
  TokenList& operator=(const TokenList&) = delete;

  void Add(const char* bytes, int32_t n) {
    auto token = std::make_unique<ByteString>(bytes, n);
    list_.Append(token.get());
    token.release();
  }
  int32_t GetCount() const { return list_.GetCount(); }
  const ByteString* Get(int32_t i) const { return static_cast<const ByteString*>(list_.Get(i)); }
  const PointerList* GetList() const { return &list_; }

 private:
  PointerList list_;
};

bool IsSettingsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void Tokenise(const char* line, TokenList* tokens) {
  // The line's own end (CR, LF) belongs to no token, not even to a quote left open.
  const char* end = line + std::strlen(line);
  while (end > line && (end[-1] == '\n' || end[-1] == '\r')) --end;
  const char* p = line;
  for (;;) {
    while (p < end && IsSettingsSpace(*p)) ++p;
    if (p == end) return;
    if (*p == '"' || *p == '\'') {
      // Runs to the matching quote or the end of the line; there is no escape character.
      char quote = *p++;
      const char* start = p;
      while (p < end && *p != quote) ++p;
      tokens->Add(start, static_cast<int32_t>(p - start));
      if (p < end) ++p;
    } else {
      const char* start = p;
      while (p < end && !IsSettingsSpace(*p)) ++p;
      tokens->Add(start, static_cast<int32_t>(p - start));
    }
  }
}

bool ParseYesNo(const ByteString* token, int32_t* value) {
  if (token->CompareCString("yes") == 0) {
    *value = 1;
    return true;
  }
  if (token->CompareCString("no") == 0) {
    *value = 0;
    return true;
  }
  return false;
}

// An optional "-" and decimal digits only ("-" alone gives 0); values beyond 32 bits are held at the limit.
bool ParseInteger(const ByteString* token, int32_t* value) {
  int32_t n = token->GetLength();
  if (n == 0) return false;
  int32_t i = token->GetChar(0) == '-' ? 1 : 0;
  int64_t v = 0;
  for (int32_t k = i; k < n; ++k) {
    char c = token->GetChar(k);
    if (c < '0' || c > '9') return false;
    if (v <= INT32_MAX) v = v * 10 + (c - '0');
  }
  if (i == 1) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *value = static_cast<int32_t>(v);
  return true;
}

// An optional "-" followed by decimal digits and "." characters only; what follows a second "." is ignored,
// and a token without digits ("-", ".") gives 0.
bool ParseReal(const ByteString* token, double* value) {
  int32_t n = token->GetLength();
  if (n == 0) return false;
  int32_t i = token->GetChar(0) == '-' ? 1 : 0;
  int32_t end = n;
  bool point = false;
  for (int32_t k = i; k < n; ++k) {
    char c = token->GetChar(k);
    if (c == '.') {
      if (point && end == n) end = k;
      point = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  double v = 0.0;
  // from_chars reads the number the same way whatever the process locale says about decimal points.
  std::from_chars_result r = std::from_chars(token->GetData(), token->GetData() + end, v);
  *value = (r.ec == std::errc()) ? v : 0.0;
  return true;
}

// A glyph-name file's number: hexadecimal digits only, no larger than the last Unicode code point.
bool ParseGlyphCode(const char* token, int32_t* code) {
  if (*token == '\0') return false;
  int32_t v = 0;
  for (const char* p = token; *p != '\0'; ++p) {
    int32_t digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (*p >= 'a' && *p <= 'f') {
      digit = *p - 'a' + 10;
    } else if (*p >= 'A' && *p <= 'F') {
      digit = *p - 'A' + 10;
    } else {
      return false;
    }
    v = v * 16 + digit;
    if (v > 0x10FFFF) return false;
  }
  *code = v;
  return true;
}

bool IsGlyphDelimiter(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits a glyph-name file line into its first two tokens (in place); false with fewer than two.
bool SplitGlyphLine(char* line, char** number, char** name) {
  char* fields[2];
  char* p = line;
  for (char*& field : fields) {
    while (*p != '\0' && IsGlyphDelimiter(*p)) ++p;
    if (*p == '\0') return false;
    field = p;
    while (*p != '\0' && !IsGlyphDelimiter(*p)) ++p;
    if (*p != '\0') *p++ = '\0';
  }
  *number = fields[0];
  *name = fields[1];
  return true;
}

// A settings command that sets one member from its single argument.
template <typename T>
struct MemberCommand {
  const char* keyword;
  T PdfGlobalSettings::*member;
};

void Report(const char* message, const ByteString* token, const char* fileName, int32_t lineNumber) {
  ReportError(kSettingsErrorCategory, -1, "{0:s} '{1:t}' in settings file {2:s}, line {3:d}", message, token,
              fileName, lineNumber);
}

// Removes the entry of key from a table of ByteString values and frees its value.
void RemoveStringEntry(HashTable* table, const ByteString* key) {
  delete static_cast<ByteString*>(table->Remove(key));
}

void AddStringEntry(HashTable* table, const ByteString* key, const ByteString* value) {
  auto k = std::make_unique<ByteString>(key);
  auto v = std::make_unique<ByteString>(value);
  table->Add(k.release(), v.get());  // the table owns the key even when Add throws
  v.release();
}

void AppendString(std::vector<std::unique_ptr<ByteString>>* list, const ByteString* value) {
  list->push_back(std::make_unique<ByteString>(value));
}

}  // namespace

void PdfGlobalSettings::ReadSettingsFile(const char* fileName, FILE* file) {
  // The file is in the include chain while it is read, so that an include cannot open it again.
  auto absolute = std::make_unique<ByteString>(fileName);
  MakePathAbsolute(absolute.get());
  includeChain_.push_back(std::move(absolute));
  struct ChainPop {
    FolderList* chain;
    ~ChainPop() { chain->pop_back(); }
  } pop{&includeChain_};

  char line[kSettingsLineLimit + 1];
  int32_t lineNumber = 0;
  while (ReadFileLine(line, kSettingsLineLimit, file) != nullptr) {
    ++lineNumber;
    ParseSettingsLine(line, fileName, lineNumber);
  }
}

void PdfGlobalSettings::ParseSettingsLine(const char* line, const char* fileName, int32_t lineNumber) {
  TokenList tokens;
  Tokenise(line, &tokens);
  if (tokens.GetCount() == 0 || tokens.Get(0)->GetChar(0) == '#') return;
  RunCommand(tokens.GetList(), fileName, lineNumber);
}

void PdfGlobalSettings::RunCommand(const PointerList* tokenList, const char* fileName, int32_t lineNumber) {
  auto token = [tokenList](int32_t i) { return static_cast<const ByteString*>(tokenList->Get(i)); };
  const ByteString* command = token(0);
  int32_t count = tokenList->GetCount();
  auto is = [command](const char* keyword) { return command->CompareCString(keyword) == 0; };
  auto wrongCount = [&](int32_t wanted) {
    if (count == wanted) return false;
    Report("Wrong number of arguments for", command, fileName, lineNumber);
    return true;
  };

  // Commands whose one argument sets a member: a switch, an integer or a real number.
  static const MemberCommand<int32_t> kSwitches[] = {
      {"font-engine", &PdfGlobalSettings::fontEngine_},
      {"hinting-off", &PdfGlobalSettings::hintingOff_},
      {"glyph-antialias", &PdfGlobalSettings::glyphAntialias_},
      {"vector-antialias", &PdfGlobalSettings::vectorAntialias_},
      {"stroke-adjust", &PdfGlobalSettings::strokeAdjust_},
      {"draw-annotations", &PdfGlobalSettings::drawAnnotations_},
      {"map-numeric-glyph-names", &PdfGlobalSettings::mapNumericGlyphNames_},
      {"map-unmapped-codes", &PdfGlobalSettings::mapUnmappedCodes_},
      {"trace-operators", &PdfGlobalSettings::traceOperators_},
  };
  static const MemberCommand<int32_t> kIntegers[] = {
      {"screen-size", &PdfGlobalSettings::halftoneSize_},
      {"screen-dot-radius", &PdfGlobalSettings::halftoneDotRadius_},
  };
  static const MemberCommand<double> kReals[] = {
      {"screen-gamma", &PdfGlobalSettings::halftoneGamma_},
      {"screen-black-threshold", &PdfGlobalSettings::halftoneBlackThreshold_},
      {"screen-white-threshold", &PdfGlobalSettings::halftoneWhiteThreshold_},
      {"min-stroke-width", &PdfGlobalSettings::minimumStrokeWidth_},
  };
  // True when the command was one of the table's (handled, or reported when its argument was refused).
  auto runTable = [&](const auto& table, auto parse, const char* refusal) {
    for (const auto& c : table) {
      if (!is(c.keyword)) continue;
      if (!wrongCount(2) && !parse(token(1), &(this->*c.member))) {
        Report(refusal, token(1), fileName, lineNumber);
      }
      return true;
    }
    return false;
  };
  if (runTable(kSwitches, ParseYesNo, "Expected yes or no, not") ||
      runTable(kIntegers, ParseInteger, "Bad integer") || runTable(kReals, ParseReal, "Bad number")) {
    return;
  }

  if (is("include")) {
    if (!wrongCount(2)) IncludeSettingsFile(token(1), fileName, lineNumber);
  } else if (is("glyph-names")) {
    if (!wrongCount(2)) ReadGlyphNameFile(token(1), fileName, lineNumber);
  } else if (is("collection-to-unicode")) {
    if (wrongCount(3)) return;
    RemoveStringEntry(&collectionUnicodeFiles_, token(1));
    AddStringEntry(&collectionUnicodeFiles_, token(1), token(2));
  } else if (is("font-unicode-remap")) {
    if (wrongCount(3)) return;
    RemoveStringEntry(&fontUnicodeRemapFiles_, token(1));
    AddStringEntry(&fontUnicodeRemapFiles_, token(1), token(2));
  } else if (is("cmap-folder")) {
    if (wrongCount(3)) return;
    AppendString(&cmapDirectories_[std::string(token(1)->GetData(), token(1)->GetLength())], token(2));
  } else if (is("to-unicode-folder")) {
    if (!wrongCount(2)) AppendString(&toUnicodeDirectories_, token(1));
  } else if (is("font-file")) {
    if (!wrongCount(3)) AddStringEntry(&fontFiles_, token(1), token(2));
  } else if (is("font-folder")) {
    if (!wrongCount(2)) AppendString(&fontDirectories_, token(1));
  } else if (is("collection-font-file")) {
    if (!wrongCount(3)) AddStringEntry(&collectionFontFiles_, token(1), token(2));
  } else if (is("screen-type")) {
    if (wrongCount(2)) return;
    const ByteString* name = token(1);
    if (name->CompareCString("dispersed") == 0) {
      halftoneType_ = kHalftoneDispersed;
    } else if (name->CompareCString("clustered") == 0) {
      halftoneType_ = kHalftoneClustered;
    } else if (name->CompareCString("stochastic-clustered") == 0) {
      halftoneType_ = kHalftoneStochasticClustered;
    } else {
      Report("Unknown screen type", name, fileName, lineNumber);
    }
  } else {
    Report("Unknown command", command, fileName, lineNumber);
  }
}

void PdfGlobalSettings::IncludeSettingsFile(const ByteString* path, const char* fileName, int32_t lineNumber) {
  if (static_cast<int32_t>(includeChain_.size()) > kMaxIncludeDepth) {
    Report("Includes nested too deeply at", path, fileName, lineNumber);
    return;
  }
  auto absolute = std::make_unique<ByteString>(path);
  MakePathAbsolute(absolute.get());
  for (const std::unique_ptr<ByteString>& open : includeChain_) {
    if (absolute->Equals(open.get())) {
      Report("Settings file includes itself", path, fileName, lineNumber);
      return;
    }
  }
  FILE* f = OpenFileUtf8(path->GetData(), "r");
  if (f == nullptr) {
    Report("Cannot open", path, fileName, lineNumber);
    return;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
  ReadSettingsFile(path->GetData(), f);
}

void PdfGlobalSettings::ReadGlyphNameFile(const ByteString* path, const char* fileName, int32_t lineNumber) {
  FILE* f = OpenFileUtf8(path->GetData(), "r");
  if (f == nullptr) {
    Report("Cannot open", path, fileName, lineNumber);
    return;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
  char line[kGlyphLineLimit];
  int32_t glyphLine = 0;
  while (ReadFileLine(line, kGlyphLineLimit, f) != nullptr) {
    ++glyphLine;
    char* number = nullptr;
    char* name = nullptr;
    int32_t code = 0;
    if (!SplitGlyphLine(line, &number, &name) || !ParseGlyphCode(number, &code)) {
      ReportError(kSettingsErrorCategory, -1, "Bad line {0:d} in glyph-name file {1:t}", glyphLine, path);
      continue;
    }
    glyphUnicodes_.Add(name, code);
  }
}
