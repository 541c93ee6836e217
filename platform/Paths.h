// Paths and folders of the operating system: absolute paths, the temporary, home and program folders.
#pragma once

#include <string>

namespace platform {

// The absolute form of path, worked out on the text alone: a relative path is joined to the current folder,
// "." and empty segments are dropped and ".." takes the previous segment away; the folder need not exist and
// there is no length limit. A trailing "/" is kept. Empty when path is empty or the current folder is unknown.
std::string AbsolutePath(const std::string& path);

// $TMPDIR when it is set and not empty, else "/tmp"; without a trailing "/".
std::string TempDir();

// $HOME when it is set and not empty, else the account's home folder, else "/".
std::string HomeDir();

// The full path of the running program, or empty when it cannot be found.
std::string ModulePath();

}  // namespace platform
