// A record of the names looked up through a resource scope and what each resolved to: the category, the
// name and the identity of what was found (or that nothing was), once per name, kept in one string that can be
// stored, compared and looked up again elsewhere (PdfResourceScope::ResolvesAlike). Something drawn with names
// of the place where it is shown (a Type 3 glyph without resources of its own) serves every place where the
// same names resolve alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PdfResourceUses {
 public:
  // Records longer than this are given up: what consults so many names is drawn afresh each time.
  static constexpr size_t kMaxBytes = 1024;

  // One entry as recorded: the category, the name (NUL-terminated in the record) and the found identity.
  struct Entry {
    uint8_t category;
    const char* name;
    const char* found;
    size_t foundLength;
  };

  // Adds the entry unless the name is recorded in the category already (the first lookup stands for all).
  void Add(uint8_t category, const char* name, const std::string& found);
  bool IsEmpty() const { return bytes_.empty() && !overflowed_; }
  // More than kMaxBytes were recorded: the record is no longer complete.
  bool IsOverflowed() const { return overflowed_; }
  const std::string& GetBytes() const { return bytes_; }

  // Walks a record made by GetBytes: each entry in turn to visit, which returns false to stop; false when the
  // record is malformed or visit stopped.
  template <typename Visit>
  static bool ForEach(const std::string& record, Visit&& visit);

 private:
  // Reads the entry at *pos, advancing it; false when the record ends inside it.
  static bool Read(const std::string& record, size_t* pos, Entry* entry);

  std::string bytes_;
  bool overflowed_ = false;
};

template <typename Visit>
bool PdfResourceUses::ForEach(const std::string& record, Visit&& visit) {
  size_t pos = 0;
  Entry entry;
  while (pos < record.size()) {
    if (!Read(record, &pos, &entry) || !visit(entry)) return false;
  }
  return true;
}
