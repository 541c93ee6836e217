/*
 * Expands one -i item into PDF entries. A file whose name ends in .pdf is added with an empty tag.
 * Each PDF found in a folder is added with that folder as its tag. Missing items, items of another
 * kind and non-PDF files are warned about and counted in failedItems_.
 */
#include "cli/InputExpander.h"

#include <cstring>

#include "base/PdfFolderWalk.h"
#include "cli/Messages.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

void InputExpander::ExpandInputs(const std::string& item) {
  // The absolute path is used for the kind check, the warnings and the entries.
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
      // The folder, ending in "/", is the tag stored with each PDF found under it.
      if (path.back() != '/') path += '/';
      const size_t before = pdfs_.size();
      // Links are followed (a folder met again through one is searched once) and the tree has no depth limit.
      PdfWalkOptions options;
      options.subfolders = subfolders_;
      options.followLinks = true;
      options.maxDepth = -1;
      options.unreadable = [&](const std::string& folder, int error) {
        messages_.Warning("Cannot read the folder " + folder + " (" + std::strerror(error) + ")");
      };
      if (!WalkPdfFolder(path, options, [&](const std::string& pdf) { pdfs_.push_back({pdf, path}); })) {
        // A failed walk counts the item as failed. Without -d nothing more is said; with -d, the
        // no-PDF warning may follow.
        ++failedItems_;
        if (!subfolders_) return;
      }
      // An empty folder only causes a warning and is not counted as a failed item.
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
