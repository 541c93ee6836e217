/*
 * Builds folder paths from the program and home folders, keeping folders ending in "/".
 */
#include "gui/PathHelpers.h"

#include "convert/ConverterFiles.h"
#include "platform/Paths.h"

std::string MakeProgramPath(const std::string& name) { return GetProgramFolder() + name; }

std::string MakeDefaultOutputRoot(const std::string& suffix) {
  std::string home = platform::HomeDir();
  // A home of "/" becomes empty, giving "/Kestrune" rather than "//Kestrune".
  if (!home.empty() && home.back() == '/') home.pop_back();
  return home + "/Kestrune" + suffix;
}

std::string WithTrailingSlash(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}
