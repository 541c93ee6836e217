// Finding the PDF files of a folder or of a folder tree, as both programs collect their input: a folder's own
// PDFs in name order first, then each subfolder's tree in name order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// True when the last component of path has the extension ".pdf", whatever the case of its letters (a file
// named ".pdf" alone counts: its extension is the whole name).
bool IsPdfPath(std::string_view path);

struct PdfWalkOptions {
  bool subfolders = false;
  // Links count as what they point to; a folder reached again through a link is not walked twice. Without it,
  // links are neither taken nor entered, so a walk stays inside its tree.
  bool followLinks = false;
  // Subfolders deeper than this below the starting folder are not entered; negative: no limit.
  int32_t maxDepth = 64;
  // Subfolder names (not paths) that are not entered.
  std::function<bool(const std::string& name)> skipFolder;
  // Called on every folder of the walk before it is listed.
  std::function<void(const std::string& folder)> beforeFolder;
  // Called on every folder that cannot be listed, with the system's error number.
  std::function<void(const std::string& folder, int error)> unreadable;
};

// Hands the path of every PDF file under folder (ending with "/") to found, in walk order. False when the
// starting folder itself cannot be listed.
bool WalkPdfFolder(const std::string& folder, const PdfWalkOptions& options,
                   const std::function<void(const std::string& path)>& found);
