#include "tests/engine/fonts/PdfFontsTestSupport.h"

#include <cstdio>

#include "engine/document/ByteString.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfXrefTable.h"
#include "engine/fonts/PdfFont.h"

namespace fontstest {

ScopedSettings::ScopedSettings(const std::string& configText) {
  WriteText(dir_.File(".vellumor-engine.conf"), configText);
  home_.reset(new testsupport::ScopedEnv("HOME", dir_.path().c_str()));
  PdfGlobalSettings::AddUser();
}

ScopedSettings::~ScopedSettings() { PdfGlobalSettings::ReleaseUser(); }

ParsedObject::ParsedObject(std::string text) : text_(std::move(text)) {
  auto* stream =
      new PdfMemoryStream(reinterpret_cast<const uint8_t*>(text_.data()), 0, static_cast<int>(text_.size()), nullptr);
  PdfParser parser(nullptr, new PdfLexer(nullptr, stream), true);
  parser.ReadValue(&value_);
}

BuiltPdf::BuiltPdf(const std::vector<std::string>& bodies) {
  std::string file = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  size_t xref = file.size();
  file += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    file += line;
  }
  file += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  WriteText(dir_.File("built.pdf"), file);
  Open(dir_.File("built.pdf"));
}

BuiltPdf::BuiltPdf(const std::string& path) { Open(path); }

void BuiltPdf::Open(const std::string& path) {
  doc_ = new PdfDocument(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
}

BuiltPdf::~BuiltPdf() { delete doc_; }

bool BuiltPdf::IsOk() const { return doc_ != nullptr && doc_->IsOk(); }

PdfXrefTable* BuiltPdf::Xref() const { return doc_->GetXref(); }

PdfValue* BuiltPdf::Fetch(int32_t num, PdfValue* out) const { return Xref()->Fetch(num, 0, out, 0); }

std::vector<std::string> WithPageTree(std::vector<std::string> bodies) {
  bodies.insert(bodies.begin(), {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  return bodies;
}

FontDocument::FontDocument(std::vector<std::string> bodies) : pdf_(new BuiltPdf(WithPageTree(std::move(bodies)))) {
  PdfValue dict;
  pdf_->Fetch(3, &dict);
  if (dict.IsDictionary()) font_.reset(PdfFont::Create(pdf_->Xref(), "F1", 3, 0, dict.GetDictionary()));
}

FontDocument::~FontDocument() = default;

Decoded FontDocument::Decode(std::vector<unsigned char> bytes) const {
  Decoded d;
  uint32_t u[PdfFont::kMaxUnicodeValues];
  int32_t n = 0;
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
  return "<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Str(const ByteString* s) {
  return s ? std::string(s->GetData(), static_cast<size_t>(s->GetLength())) : std::string("(none)");
}

void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteFileBytes(path, text.data(), text.size());
}

std::string CMapResources() { return testsupport::SharedDir() + "/cmap-resources"; }

}  // namespace fontstest
