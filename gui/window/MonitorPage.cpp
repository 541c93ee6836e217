/*
 * Builds the hot-folder page, keeps its controls in step with the settings file and runs the
 * monitor on a background thread. OnStartStop checks both folders, copies the check boxes and the
 * seconds into a HotFolderSettings, and starts a thread that runs HotFolderWorker with the page's
 * log, default item settings and the shared stop_ flag. Status text and the end of the run come
 * back to the window thread through CallAfter. FinishRun joins the thread, restores the controls
 * through SetRunControls and hands the after-conversion action to EndRun. Settings are loaded on
 * the first show and written back on each hide, and in the destructor once the page has been
 * shown.
 */
#include "gui/window/MonitorPage.h"

#include <chrono>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "convert/ConverterFiles.h"
#include "gui/AfterAction.h"
#include "gui/HotFolderWorker.h"
#include "gui/PathHelpers.h"
#include "gui/window/MainDialog.h"
#include "gui/window/SaveNameDialog.h"
#include "gui/window/SettingsDialog.h"
#include "gui/window/SkinResources.h"
#include "gui/window/ThemedButton.h"
#include "platform/Autostart.h"
#include "platform/Desktop.h"
#include "platform/Paths.h"

namespace {

// A folder row: label, read-only edit, "Browse..." and "..." (open) buttons.
wxTextCtrl* FolderRow(wxWindow* page, int y, const char* label, int editId, int browseId, int openId) {
  new wxStaticText(page, wxID_ANY, label, wxPoint(28, y + 6));
  auto* edit = new wxTextCtrl(page, editId, "", wxPoint(130, y), wxSize(290, -1), wxTE_READONLY);
  // Both buttons take the edit's height, so the whole row is one height.
  const int h = edit->GetSize().y;
  new wxButton(page, browseId, "Browse...", wxPoint(426, y), wxSize(92, h));
  new wxButton(page, openId, "...", wxPoint(524, y), wxSize(42, h));
  return edit;
}

}  // namespace

