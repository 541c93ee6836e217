/*
 * Holds the list of PDF files to convert, their per-file settings, the output choices and the
 * Convert/Stop button. Row i of list_ always shows items_[i], so every add, remove and move
 * changes both together. Convert hands items_ to a BatchWorker on a separate thread. The worker
 * reports through RowObserver, which posts row updates to the window's thread, and its end is
 * posted back to FinishRun, which joins the thread and runs the after-run action. While running_
 * is set, the editing handlers return at once. The output choices are read from Settings.ini on
 * first show and written back when the page is hidden or destroyed.
 */
#include "gui/window/FileListPage.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "base/PdfFolderWalk.h"
#include "convert/ConverterFiles.h"
#include "gui/AfterAction.h"
#include "gui/BatchWorker.h"
#include "gui/FileListRows.h"
#include "gui/PathHelpers.h"
#include "gui/window/FolderChooser.h"
#include "gui/window/MainDialog.h"
#include "gui/window/ProgressListCtrl.h"
#include "gui/window/SaveNameDialog.h"
#include "gui/window/SettingsDialog.h"
#include "gui/window/SkinResources.h"
#include "gui/window/ThemedButton.h"
#include "platform/Desktop.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

namespace {

// Room around a cell's text: the cell's own margins and the column's spacing.
constexpr int kCellPadding = 24;

// Turns dropped names into UTF-8 paths for DropFiles. The drop is always reported as accepted,
// even when DropFiles skips every path, for example during a run.
class DropTarget : public wxFileDropTarget {
 public:
  explicit DropTarget(FileListPage* page) : page_(page) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    std::vector<std::string> paths;
    for (const wxString& name : names) paths.push_back(name.utf8_string());
    page_->DropFiles(paths);
    return true;
  }

 private:
  FileListPage* page_;
};

// The list's context-menu commands keep their numbers from 32771 on, which lie beyond the toolkit's menu ids
// (below 32767): the menu is built with toolkit ids from kListMenuFirstId, one per row of this table.
enum ListMenuCommand : int {
  kMenuAdd = 32771,
  kMenuRemove,
  kMenuClear,
  kMenuUp,
  kMenuDown,
  kMenuSelectAll,
  kMenuSpare,
  kMenuOpenSource,
  kMenuOpenOutput,
  kMenuEdit,
  kMenuAddFolder
};
// kAlways stays enabled, kSelection needs a selected row, and kRows needs at least one row in the
// list.
enum class ListMenuEnable { kAlways, kSelection, kRows };
struct ListMenuEntry {
  int command;  // 0: a separator
  const char* text;
  ListMenuEnable enable;
};
// Menu ids are kListMenuFirstId plus the row's index in this table, separators included, so a pick
// maps back to its row by subtraction. For example, "Add Folder..." at index 1 gets wxID_HIGHEST +
// 2. Reordering rows changes the ids but not the commands they run.
constexpr ListMenuEntry kListMenu[] = {
    {kMenuAdd, "Add Files(s)...", ListMenuEnable::kAlways},
    {kMenuAddFolder, "Add Folder...", ListMenuEnable::kAlways},
    {0, "", ListMenuEnable::kAlways},
    {kMenuRemove, "Remove\tDel", ListMenuEnable::kSelection},
    {kMenuClear, "Clear All", ListMenuEnable::kRows},
    {0, "", ListMenuEnable::kAlways},
    {kMenuUp, "Up", ListMenuEnable::kSelection},
    {kMenuDown, "Down", ListMenuEnable::kSelection},
    {0, "", ListMenuEnable::kAlways},
    {kMenuSelectAll, "Select All\tCtrl+A", ListMenuEnable::kRows},
    {0, "", ListMenuEnable::kAlways},
    {kMenuOpenSource, "Open Source File", ListMenuEnable::kSelection},
    {kMenuOpenOutput, "Open Output Folder", ListMenuEnable::kSelection},
    {0, "", ListMenuEnable::kAlways},
    {kMenuEdit, "Edit Item", ListMenuEnable::kSelection},
};
constexpr int kListMenuFirstId = wxID_HIGHEST + 1;

// Only a regular file is opened to count its pages: opening a named pipe waits for a writer, and the window with
// it, so a pipe (or a device) is taken as a file that is not there.
bool IsRegularFile(const std::string& path) {
  return platform::KindOfPath(platform::AbsolutePath(path)) == platform::PathKind::kFile;
}

}  // namespace

