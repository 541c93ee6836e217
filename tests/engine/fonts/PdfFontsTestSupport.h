// Helpers of the PDF font tests: a process-wide settings object read from a settings text, and PDF objects
// parsed from text (streams included) that live as long as their holder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/document/PdfValue.h"
#include "tests/support/ScopedSettings.h"
#include "tests/support/TestSupport.h"

class ByteString;
class PdfDocument;
class PdfFont;
class PdfXrefTable;

namespace fontstest {

using testsupport::ScopedSettings;

// One PDF object parsed from text, e.g. "<< /Length 3 >> stream\nabc\nendstream". The text stays alive with
// the holder, since streams read it in place.
class ParsedObject {
 public:
  explicit ParsedObject(std::string text);
  PdfValue& Value() { return value_; }
  PdfDictionary* Dict() const { return value_.IsDictionary() ? value_.GetDictionary() : nullptr; }

 private:
  std::string text_;
  PdfValue value_;
};

// A PDF file written from object bodies (object i + 1 is bodies[i]; object 1 must be the catalog) and opened
// through the engine, so indirect references and streams resolve as in a real document.
class BuiltPdf {
 public:
  explicit BuiltPdf(const std::vector<std::string>& bodies);
  // Opens an existing file.
  explicit BuiltPdf(const std::string& path);
  ~BuiltPdf();
  BuiltPdf(const BuiltPdf&) = delete;
  BuiltPdf& operator=(const BuiltPdf&) = delete;
  bool IsOk() const;
  PdfXrefTable* Xref() const;
  PdfDocument* Document() const { return doc_; }
  // Object num (generation 0) into out.
  PdfValue* Fetch(int32_t num, PdfValue* out) const;

 private:
  void Open(const std::string& path);
  testsupport::ScratchDir dir_;
  PdfDocument* doc_ = nullptr;
};

// The catalog and an empty page tree (objects 1 and 2) followed by bodies.
std::vector<std::string> WithPageTree(std::vector<std::string> bodies);

// One character decoded by a font.
struct Decoded {
  int32_t used = 0;
  uint32_t code = 0;
  std::vector<uint32_t> text;
  double dx = 0, dy = 0, originX = 0, originY = 0;
};

// A document whose object 3 is a font dictionary (bodies follow the page tree), and the font made from it.
class FontDocument {
 public:
  explicit FontDocument(std::vector<std::string> bodies);
  ~FontDocument();
  PdfFont* Font() const { return font_.get(); }
  const BuiltPdf& Pdf() const { return *pdf_; }
  Decoded Decode(std::vector<unsigned char> bytes) const;

 private:
  std::unique_ptr<BuiltPdf> pdf_;
  std::unique_ptr<PdfFont> font_;
};

// Holds one reference of a CMap or Unicode map and releases it.
template <typename T>
class Held {
 public:
  explicit Held(T* p) : p_(p) {}
  ~Held() {
    if (p_ != nullptr) p_->Release();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }

 private:
  T* p_;
};

// The bytes of a file as a string.
std::string FileText(const std::string& path);

// A stream object body holding data.
std::string StreamObject(const std::string& dictEntries, const std::string& data);

std::string Str(const ByteString* s);
void WriteText(const std::string& path, const std::string& text);
std::string CMapResources();

}  // namespace fontstest
