/*
 * Shows the program-wide options: the after-conversion action, the policy for existing output
 * files, the process priority and the log settings. They are stored in the settings file, the
 * choices as their item index. The hot-folder page reads the after action, the existing-file
 * policy and the log settings from the same file. Options load in the constructor and on every
 * show, and are saved on every hide and in the destructor.
 */
#include "gui/window/OptionsPage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/PathHelpers.h"
#include "gui/RunLog.h"

namespace {

// Items keep the given order, so a choice's index is its stored value; for example "Exit Program"
// is 5.
wxChoice* MakeChoice(wxWindow* parent, int id, const wxPoint& pos, std::initializer_list<const char*> items) {
  wxArrayString texts;
  for (const char* item : items) texts.Add(item);
  return new wxChoice(parent, id, pos, wxSize(260, -1), texts);
}

}  // namespace

OptionsPage::OptionsPage(wxWindow* parent, AppContext& context) : PageBase(parent, 161, context) {
  new wxStaticBox(this, kGroupAfter, "Conversion", wxPoint(15, 12), wxSize(563, 118));
  new wxStaticText(this, kAfterLabel, "After Conversion:", wxPoint(35, 46));
  after_ = MakeChoice(this, kAfterChoice, wxPoint(215, 40),
                      {"Do Nothing", "Shut Down", "Stand By", "Restart", "Log Off", "Exit Program", "Open Output"});
  new wxStaticText(this, kExistsLabel, "If output file exists:", wxPoint(35, 88));
  exists_ = MakeChoice(this, kExistsChoice, wxPoint(215, 82), {"Ask always", "Overwrite", "Create new file"});

  new wxStaticBox(this, kGroupFiles, "Performance", wxPoint(15, 142), wxSize(563, 76));
  new wxStaticText(this, kPriorityLabel, "Process Priority:", wxPoint(35, 176));
  priority_ = MakeChoice(this, kPriorityChoice, wxPoint(215, 170),
                         {"Idel", "Below Normal", "Normal", "Above Normal", "High"});

  new wxStaticBox(this, kGroupLog, "Log", wxPoint(15, 230), wxSize(563, 112));
  recordLog_ = new wxCheckBox(this, kRecordLog, "Record Log", wxPoint(35, 258));
  new wxStaticText(this, kLogFolderLabel, "Log Folder:", wxPoint(35, 302));
  logFolder_ = new wxTextCtrl(this, kLogFolder, "", wxPoint(130, 296), wxSize(370, -1), wxTE_READONLY);
  browseLog_ = new wxButton(this, kBrowseLog, "...", wxPoint(508, 296), wxSize(50, logFolder_->GetSize().y));

  recordLog_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableLogControls(); });
  browseLog_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxDirDialog dialog(this, "Select Log Folder", logFolder_->GetValue(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    // The folder is stored as chosen, with no trailing slash added; a cancelled or empty pick
    // keeps the old one.
    if (dialog.ShowModal() == wxID_OK && !dialog.GetPath().empty()) logFolder_->SetValue(dialog.GetPath());
  });

  // Loads here so the controls hold the stored values before the page is first shown.
  LoadOptions();
}

// Saves on destruction so changes made while the page is still shown are kept.
OptionsPage::~OptionsPage() { SaveOptions(); }

void OptionsPage::LoadOptions() {
  const SettingsFile file = context_.Settings();
  after_->SetSelection(file.Int(setting::kAfter));
  exists_->SetSelection(file.Int(setting::kExists));
  priority_->SetSelection(file.Int(setting::kPriority));
  recordLog_->SetValue(file.Int(setting::kLog) == 1);
  std::string folder = file.Text(setting::kLogPath);
  // An empty stored folder is shown as the default log folder under the program's folder, and the
  // next save writes that default.
  if (folder.empty()) folder = DefaultLogFolder(MakeProgramPath(""));
  logFolder_->SetValue(wxString::FromUTF8(folder));
  EnableLogControls();
}

void OptionsPage::SaveOptions() {
  const SettingsFile file = context_.Settings();
  file.SetInt(setting::kAfter, after_->GetSelection());
  file.SetInt(setting::kExists, exists_->GetSelection());
  file.SetInt(setting::kPriority, priority_->GetSelection());
  file.SetInt(setting::kLog, recordLog_->GetValue() ? 1 : 0);
  std::string folder = logFolder_->GetValue().utf8_string();
  // Cut to kItemTextLimit bytes of UTF-8 before storing.
  if (folder.size() > kItemTextLimit) folder.resize(kItemTextLimit);
  file.SetText(setting::kLogPath, folder);
}

// Reloads on every show, first or not.
void OptionsPage::OnPageShown(bool) { LoadOptions(); }

void OptionsPage::OnPageHidden() { SaveOptions(); }

// The folder edit and its button follow the Record Log box; the folder text is kept while logging
// is off.
void OptionsPage::EnableLogControls() {
  const bool on = recordLog_->GetValue();
  logFolder_->Enable(on);
  browseLog_->Enable(on);
}