// Hands the worker's reports to the window's thread.
class FileListPage::RowObserver : public BatchObserver {
 public:
  // Each row update is posted with CallAfter because the worker calls from its own thread. The row
  // and the text are captured by value, so they outlive the worker's call.
  explicit RowObserver(FileListPage* page) : page_(page) {}
  void SelectRow(int row) override {
    page_->CallAfter([page = page_, row] { page->list_->SelectOnly(row); });
  }
  void SetStatusText(int row, const std::string& text) override {
    page_->CallAfter([page = page_, row, text] { page->list_->SetCell(row, kColumnStatus, text); });
  }
  // Unlike the row updates, these two calls must return an answer to the worker, so they go
  // through helpers that are given the stop flag instead of a posted call.
  std::string AskSaveName(const std::string& existing, int32_t type) override {
    return page_->saveName_.AskFromWorker(existing, type, page_->stop_);
  }
  bool ConfirmReplace(const std::string& path) override {
    return ConfirmReplaceFromWorker(page_, page_->context_, path, page_->stop_);
  }
  void SetImagesText(int row, const std::string& text) override {
    page_->CallAfter([page = page_, row, text] { page->list_->SetCell(row, kColumnImages, text); });
  }

 private:
  FileListPage* page_;
};

FileListPage::FileListPage(wxWindow* parent, AppContext& context) : PageBase(parent, 173, context) {
  list_ = new ProgressListCtrl(this, kList, wxPoint(12, 12), wxSize(569, 236));
  list_->SetProgressColumn(kColumnStatus);
  list_->SetDropTarget(new DropTarget(this));

  new wxStaticBox(this, kGroupButtons, "Files", wxPoint(12, 254), wxSize(569, 58));
  struct ButtonSpec {
    int id;
    const char* text;
    int icon;
  };
  const ButtonSpec specs[] = {{kAdd, "Add Files", skin::kIconAdd},     {kAddFolder, "Add Folder", skin::kIconAdd},
                              {kRemove, "Remove", skin::kIconRemove},  {kUp, "Up", skin::kIconUp},
                              {kDown, "Down", skin::kIconDown},        {kEditItem, "Edit Item", skin::kIconEdit}};
  // The widths run parallel to specs, and each button starts 6 pixels after the previous one ends.
  // The left edges are therefore 20, 122, 232, 328, 398 and 478, and the last button ends at 574,
  // inside the box.
  const int widths[] = {96, 104, 90, 64, 74, 96};
  int x = 20;
  for (size_t i = 0; i < std::size(specs); ++i) {
    auto* b = new ThemedButton(this, specs[i].id, specs[i].text, wxPoint(x, 274), wxSize(widths[i], 32));
    b->SetThemeApi(&theme_);
    b->SetIcon(specs[i].icon);
    // buttons_ holds these six buttons and Settings but not convert_, which EnableControls and
    // EnableRowButtons handle on their own.
    buttons_.push_back(b);
    x += widths[i] + 6;
  }

  new wxStaticBox(this, kGroupOutput, "Output", wxPoint(12, 318), wxSize(430, 126));
  sameFolder_ = new wxRadioButton(this, kSameFolder, "Save in the same folder as source", wxPoint(26, 338),
                                  wxDefaultSize, wxRB_GROUP);
  destination_ = new wxRadioButton(this, kDestinationFolder, "Save in the destination folder", wxPoint(26, 362));
  outputFolder_ = new wxTextCtrl(this, kOutputFolder, "", wxPoint(44, 388), wxSize(260, -1));
  // The text field's height sets the height of both buttons beside it and the position of the
  // check box below it.
  const int h = outputFolder_->GetSize().y;
  browseOutput_ = new wxButton(this, kBrowseOutput, "...", wxPoint(310, 388), wxSize(40, h));
  openOutput_ = new wxButton(this, kOpenOutput, "Open", wxPoint(356, 388), wxSize(72, h));
  folderPerPdf_ = new wxCheckBox(this, kFolderPerPdf, "Create folder for each PDF", wxPoint(26, 388 + h + 6));

  auto* settings = new ThemedButton(this, kSettings, "Settings", wxPoint(452, 326), wxSize(129, 34));
  settings->SetThemeApi(&theme_);
  settings->SetIcon(skin::kIconEdit);
  buttons_.push_back(settings);
  convert_ = new ThemedButton(this, kConvert, "Convert", wxPoint(452, 368), wxSize(129, 76));
  convert_->SetThemeApi(&theme_);
  convert_->SetIcon(skin::kIconConvert);
  convert_->SetAlign(ImageButton::kIconAbove, true);
  wxFont bold = convert_->GetFont();
  bold.MakeBold();
  convert_->SetFont(bold);

  sameFolder_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableFolderControls(); });
  destination_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableFolderControls(); });
  openOutput_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (context_.desktop != nullptr) context_.desktop->Open(outputFolder_->GetValue().utf8_string());
  });
  browseOutput_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxDirDialog dialog(this, "Please choose destination folder:", outputFolder_->GetValue());
    if (dialog.ShowModal() == wxID_OK) {
      outputFolder_->SetValue(wxString::FromUTF8(WithTrailingSlash(dialog.GetPath().utf8_string())));
    }
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddFiles(); }, kAdd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddFolder(); }, kAddFolder);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelected(); }, kRemove);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(-1); }, kUp);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(1); }, kDown);
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent& click) {
        // The button acts as it read when it was pressed: a click on "Stop" that lands as the run ends starts none.
        if (ImageButton::ClickMeant(click, running_ ? "Stop" : "Convert")) OnConvert();
      },
      kConvert);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaultSettings(); }, kSettings);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditItem(); }, kEditItem);
  list_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { EnableRowButtons(); });
  // A double click opens the source PDF, but not during a run. ItemToRow gives a negative row when
  // no row was hit.
  list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& e) {
    const int row = list_->ItemToRow(e.GetItem());
    if (!running_ && row >= 0 && context_.desktop != nullptr) context_.desktop->Open(items_[row].path);
  });
  list_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent&) { ShowContextMenu(); });
  // Delete removes rows and Ctrl+A selects all. The up and down arrows are swallowed without Skip,
  // so they get no default handling. Every other key goes on to the list. During a run, every key
  // is dropped.
  list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    if (running_) return;
    if (e.GetKeyCode() == WXK_DELETE) {
      RemoveSelected();
    } else if (e.GetKeyCode() == 'A' && e.ControlDown()) {
      SelectAll();
    } else if (e.GetKeyCode() != WXK_UP && e.GetKeyCode() != WXK_DOWN) {
      e.Skip();
    }
  });
}

