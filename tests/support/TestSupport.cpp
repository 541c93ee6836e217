/*
 * Implements the test helpers: locating the source, shared and corpus folders; scope guards that
 * undo what they change on destruction (scratch folder, tmpfs mount, dropped file capabilities,
 * environment variable); shell commands; raw file reading and writing; special files and an
 * inotify open watch; synthetic metafile and PDF bytes; and a heap-usage reading. The guards keep
 * what they must undo in their fields, and each destructor acts only when its constructor
 * succeeded.
 */
#include "TestSupport.h"

#include <linux/capability.h>
#include <malloc.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Tests probe allocation failure on purpose: the sanitizer must hand back null instead of aborting.
extern "C" const char* __asan_default_options() {
  // detect_leaks=1 also turns on the leak report at exit.
  return "allocator_may_return_null=1:detect_leaks=1";
}

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testsupport {

std::string SourceDir() { return VELLUMOR_SOURCE_DIR; }

std::string SharedDir() {
  // An empty VELLUMOR_SHARED counts as unset.
  if (const char* env = std::getenv("VELLUMOR_SHARED"); env && *env) return env;
  return SourceDir() + "/../shared";
}

std::vector<std::string> CorpusPdfFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code overloads end the walk at the first error instead of throwing, so a missing
  // corpus folder gives an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(SharedDir() + "/corpus", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".pdf") files.push_back(it->path().string());
  }
  // Sorted so that tests walk the corpus in the same order on every run.
  std::sort(files.begin(), files.end());
  return files;
}

