// The file-system helpers that the windowed program's pages and workers share, beside those of the conversion
// service (CreateDirectoryChain, FileExists, DirectoryExists) that they use as they are. Folder paths end with "/".
#pragma once

#include <string>

// The program's folder followed by name; an empty name gives the folder itself (ending with "/").
std::string MakeProgramPath(const std::string& name);

// The default output root: the home folder, "/Kestrune", then suffix (e.g. "/Vellumor Converter/").
std::string MakeDefaultOutputRoot(const std::string& suffix);

// path with a "/" appended unless it ends with one (an empty path stays empty).
std::string WithTrailingSlash(const std::string& path);