// The worker reads items_ and this page, so it is stopped and joined before they go away. Settings
// are saved only if the page was shown: the controls are filled from Settings.ini on first show,
// and saving empty controls would overwrite the stored folder.
FileListPage::~FileListPage() {
  if (worker_.joinable()) {
    stop_.store(1);
    worker_.join();
  }
  if (ShownOnce()) SavePageSettings();
}

void FileListPage::OnPageShown(bool first) {
  if (first) {
    const char* headers[] = {"PDF Files (0)", "Pages", "Range", "Image Files", "Status"};
    const wxAlignment aligns[] = {wxALIGN_LEFT, wxALIGN_CENTER, wxALIGN_CENTER, wxALIGN_CENTER, wxALIGN_CENTER};
    // The short columns are as wide as the longest text they show in the list's own font; the two name
    // columns share what is left of the list's width, the PDF's name the larger part.
    const char* widest[] = {"Restricted", "Even Pages", "Path too long"};
    const int shortColumns[] = {kColumnPages, kColumnRange, kColumnStatus};
    int widths[] = {200, 55, 85, 150, 70};
    int rest = list_->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list_) - 4;
    for (int i = 0; i < 3; ++i) {
      // widths is indexed by column constant, so this updates the matching column's width.
      int& width = widths[shortColumns[i]];
      width = std::max(width, list_->GetTextExtent(widest[i]).x + kCellPadding);
      rest -= width;
    }
    widths[kColumnPath] = std::max(rest * 11 / 20, 100);
    widths[kColumnImages] = std::max(rest - widths[kColumnPath], 80);
    for (int c = 0; c < 5; ++c) list_->AddColumn(headers[c], widths[c], aligns[c]);
    // Runs once, after the columns exist.
    LoadPageSettings();
  }
  const SettingsFile file = context_.Settings();
  // These are reread on every show, so log and default changes made on another tab apply to the
  // next additions and runs.
  log_.Configure(file.Int(setting::kLog), file.Text(setting::kLogPath));
  defaultItem_ = LoadItemDefaults(file, false);
  // The flag is consumed: all rows take the defaults once, and the flag is cleared so the next
  // show does not redo it.
  if (file.Int(setting::kIsSet) == 1) {
    ApplyDefaultsToAll();
    file.SetInt(setting::kIsSet, 0);
  }
  EnableRowButtons();
}

