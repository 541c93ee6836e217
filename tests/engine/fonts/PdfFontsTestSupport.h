// Helpers of the PDF font tests: a process-wide settings object read from a settings text, and PDF objects
// parsed from text (streams included) that live as long as their holder.
#pragma once

#include <memory>
#include <string>

#include "engine/document/PdfValue.h"
#include "tests/support/TestSupport.h"

class ByteString;

namespace fontstest {

// The current settings object for one scope, made by the first document user from a home folder whose
// settings file holds configText.
class ScopedSettings {
 public:
  explicit ScopedSettings(const std::string& configText = "");
  ~ScopedSettings();
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;
  const testsupport::ScratchDir& Dir() const { return dir_; }

 private:
  testsupport::ScratchDir dir_;
  std::unique_ptr<testsupport::ScopedEnv> home_;
};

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

std::string Str(const ByteString* s);
void WriteText(const std::string& path, const std::string& text);
std::string CMapResources();

}  // namespace fontstest
