#include "base/FreeFileName.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/FileAttributes.h"
#include "platform/Files.h"
#include "platform/Folders.h"

std::string CutAtCharacter(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // The limit falls inside a character when the byte there continues one: back to the byte that starts it.
  const auto continues = [&](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  size_t start = maxBytes;
  while (start > 0 && maxBytes - start < 3 && continues(start)) --start;
  const bool leads = static_cast<unsigned char>(text[start]) >= 0xC0;
  return text.substr(0, continues(maxBytes) && leads ? start : maxBytes);
}

namespace {

// The width the programs write their page numbers in ("%04d").
constexpr size_t kPageNumberDigits = 4;

// The length of the program's number that ends stem, when the caller did not say: the run of digits that ends it,
// but only its last four digits where the whole run and tail do not fit the limit (a name of digits only).
size_t NumberAtEnd(const std::string& stem, size_t limit, size_t tail) {
  size_t digits = stem.size();
  while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
  const size_t run = stem.size() - digits;
  return run + tail <= limit ? run : std::min(run, kPageNumberDigits);
}

// The name part stem cut so that tail bytes still fit the limit after it. Its last number bytes (a page's number)
// stay whole and the text before them is cut, so that the name still says which page it holds; only where the
// number and the tail alone pass the limit is the end cut off, number and all.
std::string ShortenedStem(const std::string& stem, size_t limit, size_t tail, size_t number) {
  if (number == kNumberFromName) number = NumberAtEnd(stem, limit, tail);
  if (number > 0 && number <= stem.size() && number + tail <= limit) {
    const size_t kept = stem.size() - number;
    return CutAtCharacter(stem.substr(0, kept), limit - tail - number) + stem.substr(kept);
  }
  return CutAtCharacter(stem, limit > tail ? limit - tail : 0);
}

}  // namespace

std::string FittedFileName(const std::string& folder, const std::string& stem, const std::string& number,
                           const std::string& extension) {
  const std::string tail = number + extension;
  const size_t limit = platform::FileNameLimit(folder);
  if (stem.size() + tail.size() <= limit) return stem + tail;
  return CutAtCharacter(stem, limit > tail.size() ? limit - tail.size() : 0) + tail;
}

std::string FirstFreeName(const std::string& path, const std::string& before, const std::string& after,
                          const std::function<bool(const std::string&)>& taken, size_t numberBytes) {
  const std::string folder = platform::FolderOf(path);
  const std::string file = platform::FileNameOf(path);
  const size_t dot = file.rfind('.');
  const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
  const size_t limit = platform::FileNameLimit(folder);
  for (int64_t n = 1;; ++n) {
    char number[24];
    std::snprintf(number, sizeof number, "%03lld", static_cast<long long>(n));
    const std::string tail = before + number + after + extension;
    // Cut only when needed: every name within the limit is as it always was.
    const std::string name =
        stem.size() + tail.size() > limit ? ShortenedStem(stem, limit, tail.size(), numberBytes) : stem;
    std::string candidate = folder + name + tail;
    if (!taken(candidate)) return candidate;
  }
}

namespace {

using FileMaker = platform::CreateResult (*)(const char*, const char*, FILE**);

std::string CreateFreeFileWith(FileMaker make, const std::string& path, const std::string& before,
                               const std::string& after, const char* mode, FILE** file,
                               const PassOverExisting& passOver, size_t numberBytes) {
  // Only a name that is there is taken: a creation that fails for any other reason ends the search.
  const auto taken = [&](const std::string& name) {
    return make(name.c_str(), mode, file) == platform::CreateResult::kExists && (!passOver || passOver(name));
  };
  return taken(path) ? FirstFreeName(path, before, after, taken, numberBytes) : path;
}

}  // namespace

std::string CreateFreeFile(const std::string& path, const std::string& before, const std::string& after,
                           const char* mode, FILE** file, const PassOverExisting& passOver, size_t numberBytes) {
  return CreateFreeFileWith(platform::CreateNewOutputFile, path, before, after, mode, file, passOver, numberBytes);
}

std::string CreatePrivateFreeFile(const std::string& path, const std::string& before, const std::string& after,
                                  const char* mode, FILE** file) {
  return CreateFreeFileWith(platform::CreateNewFile, path, before, after, mode, file, nullptr, kNumberFromName);
}

std::string ClaimFreeName(const std::string& path, const std::string& before, const std::string& after,
                          const PassOverExisting& passOver, bool* created, size_t numberBytes) {
  FILE* file = nullptr;
  std::string name = CreateFreeFile(path, before, after, "wb", &file, passOver, numberBytes);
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