void FileListPage::OnPageHidden() { SavePageSettings(); }

// 1 is the destination folder and 0 is the source's folder; this is the value stored as kOutMode.
int FileListPage::OutputMode() const { return destination_->GetValue() ? 1 : 0; }

void FileListPage::LoadPageSettings() {
  const SettingsFile file = context_.Settings();
  if (file.Int(setting::kOutMode) == 1) {
    destination_->SetValue(true);
  } else {
    sameFolder_->SetValue(true);
  }
  std::string folder = file.Text(setting::kOutput);
  if (folder.empty()) {
    // With no folder stored, a default root ending in the program's caption between slashes is
    // created, so Open and browse find an existing folder.
    folder = MakeDefaultOutputRoot(std::string("/") + kProgramCaption + "/");
    CreateDirectoryChain(folder);
  }
  outputFolder_->SetValue(wxString::FromUTF8(folder));
  folderPerPdf_->SetValue(file.Int(setting::kFolderPerPdf) == 1);
  EnableFolderControls();
}

void FileListPage::SavePageSettings() {
  const SettingsFile file = context_.Settings();
  std::string folder = outputFolder_->GetValue().utf8_string();
  // The stored text is cut to the item text limit, as OnConvert cuts the destination.
  if (folder.size() > kItemTextLimit) folder.resize(kItemTextLimit);
  file.SetText(setting::kOutput, folder);
  file.SetInt(setting::kOutMode, OutputMode());
  file.SetInt(setting::kFolderPerPdf, folderPerPdf_->GetValue() ? 1 : 0);
}

void FileListPage::UpdateFileCountHeader() {
  list_->SetColumnTitle(kColumnPath, wxString::Format("PDF Files (%d)", list_->RowCount()));
}

void FileListPage::EnableFolderControls() {
  // The folder field and its buttons work only in destination mode and never during a run.
  const bool destination = OutputMode() == 1 && !running_;
  outputFolder_->Enable(destination);
  browseOutput_->Enable(destination);
  openOutput_->Enable(destination);
}

void FileListPage::EnableRowButtons() {
  // During a run, the buttons stay as EnableControls(false) left them.
  if (running_) return;
  const bool selected = !list_->SelectedRows().empty();
  for (ThemedButton* b : buttons_) {
    const int id = b->GetId();
    if (id == kRemove || id == kUp || id == kDown || id == kEditItem) b->Enable(selected);
  }
  convert_->Enable(list_->RowCount() > 0);
}

// Every column except the file name is refreshed, and the status goes back to "-".
void FileListPage::WriteRow(int row) {
  const ConversionItem& item = items_[row];
  list_->SetCell(row, kColumnPages, PageCountText(item.pageCount));
  list_->SetCell(row, kColumnRange, RangeText(item.settings));
  list_->SetCell(row, kColumnImages, PreviewOutputName(item));
  list_->SetCell(row, kColumnStatus, "-");
}

void FileListPage::AppendRow(const ConversionItem& item) {
  items_.push_back(item);
  // The item is pushed before WriteRow because WriteRow reads items_[row]. The name cell is set
  // here because WriteRow leaves it alone.
  list_->AppendRow({FileCellText(item.path), "", "", "", "-"});
  WriteRow(static_cast<int>(items_.size()) - 1);
}

void FileListPage::AddFile(const std::string& path) {
  // Checks run in order: during a run, pipes and devices, and missing files are all skipped before
  // any probe. A non-positive page count drops the file, except the refused-password code, which
  // keeps a protected PDF listed.
  if (running_ || !IsRegularFile(path) || !FileExists(path)) return;
  const int32_t count = ProbeWithPassword(path, defaultItem_.password);
  if (count <= 0 && count != kConverterPasswordRefused) return;
  ConversionItem item;
  // The path is stored absolute, so later opens and the run do not depend on the working folder.
  item.path = platform::AbsolutePath(path);
  item.pageCount = count;
  item.settings = defaultItem_;
  AppendRow(item);
  list_->SelectOnly(list_->RowCount() - 1);
  UpdateFileCountHeader();
  EnableRowButtons();
}

