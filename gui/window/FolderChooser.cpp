/*
 * Shows a modal dialog with a directory tree and an "Include Subfolder" box, both filled from the
 * values given to the constructor. Only a confirmed dialog writes the chosen folder and the box's
 * state back, so after a cancel Path() and IncludeSubfolders() return what they held before.
 */
#include "gui/window/FolderChooser.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/dirctrl.h>
#include <wx/sizer.h>

#include "gui/PathHelpers.h"

FolderChooser::FolderChooser(wxWindow* owner, const std::string& title, const std::string& initialFolder,
                             bool includeSubfolders)
    : owner_(owner), title_(title), path_(initialFolder), includeSubfolders_(includeSubfolders) {}

bool FolderChooser::Browse() {
  wxDialog dialog(owner_, wxID_ANY, wxString::FromUTF8(title_), wxDefaultPosition, wxSize(420, 480),
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  auto* tree = new wxGenericDirCtrl(&dialog, wxID_ANY, wxString::FromUTF8(path_), wxDefaultPosition, wxDefaultSize,
                                    static_cast<long>(wxDIRCTRL_DIR_ONLY) | wxBORDER_THEME);
  auto* box = new wxCheckBox(&dialog, wxID_ANY, " Include Subfolder");
  box->SetValue(includeSubfolders_);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tree, 1, wxEXPAND | wxALL, 8);
  sizer->Add(box, 0, wxLEFT | wxRIGHT, 12);
  sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  dialog.SetSizer(sizer);
  // Cancelling or closing the dialog returns here, before either member changes, so a later Browse
  // starts from the same folder and flag.
  if (dialog.ShowModal() != wxID_OK) return false;
  includeSubfolders_ = box->GetValue();
  // The tree's path is passed through WithTrailingSlash before it is stored.
  path_ = WithTrailingSlash(tree->GetPath().utf8_string());
  return true;
}
