#include "platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FILE* OpenFile(const char* utf8Path, const char* mode) { return std::fopen(utf8Path, mode); }

CreateResult CreateNewFile(const char* path, const char* mode, FILE** file) {
  *file = nullptr;
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? CreateResult::kExists : CreateResult::kFailed;
  FILE* f = fdopen(fd, mode);
  if (!f) {
    close(fd);
    unlink(path);
    return CreateResult::kFailed;
  }
  *file = f;
  return CreateResult::kCreated;
}

}  // namespace platform
