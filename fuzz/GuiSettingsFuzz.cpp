// Fuzz target: the windowed program's Settings.ini: every key read with its default and range, then one key
// written back into the file as it stands.
#include <string>

#include "FuzzSupport.h"
#include "gui/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ScratchFile file(data, size, ".ini");
  SettingsFile settings(file.Path());
  for (const SettingKey& key : AllSettingKeys()) {
    if (key.kind == SettingKind::kText) {
      (void)settings.Text(key.name);
    } else {
      (void)settings.Int(key.name);
    }
  }
  settings.SetText(setting::kCompression, "7");
  (void)settings.Int(setting::kCompression);
  return 0;
}
