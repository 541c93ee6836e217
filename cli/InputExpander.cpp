#include "cli/InputExpander.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/Messages.h"
#include "platform/Paths.h"

namespace {

enum class EntryKind { kMissing, kFile, kFolder, kOther };

// What a path names, following links. Only regular files count as files: a pipe or device named x.pdf would
// block or never end.
EntryKind KindOf(const std::string& path, struct stat* st) {
  if (stat(path.c_str(), st) != 0) return EntryKind::kMissing;
  if (S_ISREG(st->st_mode)) return EntryKind::kFile;
  if (S_ISDIR(st->st_mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

}  // namespace

bool InputExpander::IsPdfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return strcasecmp(path.c_str() + dot, ".pdf") == 0;
}

void InputExpander::ExpandInputs(const std::string& item) {
  std::string path = platform::AbsolutePath(item);
  struct stat st;
  const EntryKind kind = KindOf(path, &st);
  const int error = errno;
  switch (kind) {
    case EntryKind::kFile:
      if (IsPdfPath(path)) {
        pdfs_.push_back({path, std::string()});
      } else {
        messages_.Warning("Not a PDF file (the name does not end in .pdf): " + path);
        ++failedItems_;
      }
      return;
    case EntryKind::kFolder: {
      if (path.back() != '/') path += '/';
      const size_t before = pdfs_.size();
      visited_.clear();
      if (subfolders_) {
        ScanFolderTree(path, path);
      } else if (!ScanFolder(path, path, nullptr)) {
        ++failedItems_;
        return;
      }
      if (pdfs_.size() == before) messages_.Warning("No PDF files in the folder " + path);
      return;
    }
    case EntryKind::kOther:
      messages_.Warning("Not a file or folder: " + path);
      ++failedItems_;
      return;
    case EntryKind::kMissing:
      messages_.Warning("Input not found: " + path + " (" + std::strerror(error) + ")");
      ++failedItems_;
      return;
  }
}

bool InputExpander::ScanFolder(const std::string& folder, const std::string& tag,
                               std::vector<std::string>* subfolderNames) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    messages_.Warning("Cannot read the folder " + folder + " (" + std::strerror(errno) + ")");
    return false;
  }
  std::vector<std::string> files;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const EntryKind kind = KindOf(folder + name, &st);
    if (kind == EntryKind::kFile && IsPdfPath(name)) {
      files.push_back(name);
    } else if (kind == EntryKind::kFolder && subfolderNames) {
      subfolderNames->push_back(name);
    }
  }
  closedir(dir);
  // The listing order of a folder is arbitrary here; name order makes runs repeatable.
  std::sort(files.begin(), files.end());
  for (const std::string& name : files) pdfs_.push_back({folder + name, tag});
  if (subfolderNames) std::sort(subfolderNames->begin(), subfolderNames->end());
  return true;
}

void InputExpander::ScanFolderTree(const std::string& folder, const std::string& tag) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return;
  if (!visited_.insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}).second) return;
  std::vector<std::string> subfolders;
  if (!ScanFolder(folder, tag, &subfolders)) {
    if (folder == tag) ++failedItems_;
    return;
  }
  for (const std::string& name : subfolders) ScanFolderTree(folder + name + "/", tag);
}
