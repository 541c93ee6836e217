// Turns vellumorcmd's input items (PDF files and folders) into the list of PDFs to convert, each with the input
// folder it was found under, so that the batch can mirror folder trees.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Messages;

struct PdfEntry {
  std::string path;  // absolute
  std::string tag;   // the input folder (ending with "/") it was found under; empty when named directly
};

class InputExpander {
 public:
  // subfolders: folders are searched with their whole tree (-d).
  InputExpander(bool subfolders, Messages& messages) : subfolders_(subfolders), messages_(messages) {}

  // Adds the PDFs of one item: a PDF file by itself, or the PDFs of a folder (files of a folder before those of
  // its subfolders, each folder's entries in name order). An item that is missing, not a PDF or not readable is
  // told about and counted as failed.
  void ExpandInputs(const std::string& item);

  const std::vector<PdfEntry>& Pdfs() const { return pdfs_; }
  // Items that named nothing convertible (missing, not a PDF, unreadable folder).
  int32_t FailedItems() const { return failedItems_; }

  // True when the path's extension is ".pdf" without regard to case.
  static bool IsPdfPath(const std::string& path);

 private:
  // Adds the PDF files directly in folder (which ends with "/"); subfolders go to *subfolderNames when given.
  bool ScanFolder(const std::string& folder, const std::string& tag, std::vector<std::string>* subfolderNames);
  void ScanFolderTree(const std::string& folder, const std::string& tag);

  bool subfolders_;
  Messages& messages_;
  std::vector<PdfEntry> pdfs_;
  int32_t failedItems_ = 0;
  // Folders already searched in this tree walk, by device and inode: a link back up the tree is not followed
  // again.
  std::set<std::pair<uint64_t, uint64_t>> visited_;
};
