#include "base/ReplacementFile.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/FreeFileName.h"
#include "platform/EndSignals.h"
#include "platform/FileAttributes.h"
#include "platform/Files.h"
#include "platform/Folders.h"

namespace {

// Room left in a file name for ".part", a number and an extension.
constexpr size_t kShortenedNameBytes = 160;

}  // namespace

std::string CreateTemporaryBeside(const std::string& path, const std::string& extension, const char* mode,
                                  FILE** file) {
  *file = nullptr;
  // Private from the start: the file takes its final mode only once it is complete (ReplaceWithFile).
  std::string name = CreatePrivateFreeFile(path + ".part" + extension, ".", "", mode, file);
  if (!*file && errno == ENAMETOOLONG) {
    // A name near the system's limit has no room for the suffix: the temporary name takes the start of it.
    const std::string folder = platform::FolderOf(path);
    const std::string start = CutAtCharacter(platform::FileNameOf(path), kShortenedNameBytes);
    name = CreatePrivateFreeFile(folder + start + ".part" + extension, ".", "", mode, file);
  }
  if (!*file) {
    const int error = errno;
    name.clear();
    errno = error;
  }
  return name;
}

int ReplaceWithFile(const std::string& temporary, const std::string& path) {
  // Only what an in-place write could have changed is replaced: the rename needs no right to the file itself.
  if (const int refused = platform::CheckReplaceable(path.c_str())) return refused;
  // Renamed over the name only when the new file has all the old one had (an owner the process may not give, a
  // group it is not in, a label it may not set: it has not), and where the rename is allowed.
  int refused = platform::TakeAttributes(temporary.c_str(), path.c_str());
  if (refused == 0) {
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return 0;
    refused = errno;
    if (refused != EPERM && refused != EACCES) return refused;
  }
  // Otherwise written into the file there, which keeps all it has, as long as the whole of it is sure to fit.
  const int copied = platform::CopyIntoExistingFile(temporary.c_str(), path.c_str());
  if (copied == 0) {
    platform::RemoveFile(temporary);
    return 0;
  }
  // A file that could not even be opened, or that has other names, says nothing new: the refusal is the reason.
  return copied == EACCES || copied == EPERM || copied == ELOOP || copied == EINVAL || copied == ENOENT ||
                 copied == EMLINK
             ? refused
             : copied;
}

std::string KeepUnderFreeName(const std::string& temporary, const std::string& path, const std::string& before,
                              const std::string& after) {
  // A name of its own: the file is nobody's older file, and gets the mode of a new one.
  platform::TakeNewFileMode(temporary.c_str());
  // The free name is taken by moving the file there, never tested first: another run may be after it too.
  const std::string kept = FirstFreeName(path, before, after, [&](const std::string& name) {
    return !platform::MoveFileNoReplace(temporary, name) && platform::NameExists(name);
  });
  return platform::NameExists(temporary) ? temporary : kept;
}

ReplacementFile::ReplacementFile(std::string path, std::string extension)
    : path_(std::move(path)), extension_(std::move(extension)) {}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Create(const char* mode) {
  if (file_ || !temporary_.empty() || path_.empty()) return false;
  FILE* file = nullptr;
  // Made and listed as unfinished in one step for the end signals.
  platform::EndSignalsHeld held;
  const std::string name = CreateTemporaryBeside(path_, extension_, mode, &file);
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
  if (std::fclose(file_) != 0) {
    failed_ = true;
    error_ = errno;
  }
  file_ = nullptr;
  return !failed_;
}

bool ReplacementFile::Commit() { return Place(nullptr, nullptr); }

bool ReplacementFile::CommitOrKeep(const std::string& before, const std::string& after) {
  return Place(&before, &after);
}

bool ReplacementFile::Place(const std::string* before, const std::string* after) {
  kept_.clear();
  if (temporary_.empty()) return false;
  bool ok = CloseFile();
  const bool complete = ok;
  if (ok) {
    const int error = ReplaceWithFile(temporary_, path_);
    if (error != 0) error_ = error;
    ok = error == 0;
  }
  if (!ok && complete && before && after) {
    // The file is whole: it stays, under a name of its own beside the one it could not take.
    const std::string kept = KeepUnderFreeName(temporary_, path_, *before, *after);
    if (kept != temporary_) kept_ = kept;
  }
  if (!ok && kept_.empty()) {
    Discard();
    return false;
  }
  temporary_.clear();
  unfinished_.Forget();
  return ok;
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