void FileListPage::AddFolder(const std::string& folder, bool recursive) {
  PdfWalkOptions options;
  options.subfolders = recursive;
  options.followLinks = true;
  // Each found PDF goes through AddFile, so folder contents get the same checks and probing as
  // single files, following links.
  WalkPdfFolder(WithTrailingSlash(folder), options, [this](const std::string& path) { AddFile(path); });
}

void FileListPage::DropFiles(const std::vector<std::string>& paths) {
  if (running_) return;
  for (const std::string& path : paths) {
    const platform::PathKind kind = platform::KindOfPath(path);
    // Dropped folders are not walked; only non-folder paths that exist reach AddFile.
    if (kind != platform::PathKind::kMissing && kind != platform::PathKind::kFolder) AddFile(path);
  }
}

void FileListPage::OnAddFiles() {
  const SettingsFile file = context_.Settings();
  wxFileDialog dialog(this, kProgramCaption, wxString::FromUTF8(file.Text(setting::kOpenFile)), "",
                      "PDF Files (*.pdf)|*.pdf;*.PDF|All Files (*.*)|*", wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  for (const wxString& p : paths) {
    AddFile(p.utf8_string());
    // Yielding between files lets the window repaint while a long selection is probed.
    wxYield();
  }
  // The folder of the last picked file is remembered as the next dialog's start.
  if (!paths.empty()) file.SetText(setting::kOpenFile, platform::FolderOf(paths.back().utf8_string()));
}

void FileListPage::OnAddFolder() {
  const SettingsFile file = context_.Settings();
  FolderChooser chooser(this, "Please Select Folder", file.Text(setting::kOpenDir), file.Int(setting::kSubdir) == 1);
  if (!chooser.Browse()) return;
  file.SetInt(setting::kSubdir, chooser.IncludeSubfolders() ? 1 : 0);
  file.SetText(setting::kOpenDir, chooser.Path());
  // The choice is saved even with an empty path, but only a non-empty path is walked.
  if (!chooser.Path().empty()) AddFolder(chooser.Path(), chooser.IncludeSubfolders());
}

void FileListPage::RemoveSelected() {
  if (running_) return;
  const std::vector<int> rows = list_->SelectedRows();
  if (rows.empty()) return;
  // A single row goes without asking; two or more need OK.
  if (rows.size() > 1 &&
      context_.Message("Are you sure to delete selected item(s)?", kMessageWarning | kMessageOkCancel) != kMessageOk) {
    return;
  }
  // Rows go from last to first, so each erase leaves the indices of the rows still to remove
  // unchanged. This relies on the ascending order that MoveSelected also assumes.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    list_->DeleteItem(*it);
    items_.erase(items_.begin() + *it);
  }
  // The row before the first removed one is selected. For example, removing rows 3 and 5 selects
  // row 2, and removing row 0 selects the new row 0.
  if (list_->RowCount() > 0) list_->SelectOnly(std::max(0, rows.front() - 1));
  UpdateFileCountHeader();
  EnableRowButtons();
}

void FileListPage::ClearAll() {
  if (running_ || list_->RowCount() == 0) return;
  if (context_.Message("Are you sure to clear all items?", kMessageWarning | kMessageOkCancel) != kMessageOk) return;
  list_->DeleteAllItems();
  items_.clear();
  UpdateFileCountHeader();
  EnableRowButtons();
}

void FileListPage::MoveSelected(int step) {
  if (running_) return;
  std::vector<int> rows = list_->SelectedRows();
  if (rows.empty()) return;
  // The block moves only if all of it can, so the selection never splits at the top or bottom.
  if (step < 0 && rows.front() == 0) return;
  if (step > 0 && rows.back() == list_->RowCount() - 1) return;
  // Moving down goes from the last row up. For example, with rows {2,3} moving down, swapping 3
  // with 4 and then 2 with 3 puts them at 3 and 4. Ascending order would carry row 2 on to 4.
  if (step > 0) std::reverse(rows.begin(), rows.end());
  for (int row : rows) std::swap(items_[row], items_[row + step]);
  // Rewrite the rows from the items, then select the moved ones at their new places.
  for (int row = 0; row < list_->RowCount(); ++row) {
    list_->SetCell(row, kColumnPath, FileCellText(items_[row].path));
    WriteRow(row);
  }
  list_->UnselectAll();
  for (int row : rows) list_->SelectRow(row + step);
  EnableRowButtons();
}

