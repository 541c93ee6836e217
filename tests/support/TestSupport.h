// Helpers shared by every test program: where the sources and the shared corpus are, scratch folders and
// running outside tools that check what we write.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The project's source folder.
std::string SourceDir();

// The shared folder beside the project (corpus, CMap resources); VELLUMOR_SHARED overrides it.
std::string SharedDir();

// Every PDF of the shared corpus, sorted by path.
std::vector<std::string> CorpusPdfFiles();

// A fresh empty scratch folder for one test, removed by the destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command; returns its exit status and puts what it printed on standard output into *out.
int RunCommand(const std::string& command, std::string* out = nullptr);

// True when an outside program is on the PATH.
bool HaveProgram(const std::string& name);

// Sets (or with null, unsets) an environment variable for one scope and puts the old state back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// A small tmpfs mounted on folder (made when missing) for one scope, for full disks and read-only folders, with
// mount's options ("size=2m", "size=64k,ro"). Mounted() is false where the test may not mount.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& folder, const std::string& options);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// While it lives, the calling thread obeys file permissions as an ordinary user does (it drops the capabilities
// that let root read and write any file from its effective set, and takes them back at the end), so that a test
// run as root can meet a file it may not open. Active() is false where they cannot be dropped.
class ScopedFilePermissions {
 public:
  ScopedFilePermissions();
  ~ScopedFilePermissions();
  ScopedFilePermissions(const ScopedFilePermissions&) = delete;
  ScopedFilePermissions& operator=(const ScopedFilePermissions&) = delete;
  bool Active() const { return active_; }

 private:
  bool active_ = false;
  uint32_t saved_[2] = {0, 0};
};

std::vector<unsigned char> ReadFileBytes(const std::string& path);
// The regular files under folder, at any depth, as sorted paths relative to it ("sub/a.png").
std::vector<std::string> RelativeFilesUnder(const std::string& folder);
void WriteFileBytes(const std::string& path, const void* data, size_t size);
// What MakeSpecialFile makes.
enum class SpecialFile { kPipe, kDevice, kSocket };
// Makes a named pipe, a character device (with the numbers of /dev/null) or a socket at path, owned by owner and
// the group of the same number, with the permission bits mode; false where it cannot be made (a device, without
// the right to make one).
bool MakeSpecialFile(const std::string& path, SpecialFile kind, uid_t owner, mode_t mode);
// Watches the file at path from its construction on (inotify, which also sees opens of a device or a pipe):
// Opened tells whether anything opened it since. Watching is false where it cannot be watched.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path);
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool Watching() const { return fd_ >= 0; }
  bool Opened() const;

 private:
  int fd_ = -1;
};
// A Windows metafile as read back from disk: metafile behind a placeable header with the bounding box
// 0..right x 0..bottom at unitsPerInch.
std::vector<unsigned char> WithPlaceableHeader(const std::vector<unsigned char>& metafile, int16_t right,
                                               int16_t bottom, uint16_t unitsPerInch);
// A PDF of one square page, side points on a side, whose content stream is content.
void WriteOnePagePdf(const std::string& path, int side, const std::string& content);
// A PDF of square pages filled blue, page i sides[i] points on a side.
void WritePagesPdf(const std::string& path, const std::vector<int>& sides);

// Bytes the process holds on its heap now, blocks mapped for large allocations included (under the address
// sanitizer, what its allocator holds).
size_t HeapInUse();

}  // namespace testsupport
