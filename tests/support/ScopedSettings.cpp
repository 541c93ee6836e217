/*
 * Writes the given text as the settings file in a scratch folder and points HOME there before
 * AddUser; the destructor releases that user.
 */
#include "support/ScopedSettings.h"

#include "engine/document/PdfGlobalSettings.h"

namespace testsupport {

ScopedSettings::ScopedSettings(const std::string& configText) {
  WriteFileBytes(dir_.File(".vellumor-engine.conf"), configText.data(), configText.size());
  home_ = std::make_unique<ScopedEnv>("HOME", dir_.path().c_str());
  PdfGlobalSettings::AddUser();
}

ScopedSettings::~ScopedSettings() { PdfGlobalSettings::ReleaseUser(); }

}  // namespace testsupport
