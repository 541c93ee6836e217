// What the windowed program's pages share: where Settings.ini is, the settings that the settings dialog leaves
// behind in item mode, and the outside world (desktop actions and message boxes), which tests replace.
#pragma once

#include <functional>
#include <string>

#include "gui/ItemSettings.h"
#include "gui/SettingsFile.h"

namespace platform {
class DesktopServices;
}

// Message box styles (icon and buttons); results are kMessageOk, kMessageCancel, kMessageYes or kMessageNo.
enum MessageStyle : int {
  kMessageError = 1,
  kMessageWarning = 2,
  kMessageInformation = 4,
  kMessageOkCancel = 8,
  kMessageYesNo = 16,
};
enum MessageResult : int { kMessageOk = 1, kMessageCancel = 2, kMessageYes = 6, kMessageNo = 7 };

inline constexpr const char* kProgramCaption = "Vellumor Converter";

struct AppContext {
  // Full path of Settings.ini.
  std::string settingsPath;
  // 99: every output format may be chosen.
  int outputTypeMode = 0;
  // Settings the settings dialog leaves in item mode.
  ItemSettings sharedItemSettings;
  platform::DesktopServices* desktop = nullptr;
  // Shows a message box with the program's caption and returns the button chosen.
  std::function<int(const std::string& text, int style)> messageBox;

  SettingsFile Settings() const { return SettingsFile(settingsPath); }
  int Message(const std::string& text, int style) const { return messageBox ? messageBox(text, style) : kMessageOk; }
};

// A message box function over wxMessageBox.
std::function<int(const std::string&, int)> WxMessageBox();
