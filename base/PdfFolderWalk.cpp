#include "base/PdfFolderWalk.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "base/AsciiCase.h"
#include "platform/Folders.h"

bool IsPdfPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  return EqualsIgnoringAsciiCase(path.substr(dot), ".pdf");
}

bool WalkPdfFolder(const std::string& folder, const PdfWalkOptions& options,
                   const std::function<void(const std::string& path)>& found) {
  // Depth first without recursion, so that no tree is too deep for the stack: a folder's subfolders go on the
  // stack in reverse name order and so come off it in name order, each after the whole tree of the one before.
  std::vector<std::pair<std::string, int32_t>> pending{{folder, 0}};
  std::set<std::pair<uint64_t, uint64_t>> visited;
  bool listedStart = true;
  while (!pending.empty()) {
    const auto [dir, depth] = std::move(pending.back());
    pending.pop_back();
    if (options.subfolders && options.followLinks) {
      uint64_t device = 0, inode = 0;
      if (!platform::PathIdentity(dir, &device, &inode) || !visited.insert({device, inode}).second) continue;
    }
    if (options.beforeFolder) options.beforeFolder(dir);
    std::vector<std::string> names;
    int error = 0;
    if (!platform::ListFolder(dir, &names, &error)) {
      if (options.unreadable) options.unreadable(dir, error);
      if (depth == 0) listedStart = false;
      continue;
    }
    const bool descend = options.subfolders && (options.maxDepth < 0 || depth < options.maxDepth);
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    for (const std::string& name : names) {
      const std::string path = dir + name;
      const platform::PathKind kind = options.followLinks ? platform::KindOfPath(path) : platform::KindOfEntry(path);
      if (kind == platform::PathKind::kFile && IsPdfPath(name)) {
        files.push_back(name);
      } else if (kind == platform::PathKind::kFolder && descend && !(options.skipFolder && options.skipFolder(name))) {
        subfolders.push_back(name);
      }
    }
    // The listing order of a folder is arbitrary; name order makes walks repeatable.
    std::sort(files.begin(), files.end());
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& name : files) found(dir + name);
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back({dir + *it + "/", depth + 1});
  }
  return listedStart;
}
