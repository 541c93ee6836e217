// Builds small PDF files byte by byte for the document tests: objects with their offsets remembered, classic
// cross-reference tables and cross-reference streams computed from them, and free-form bytes for damage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfXrefTable.h"
#include "support/TestSupport.h"

namespace pdftest {

class PdfFileBuilder {
 public:
  explicit PdfFileBuilder(const std::string& header = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n") : data_(header) {}

  // Appends "num gen obj" body "endobj" and remembers where it starts.
  PdfFileBuilder& Object(int num, const std::string& body, int gen = 0) {
    offsets_[num] = {static_cast<int64_t>(data_.size()), gen};
    data_ += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
    return *this;
  }
  // A stream object with a direct Length; dict holds the other entries.
  PdfFileBuilder& Stream(int num, const std::string& dict, const std::string& bytes, int gen = 0) {
    return Object(num, "<< " + dict + " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes +
                           "\nendstream", gen);
  }
  PdfFileBuilder& Raw(const std::string& bytes) {
    data_ += bytes;
    return *this;
  }
  int64_t Offset(int num) const { return offsets_.at(num).first; }
  int64_t Size() const { return static_cast<int64_t>(data_.size()); }

  // A classic table of every object so far (one subsection from 0 to the highest number), the trailer entries
  // given (Size added), startxref and %%EOF. Returns the table's offset.
  int64_t ClassicXref(const std::string& trailerEntries, bool withStartXref = true) {
    const int highest = offsets_.empty() ? 0 : offsets_.rbegin()->first;
    return ClassicSection(0, highest + 1, "/Size " + std::to_string(highest + 1) + " " + trailerEntries,
                          withStartXref);
  }
  // A classic section with one subsection of object numbers first..first+count-1 and a trailer of the entries
  // given. Returns its offset.
  int64_t ClassicSection(int first, int count, const std::string& trailerEntries, bool withStartXref = true) {
    const int64_t at = Size();
    data_ += "xref\n" + std::to_string(first) + " " + std::to_string(count) + "\n" + ClassicEntries(first, count);
    data_ += "trailer\n<< " + trailerEntries + " >>\n";
    if (withStartXref) StartXref(at);
    return at;
  }
  // The classic entry lines of object numbers first..first+count-1 (free where there is no object).
  std::string ClassicEntries(int first, int count) const {
    std::string s;
    char line[32];
    for (int n = first; n < first + count; ++n) {
      auto it = offsets_.find(n);
      if (it == offsets_.end()) {
        std::snprintf(line, sizeof line, "%010d %05d f\r\n", 0, n == 0 ? 65535 : 0);
      } else {
        std::snprintf(line, sizeof line, "%010lld %05d n\r\n", static_cast<long long>(it->second.first),
                      it->second.second);
      }
      s += line;
    }
    return s;
  }
  void StartXref(int64_t at) { data_ += "startxref\n" + std::to_string(at) + "\n%%EOF\n"; }

  // Big-endian field of width bytes.
  static std::string Field(uint64_t v, int width) {
    std::string s;
    for (int i = width - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
  }
  // One cross-reference stream entry with widths 1 4 2.
  static std::string Entry(int type, uint64_t field2, uint64_t field3) {
    return Field(type, 1) + Field(field2, 4) + Field(field3, 2);
  }
  // A cross-reference stream object (widths 1 4 2) holding the given entries; returns its offset.
  int64_t XrefStream(int num, const std::string& entries, const std::string& dictEntries, bool withStartXref = true) {
    const int64_t at = Size();
    Stream(num, "/Type /XRef /W [1 4 2] " + dictEntries, entries);
    if (withStartXref) StartXref(at);
    return at;
  }
  // The entries of every uncompressed object so far for object numbers first..first+count-1.
  std::string UncompressedEntries(int first, int count) const {
    std::string s;
    for (int n = first; n < first + count; ++n) {
      auto it = offsets_.find(n);
      s += it == offsets_.end() ? Entry(0, 0, n == 0 ? 65535 : 0)
                                : Entry(1, static_cast<uint64_t>(it->second.first), it->second.second);
    }
    return s;
  }

  const std::string& Data() const { return data_; }
  std::string& MutableData() { return data_; }

 private:
  std::string data_;
  std::map<int, std::pair<int64_t, int>> offsets_;
};

// An object stream's body: the header pairs, then the objects, each preceded by a space.
inline std::string ObjectStreamData(const std::vector<std::pair<int, std::string>>& objects, int* first) {
  std::string header, body;
  for (const auto& [num, text] : objects) {
    header += std::to_string(num) + " " + std::to_string(body.size()) + " ";
    body += text + " ";
  }
  *first = static_cast<int>(header.size());
  return header + body;
}

// A cross-reference table over bytes in memory (kept alive with it).
class MemoryXref {
 public:
  explicit MemoryXref(const std::string& data, bool rebuild = false) : data_(data) {
    stream_ = new PdfMemoryStream(reinterpret_cast<const uint8_t*>(data_.data()), 0,
                                  static_cast<int>(data_.size()), nullptr);
    xref_ = std::make_unique<PdfXrefTable>(stream_, rebuild);
  }
  ~MemoryXref() {
    xref_.reset();
    stream_->Release();
  }
  PdfXrefTable* operator->() const { return xref_.get(); }
  PdfXrefTable* get() const { return xref_.get(); }

 private:
  std::string data_;
  PdfMemoryStream* stream_;
  std::unique_ptr<PdfXrefTable> xref_;
};

// A document opened from bytes written to a scratch file.
class FileDocument {
 public:
  FileDocument(const std::string& data, int32_t openFlags = 0, int32_t* progress = nullptr,
               const std::string& name = "test.pdf") {
    path_ = scratch_.File(name);
    testsupport::WriteFileBytes(path_, data.data(), data.size());
    doc_ = std::make_unique<PdfDocument>(new ByteString(path_.c_str()), nullptr, nullptr, nullptr, openFlags,
                                         progress);
  }
  PdfDocument* operator->() const { return doc_.get(); }
  PdfDocument* get() const { return doc_.get(); }
  const std::string& path() const { return path_; }

 private:
  testsupport::ScratchDir scratch_;
  std::string path_;
  std::unique_ptr<PdfDocument> doc_;
};

// A one-page document with the page dictionary's extra entries given.
inline std::string SimpleDocument(const std::string& pageEntries = "", const std::string& pagesEntries = "") {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pagesEntries + " >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R " + pageEntries + " >>");
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

}  // namespace pdftest
