/*
 * Builds and writes an XDG autostart desktop entry: the path comes from the configuration folder,
 * the program is quoted for its Exec line, and switching off removes the file.
 */
#include "platform/Autostart.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

namespace platform {

std::string AutostartEntryPath(const std::string& name) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored; without the variable, name app gives
  // HomeDir()/.config/autostart/app.desktop.
  std::string folder = (config != nullptr && *config == '/') ? std::string(config) : HomeDir() + "/.config";
  if (folder.back() != '/') folder += '/';
  return folder + "autostart/" + name + ".desktop";
}

std::string QuoteForExec(const std::string& program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';  // a field code otherwise
    // Newlines are dropped, since they would end the Exec line; a"b becomes "a\"b".
    if (c != '\n' && c != '\r') quoted += c;
  }
  return quoted + "\"";
}

bool SetAutostart(const std::string& name, const std::string& title, const std::string& program, bool on) {
  const std::string path = AutostartEntryPath(name);
  // Off succeeds when the entry is gone afterwards, whether unlinked now or never there.
  if (!on) return unlink(path.c_str()) == 0 || !IsReadableFile(path);
  const std::string folder = FolderOf(path);
  // With its trailing slash dropped, the autostart folder's own folder is made first, then the
  // autostart folder inside it.
  CreateFolder(FolderOf(folder.substr(0, folder.size() - 1)));
  CreateFolder(folder);
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + title + "\nExec=" + QuoteForExec(program) +
                           "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  FILE* f = OpenFile(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && written;
}

}  // namespace platform
