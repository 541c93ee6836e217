// Small helpers shared by the tests of the security handler, its ciphers and digests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace securitytest {

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;  // spaces group the digits for reading
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline std::string ToHex(const uint8_t* data, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Deterministic test data: byte i of a pattern that is not periodic over short spans.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

// A PDF encrypted by qpdf, with the encryption dictionary, the trailer and the file key as qpdf prints them.
struct QpdfEncrypted {
  bool ok = false;
  std::string path;
  std::string encryptText;  // the encryption dictionary in PDF syntax
  std::string trailerText;  // the trailer dictionary in PDF syntax
  int32_t r = 0;
  std::vector<uint8_t> fileKey;  // qpdf's file key
};

// The token after the first "key " in dictionary text (up to the next delimiter), or "" when absent.
inline std::string TokenAfter(const std::string& text, const std::string& key) {
  size_t at = text.find(key + ' ');
  if (at == std::string::npos) return "";
  size_t start = at + key.size() + 1;
  size_t end = text.find_first_of(" />]\n", start + 1);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

inline int32_t IntEntry(const std::string& text, const std::string& key) {
  std::string token = TokenAfter(text, key);
  return token.empty() ? 0 : static_cast<int32_t>(std::strtol(token.c_str(), nullptr, 10));
}

// The hex digits after a label such as "Encryption key = " in a tool's output.
inline std::vector<uint8_t> HexAfterLabel(const std::string& text, const std::string& label) {
  size_t at = text.find(label);
  if (at == std::string::npos) return {};
  size_t end = text.find('\n', at);
  return FromHex(text.substr(at + label.size(), end == std::string::npos ? std::string::npos : end - at - label.size()));
}

// Encrypts source with `qpdf <options> --encrypt user owner <args> --` (args give the key size and the
// encryption options; by default the object streams are left out so every object stands in the file) into
// dir/name.
inline QpdfEncrypted MakeQpdfEncrypted(const testsupport::ScratchDir& dir, const std::string& source,
                                       const std::string& name, const std::string& user, const std::string& owner,
                                       const std::string& args,
                                       const std::string& options = "--object-streams=disable") {
  QpdfEncrypted e;
  e.path = dir.File(name);
  std::string cmd = "qpdf --allow-weak-crypto " + options + " --encrypt '" + user + "' '" + owner + "' " + args +
                    " -- '" + source + "' '" + e.path + "'";
  if (testsupport::RunCommand(cmd) != 0) return e;
  std::string pw = " --password='" + owner + "' '" + e.path + "'";
  if (testsupport::RunCommand("qpdf --show-object=trailer" + pw, &e.trailerText) != 0) return e;
  std::string encryptNumber = TokenAfter(e.trailerText, "/Encrypt");
  if (encryptNumber.empty()) return e;
  if (testsupport::RunCommand("qpdf --show-object=" + encryptNumber + pw, &e.encryptText) != 0) return e;
  std::string info;
  if (testsupport::RunCommand("qpdf --show-encryption --show-encryption-key" + pw, &info) != 0) return e;
  e.fileKey = HexAfterLabel(info, "Encryption key = ");
  e.r = IntEntry(e.encryptText, "/R");
  e.ok = e.r > 0 && !e.fileKey.empty();
  return e;
}

// A small unencrypted PDF of the shared corpus to encrypt.
inline std::string CorpusPlainFile() {
  return testsupport::SharedDir() + "/corpus/sample-files/004-pdflatex-4-pages/pdflatex-4-pages.pdf";
}

}  // namespace securitytest
