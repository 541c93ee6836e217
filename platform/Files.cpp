#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

static_assert(sizeof(off_t) >= 8, "64-bit file offsets are required");

namespace platform {

FILE* OpenFile(const char* utf8Path, const char* mode) { return std::fopen(utf8Path, mode); }

FILE* OpenPrivateFileForWriting(const char* path, const char* modelPath) {
  mode_t mode = S_IRUSR | S_IWUSR;
  struct stat model;
  if (modelPath != nullptr && stat(modelPath, &model) == 0) mode &= model.st_mode;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  // A file that was there already keeps the mode it was made with: set it.
  FILE* f = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
  if (f == nullptr) close(fd);
  return f;
}

namespace {

CreateResult CreateExclusively(const char* path, const char* mode, mode_t bits, FILE** file) {
  *file = nullptr;
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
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

}  // namespace

CreateResult CreateNewFile(const char* path, const char* mode, FILE** file) {
  return CreateExclusively(path, mode, S_IRUSR | S_IWUSR, file);
}

CreateResult CreateNewOutputFile(const char* path, const char* mode, FILE** file) {
  return CreateExclusively(path, mode, S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH, file);
}

bool IsFolderOrUnknown(FILE* file) {
  struct stat st;
  return !file || fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode);
}

int64_t OpenFileSize(FILE* file) {
  struct stat st;
  if (!file || fstat(fileno(file), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

int64_t ReadFileAt(FILE* file, void* buffer, int64_t size, int64_t offset) {
  if (!file || size < 0 || offset < 0) return -1;
  ssize_t got;
  do {
    got = pread(fileno(file), buffer, static_cast<size_t>(size), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return static_cast<int64_t>(got);
}

bool SeekFile(FILE* file, int64_t offset, int origin) {
  return file && fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

int64_t TellFile(FILE* file) { return file ? static_cast<int64_t>(ftello(file)) : -1; }

}  // namespace platform
