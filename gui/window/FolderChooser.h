// Asks for a folder and, in the same dialog, whether its subfolders are included.
#pragma once

#include <string>

class wxWindow;

class FolderChooser {
 public:
  FolderChooser(wxWindow* owner, const std::string& title, const std::string& initialFolder, bool includeSubfolders);

  // Runs the dialog; true when the user chose a folder.
  bool Browse();
  const std::string& Path() const { return path_; }
  bool IncludeSubfolders() const { return includeSubfolders_; }

 private:
  wxWindow* owner_;
  std::string title_;
  std::string path_;
  bool includeSubfolders_;
};