MonitorPage::MonitorPage(wxWindow* parent, AppContext& context) : PageBase(parent, 189, context) {
  new wxStaticBox(this, kGroupInput, "Input", wxPoint(12, 8), wxSize(569, 88));
  input_ = FolderRow(this, 30, "Input Folder:", kInputFolder, kBrowseInput, kOpenInput);
  subdir_ = new wxCheckBox(this, kSubdir, "Include subfolder", wxPoint(130, 68));
  deleteSuccess_ = new wxCheckBox(this, kDeleteSuccess, "Delete source file when success", wxPoint(300, 68));

  new wxStaticBox(this, kGroupOutput, "Output", wxPoint(12, 102), wxSize(569, 88));
  output_ = FolderRow(this, 124, "Output Folder:", kOutputFolder, kBrowseOutput, kOpenOutput);
  folderPerPdf_ = new wxCheckBox(this, kFolderPerPdf, "Create folder for each PDF", wxPoint(130, 162));
  keepSub_ = new wxCheckBox(this, kKeepSub, "Keep original subfolder", wxPoint(350, 162));

  new wxStaticBox(this, kGroupSetting, "Setting", wxPoint(12, 196), wxSize(330, 112));
  winStart_ = new wxCheckBox(this, kWinStart, "Start with windows", wxPoint(28, 218));
  autorun_ = new wxCheckBox(this, kAutorun, "Auto run at next", wxPoint(28, 244));
  interval_ = new wxCheckBox(this, kInterval, "Monitoring interval", wxPoint(28, 276));
  // The digit filter and the three-character limit keep the interval between 0 and 999 seconds;
  // SavePageSettings cuts it to three characters as well.
  seconds_ = new wxTextCtrl(this, kSeconds, "", wxPoint(190, 270), wxSize(56, -1), wxTE_RIGHT,
                            wxTextValidator(wxFILTER_DIGITS));
  seconds_->SetMaxLength(3);
  new wxStaticText(this, wxID_ANY, "seconds", wxPoint(254, 276));

  new wxStaticBox(this, kGroupDefaults, "Default Settings", wxPoint(352, 196), wxSize(229, 112));
  auto* settings = new ThemedButton(this, kSettings, "Settings", wxPoint(382, 236), wxSize(170, 40));
  settings->SetThemeApi(&theme_);
  settings->SetIcon(skin::kIconEdit);

  new wxStaticBox(this, kGroupState, "State", wxPoint(12, 314), wxSize(569, 52));
  state_ = new wxStaticText(this, kStateLabel, "", wxPoint(28, 338), wxSize(540, -1), wxST_NO_AUTORESIZE);

  start_ = new ThemedButton(this, kStart, "Start", wxPoint(234, 374), wxSize(126, 70));
  wxFont bold = start_->GetFont();
  bold.MakeBold();
  start_->SetFont(bold);

  interval_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableInterval(); });
  // On Cancel the defaults stay as they were. On OK defaultItem_ is read back from the settings
  // file, not taken from the dialog.
  settings->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    SettingsDialog dialog(this, context_);
    dialog.SetItem(defaultItem_, "Default Settings", kModeDefaults);
    if (dialog.ShowModal() != wxID_OK) return;
    defaultItem_ = LoadItemDefaults(context_.Settings(), true);
    // The file list applies the new defaults to its rows when it is shown next.
    context_.Settings().SetInt(setting::kIsSet, 1);
  });
  winStart_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    // Autostart is changed at once on each toggle, not when the page saves its settings.
    platform::SetAutostart("vellumor", kProgramCaption, platform::ModulePath(), winStart_->GetValue());
  });
  start_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& click) {
    // The button acts as it read when it was pressed: a click on "Stop" that lands as the run ends starts none.
    if (ImageButton::ClickMeant(click, running_ ? "Stop" : "Start")) OnStartStop();
  });
  // A cancelled or empty pick leaves the edit as it was; a chosen folder is stored with a trailing
  // slash.
  auto browse = [this](wxTextCtrl* edit, const char* title) {
    wxDirDialog dialog(this, title, edit->GetValue(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK && !dialog.GetPath().empty()) {
      edit->SetValue(wxString::FromUTF8(WithTrailingSlash(dialog.GetPath().utf8_string())));
    }
  };
  Bind(wxEVT_BUTTON, [=, this](wxCommandEvent&) { browse(input_, "Select Input Folder:"); }, kBrowseInput);
  Bind(wxEVT_BUTTON, [=, this](wxCommandEvent&) { browse(output_, "Please choose destination folder:"); }, kBrowseOutput);
  auto open = [this](wxTextCtrl* edit) {
    // Does nothing when the context has no desktop service.
    if (context_.desktop != nullptr) context_.desktop->Open(edit->GetValue().utf8_string());
  };
  Bind(wxEVT_BUTTON, [=, this](wxCommandEvent&) { open(input_); }, kOpenInput);
  Bind(wxEVT_BUTTON, [=, this](wxCommandEvent&) { open(output_); }, kOpenOutput);
}

// stop_ is set before the join so the worker can leave its run; without it the join could wait for
// the whole pass.
MonitorPage::~MonitorPage() {
  if (worker_.joinable()) {
    stop_.store(1);
    worker_.join();
  }
  // Settings load only on the first show, so saving a page that was never shown would write its
  // empty controls over the stored values.
  if (ShownOnce()) SavePageSettings();
}

// The start button's theme and icon and the stored settings are set up once. The log and default
// item settings are read again on every show, since the options page and the settings dialog write
// them to the same file.
void MonitorPage::OnPageShown(bool first) {
  if (first) {
    start_->SetThemeApi(&theme_);
    start_->SetIcon(skin::kIconConvert);
    start_->SetAlign(ImageButton::kIconAbove, true);
    LoadPageSettings();
  }
  const SettingsFile file = context_.Settings();
  log_.Configure(file.Int(setting::kLog), file.Text(setting::kLogPath));
  defaultItem_ = LoadItemDefaults(file, true);
  SetMonitorStatus("");
  // Autorun starts a run only on the first show, not each time the tab comes back.
  if (first && autorun_->GetValue()) OnStartStop();
}

void MonitorPage::OnPageHidden() { SavePageSettings(); }

