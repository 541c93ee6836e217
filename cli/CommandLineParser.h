// Reads vellumorcmd's command line: one text in which an option is a hyphen and one case-sensitive letter, a value
// follows after a space (in double quotes when it holds spaces), and anything else is skipped. What was skipped,
// refused or changed is kept as a list of problems for the program to show before it decides whether to run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLineSettings.h"

// An argument that holds a double quote, and the place [begin, end) of its text in the line joined of all of them.
struct QuotedArgument {
  size_t begin = 0;
  size_t end = 0;
  std::string text;
};

struct CommandLineProblem {
  bool error = false;  // an error stops the run; a warning only tells what was changed
  std::string text;
};

class CommandLineParser {
 public:
  explicit CommandLineParser(CommandLineSettings& settings) : settings_(settings) {}

  // Parses a whole line into the settings; later options overwrite earlier ones and -i accumulates. False for a
  // line that is empty or holds only spaces (nothing is set then).
  bool Parse(std::string_view line);
  // Parses the program's arguments as the line JoinArguments makes of them, where an argument that holds a double
  // quote, which the line has no way to keep inside a word, is taken whole as it was given: a value or a word.
  bool ParseArguments(const std::vector<std::string>& args);

  const std::vector<CommandLineProblem>& Problems() const { return problems_; }
  bool HasErrors() const;

  // Removes leading and trailing spaces (the space character only).
  static void TrimSpacesInPlace(std::string& text);
  // The OutputFormatId of a format name compared without regard to case (JPEG and TIFF included), or 0.
  static int32_t FormatCodeFromName(std::string_view name);
  // The CompressionCode of a compression name compared without regard to case, or -1.
  static int32_t CompressionCodeFromName(std::string_view name);
  // True for the named page selections first, last, odd and even (without regard to case).
  static bool IsNamedPageSelection(std::string_view text);

 private:
  enum class ValueResult { kTaken, kMissing, kGlued };

  bool NextOptionToken();
  bool TakeFlagOption();
  ValueResult TakeValuedOption(std::string& value);
  std::string_view CurrentToken() const;
  void SkipToken();
  // The argument holding a double quote that the rest starts with, or null.
  const QuotedArgument* ArgumentAtRest() const;
  // Moves the rest past that argument.
  void SkipArgument(const QuotedArgument& argument);
  void TrimRest();
  void ApplyFlag(char letter);
  void ApplyValue(char letter, const std::string& value);
  void ApplyMissingValue(char letter);
  // Options that only work together with others: told when one comes alone.
  void CheckCombinations();
  // Reads a whole decimal number for option letter into *number; false (with an error) when value is none.
  bool ReadNumber(char letter, const std::string& value, int32_t* number);
  void ReadClamped(char letter, const std::string& value, int32_t low, int32_t high, const char* what,
                   int32_t* out);
  void Error(std::string text);
  void Warning(std::string text);

  CommandLineSettings& settings_;
  std::vector<CommandLineProblem> problems_;
  std::string_view line_;
  std::vector<QuotedArgument> quotedArguments_;
  std::string_view rest_;
  bool afterQuotedValue_ = false;    // the next plain token is the closing quote of a value
  bool afterUnknownOption_ = false;  // the next plain token is the value of an unknown option
};

// Joins program arguments into one command line for the parser. An argument that is empty or holds a space is put
// in double quotes, so that it stays one value; so is one that follows a valued option and starts with a hyphen
// without being an option itself ("-e -3"). An option letter after a valued option stays an option. Arguments
// that hold nothing but spaces (or nothing) give an empty line.
std::string JoinArguments(const std::vector<std::string>& args);
// As JoinArguments, also giving where each argument that holds a double quote stands in the line.
std::string JoinArguments(const std::vector<std::string>& args, std::vector<QuotedArgument>* quoted);
