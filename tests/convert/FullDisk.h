// Helpers for tests of files written onto a disk that fills up: leaving a chosen room on a small tmpfs, and what
// outside readers make of a multipage TIFF written there.
#pragma once

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/TestSupport.h"

namespace fulldisk {

// Removes everything in folder.
inline void Empty(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) std::filesystem::remove_all(entry, error);
}

// Fills the disk (a tmpfs of its own) at folder with the file "filler" so that kb KB stay free.
inline bool LeaveFree(const std::string& folder, int64_t kb) {
  const std::string filler = folder + "/filler";
  unlink(filler.c_str());
  struct statvfs disk;
  if (statvfs(folder.c_str(), &disk) != 0) return false;
  const int64_t fill = static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize) - kb * 1024;
  if (fill < 0) return false;
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  const bool filled = fill == 0 || posix_fallocate(fd, 0, fill) == 0;
  close(fd);
  return filled;
}

// What outside readers make of a multipage TIFF: the page names tiffinfo lists, each followed by a comma
// ("Page 1,Page 2,"), or "tiffinfo: " and its first line that tells of an error; then " pillow " and the number
// of pages Pillow decodes, or "unreadable". Pillow reads a copy at scratch, off the full disk: it may leave a file
// beside the one it reads.
inline std::string MultipageSeen(const std::string& path, const std::string& scratch) {
  std::string info;
  testsupport::RunCommand("tiffinfo '" + path + "' 2>&1", &info);
  std::string seen;
  for (size_t start = 0, end; (end = info.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = info.substr(start, end - start);
    if (line.find("rror") != std::string::npos || line.find("magic") != std::string::npos) {
      seen = "tiffinfo: " + line;
      break;
    }
    if (line.rfind("  PageName: ", 0) == 0) seen += line.substr(12) + ",";
  }
  std::string frames;
  testsupport::RunCommand("cp '" + path + "' '" + scratch +
                              "' && /usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
                              "try:\n    im = Image.open(sys.argv[1]); n = getattr(im, 'n_frames', 1)\n"
                              "    for k in range(n): im.seek(k); im.load()\n    print(n)\n"
                              "except Exception:\n    print('unreadable')\n\" '" +
                              scratch + "' 2>/dev/null",
                          &frames);
  while (!frames.empty() && frames.back() == '\n') frames.pop_back();
  return seen + " pillow " + frames;
}

// The offsets of a TIFF's directories, as tiffinfo lists them.
inline std::vector<int64_t> DirectoryOffsets(const std::string& path) {
  std::string info;
  testsupport::RunCommand("tiffinfo '" + path + "' 2>/dev/null", &info);
  std::vector<int64_t> offsets;
  const std::string mark = "TIFF Directory at offset ";
  for (size_t at = info.find(mark); at != std::string::npos; at = info.find(mark, at + 1)) {
    offsets.push_back(std::stoll(info.substr(at + mark.size()), nullptr, 16));
  }
  return offsets;
}

// The page names a multipage TIFF of pages pages should show, as MultipageSeen gives them.
inline std::string PageNames(int32_t pages) {
  std::string names;
  for (int32_t page = 1; page <= pages; ++page) names += "Page " + std::to_string(page) + ",";
  return names;
}

}  // namespace fulldisk