void FileListPage::ShowContextMenu() {
  if (running_) return;
  EnableRowButtons();
  const bool selected = !list_->SelectedRows().empty();
  const bool rows = list_->RowCount() > 0;
  wxMenu menu;
  for (size_t i = 0; i < std::size(kListMenu); ++i) {
    const ListMenuEntry& entry = kListMenu[i];
    if (entry.command == 0) {
      menu.AppendSeparator();
      continue;
    }
    wxMenuItem* item = menu.Append(kListMenuFirstId + static_cast<int>(i), entry.text);
    if (entry.enable == ListMenuEnable::kSelection) item->Enable(selected);
    if (entry.enable == ListMenuEnable::kRows) item->Enable(rows);
  }
  // A dismissed menu returns wxID_NONE, which gives a negative pick and falls to the default case.
  const int picked = GetPopupMenuSelectionFromUser(menu) - kListMenuFirstId;
  const int chosen = picked >= 0 && picked < static_cast<int>(std::size(kListMenu)) ? kListMenu[picked].command : 0;
  // The selection is read after the menu closes, for the open commands below.
  const std::vector<int> selection = list_->SelectedRows();
  switch (chosen) {
    case kMenuAdd:
      OnAddFiles();
      break;
    case kMenuAddFolder:
      OnAddFolder();
      break;
    case kMenuRemove:
      RemoveSelected();
      break;
    case kMenuClear:
      ClearAll();
      break;
    case kMenuUp:
      MoveSelected(-1);
      break;
    case kMenuDown:
      MoveSelected(1);
      break;
    case kMenuSelectAll:
      SelectAll();
      break;
    case kMenuOpenSource:
      if (!selection.empty() && context_.desktop != nullptr) context_.desktop->Open(items_[selection.front()].path);
      break;
    case kMenuOpenOutput:
      if (context_.desktop == nullptr) break;
      // In destination mode, the output folder is opened; otherwise it is the first selected
      // file's folder.
      if (OutputMode() == 1) {
        context_.desktop->Open(outputFolder_->GetValue().utf8_string());
      } else if (!selection.empty()) {
        context_.desktop->Open(platform::FolderOf(items_[selection.front()].path));
      }
      break;
    case kMenuEdit:
      OnEditItem();
      break;
    default:
      break;
  }
}

void FileListPage::SelectAll() {
  list_->SelectAll();
  EnableRowButtons();
}

// processed is cleared so a continued run converts the row again. The page count is probed anew,
// since the password may have changed. A path that is no longer a regular file is marked
// kConverterFileMissing.
void FileListPage::ApplyItemSettings(int row, const ItemSettings& settings) {
  ConversionItem& item = items_[row];
  item.settings = settings;
  item.processed = 0;
  item.pageCount = IsRegularFile(item.path) ? ProbeWithPassword(item.path, settings.password) : kConverterFileMissing;
  WriteRow(row);
}

void FileListPage::ApplyDefaultsToAll() {
  for (size_t row = 0; row < items_.size(); ++row) ApplyItemSettings(static_cast<int>(row), defaultItem_);
}

void FileListPage::OnDefaultSettings() {
  if (running_) return;
  SettingsDialog dialog(this, context_);
  dialog.SetItem(defaultItem_, "Default Settings", kModeDefaults);
  if (dialog.ShowModal() != wxID_OK) return;
  // The defaults are reread from Settings.ini rather than taken from the dialog, then given to
  // every row, replacing any edits made to single items.
  defaultItem_ = LoadItemDefaults(context_.Settings(), false);
  ApplyDefaultsToAll();
}

void FileListPage::OnEditItem() {
  if (running_) return;
  const std::vector<int> rows = list_->SelectedRows();
  if (rows.empty()) return;
  // The title names the one file, or the first and last of a selection.
  const std::string title = rows.size() == 1
                                ? "Settings - " + items_[rows.front()].path
                                : "Settings - " + items_[rows.front()].path + "..." + items_[rows.back()].path;
  // The dialog starts from the edited item, so nothing of an earlier edit leaks into this one.
  context_.sharedItemSettings = items_[rows.front()].settings;
  SettingsDialog dialog(this, context_);
  dialog.SetItem(items_[rows.front()].settings, title, kModeItem);
  if (dialog.ShowModal() != wxID_OK) return;
  // After OK, sharedItemSettings holds the dialog's result, and every selected row takes it, the
  // first row's settings as edited included.
  for (int row : rows) ApplyItemSettings(row, context_.sharedItemSettings);
}

