#include "platform/StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// A descriptor for the gap at fd, or -1. Without the null device, a path-only descriptor of the root folder: every
// read and write on it fails, as on a closed descriptor, but the number stays taken.
int OpenFiller() {
  int fd;
  do {
    fd = open("/dev/null", O_RDWR);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fd = open("/", O_PATH | O_DIRECTORY);
  return fd;
}

}  // namespace

bool OpenStandardDescriptors() {
  bool filled = true;
  for (int target = 0; target <= 2; ++target) {
    if (fcntl(target, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number comes back, and the ones below target are open by now, so this is target itself;
    // moved there all the same should something else have run in between.
    const int fd = OpenFiller();
    if (fd < 0) {
      filled = false;
      continue;
    }
    if (fd != target) {
      if (dup2(fd, target) < 0) filled = false;
      close(fd);
    }
  }
  return filled;
}

}  // namespace platform
