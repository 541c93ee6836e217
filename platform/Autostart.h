// Starting a program with the desktop session: an XDG autostart entry, written when switched on and removed
// when switched off.
#pragma once

#include <string>

namespace platform {

// $XDG_CONFIG_HOME/autostart/NAME.desktop (~/.config/autostart/ without the variable).
std::string AutostartEntryPath(const std::string& name);

// Writes (on) or removes (off) the entry that starts program under the title; false when that failed.
bool SetAutostart(const std::string& name, const std::string& title, const std::string& program, bool on);

// program quoted for an Exec line of a desktop entry.
std::string QuoteForExec(const std::string& program);

}  // namespace platform
