/*
 * Turns the selection word into an arithmetic sequence (first_, step_, count_) or a parsed custom
 * list, then hands pages out one by one from it.
 */
#include "cli/PageList.h"

#include "base/AsciiCase.h"

bool PageList::Build(const std::string& selection, int32_t pageCount) {
  kind_ = Kind::kStep;
  count_ = 0;
  given_ = 0;
  first_ = 1;
  step_ = 1;
  if (pageCount < 1) return true;
  const char* text = selection.c_str();
  if (selection.empty()) {
    count_ = pageCount;
  } else if (EqualsIgnoringAsciiCase(text, "first")) {
    count_ = 1;
  } else if (EqualsIgnoringAsciiCase(text, "last")) {
    first_ = pageCount;
    count_ = 1;
  } else if (EqualsIgnoringAsciiCase(text, "even")) {
    first_ = 2;
    step_ = 2;
    // Example: 7 pages give even 2,4,6 (7 / 2 = 3 pages) and odd 1,3,5,7 ((7 + 1) / 2 = 4 pages).
    count_ = pageCount / 2;
  } else if (EqualsIgnoringAsciiCase(text, "odd")) {
    step_ = 2;
    count_ = (pageCount + 1) / 2;
  } else {
    kind_ = Kind::kCustom;
    if (!custom_.Parse(text, pageCount, true)) return false;
    count_ = custom_.Count();
  }
  return true;
}

int32_t PageList::Next() {
  if (given_ >= count_) return 0;
  ++given_;
  if (kind_ == Kind::kCustom) return custom_.Next();
  return first_ + (given_ - 1) * step_;
}
