#include "cli/InputExpander.h"

#include <algorithm>
#include <cstring>

#include "base/AsciiCase.h"
#include "cli/Messages.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

bool InputExpander::IsPdfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return EqualsIgnoringAsciiCase(std::string_view(path).substr(dot), ".pdf");
}

void InputExpander::ExpandInputs(const std::string& item) {
  std::string path = platform::AbsolutePath(item);
  int error = 0;
  const platform::PathKind kind = platform::KindOfPath(path, &error);
  switch (kind) {
    case platform::PathKind::kFile:
      if (IsPdfPath(path)) {
        pdfs_.push_back({path, std::string()});
      } else {
        messages_.Warning("Not a PDF file (the name does not end in .pdf): " + path);
        ++failedItems_;
      }
      return;
    case platform::PathKind::kFolder: {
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
    case platform::PathKind::kOther:
      messages_.Warning("Not a file or folder: " + path);
      ++failedItems_;
      return;
    case platform::PathKind::kMissing:
      messages_.Warning("Input not found: " + path + " (" + std::strerror(error) + ")");
      ++failedItems_;
      return;
  }
}

bool InputExpander::ScanFolder(const std::string& folder, const std::string& tag,
                               std::vector<std::string>* subfolderNames) {
  std::vector<std::string> names;
  int error = 0;
  if (!platform::ListFolder(folder, &names, &error)) {
    messages_.Warning("Cannot read the folder " + folder + " (" + std::strerror(error) + ")");
    return false;
  }
  std::vector<std::string> files;
  for (const std::string& name : names) {
    const platform::PathKind kind = platform::KindOfPath(folder + name);
    if (kind == platform::PathKind::kFile && IsPdfPath(name)) {
      files.push_back(name);
    } else if (kind == platform::PathKind::kFolder && subfolderNames) {
      subfolderNames->push_back(name);
    }
  }
  // The listing order of a folder is arbitrary here; name order makes runs repeatable.
  std::sort(files.begin(), files.end());
  for (const std::string& name : files) pdfs_.push_back({folder + name, tag});
  if (subfolderNames) std::sort(subfolderNames->begin(), subfolderNames->end());
  return true;
}

void InputExpander::ScanFolderTree(const std::string& folder, const std::string& tag) {
  uint64_t device = 0, inode = 0;
  if (!platform::PathIdentity(folder, &device, &inode)) return;
  if (!visited_.insert({device, inode}).second) return;
  std::vector<std::string> subfolders;
  if (!ScanFolder(folder, tag, &subfolders)) {
    if (folder == tag) ++failedItems_;
    return;
  }
  for (const std::string& name : subfolders) ScanFolderTree(folder + name + "/", tag);
}
