// Turns vellumorcmd's input items (PDF files and folders) into the list of PDFs to convert, each with the input
// folder it was found under, so that the batch can mirror folder trees.
#pragma once

#include <cstdint>
#include <string>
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

 private:
  bool subfolders_;
  Messages& messages_;
  std::vector<PdfEntry> pdfs_;
  int32_t failedItems_ = 0;
};
