#include "base/WrittenFiles.h"

#include "platform/FileIdentity.h"

void WrittenFiles::Add(const std::string& path) {
  Key key{};
  if (platform::RegularFileIdentity(path, &key.device, &key.inode)) files_.insert(key);
}

bool WrittenFiles::Holds(const std::string& path) const {
  Key key{};
  return !files_.empty() && platform::RegularFileIdentity(path, &key.device, &key.inode) && files_.count(key) != 0;
}
