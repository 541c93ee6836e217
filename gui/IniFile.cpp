/*
 * Reads and writes single keys of an INI-style text file, reading the whole file afresh on every
 * call. Read walks the lines, tracking the current section by case-insensitive name, and returns
 * the first matching key's value with one pair of matching outer quotes stripped. ReadInt and
 * ReadString build on Read and fall back to a default. Write replaces the key's line, or inserts
 * it after the section's last key line, or appends a new section. It then writes the whole text to
 * a ".new" file and renames that over the original.
 */
#include "gui/IniFile.h"

#include <cstdio>

#include <vector>

#include "base/AsciiCase.h"
#include "platform/Files.h"

namespace {

std::string ReadWholeFile(const std::string& path, bool* found) {
  std::string text;
  *found = false;
  // What is not a regular file (a named pipe, which would hold the program at its start) reads as no file.
  FILE* f = platform::OpenRegularFileForReading(path.c_str());
  if (f == nullptr) return text;
  *found = true;
  char block[8192];
  // At most kMaxFileSize bytes are read; anything beyond that in a longer file is not seen.
  while (text.size() < IniFile::kMaxFileSize) {
    const size_t want = std::min(sizeof block, IniFile::kMaxFileSize - text.size());
    const size_t got = fread(block, 1, want, f);
    if (got == 0) break;
    text.append(block, got);
  }
  fclose(f);
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A trailing "\r" is dropped so CRLF files read the same. A final newline gives no empty last
  // line: "a\nb\n" gives {"a","b"}.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string Trim(const std::string& s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

bool SameName(const std::string& a, const std::string& b) {
  return EqualsIgnoringAsciiCase(a, b);
}

// The section a line opens, or nothing when it is not a section line.
std::optional<std::string> SectionOf(const std::string& line) {
  const std::string t = Trim(line);
  // Text after the first "]" is ignored and the name is trimmed: "[ Main ] ; note" opens section
  // "Main".
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  const size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// Splits a key line into key and raw value; false for comments and lines without "=".
bool KeyLine(const std::string& line, std::string* key, std::string* value) {
  const std::string t = Trim(line);
  // A line starting with "[" but holding no "]" is neither a section nor a key line.
  if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return !key->empty();
}

}  // namespace

std::optional<std::string> IniFile::Read(const std::string& section, const std::string& key) const {
  bool found = false;
  const std::string text = ReadWholeFile(path_, &found);
  if (!found) return std::nullopt;
  bool inSection = false;
  for (const std::string& line : SplitLines(text)) {
    // Every header resets inSection, so a section that appears twice has both of its parts
    // searched.
    if (auto s = SectionOf(line)) {
      inSection = SameName(*s, section);
      continue;
    }
    std::string k;
    std::string v;
    if (inSection && KeyLine(line, &k, &v) && SameName(k, key)) {
      // Only matching outer quotes go: "\"abc\"" reads as abc, while "\"abc'" stays as it is.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
      }
      return v;
    }
  }
  return std::nullopt;
}

int32_t IniFile::LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  // Stops at the first non-digit, so "12abc" gives 12, and "" or "abc" gives 0.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at INT32_MAX+1 keeps the int64 from overflowing. After the sign, "-2147483648" gives
    // INT32_MIN and "99999999999" clamps to INT32_MAX.
    if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t IniFile::ReadInt(const std::string& section, const std::string& key, int32_t def) const {
  const std::optional<std::string> v = Read(section, key);
  // A key that is present but empty also yields def, whereas a non-numeric value such as "abc"
  // yields 0.
  if (!v || v->empty()) return def;
  return LeadingNumber(*v);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def,
                                size_t maxLength) const {
  std::string v = Read(section, key).value_or(def);
  if (v.size() > maxLength) v.resize(maxLength);
  return v;
}

bool IniFile::Write(const std::string& section, const std::string& key, const std::string& value) const {
  // The value is cut at the first CR or LF so it stays on one line: "a\nb" is written as "a".
  std::string clean = value.substr(0, value.find_first_of("\r\n"));
  const std::string entry = key + "=" + clean;
  bool found = false;
  std::vector<std::string> lines = SplitLines(ReadWholeFile(path_, &found));

  bool inSection = false;
  bool sawSection = false;
  size_t insertAt = lines.size();  // after the last key line of the section
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    if (auto s = SectionOf(lines[i])) {
      // Only the first matching section is edited; a key found only in a later duplicate section
      // gets a new line in the first one.
      if (inSection) break;  // the section ended without the key
      inSection = SameName(*s, section);
      if (inSection) {
        sawSection = true;
        insertAt = i + 1;
      }
      continue;
    }
    std::string k;
    std::string v;
    if (!inSection || !KeyLine(lines[i], &k, &v)) continue;
    if (SameName(k, key)) {
      lines[i] = entry;
      done = true;
    } else {
      // insertAt follows the last key line, so a new key goes before any blank or comment lines
      // that end the section.
      insertAt = i + 1;
    }
  }
  if (!done) {
    if (sawSection) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    } else {
      // A missing section is appended at the end of the file together with the key.
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    }
  }

  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::string temp = path_ + ".new";
  // The file may hold the default PDF password: only its owner reads it.
  FILE* f = platform::OpenPrivateFileForWriting(temp.c_str(), path_.c_str());
  if (f == nullptr) return false;
  const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = fclose(f) == 0;
  // The original file is only replaced after the whole text is written and closed; on any failure
  // the temp file is removed and the original stays as it was.
  if (!written || !closed || rename(temp.c_str(), path_.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