void MonitorPage::LoadPageSettings() {
  const SettingsFile file = context_.Settings();
  // Any stored value other than 1 leaves a box unchecked.
  keepSub_->SetValue(file.Int(setting::kKeepSub) == 1);
  subdir_->SetValue(file.Int(setting::kSubdir) == 1);
  deleteSuccess_->SetValue(file.Int(setting::kDeleteSuccess) == 1);
  autorun_->SetValue(file.Int(setting::kAutorun) == 1);
  winStart_->SetValue(file.Int(setting::kWinStart) == 1);
  folderPerPdf_->SetValue(file.Int(setting::kFolderPerPdfHot) == 1);
  interval_->SetValue(file.Int(setting::kRunInterval) == 1);
  // ChangeValue sets the text without sending a text-changed event.
  seconds_->ChangeValue(wxString::FromUTF8(file.Text(setting::kSeconds)));
  const std::string input = file.Text(setting::kInput);
  input_->ChangeValue(wxString::FromUTF8(input));
  // The stored folders are created if they are missing, so a saved folder that was deleted exists
  // again when the page opens.
  CreateDirectoryChain(WithTrailingSlash(input));
  const std::string output = file.Text(setting::kOutputFolder);
  output_->ChangeValue(wxString::FromUTF8(output));
  CreateDirectoryChain(WithTrailingSlash(output));
  // Called last, so the seconds edit follows the interval box as loaded.
  EnableInterval();
}

void MonitorPage::SavePageSettings() {
  const SettingsFile file = context_.Settings();
  // Cuts the UTF-8 text to limit bytes before it is stored.
  auto text = [](wxTextCtrl* edit, size_t limit) {
    std::string s = edit->GetValue().utf8_string();
    if (s.size() > limit) s.resize(limit);
    return s;
  };
  file.SetText(setting::kInput, text(input_, kItemTextLimit));
  file.SetText(setting::kOutputFolder, text(output_, kItemTextLimit));
  file.SetInt(setting::kKeepSub, keepSub_->GetValue() ? 1 : 0);
  file.SetInt(setting::kSubdir, subdir_->GetValue() ? 1 : 0);
  file.SetInt(setting::kDeleteSuccess, deleteSuccess_->GetValue() ? 1 : 0);
  file.SetInt(setting::kAutorun, autorun_->GetValue() ? 1 : 0);
  file.SetInt(setting::kWinStart, winStart_->GetValue() ? 1 : 0);
  file.SetInt(setting::kRunInterval, interval_->GetValue() ? 1 : 0);
  file.SetInt(setting::kFolderPerPdfHot, folderPerPdf_->GetValue() ? 1 : 0);
  file.SetText(setting::kSeconds, text(seconds_, 3));
}

void MonitorPage::EnableInterval() { seconds_->Enable(interval_->GetValue()); }

void MonitorPage::SetMonitorStatus(const std::string& text) {
  // For example "a.pdf" shows "Current: a.pdf", and an empty text clears the label.
  state_->SetLabel(text.empty() ? wxString() : wxString::FromUTF8("Current: " + text));
  state_->Refresh();
}

std::string MonitorPage::StateText() const { return state_->GetLabel().utf8_string(); }

// Stops at the first folder that is empty or missing and shows an error message for it.
bool MonitorPage::ValidateFolders() {
  const std::string input = input_->GetValue().utf8_string();
  if (input.empty() || !DirectoryExists(input)) {
    context_.Message("You must select a folder for monitoring.", kMessageError);
    return false;
  }
  // Named in full: a relative folder is the one under the working folder, as the log and the action say.
  inputFolder_ = WithTrailingSlash(platform::AbsolutePath(input));
  const std::string output = output_->GetValue().utf8_string();
  if (output.empty() || !DirectoryExists(output)) {
    context_.Message("You must select a output folder which the image file will be saved to.", kMessageError);
    return false;
  }
  outputFolder_ = WithTrailingSlash(platform::AbsolutePath(output));
  return true;
}

// The hot-folder worker's questions go to the window's thread; it never asks about rows.
class MonitorPage::Observer : public BatchObserver {
 public:
  explicit Observer(MonitorPage* page) : page_(page) {}
  void SelectRow(int) override {}
  void SetStatusText(int, const std::string&) override {}
  // Passes the page's stop flag along with the question, the same flag the worker checks.
  std::string AskSaveName(const std::string& existing, int32_t type) override {
    return page_->saveName_.AskFromWorker(existing, type, page_->stop_);
  }
  bool ConfirmReplace(const std::string& path) override {
    return ConfirmReplaceFromWorker(page_, page_->context_, path, page_->stop_);
  }

