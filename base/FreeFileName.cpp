#include "base/FreeFileName.h"

#include <cstdint>
#include <cstdio>

#include "platform/Folders.h"

std::string FirstFreeName(const std::string& path, const std::string& before, const std::string& after,
                          const std::function<bool(const std::string&)>& taken) {
  const std::string folder = platform::FolderOf(path);
  const std::string file = platform::FileNameOf(path);
  const size_t dot = file.rfind('.');
  const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
  for (int64_t n = 1;; ++n) {
    char number[24];
    std::snprintf(number, sizeof number, "%03lld", static_cast<long long>(n));
    std::string candidate = folder + stem + before + number + after + extension;
    if (!taken(candidate)) return candidate;
  }
}
