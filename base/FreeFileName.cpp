#include "base/FreeFileName.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/Files.h"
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

std::string CreateFreeFile(const std::string& path, const std::string& before, const std::string& after,
                           const char* mode, FILE** file, const PassOverExisting& passOver) {
  // Only a name that is there is taken: a creation that fails for any other reason ends the search.
  const auto taken = [&](const std::string& name) {
    return platform::CreateNewOutputFile(name.c_str(), mode, file) == platform::CreateResult::kExists &&
           (!passOver || passOver(name));
  };
  return taken(path) ? FirstFreeName(path, before, after, taken) : path;
}

std::string ClaimFreeName(const std::string& path, const std::string& before, const std::string& after,
                          const PassOverExisting& passOver, bool* created) {
  FILE* file = nullptr;
  std::string name = CreateFreeFile(path, before, after, "wb", &file, passOver);
  if (created) *created = file != nullptr;
  if (file) std::fclose(file);
  return name;
}

void ReleaseUnwrittenName(const std::string& path) {
  std::error_code error;
  // Not through a link: a claimed name is a plain file this program made.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return;
  if (std::filesystem::file_size(path, error) == 0 && !error) platform::RemoveFile(path);
}