// convert_ is not in buttons_, so the caller sets it. EnableFolderControls rechecks running_
// itself, and the busy state sent follows running_, not enable.
void FileListPage::EnableControls(bool enable) {
  for (ThemedButton* b : buttons_) b->Enable(enable);
  sameFolder_->Enable(enable);
  destination_->Enable(enable);
  folderPerPdf_->Enable(enable);
  EnableFolderControls();
  if (enable) EnableRowButtons();
  SendBusyState(this, running_ ? 1 : 0);
}

void FileListPage::OnConvert() {
  // The same button is Stop during a run; a press only requests the stop, and FinishRun does the
  // rest.
  if (running_) {
    stop_.store(1);
    return;
  }
  if (ProgramEnding(this)) return;
  if (list_->RowCount() == 0) {
    context_.Message("Can't convert, please add files first!", kMessageError);
    return;
  }
  bool continueRun = false;
  const auto processed = std::count_if(items_.begin(), items_.end(), [](const ConversionItem& i) { return i.processed == 1; });
  // The question is asked only when some rows, but not all, are done. With none or all processed,
  // a new run starts.
  if (processed > 0 && processed < static_cast<long>(items_.size())) {
    continueRun = context_.Message("Some files has been processed,\r\nYes = Continue convert, No = New convert",
                                   kMessageInformation | kMessageYesNo) == kMessageYes;
  }
  // The program was asked to end (a signal, the desktop session's end), maybe while the question was open, which
  // that cancelled: the cancel is no answer, and a run started now would only hold up the end.
  if (ProgramEnding(this)) return;
  // A new run clears each row's status, preview and processed mark.
  if (!continueRun) {
    for (size_t row = 0; row < items_.size(); ++row) {
      list_->SetCell(static_cast<int>(row), kColumnStatus, "-");
      list_->SetCell(static_cast<int>(row), kColumnImages, PreviewOutputName(items_[row]));
      items_[row].processed = 0;
    }
  }
  const SettingsFile file = context_.Settings();
  BatchSettings settings;
  settings.outputMode = OutputMode();
  // As typed: the worker names it in full with its "/", and takes a field of blanks only as an empty one.
  settings.destination = outputFolder_->GetValue().utf8_string().substr(0, kItemTextLimit);
  settings.folderPerPdf = folderPerPdf_->GetValue() ? 1 : 0;
  settings.existsPolicy = file.Int(setting::kExists);
  settings.continueRun = continueRun;

  // running_ is set before EnableControls, so EnableFolderControls disables the folder field.
  // convert_ is re-enabled after it, because it is now the Stop button.
  running_ = true;
  stop_.store(0);
  convert_->SetIcon(skin::kIconStop);
  convert_->SetLabel("Stop");
  EnableControls(false);
  convert_->Enable(true);
  // The observer is a member, so it outlives the thread that reports through it.
  observer_ = std::make_unique<RowObserver>(this);
  // The settings are copied into the thread, but items_ is shared with it. The folder for the
  // after-run action is read on the worker's thread and passed to the window's thread with
  // FinishRun.
  worker_ = std::thread([this, settings] {
    BatchWorker worker(items_, settings, log_, *observer_, stop_);
    worker.Run();
    const std::string folder = worker.AfterActionFolder();
    CallAfter([this, folder] {
      afterFolder_ = folder;
      FinishRun();
    });
  });
}

void FileListPage::FinishRun() {
  // The worker posted this as its last step, so the join waits at most for the thread to return.
  if (worker_.joinable()) worker_.join();
  // Whether the run was stopped is read before the flag is reset, for the after-run action below.
  const bool stopped = stop_.load() != 0;
  running_ = false;
  stop_.store(0);
  // After the run, the first row is selected.
  list_->SelectOnly(0);
  convert_->SetIcon(skin::kIconConvert);
  convert_->SetLabel("Convert");
  EnableControls(true);
  // The run is over before its action, and its log is written first: "Exit Program" closes the window as its close
  // button does, with nothing left running.
  EndRun(log_, !stopped, context_.Settings().Int(setting::kAfter), afterFolder_, context_.desktop,
         [this] { EndProgram(this); });
}
