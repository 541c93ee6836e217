/*
 * Builds PDF fixtures for the font tests from text. ParsedObject reads one object straight from a
 * string. BuiltPdf writes numbered object bodies into a file with a classic xref and reopens it
 * through PdfDocument, so references resolve through the engine. FontDocument puts a catalog and
 * an empty page tree in front of the caller's bodies and creates the font from object 3. Decode
 * turns one DecodeNextChar call into a Decoded record. The remaining helpers read and write files
 * and build stream bodies.
 */
#include "tests/engine/fonts/PdfFontsTestSupport.h"

#include "base/ByteString.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfXrefTable.h"
#include "engine/fonts/PdfFont.h"
#include "tests/engine/document/PdfFileBuilder.h"

namespace fontstest {

ParsedObject::ParsedObject(std::string text) : text_(std::move(text)) {
  // The stream is built over the member text_, not the constructor argument, because the stream
  // reads the bytes in place. It runs from offset 0 for the whole string.
  auto* stream =
      new PdfMemoryStream(reinterpret_cast<const uint8_t*>(text_.data()), 0, static_cast<int>(text_.size()), nullptr);
  PdfParser parser(nullptr, new PdfLexer(nullptr, stream), true);
  // ReadValue is called once, so only the first object in the text is read and anything after it
  // is ignored.
  parser.ReadValue(&value_);
}

BuiltPdf::BuiltPdf(const std::vector<std::string>& bodies) {
  pdftest::PdfFileBuilder b;
  // Body i becomes object i + 1, so bodies[0] is object 1, which the trailer's /Root names.
  for (size_t i = 0; i < bodies.size(); ++i) b.Object(static_cast<int>(i + 1), bodies[i]);
  b.ClassicXref("/Root 1 0 R");
  WriteText(dir_.File("built.pdf"), b.Data());
  // The file is written to the scratch directory and reopened from disk, so the document goes
  // through the same open path as a real file.
  Open(dir_.File("built.pdf"));
}

BuiltPdf::BuiltPdf(const std::string& path) { Open(path); }

void BuiltPdf::Open(const std::string& path) {
  doc_ = new PdfDocument(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
}

BuiltPdf::~BuiltPdf() { delete doc_; }

// The null check keeps IsOk usable when Open was never reached.
bool BuiltPdf::IsOk() const { return doc_ != nullptr && doc_->IsOk(); }

PdfXrefTable* BuiltPdf::Xref() const { return doc_->GetXref(); }

// The generation is always 0, which matches the bodies written by the first constructor.
PdfValue* BuiltPdf::Fetch(int32_t num, PdfValue* out) const { return Xref()->Fetch(num, 0, out, 0); }

std::vector<std::string> WithPageTree(std::vector<std::string> bodies) {
  // Two bodies go in front, so the caller's bodies[0] becomes object 3. For example, {font,
  // descriptor} gives the font as 3 and the descriptor as 4.
  bodies.insert(bodies.begin(), {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  return bodies;
}

FontDocument::FontDocument(std::vector<std::string> bodies) : pdf_(new BuiltPdf(WithPageTree(std::move(bodies)))) {
  PdfValue dict;
  pdf_->Fetch(3, &dict);
  // If object 3 is not a dictionary, font_ stays empty.
  if (dict.IsDictionary()) font_.reset(PdfFont::Create(pdf_->Xref(), "F1", 3, 0, dict.GetDictionary()));
}

FontDocument::~FontDocument() = default;

Decoded FontDocument::Decode(std::vector<unsigned char> bytes) const {
  Decoded d;
  uint32_t u[PdfFont::kMaxUnicodeValues];
  int32_t n = 0;
  // u holds up to kMaxUnicodeValues values and n reports how many were written. used is the number
  // of input bytes consumed.
  d.used = font_->DecodeNextChar(bytes.data(), static_cast<int32_t>(bytes.size()), &d.code, u,
                                 PdfFont::kMaxUnicodeValues, &n, &d.dx, &d.dy, &d.originX, &d.originY);
  d.text.assign(u, u + n);
  return d;
}

std::string FileText(const std::string& path) {
  std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string StreamObject(const std::string& dictEntries, const std::string& data) {
  // /Length counts only data, not the newlines around it. For example, "0 0 50 50 re f" gives
  // /Length 14.
  return "<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Str(const ByteString* s) {
  // The length comes from GetLength, so embedded NUL bytes are kept. A null pointer gives "(none)"
  // so that test messages still show something.
  return s ? std::string(s->GetData(), static_cast<size_t>(s->GetLength())) : std::string("(none)");
}

void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteFileBytes(path, text.data(), text.size());
}

std::string CMapResources() { return testsupport::SharedDir() + "/cmap-resources"; }

}  // namespace fontstest
