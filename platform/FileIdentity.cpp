/*
 * Reads a regular file's device and inode with lstat; links, folders, and missing or empty names
 * give false with the outputs untouched.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace platform {

bool RegularFileIdentity(const std::string& path, uint64_t* device, uint64_t* inode) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *device = static_cast<uint64_t>(st.st_dev);
  *inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace platform