ScratchDir::ScratchDir() {
  // mkdtemp replaces the trailing XXXXXX in place, which the writable data() of the string allows.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vellumor-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

ScopedTmpfs::ScopedTmpfs(const std::string& folder, const std::string& options) : folder_(folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Folder and options go to the shell inside single quotes, and errors are discarded; mounted_ is
  // true only for exit status 0.
  mounted_ = RunCommand("mount -t tmpfs -o '" + options + "' tmpfs '" + folder + "' 2>/dev/null") == 0;
}

ScopedTmpfs::~ScopedTmpfs() {
  // Unmounts only what this object mounted.
  if (mounted_) RunCommand("umount '" + folder_ + "' 2>/dev/null");
}

namespace {

// The thread's capability sets through the system calls, which act on the calling thread alone.
bool ThreadCapabilities(__user_cap_data_struct (&data)[2], bool set) {
  // Version 3 takes two data structs, for capabilities 0-31 and 32-63; pid 0 selects the calling
  // thread.
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

// Both capabilities are below 32, so they live in data[0] alone.
constexpr uint32_t kFileOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

ScopedFilePermissions::ScopedFilePermissions() {
  __user_cap_data_struct data[2] = {};
  // When the read fails, active_ stays false and nothing is changed.
  if (!ThreadCapabilities(data, false)) return;
  saved_[0] = data[0].effective;
  saved_[1] = data[1].effective;
  // Only the effective set is cleared; the permitted set keeps both, so the destructor may raise
  // them again.
  data[0].effective &= ~kFileOverrides;
  active_ = ThreadCapabilities(data, true);
}

ScopedFilePermissions::~ScopedFilePermissions() {
  if (!active_) return;
  __user_cap_data_struct data[2] = {};
  // Re-reads the current sets so that only the effective bits are put back and the rest stay as
  // they are now.
  if (!ThreadCapabilities(data, false)) return;
  data[0].effective = saved_[0];
  data[1].effective = saved_[1];
  ThreadCapabilities(data, true);
}

int RunCommand(const std::string& command, std::string* out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int status = pclose(pipe);
  if (out) *out = std::move(text);
  // -1 when popen fails or the shell did not exit normally, for instance when it was killed by a
  // signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const std::string& name) {
  // command -v is a shell builtin that exits with 0 only when it finds the name; the name is
  // passed to the shell unquoted.
  return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    // Copied, because the pointer getenv returned may not survive the setenv or unsetenv below.
    old_ = old;
  }
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty vector.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<unsigned char> WithPlaceableHeader(const std::vector<unsigned char>& metafile, int16_t right,
                                               int16_t bottom, uint16_t unitsPerInch) {
  // Key, handle, box left, top, right, bottom, units per inch, reserved, then the XOR of the ten words before.
  const uint16_t words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, static_cast<uint16_t>(right), static_cast<uint16_t>(bottom),
                              unitsPerInch, 0, 0};
  std::vector<unsigned char> out;
  uint16_t sum = 0;
  for (uint16_t w : words) {
    sum ^= w;
    // Each word is stored low byte first: 22 header bytes in all, checksum included.
    out.push_back(static_cast<unsigned char>(w));
    out.push_back(static_cast<unsigned char>(w >> 8));
  }
  out.push_back(static_cast<unsigned char>(sum));
  out.push_back(static_cast<unsigned char>(sum >> 8));
  out.insert(out.end(), metafile.begin(), metafile.end());
  return out;
}

// The file has no cross-reference table, only a trailer naming the root object; /Length counts
// content without the newline before endstream.
void WriteOnePagePdf(const std::string& path, int side, const std::string& content) {
  const std::string box = std::to_string(side);
  const std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                          "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                          "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box + " " + box +
                          "] /Contents 4 0 R >>\nendobj\n"
                          "4 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  WriteFileBytes(path, pdf.data(), pdf.size());
}

void WritePagesPdf(const std::string& path, const std::vector<int>& sides) {
  std::string kids;
  std::string objects;
  // Objects 1 and 2 are catalog and page tree, so for sides {100, 200} the pages are objects 3 and
  // 5 with contents 4 and 6, and kids is "3 0 R 5 0 R ".
  int number = 3;
  for (int side : sides) {
    const std::string box = std::to_string(side);
    // Sets blue fill and fills a rectangle covering the whole media box.
    const std::string content = "0 0 1 rg 0 0 " + box + " " + box + " re f";
    kids += std::to_string(number) + " 0 R ";
    objects += std::to_string(number) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box + " " + box +
               "] /Contents " + std::to_string(number + 1) + " 0 R >>\nendobj\n" + std::to_string(number + 1) +
               " 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream\nendobj\n";
    number += 2;
  }
  const std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                          "2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sides.size()) +
                          " >>\nendobj\n" + objects + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  WriteFileBytes(path, pdf.data(), pdf.size());
}

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  // Bytes in use from the malloc arenas plus those in blocks mapped separately.
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace testsupport

bool testsupport::MakeSpecialFile(const std::string& path, SpecialFile kind, uid_t owner, mode_t mode) {
  bool made = false;
  switch (kind) {
    case SpecialFile::kPipe:
      // The creation mode is filtered by the umask; the chmod at the end sets the exact bits.
      made = mkfifo(path.c_str(), 0600) == 0;
      break;
    case SpecialFile::kDevice:
      // Making a device usually needs the right to do so, and without it made stays false.
      made = mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
      break;
    case SpecialFile::kSocket: {
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      // sun_path must hold the terminating NUL too, so a path that fills it fails before a socket
      // is made.
      if (path.size() >= sizeof address.sun_path) return false;
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      made = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      // Closing the socket leaves the socket file in place.
      if (fd >= 0) close(fd);
      break;
    }
  }
  // The same number serves as user and group; the mode is applied last, after ownership.
  return made && chown(path.c_str(), owner, owner) == 0 && chmod(path.c_str(), mode) == 0;
}

testsupport::OpenWatch::OpenWatch(const std::string& path) {
  // Non-blocking, so Opened answers at once when no event is queued.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // IN_DONT_FOLLOW watches a symbolic link at path itself, not its target.
  if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_DONT_FOLLOW) < 0) {
    close(fd_);
    fd_ = -1;
  }
}

testsupport::OpenWatch::~OpenWatch() {
  if (fd_ >= 0) close(fd_);
}

bool testsupport::OpenWatch::Opened() const {
  alignas(inotify_event) char buffer[4096];
  // Each read consumes the queued events, so a later call reports only opens made since; with none
  // queued, read fails with EAGAIN and the result is false.
  return fd_ >= 0 && read(fd_, buffer, sizeof buffer) > 0;
}

std::vector<std::string> testsupport::RelativeFilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Paths are made relative to folder before sorting.
    if (it->is_regular_file()) files.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}
