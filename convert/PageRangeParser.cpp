#include "convert/PageRangeParser.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kInvalidRangeText = "Invalid custom pages range!";
constexpr const char* kSyntaxErrorText = "Analysis syntax error,near by '";

// A non-empty run of decimal digits whose value fits an int32_t; leading zeros are fine.
bool ParseNumber(std::string_view s, int32_t* value) {
  if (s.empty()) return false;
  int64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
    if (v > INT32_MAX) return false;
  }
  *value = static_cast<int32_t>(v);
  return true;
}

// A page number beyond the document stands for its last page, and page 0 for the first.
int32_t ClampPage(int32_t v, int32_t pageCount) {
  if (v > pageCount) v = pageCount;
  return v == 0 ? 1 : v;
}

}  // namespace

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

PageRangeParser::PageRangeParser() = default;
PageRangeParser::~PageRangeParser() = default;

void PageRangeParser::Clear() {
  spans_.clear();
  count_ = 0;
  spanIndex_ = -1;
  nextPage_ = 0;
  errorText_.clear();
}

bool PageRangeParser::Fail(std::string message) {
  spans_.clear();
  count_ = 0;
  spanIndex_ = -1;
  errorText_ = std::move(message);
  return false;
}

bool PageRangeParser::Parse(const char* text, int32_t pageCount, bool keepDuplicates) {
  Clear();
  if (text == nullptr || *text == '\0') return Fail(kInvalidRangeText);

  // Split at commas; empty pieces between commas are skipped, as a list like "1,,3" plainly means 1 and 3.
  const std::string_view all(text);
  std::vector<Token> tokens;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(',', start);
    if (end == std::string_view::npos) end = all.size();
    if (end > start) {
      Token token;
      token.text.assign(all.substr(start, end - start));
      if (!ParseToken(token, pageCount)) return Fail(kSyntaxErrorText + token.text + "'");
      tokens.push_back(std::move(token));
    }
    start = end + 1;
  }
  if (tokens.empty()) return Fail(kSyntaxErrorText + std::string(all) + "'");

  Expand(tokens, pageCount);
  if (!keepDuplicates) RemoveDuplicates();

  int64_t total = 0;
  for (const Span& span : spans_) total += int64_t{span.to} - span.from + 1;
  // The count is an int for every caller; a list longer than that cannot be walked.
  if (total > INT32_MAX) return Fail(kInvalidRangeText);
  count_ = static_cast<int32_t>(total);
  spanIndex_ = 0;
  nextPage_ = spans_.empty() ? 0 : spans_[0].from;
  return true;
}

bool PageRangeParser::ParseToken(Token& token, int32_t pageCount) {
  // The longest piece the list was ever meant to hold; anything longer is refused rather than cut.
  if (token.text.size() > kMaxTokenLength) return false;
  const std::string_view s = TrimSpaces(token.text);
  if (s.empty()) return false;

  int32_t a = 0;
  int32_t b = 0;
  if (ParseNumber(s, &a)) {
    token.kind = PageRangeTokenKind::kSinglePage;
    token.from = token.to = ClampPage(a, pageCount);
    return true;
  }
  if (s.size() > 1 && s.front() == '-' && ParseNumber(s.substr(1), &b)) {
    token.kind = PageRangeTokenKind::kUpTo;
    token.from = 1;
    token.to = ClampPage(b, pageCount);
    return true;
  }
  if (s.size() > 1 && s.back() == '-' && ParseNumber(s.substr(0, s.size() - 1), &a)) {
    token.kind = PageRangeTokenKind::kFrom;
    token.from = ClampPage(a, pageCount);
    token.to = pageCount;
    return true;
  }
  const size_t dash = s.find('-');
  if (dash != std::string_view::npos && dash > 0 && dash + 1 < s.size() && ParseNumber(s.substr(0, dash), &a) &&
      ParseNumber(s.substr(dash + 1), &b)) {
    token.kind = PageRangeTokenKind::kSpan;
    token.from = ClampPage(a, pageCount);
    token.to = ClampPage(b, pageCount);
    return true;
  }
  return false;
}

void PageRangeParser::Expand(const std::vector<Token>& tokens, int32_t pageCount) {
  // A document without pages has nothing to select, whatever the list says.
  if (pageCount < 1) return;
  for (const Token& token : tokens) {
    if (token.to >= token.from) spans_.push_back({token.from, token.to});
  }
}

void PageRangeParser::RemoveDuplicates() {
  // Pages already given, as disjoint runs keyed by their first page; each piece keeps only the parts of its run
  // that no earlier piece covered, so the first occurrence of every page stays in place.
  std::map<int32_t, int32_t> covered;
  std::vector<Span> unique;
  for (const Span& span : spans_) {
    int32_t mergedFrom = span.from;
    int32_t mergedTo = span.to;
    // Start at the run that may overlap or touch the span from the left.
    auto it = covered.upper_bound(span.from);
    if (it != covered.begin() && int64_t{std::prev(it)->second} + 1 >= span.from) --it;
    int64_t next = span.from;  // first page of the span not yet looked at
    while (it != covered.end() && int64_t{it->first} <= int64_t{span.to} + 1) {
      if (it->first > next) unique.push_back({static_cast<int32_t>(next), it->first - 1});
      next = int64_t{it->second} + 1;
      mergedFrom = std::min(mergedFrom, it->first);
      mergedTo = std::max(mergedTo, it->second);
      it = covered.erase(it);
    }
    if (next <= span.to) unique.push_back({static_cast<int32_t>(next), span.to});
    covered[mergedFrom] = mergedTo;
  }
  spans_ = std::move(unique);
}

int32_t PageRangeParser::Next() {
  if (spanIndex_ < 0 || static_cast<size_t>(spanIndex_) >= spans_.size()) return 0;
  const int32_t page = nextPage_;
  if (page < spans_[spanIndex_].to) {
    ++nextPage_;
  } else if (static_cast<size_t>(++spanIndex_) < spans_.size()) {
    nextPage_ = spans_[spanIndex_].from;
  }
  return page;
}
