// Helpers for the stream, lexer and parser tests: memory streams over text, objects parsed from text, and
// reading a stream to its end.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfValue.h"

namespace syntaxtest {

using Bytes = std::vector<uint8_t>;

// Keeps the text that memory streams read alive for the whole test.
class TextPool {
 public:
  const std::string& Keep(std::string text) {
    texts_.push_back(std::make_unique<std::string>(std::move(text)));
    return *texts_.back();
  }

 private:
  std::vector<std::unique_ptr<std::string>> texts_;
};

inline PdfMemoryStream* MemoryStream(const std::string& text) {
  return new PdfMemoryStream(reinterpret_cast<const uint8_t*>(text.data()), 0, static_cast<int>(text.size()),
                             nullptr);
}

// A parser over text (which must outlive it).
inline std::unique_ptr<PdfParser> ParserOver(const std::string& text, bool allowStreams = true,
                                             PdfXrefTable* xref = nullptr) {
  return std::make_unique<PdfParser>(xref, new PdfLexer(xref, MemoryStream(text)), allowStreams);
}
// The text must outlive the parser.
std::unique_ptr<PdfParser> ParserOver(std::string&& text, bool allowStreams = true, PdfXrefTable* xref = nullptr) =
    delete;

inline Bytes ReadToEnd(PdfStream* s) {
  Bytes out;
  uint8_t chunk[4096];
  for (int n; (n = s->ReadBlock(chunk, sizeof chunk)) > 0;) out.insert(out.end(), chunk, chunk + n);
  return out;
}

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The data of a stream value read from its first byte to its end; empty for any other value.
inline Bytes StreamBytes(const PdfValue& v) {
  if (!v.IsStream()) return Bytes();
  v.GetStream()->Reset();
  Bytes data = ReadToEnd(v.GetStream());
  v.GetStream()->Close();
  return data;
}

inline std::string Escaped(const char* data, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// A compact text form of a value: i:1, r:2.5, s:text, /Name, k:keyword, [..], {/Key value ..}, ref:1,0.
inline std::string Render(const PdfValue& v) {
  char buf[64];
  switch (v.GetKind()) {
    case PdfValueKind::kBool: return v.GetBool() ? "true" : "false";
    case PdfValueKind::kInt: return std::string("i:") + std::to_string(v.GetInt());
    case PdfValueKind::kReal: std::snprintf(buf, sizeof buf, "r:%g", v.GetReal()); return buf;
    case PdfValueKind::kString: return std::string("s:") + Escaped(v.GetString()->GetData(), v.GetString()->GetLength());
    case PdfValueKind::kName: return std::string("/") + Escaped(v.GetName(), std::strlen(v.GetName()));
    case PdfValueKind::kNull: return "null";
    case PdfValueKind::kCommand: return std::string("k:") + Escaped(v.GetCommand(), std::strlen(v.GetCommand()));
    case PdfValueKind::kError: return "error";
    case PdfValueKind::kEof: return "eof";
    case PdfValueKind::kRef:
      return std::string("ref:") + std::to_string(v.GetRefNum()) + "," + std::to_string(v.GetRefGen());
    case PdfValueKind::kStream: return "stream";
    case PdfValueKind::kArray: {
      std::string out = "[";
      for (int i = 0; i < v.GetArray()->GetLength(); ++i) {
        PdfValue item;
        v.GetArray()->GetUnresolved(i, &item);
        if (i) out += ' ';
        out += Render(item);
      }
      return out + "]";
    }
    case PdfValueKind::kDictionary: {
      std::string out = "{";
      for (int i = 0; i < v.GetDictionary()->GetLength(); ++i) {
        PdfValue item;
        v.GetDictionary()->ValueAtUnresolved(i, &item);
        out += i ? " /" : "/";
        out += v.GetDictionary()->KeyAt(i);
        out += ' ';
        out += Render(item);
      }
      return out + "}";
    }
    default: return "?";
  }
}

}  // namespace syntaxtest

namespace syntaxtest {

// A stand-in for the cross-reference table over a file held in memory: objects are found by scanning for
// "num gen obj" at the start of lines, as a rebuilt table finds them, and the stream-end list holds the
// positions of lines that begin with endstream.
class ScanningXref : public PdfParserXref {
 public:
  ScanningXref(const Bytes& file, bool withStreamEnds) : file_(file) {
    for (size_t i = 0; i < file.size(); ++i) {
      if (i > 0 && file[i - 1] != '\n' && file[i - 1] != '\r') continue;
      size_t p = i;
      while (p < file.size() && (file[p] == ' ' || file[p] == '\t')) ++p;
      if (withStreamEnds && file.size() - p >= 9 && std::memcmp(&file[p], "endstream", 9) == 0) {
        streamEnds_.push_back(static_cast<int32_t>(i));
      }
      int num = 0, gen = 0;
      size_t q = p;
      while (q < file.size() && q - p < 9 && isdigit(file[q])) num = num * 10 + (file[q++] - '0');
      if (q == p || q >= file.size() || file[q] != ' ') continue;
      size_t g = ++q;
      while (q < file.size() && q - g < 6 && isdigit(file[q])) gen = gen * 10 + (file[q++] - '0');
      if (q == g || file.size() - q < 4 || std::memcmp(&file[q], " obj", 4) != 0) continue;
      offsets_[num] = static_cast<int32_t>(i);
    }
  }

  void Fetch(int32_t num, int32_t gen, PdfValue* out, int32_t depth) override {
    ++fetches;
    auto it = offsets_.find(num);
    if (it == offsets_.end()) {
      out->InitNull();
      return;
    }
    auto* stream = new PdfMemoryStream(file_.data(), it->second, static_cast<int>(file_.size()) - it->second, nullptr);
    PdfParser parser(nullptr, new PdfLexer(nullptr, stream), true);
    parser.SetXrefServices(this);
    PdfValue n, g, keyword;
    parser.ReadValue(&n, true);
    parser.ReadValue(&g, true);
    parser.ReadValue(&keyword, true);
    if (!n.IsInt() || n.GetInt() != num || !g.IsInt() || g.GetInt() != gen || !keyword.IsCommand("obj")) {
      out->InitNull();
      return;
    }
    parser.ReadValue(out, false, nullptr, 0, 0, num, gen, depth);
  }

  bool FindStreamEnd(int32_t pos, int32_t* end) override {
    auto it = std::lower_bound(streamEnds_.begin(), streamEnds_.end(), pos);
    if (it == streamEnds_.end()) return false;
    *end = *it;
    return true;
  }

  const std::map<int, int32_t>& Offsets() const { return offsets_; }
  int fetches = 0;

 private:
  const Bytes& file_;
  std::map<int, int32_t> offsets_;
  std::vector<int32_t> streamEnds_;
};

}  // namespace syntaxtest
