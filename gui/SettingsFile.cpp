/*
 * Defines the Settings.ini key table and reads keys through IniFile under that table's rules. Each
 * read finds its key by case-insensitive name, fetches the raw value, then swaps anything out of
 * range or too long for the key's default. Writes pass straight to IniFile without these checks.
 * ResolveSettingsPath chooses the file's location before a SettingsFile is built.
 */
#include "gui/SettingsFile.h"


#include <cstdlib>
#include <cstring>

#include "base/AsciiCase.h"
#include "convert/ConverterFiles.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

namespace {

// Length limit of text keys that name none.
constexpr size_t kText = 255;

// Number keys carry no text default and no length.
SettingKey Number(const char* name, int32_t def, int32_t min, int32_t max) {
  return {name, SettingKind::kInt, def, "", min, max, 0, false};
}

// Text keys carry no range; fallBack is off unless asked.
SettingKey Text(const char* name, const char* def, size_t maxLength = kText, bool fallBack = false) {
  return {name, SettingKind::kText, 0, def, 0, 0, maxLength, fallBack};
}

}  // namespace

const std::vector<SettingKey>& AllSettingKeys() {
  using namespace setting;
  // "second" and "counter" are numbers kept as text: "second" defaults to 5 within 0 to 999, and
  // "counter" defaults to 0 within 0 to 9999.
  static const std::vector<SettingKey> keys = {
      Text(kInput, ""),
      Text(kOutputFolder, ""),
      Number(kSubdir, 0, 0, 1),
      Number(kDeleteSuccess, 0, 0, 1),
      Number(kKeepSub, 0, 0, 1),
      Number(kFolderPerPdfHot, 0, 0, 1),
      Number(kRunInterval, 0, 0, 1),
      {kSeconds, SettingKind::kNumberText, 5, "5", 0, 999, 31, false},
      Number(kWinStart, 0, 0, 1),
      Number(kAutorun, 0, 0, 1),
      Number(kOutMode, 0, 0, 1),
      Text(kOutput, ""),
      Number(kFolderPerPdf, 0, 0, 1),
      Text(kOpenFile, "/"),
      Text(kOpenDir, "/"),
      Number(kIsSet, 0, 0, 1),
      Number(kAfter, 0, 0, 6),
      Number(kExists, 2, 0, 2),
      Number(kPriority, 2, 0, 4),
      Number(kLog, 0, 0, 1),
      Text(kLogPath, ""),
      Text(kPassword, ""),
      Number(kSelPages, 0, 0, 5),
      Text(kPageCustom, ""),
      Number(kSizeCustom, 0, 0, 1),
      Text(kSizeType, "A4", 31, true),
      Number(kWidth, 594, 1, 9999),
      Number(kHeight, 842, 1, 9999),
      Number(kXdpi, 120, 72, 1200),
      Number(kYdpi, 120, 72, 1200),
      Number(kRotate, 0, 0, 270),
      Number(kRename, 0, 0, 1),
      Text(kPattern, "$F####"),
      {kCounter, SettingKind::kNumberText, 0, "0", 0, 9999, kText, false},
      Number(kType, 5, 0, 51),
      Number(kColor, 0, 0, 5),
      Text(kScolor, "High Color (24bits)", 63, true),
      Number(kCompression, 2, 0, 7),
      Number(kMultpage, 0, 0, 1),
      Number(kJpgPos, 75, 0, 100),
      Number(kTifPos, 75, 0, 100),
      Number(kCmyk, 0, 0, 1),
  };
  return keys;
}

// Unknown names give null, which Int turns into 0 and Text into "".
const SettingKey* FindSettingKey(const std::string& name) {
  for (const SettingKey& k : AllSettingKeys()) {
    if (EqualsIgnoringAsciiCase(k.name, name)) return &k;
  }
  return nullptr;
}

// Out of range gives the default. For example, width "0" reads as 594, and rotate "300" as 0. A
// kNumberText value like "abc" becomes 0 through LeadingNumber, which is inside the range and so
// is kept.
int32_t SettingsFile::Int(const char* key) const {
  const SettingKey* k = FindSettingKey(key);
  if (k == nullptr) return 0;
  int32_t v = 0;
  if (k->kind == SettingKind::kNumberText) {
    // Kept as text and turned into a number where it is used: text that is no number counts as 0.
    const std::string text = ini_.ReadString(kSection, k->name, k->defaultText, k->maxLength);
    v = IniFile::LeadingNumber(text);
  } else {
    v = ini_.ReadInt(kSection, k->name, k->defaultNumber);
  }
  if (v < k->min || v > k->max) return k->defaultNumber;
  // Compares name contents. Rotate "45" lies within 0 to 270 but reads as 0.
  if (strcmp(k->name, setting::kRotate) == 0 && v % 90 != 0) return k->defaultNumber;
  return v;
}

// kInt keys return their checked number as text. Otherwise a missing key gives defaultText. A
// value too long is cut, or, with fallBack, replaced: a 40-character sizetype reads "A4".
std::string SettingsFile::Text(const char* key) const {
  const SettingKey* k = FindSettingKey(key);
  if (k == nullptr) return "";
  if (k->kind == SettingKind::kInt) return std::to_string(Int(key));
  std::string v = ini_.Read(kSection, k->name).value_or(k->defaultText);
  if (v.size() > k->maxLength) {
    if (k->fallBack) return k->defaultText;
    v.resize(k->maxLength);
  }
  return v;
}

// No table lookup happens here, so neither ranges nor names are checked on writing.
bool SettingsFile::SetInt(const char* key, int32_t value) const {
  return ini_.Write(kSection, key, std::to_string(value));
}

bool SettingsFile::SetText(const char* key, const std::string& value) const {
  return ini_.Write(kSection, key, value);
}

// A writable program folder wins. XDG_CONFIG_HOME counts only when it is an absolute path.
// programFolder is joined as is, so it is expected to end in "/".
std::string ResolveSettingsPath(const std::string& programFolder) {
  if (!programFolder.empty() && platform::CheckWritableFolder(programFolder) == 0) {
    return programFolder + SettingsFile::kFileName;
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder = (config != nullptr && *config == '/') ? std::string(config) : platform::HomeDir() + "/.config";
  // folder is never empty here. "/home/u/.config" becomes "/home/u/.config/vellumor/".
  if (folder.back() != '/') folder += '/';
  folder += "vellumor/";
  // Created up front so that a later write finds the folder in place.
  CreateDirectoryChain(folder);
  return folder + SettingsFile::kFileName;
}
