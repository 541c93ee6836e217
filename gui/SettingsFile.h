// Settings.ini: every setting of the windowed program that outlives a run, 42 keys in the one section
// "Settings". The table of keys gives each its type, default and the values it may take; a value that is
// missing, empty where a number is expected, or outside its values reads as the default, so a hand-edited file
// can never steer the program out of its ranges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/IniFile.h"

namespace setting {
// Hot-folder page.
inline constexpr const char* kInput = "input";
inline constexpr const char* kOutputFolder = "doutput";
inline constexpr const char* kSubdir = "subdir";
inline constexpr const char* kDeleteSuccess = "del_success";
inline constexpr const char* kKeepSub = "keepsub";
inline constexpr const char* kFolderPerPdfHot = "doto";
inline constexpr const char* kRunInterval = "runsec";
inline constexpr const char* kSeconds = "second";
inline constexpr const char* kWinStart = "winstart";
inline constexpr const char* kAutorun = "autorun";
// File list page.
inline constexpr const char* kOutMode = "outMode";
inline constexpr const char* kOutput = "output";
inline constexpr const char* kFolderPerPdf = "oto";
inline constexpr const char* kOpenFile = "OpenFile";
inline constexpr const char* kOpenDir = "openDir";
inline constexpr const char* kIsSet = "isSet";
// Options page.
inline constexpr const char* kAfter = "after";
inline constexpr const char* kExists = "exists";
inline constexpr const char* kPriority = "priority";
inline constexpr const char* kLog = "log";
inline constexpr const char* kLogPath = "logpath";
// Default item settings.
inline constexpr const char* kPassword = "password";
inline constexpr const char* kSelPages = "selPages";
inline constexpr const char* kPageCustom = "pagecustom";
inline constexpr const char* kSizeCustom = "sizecustom";
inline constexpr const char* kSizeType = "sizetype";
inline constexpr const char* kWidth = "width";
inline constexpr const char* kHeight = "height";
inline constexpr const char* kXdpi = "xdpi";
inline constexpr const char* kYdpi = "ydpi";
inline constexpr const char* kRotate = "rotate";
inline constexpr const char* kRename = "rename";
inline constexpr const char* kPattern = "pattern";
inline constexpr const char* kCounter = "counter";
inline constexpr const char* kType = "type";
inline constexpr const char* kColor = "color";
inline constexpr const char* kScolor = "scolor";
inline constexpr const char* kCompression = "compression";
inline constexpr const char* kMultpage = "multpage";
inline constexpr const char* kJpgPos = "jpg_pos";
inline constexpr const char* kTifPos = "tif_pos";
inline constexpr const char* kCmyk = "cmyk";
}  // namespace setting

enum class SettingKind { kInt, kText, kNumberText };

// One key of Settings.ini. Numbers (kInt, and kNumberText, a number kept as text) lie in [min, max], and rotate
// also on a multiple of 90. Texts are cut to maxLength; a text longer than maxLength with fallBack set reads as
// the default instead (a cut paper or colour name would match nothing).
struct SettingKey {
  const char* name;
  SettingKind kind;
  int32_t defaultNumber;
  const char* defaultText;
  int32_t min;
  int32_t max;
  size_t maxLength;
  bool fallBack;
};

// The 42 keys.
const std::vector<SettingKey>& AllSettingKeys();
// The key of that name (compared without case), or null.
const SettingKey* FindSettingKey(const std::string& name);

class SettingsFile {
 public:
  static constexpr const char* kSection = "Settings";
  static constexpr const char* kFileName = "Settings.ini";

  explicit SettingsFile(std::string path) : ini_(std::move(path)) {}

  const std::string& Path() const { return ini_.Path(); }

  // A number key (kInt or kNumberText) read with its default and range.
  int32_t Int(const char* key) const;
  // A text key read with its default and length.
  std::string Text(const char* key) const;
  // Writes a number as "%d" text, or a text as it stands. False when the file could not be written.
  bool SetInt(const char* key, int32_t value) const;
  bool SetText(const char* key, const std::string& value) const;

 private:
  IniFile ini_;
};

// Where Settings.ini lives: beside the program when its folder is writable, else in $XDG_CONFIG_HOME/vellumor/
// (~/.config/vellumor/ without it), which is created.
std::string ResolveSettingsPath(const std::string& programFolder);
