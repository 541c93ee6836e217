// An INI file read and written the way the windowed program's settings expect: named sections of key=value
// lines, section and key names compared without regard to case, the first of duplicated keys wins, a missing
// file, section or key gives the caller's default, and every write goes straight to the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class IniFile {
 public:
  // Files larger than this are read only up to it; what lies beyond counts as missing.
  static constexpr size_t kMaxFileSize = 1 << 20;

  explicit IniFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  // The value of key in section, spaces around it and one pair of enclosing quotes removed; nothing when the
  // file, the section or the key is missing.
  std::optional<std::string> Read(const std::string& section, const std::string& key) const;

  // The value as a decimal number: def when it is missing or empty; otherwise its leading number (an optional
  // sign and digits after any spaces, saturated to 32 bits), 0 when it does not start with one.
  int32_t ReadInt(const std::string& section, const std::string& key, int32_t def) const;

  // The value cut to at most maxLength characters, or def when it is missing.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def,
                         size_t maxLength) const;

  // Sets key in section, replacing its first line or adding one (and the section when it is missing); other lines
  // stay as they are. Line breaks in value end it. The file is replaced as a whole, never left half written.
  // False when it could not be written.
  bool Write(const std::string& section, const std::string& key, const std::string& value) const;

  // The leading-number rule of ReadInt, for texts from elsewhere.
  static int32_t LeadingNumber(const std::string& text);

 private:
  std::string path_;
};
