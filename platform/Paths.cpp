/*
 * Builds paths from text, the environment and the system. AbsolutePath normalises without touching
 * the file system, TempDir and HomeDir fall back when their variables are unset or empty, and
 * ModulePath reads the running program's /proc link.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return std::string();
  std::string full;
  if (path[0] == '/') {
    full = path;
  } else {
    std::vector<char> buf(4096);
    // ERANGE means the buffer is too small, so it doubles from 4096 until the path fits; any other
    // error gives empty.
    while (!getcwd(buf.data(), buf.size())) {
      if (errno != ERANGE) return std::string();
      buf.resize(buf.size() * 2);
    }
    full = std::string(buf.data()) + "/" + path;
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  // The <= lets the segment after the last "/" be read; example "/a/./b/../c" keeps a and c,
  // giving "/a/c".
  while (pos <= full.size()) {
    size_t slash = full.find('/', pos);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(pos, slash - pos);
    if (part == "..") {
      // ".." at the root is dropped, so "/.." gives "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  // Checked before the trailing "/" is added, so the root never becomes "//".
  if (result.empty()) return "/";
  if (full.back() == '/') result += "/";
  return result;
}

std::string TempDir() {
  std::string dir = EnvOrEmpty("TMPDIR");
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? std::string("/tmp") : dir;
}

std::string HomeDir() {
  std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string ModulePath() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    // readlink adds no terminating null and cuts silently, so a count equal to the buffer size may
    // be cut and the buffer doubles.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace platform
