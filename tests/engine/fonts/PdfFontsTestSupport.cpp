#include "tests/engine/fonts/PdfFontsTestSupport.h"

#include "engine/document/ByteString.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfParser.h"

namespace fontstest {

ScopedSettings::ScopedSettings(const std::string& configText) {
  WriteText(dir_.File(".vellumor-engine.conf"), configText);
  home_.reset(new testsupport::ScopedEnv("HOME", dir_.path().c_str()));
  PdfGlobalSettings::AddUser();
}

ScopedSettings::~ScopedSettings() { PdfGlobalSettings::ReleaseUser(); }

ParsedObject::ParsedObject(std::string text) : text_(std::move(text)) {
  auto* stream = new PdfMemoryStream(reinterpret_cast<const uint8_t*>(text_.data()), 0,
                                     static_cast<int>(text_.size()), nullptr);
  PdfParser parser(nullptr, new PdfLexer(nullptr, stream), true);
  parser.ReadValue(&value_);
}

std::string Str(const ByteString* s) {
  return s ? std::string(s->GetData(), static_cast<size_t>(s->GetLength())) : std::string("(none)");
}

void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteFileBytes(path, text.data(), text.size());
}

std::string CMapResources() { return testsupport::SharedDir() + "/cmap-resources"; }

}  // namespace fontstest