 private:
  MonitorPage* page_;
};

void MonitorPage::OnStartStop() {
  // While running, a click only asks for a stop and disables the button; SetRunControls(true)
  // enables it again once the worker has ended.
  if (running_) {
    start_->Enable(false);
    stop_.store(1);
    return;
  }
  // The program was asked to end: a run started now would only hold up the end.
  if (ProgramEnding(this)) return;
  // A failed folder check starts no run and reports the page as not busy.
  if (!ValidateFolders()) {
    SendBusyState(this, 0);
    return;
  }
  const SettingsFile file = context_.Settings();
  HotFolderSettings settings;
  settings.input = inputFolder_;
  settings.output = outputFolder_;
  settings.subdir = subdir_->GetValue() ? 1 : 0;
  settings.deleteSuccess = deleteSuccess_->GetValue() ? 1 : 0;
  settings.keepSub = keepSub_->GetValue() ? 1 : 0;
  settings.folderPerPdf = folderPerPdf_->GetValue() ? 1 : 0;
  settings.repeat = interval_->GetValue() ? 1 : 0;
  settings.interval = IniFile::LeadingNumber(seconds_->GetValue().utf8_string());
  settings.existsPolicy = file.Int(setting::kExists);
  // running_ must be true before SetRunControls(false), which sends the busy state from it: here
  // it sends 1.
  running_ = true;
  stop_.store(0);
  SetRunControls(false);
  // The worker holds a reference to this observer, so it is created before the thread and kept
  // until the next run replaces it.
  observer_ = std::make_unique<Observer>(this);
  // settings and defaultItem_ are copied into the thread, so changes on the page during a run do
  // not reach the worker.
  worker_ = std::thread([this, settings, item = defaultItem_] {
    // The status hook runs on the worker thread and posts the text to the window thread. The sleep
    // hook pauses one second each time the worker calls it.
    HotFolderWorker worker(
        settings, item, log_, *observer_, stop_,
        [this](const std::string& text) { CallAfter([this, text] { SetMonitorStatus(text); }); },
        [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
    worker.Run();
    // Posted to the window thread after Run returns, so FinishRun never runs on the worker thread.
    CallAfter([this] { FinishRun(); });
  });
}

void MonitorPage::FinishRun() {
  if (worker_.joinable()) worker_.join();
  // Read before SetRunControls(true), which sets stop_ back to 0 and would hide a stop request.
  const bool stopped = stop_.load() == 1;
  // Only a stopped run clears the status; a finished pass keeps its last text.
  if (stopped) SetMonitorStatus("");
  SetRunControls(true);
  // The after-conversion action follows a single pass that ran to its end, once the run is over.
  EndRun(log_, !stopped && !interval_->GetValue(), context_.Settings().Int(setting::kAfter), outputFolder_,
         context_.desktop, [this] { EndProgram(this); });
}

void MonitorPage::SetRunControls(bool enabled) {
  // The buttons whose pointers are not kept are looked up by id, and a control that is not found
  // is skipped.
  for (wxWindow* w : std::initializer_list<wxWindow*>{FindWindow(kBrowseInput), FindWindow(kBrowseOutput), subdir_,
                                                      deleteSuccess_, keepSub_, folderPerPdf_, winStart_, autorun_,
                                                      FindWindow(kSettings), interval_}) {
    if (w != nullptr) w->Enable(enabled);
  }
  // The seconds edit is only touched while the interval box is checked, so it stays disabled when
  // the box is clear.
  if (interval_->GetValue()) seconds_->Enable(enabled);
  if (enabled) {
    start_->SetIcon(skin::kIconConvert);
    start_->SetLabel("Start");
    running_ = false;
    // Clears running_ and stop_ for the next run and enables the start button, which a stop
    // request had disabled.
    stop_.store(0);
    start_->Enable(true);
  } else {
    start_->SetIcon(skin::kIconStop);
    start_->SetLabel("Stop");
  }
  // Sent after running_ is updated: 0 when the run ends, 1 when it starts.
  SendBusyState(this, running_ ? 1 : 0);
}
