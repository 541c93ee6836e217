#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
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
    fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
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

namespace {

// The most links followed from one name, as the system allows.
constexpr int kMostLinks = 40;
// How often a name that changed between the look and the open is looked at again.
constexpr int kMostLooks = 8;

// Whether the link at path, owned by owner, may be followed: not when it lies in a sticky folder everyone may
// write and is neither this process's user's nor the folder owner's. errno is set when the folder cannot be had.
bool MayFollowLink(const std::string& path, uid_t owner, int* error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    *error = errno;
    return false;
  }
  const bool shared = (st.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  if (!shared || owner == geteuid() || owner == st.st_uid) return true;
  *error = EACCES;
  return false;
}

// What the link at path leads to, read against the link's own folder; empty with errno set when it cannot be read.
std::string LinkTarget(const std::string& path) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
  if (n <= 0) {
    if (n == 0) errno = ENOENT;
    return std::string();
  }
  if (static_cast<size_t>(n) >= buffer.size()) {
    errno = ENAMETOOLONG;
    return std::string();
  }
  const std::string text(buffer.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (text[0] == '/' || slash == std::string::npos) return text;
  return path.substr(0, slash + 1) + text;
}

// Opens for appending the regular file at path, which is no link (O_NOFOLLOW): made exclusively when missing, so
// that nothing put there between the look and the open is opened instead. -1 with errno set; EEXIST, ELOOP or
// ENOENT when the name changed meanwhile.
int OpenForAppendingAsSeen(const char* path, bool missing) {
  const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  int fd;
  do {
    fd = missing ? open(path, flags | O_CREAT | O_EXCL, 0666) : open(path, flags | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

FILE* OpenRegularFileForAppending(const char* path, AppendRefusal* refusal) {
  const auto fail = [refusal](int error, AppendRefusal why) -> FILE* {
    if (refusal) *refusal = why;
    errno = error;
    return nullptr;
  };
  std::string name = path;
  int links = 0;
  int looks = 0;
  int fd = -1;
  while (fd < 0) {
    struct stat st;
    const bool missing = lstat(name.c_str(), &st) != 0;
    if (missing && errno != ENOENT) return fail(errno, AppendRefusal::kNone);
    if (!missing && S_ISLNK(st.st_mode)) {
      if (++links > kMostLinks) return fail(ELOOP, AppendRefusal::kNone);
      int error = 0;
      if (!MayFollowLink(name, st.st_uid, &error)) {
        return fail(error, error == EACCES ? AppendRefusal::kForeignLink : AppendRefusal::kNone);
      }
      name = LinkTarget(name);
      if (name.empty()) return fail(errno, AppendRefusal::kNone);
      continue;
    }
    if (!missing && S_ISDIR(st.st_mode)) return fail(EISDIR, AppendRefusal::kNone);
    if (!missing && !S_ISREG(st.st_mode)) return fail(EINVAL, AppendRefusal::kNotRegular);
    fd = OpenForAppendingAsSeen(name.c_str(), missing);
    const bool changed = errno == EEXIST || errno == ELOOP || errno == ENOENT || errno == ENXIO;
    // The name changed since it was looked at (another run made the file, someone put a link there): again.
    if (fd < 0 && !(changed && ++looks < kMostLooks)) return fail(errno, AppendRefusal::kNone);
  }
  struct stat st;
  const int error = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  // Writes to a regular file never wait anyway; the flag goes so that the stream behaves as any other.
  FILE* file = error == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, "ab") : nullptr;
  if (!file) {
    const int failed = error != 0 ? error : errno;
    close(fd);
    return fail(failed, failed == EINVAL ? AppendRefusal::kNotRegular : AppendRefusal::kNone);
  }
  if (refusal) *refusal = AppendRefusal::kNone;
  return file;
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
