// The pages selected for one PDF, in the order they are converted: all, first, last, odd, even or a custom list
// such as 1,3,5-7 (duplicates kept). Pages are handed out one at a time, so a long list costs no memory.
#pragma once

#include <cstdint>
#include <string>

#include "convert/PageRangeParser.h"

class PageList {
 public:
  // Builds the list for a document of pageCount pages from the selection text (empty: all pages; first, last, odd
  // and even without regard to case; anything else a custom list). False, with an empty list, when a custom list
  // does not parse.
  bool Build(const std::string& selection, int32_t pageCount);

  int32_t Count() const { return count_; }
  // The next page number, or 0 at the end.
  int32_t Next();

 private:
  enum class Kind { kStep, kCustom };
  Kind kind_ = Kind::kStep;
  int32_t count_ = 0;
  int32_t given_ = 0;
  int32_t first_ = 1;  // kStep: first_, first_ + step_, ...
  int32_t step_ = 1;
  PageRangeParser custom_;
};
