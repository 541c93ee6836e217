/*
 * Keeps one flat byte string of lookup entries: Add scans what is already there with ForEach,
 * which walks it through Read, and appends a new entry only when its category and name are new.
 */
#include "engine/content/PdfResourceUses.h"

#include <cstring>

// An entry: the category byte, the name with its terminating NUL, the length of the found identity in one byte
// and the identity's bytes.

void PdfResourceUses::Add(uint8_t category, const char* name, const std::string& found) {
  // Once overflowed, the record stays cleared and nothing more is added.
  if (overflowed_) return;
  const size_t nameLength = std::strlen(name);
  bool known = false;
  ForEach(bytes_, [&](const Entry& e) {
    known = e.category == category && std::strcmp(e.name, name) == 0;
    return !known;
  });
  if (known) return;
  // Category byte, name, NUL, length byte, identity: name "F1" with a 3-byte identity takes 1 + 2
  // + 1 + 1 + 3 = 8 bytes.
  const size_t length = 1 + nameLength + 1 + 1 + found.size();
  if (found.size() > 255 || bytes_.size() + length > kMaxBytes) {
    overflowed_ = true;
    bytes_.clear();
    return;
  }
  bytes_.push_back(static_cast<char>(category));
  bytes_.append(name, nameLength + 1);
  bytes_.push_back(static_cast<char>(found.size()));
  bytes_.append(found);
}

bool PdfResourceUses::Read(const std::string& record, size_t* pos, Entry* entry) {
  size_t at = *pos;
  if (at >= record.size()) return false;
  entry->category = static_cast<uint8_t>(record[at++]);
  const size_t end = record.find('\0', at);
  if (end == std::string::npos || end + 1 >= record.size()) return false;
  entry->name = record.data() + at;
  at = end + 1;
  entry->foundLength = static_cast<uint8_t>(record[at++]);
  if (entry->foundLength > record.size() - at) return false;
  entry->found = record.data() + at;
  *pos = at + entry->foundLength;
  return true;
}
