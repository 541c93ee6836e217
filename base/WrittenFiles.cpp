/*
 * Records files by the device and inode that platform::RegularFileIdentity reports, so Add and
 * Holds match a file under any of its names, and ClaimNameBesideThem builds its taken-name test
 * from Holds.
 */
#include "base/WrittenFiles.h"

#include "platform/FileIdentity.h"
#include "platform/Folders.h"

void WrittenFiles::Add(const std::string& path) {
  Key key{};
  if (platform::RegularFileIdentity(path, &key.device, &key.inode)) files_.insert(key);
}

bool WrittenFiles::Holds(const std::string& path) const {
  Key key{};
  // The empty check skips the identity lookup while nothing has been recorded.
  return !files_.empty() && platform::RegularFileIdentity(path, &key.device, &key.inode) && files_.count(key) != 0;
}

std::string WrittenFiles::ClaimNameBesideThem(const std::string& planned, const std::string& before,
                                              const std::string& after, bool* created, size_t numberBytes) const {
  return ClaimFreeName(
      planned, before, after,
      [this](const std::string& taken) {
        return Holds(taken) || platform::KindOfEntry(taken) != platform::PathKind::kFile;
      },
      created, numberBytes);
}
