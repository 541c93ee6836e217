/*
 * Implements the folder and file checks with POSIX calls and shares no state between them. stat
 * follows links where what a path leads to matters, while lstat looks at the name itself. Each
 * function reports through a bool, a PathKind or an errno value.
 */
#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

bool IsReadableFile(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  // stat follows links, so a link to a folder is refused as well; a missing name or dangling link
  // fails stat.
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // Opening without blocking, so that a named pipe answers at once rather than waiting for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string& path) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0777) == 0) return true;
  // EEXIST alone is not enough, since a file or dangling link under the name also gives it; only a
  // folder there now counts.
  return errno == EEXIST && IsFolder(path);
}

bool RemoveFile(const std::string& path) {
  if (path.empty() || IsFolder(path)) return false;
  // ENOENT counts as success: a name already missing when unlink runs is still gone.
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  // RENAME_NOREPLACE makes the check and the move one step; only EINVAL or ENOSYS (no support)
  // lead to the fallbacks, and any other error, EEXIST included, is final.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot refuse to replace in one step: a second name, then the first one dropped.
  if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0 || errno == ENOENT;
  if (errno != EPERM && errno != ENOTSUP) return false;
  // Nor hard links: a plain rename after a look, the best that is left.
  struct stat st;
  // Any lstat outcome other than ENOENT, including a dangling link at to, counts as taken.
  if (lstat(to.c_str(), &st) == 0 || errno != ENOENT) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

bool NameExists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// Unlike CreateFolder, an existing folder gives EEXIST, so a caller can tell a folder made now
// from one made before.
int MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

// access checks with the real user and group ids; creating and removing entries needs both write
// and search permission.
int CheckWritableFolder(const std::string& path) { return access(path.c_str(), W_OK | X_OK) == 0 ? 0 : errno; }

PathKind KindOfPath(const std::string& path, int* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (error) *error = errno;
    return PathKind::kMissing;
  }
  if (S_ISREG(st.st_mode)) return PathKind::kFile;
  if (S_ISDIR(st.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

PathKind KindOfEntry(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return PathKind::kMissing;
  if (S_ISREG(st.st_mode)) return PathKind::kFile;
  if (S_ISDIR(st.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

bool PathIdentity(const std::string& path, uint64_t* device, uint64_t* inode) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *device = static_cast<uint64_t>(st.st_dev);
  *inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

// error is written only on failure, and names are appended to what the vector already holds, not
// cleared first.
bool ListFolder(const std::string& folder, std::vector<std::string>* names, int* error) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    *error = errno;
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  closedir(dir);
  return true;
}

bool ReadFileFacts(const std::string& path, FileFacts* facts) {
  struct statx info {};
  const unsigned int wanted = STATX_TYPE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME;
  if (path.empty() || statx(AT_FDCWD, path.c_str(), 0, wanted, &info) != 0 ||
      !S_ISREG(info.stx_mode)) {
    return false;
  }
  facts->size = static_cast<int64_t>(info.stx_size);
  // stx_mask says which fields the file system filled; without STATX_BTIME the modification time
  // stands in.
  facts->created = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
  facts->accessed = info.stx_atime.tv_sec;
  facts->modified = info.stx_mtime.tv_sec;
  // Example: a change at 2 s and 5 ns gives 2000000005.
  facts->changedNanos = info.stx_ctime.tv_sec * int64_t{1000000000} + info.stx_ctime.tv_nsec;
  return true;
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Example: "a/b/c" gives "a/b/", "/x" gives "/", "name" gives "".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace platform
