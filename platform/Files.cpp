#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/EndSignals.h"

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

int CopyIntoExistingFile(const char* from, const char* to) {
  // Only a regular file is written into: a pipe or a device at the name is not even opened (a pipe that nobody
  // reads would only answer ENXIO, and opening a device may do something).
  struct stat there;
  if (lstat(to, &there) != 0) return errno;
  if (!S_ISREG(there.st_mode)) return S_ISLNK(there.st_mode) ? ELOOP : EINVAL;
  const int in = open(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return errno;
  // Non-blocking, so that a pipe under the name cannot hold the open; only a regular file is written.
  const int out = open(to, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    close(in);
    return error;
  }
  int error = 0;
  struct stat source;
  struct stat target;
  if (fstat(in, &source) != 0 || fstat(out, &target) != 0) {
    error = errno;
  } else if (!S_ISREG(target.st_mode)) {
    error = EINVAL;
  } else if (target.st_nlink > 1) {
    // Another name of the file (someone's hard link in a shared folder) would change with it.
    error = EMLINK;
  } else if (source.st_size > 0) {
    // Every block the new content needs is reserved before a byte of the old file changes: where that cannot be
    // done (a full disk or quota, or a file system that reserves nothing) the old file stays whole.
    int reserved;
    do {
      reserved = fallocate(out, FALLOC_FL_KEEP_SIZE, 0, source.st_size);
    } while (reserved != 0 && errno == EINTR);
    if (reserved != 0) error = errno;
  }
  std::vector<char> buffer(error == 0 ? size_t{1} << 16 : 0);
  off_t done = 0;
  {
    // An end signal waits for the copy: a file half old and half new is neither.
    const EndSignalsHeld held;
    while (error == 0) {
      const ssize_t got = read(in, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = errno;
      if (got <= 0) break;
      for (ssize_t put = 0; put < got && error == 0;) {
        const ssize_t n = pwrite(out, buffer.data() + put, static_cast<size_t>(got - put), done + put);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) put += n;
      }
      done += got;
    }
    if (error == 0 && ftruncate(out, done) != 0) error = errno;
  }
  if (close(out) != 0 && error == 0) error = errno;
  close(in);
  return error;
}

namespace {

// Opens path with flags and O_NONBLOCK, so that a named pipe cannot hold the open, and gives it a stream with mode
// when it is a regular file; null with errno set otherwise.
FILE* OpenRegularFile(const char* path, int flags, const char* mode) {
  int fd;
  do {
    fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
  // Reads and writes of a regular file never wait anyway; the flag goes so that the stream behaves as any other.
  if (error == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
  FILE* file = error == 0 ? fdopen(fd, mode) : nullptr;
  if (!file) {
    if (error == 0) error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

}  // namespace

FILE* OpenRegularFileForReading(const char* path) { return OpenRegularFile(path, O_RDONLY, "rb"); }

FILE* OpenRegularFileForAppending(const char* path) {
  return OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, "ab");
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
