#include "base/FolderChain.h"

#include <cerrno>
#include <cstring>

#include "platform/Folders.h"

int MakeFolderChain(const std::string& folder) {
  if (folder.empty()) return ENOENT;
  if (platform::IsFolder(folder)) return 0;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  int first = 0;
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string level = path.substr(0, slash);
    const int error = platform::MakeFolder(level);
    // A level that exists is passed; one that is no folder fails the next level, or the check below.
    if (error != 0 && error != EEXIST && first == 0) first = error;
    if (slash == std::string::npos) break;
  }
  if (platform::IsFolder(folder)) return 0;
  return first != 0 ? first : ENOTDIR;
}

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU form: the text may be a constant of the library's rather than the buffer.
  return strerror_r(error, buffer, sizeof buffer);
}
