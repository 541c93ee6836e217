// A small ext2 file system in an image file, loop-mounted on a folder for one scope: a disk that cannot reserve
// space ahead of a write (ext2 has no fallocate, as NFSv3 and older ZFS have none) and that fills up.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// The bytes an ordinary user may still write on the disk of folder.
inline int64_t FreeBytes(const std::string& folder) {
  struct statvfs disk;
  if (statvfs(folder.c_str(), &disk) != 0) return 0;
  return static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
}

// Fills the disk of folder with the file "filler" there until at most kb KB stay free (to within a block).
// Written, not reserved: ext2 reserves nothing.
inline bool FillUntilFree(const std::string& folder, int64_t kb) {
  const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::vector<char> zeros(1024);
  bool ok = true;
  while (ok && FreeBytes(folder) > kb * 1024) ok = write(fd, zeros.data(), zeros.size()) == 1024;
  close(fd);
  return ok;
}

class ScopedExt2Disk {
 public:
  // Makes an image of kb KB at image (no blocks kept for root) and mounts it on folder (made when missing), whose
  // root then lets everyone in. Mounted() is false where that cannot be done; Why() then says what is missing.
  ScopedExt2Disk(const std::string& image, const std::string& folder, int kb) : image_(image), folder_(folder) {
    if (!HaveProgram("mkfs.ext2")) {
      why_ = "mkfs.ext2 (Debian's e2fsprogs) is missing";
      return;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string quotedImage = "'" + image + "'";
    if (RunCommand("truncate -s " + std::to_string(kb) + "K " + quotedImage + " && mkfs.ext2 -q -F -m 0 " +
                   quotedImage + " >/dev/null 2>&1") != 0) {
      why_ = "mkfs.ext2 could not make an image";
      return;
    }
    mounted_ = RunCommand("mount -o loop " + quotedImage + " '" + folder + "' 2>/dev/null") == 0;
    if (!mounted_) {
      why_ = "no loop device can be mounted here";
      return;
    }
    chmod(folder.c_str(), 0755);
    std::filesystem::remove_all(folder + "/lost+found", error);
  }
  ~ScopedExt2Disk() {
    if (mounted_) RunCommand("umount '" + folder_ + "' 2>/dev/null");
    std::error_code error;
    std::filesystem::remove(image_, error);
  }
  ScopedExt2Disk(const ScopedExt2Disk&) = delete;
  ScopedExt2Disk& operator=(const ScopedExt2Disk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

 private:
  std::string image_;
  std::string folder_;
  std::string why_;
  bool mounted_ = false;
};

}  // namespace testsupport
