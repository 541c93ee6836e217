// Turns a custom page list such as "1,3,5-7" into the page numbers to convert for a document of a given page
// count; both programs use it for their custom page selections.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// s without leading and trailing space characters. Only the space is trimmed: a tab or other blank stays and
// makes a page-list piece or a command-line value invalid.
std::string_view TrimSpaces(std::string_view s);

// What one comma-separated piece of a page list asks for.
enum class PageRangeTokenKind : int32_t {
  kSinglePage = 1,  // "n": page n
  kUpTo = 2,        // "-n": pages 1 to n
  kFrom = 3,        // "n-": pages n to the page count
  kSpan = 4,        // "a-b": pages a to b
};

class PageRangeParser {
 public:
  // Longest piece between commas that is accepted, spaces included.
  static constexpr size_t kMaxTokenLength = 51;

  PageRangeParser();
  ~PageRangeParser();
  PageRangeParser(const PageRangeParser&) = delete;
  PageRangeParser& operator=(const PageRangeParser&) = delete;

  // Parses `text` for a document of `pageCount` pages. Numbers above the page count stand for the last page and 0
  // for page 1; a range whose start lies past its end selects nothing. Without `keepDuplicates` only the first
  // occurrence of every page stays. Returns false with ErrorText() set on a syntax error; the list is then empty.
  // The text is not modified. Each call starts afresh, so one parser may be reused.
  bool Parse(const char* text, int32_t pageCount, bool keepDuplicates);

  // The next page number (above 0), or 0 at the end of the list or when no parse has succeeded.
  int32_t Next();
  // Pages in the list.
  int32_t Count() const { return count_; }
  // The last error message, empty when the last parse succeeded.
  const std::string& ErrorText() const { return errorText_; }

 private:
  struct Token {
    std::string text;
    PageRangeTokenKind kind = PageRangeTokenKind::kSinglePage;
    int32_t from = 0;
    int32_t to = 0;
  };

  // A run of consecutive pages, from <= to.
  struct Span {
    int32_t from;
    int32_t to;
  };

  static bool ParseToken(Token& token, int32_t pageCount);
  void Expand(const std::vector<Token>& tokens, int32_t pageCount);
  void RemoveDuplicates();
  bool Fail(std::string message);
  void Clear();

  // The list is kept as runs rather than one entry per page, so that a short text asking for a huge document
  // many times over costs no memory and duplicate removal stays linear in the number of pieces.
  std::vector<Span> spans_;
  int32_t count_ = 0;
  int32_t spanIndex_ = -1;  // run that Next() reads; -1 until a parse succeeds
  int32_t nextPage_ = 0;    // page Next() gives from that run
  std::string errorText_;
};
