#include "platform/InstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace platform {

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

std::string InstanceLock::LockPath(const std::string& name) {
  // Nothing of the environment goes into the path: a copy started from a desktop session and one started from
  // a cron job or a terminal under su must meet at the same lock.
  return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

bool InstanceLock::Acquire(const std::string& name) {
  heldElsewhere_ = false;
  if (fd_ >= 0) return true;
  // Close-on-exec: programs started from here (the desktop's opener) must not carry the lock on.
  const int fd = open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    heldElsewhere_ = (errno == EWOULDBLOCK);
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

}  // namespace platform
