#include "base/ReplacementFile.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/FreeFileName.h"
#include "platform/EndSignals.h"
#include "platform/Folders.h"

namespace {

// Room left in a file name for ".part", a number and an extension.
constexpr size_t kShortenedNameBytes = 160;

}  // namespace

ReplacementFile::ReplacementFile(std::string path, std::string extension)
    : path_(std::move(path)), extension_(std::move(extension)) {}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Create(const char* mode) {
  if (file_ || !temporary_.empty() || path_.empty()) return false;
  FILE* file = nullptr;
  // Made and listed as unfinished in one step for the end signals.
  platform::EndSignalsHeld held;
  std::string name = CreateFreeFile(path_ + ".part" + extension_, ".", "", mode, &file);
  if (!file && errno == ENAMETOOLONG) {
    // A name near the system's limit has no room for the suffix: the temporary name takes the start of it.
    const std::string folder = platform::FolderOf(path_);
    const std::string start = platform::FileNameOf(path_).substr(0, kShortenedNameBytes);
    name = CreateFreeFile(folder + start + ".part" + extension_, ".", "", mode, &file);
  }
  if (!file) {
    error_ = errno;
    return false;
  }
  file_ = file;
  temporary_ = name;
  unfinished_.List(temporary_, platform::UnfinishedKind::kTemporary);
  return true;
}

bool ReplacementFile::CloseFile() {
  if (!file_) return !failed_;
  if (std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

bool ReplacementFile::Commit() {
  if (temporary_.empty()) return false;
  bool ok = CloseFile();
  if (ok && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error_ = errno;
    ok = false;
  }
  if (!ok) {
    Discard();
    return false;
  }
  temporary_.clear();
  unfinished_.Forget();
  return true;
}

void ReplacementFile::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    platform::RemoveFile(temporary_);
    temporary_.clear();
  }
  unfinished_.Forget();
}
