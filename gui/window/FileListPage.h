// Tab 1: the list of PDFs to convert, each with its page count, pages, output-name preview and status, the
// command buttons, where the images go (beside each PDF or in one destination folder), and the batch run on a
// worker thread that reports to the rows through the window's event queue.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui/ItemSettings.h"
#include "gui/RunLog.h"
#include "gui/window/PageBase.h"
#include "gui/window/SaveNameDialog.h"
#include "gui/window/ThemeApi.h"

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;
class wxButton;
class ProgressListCtrl;
class ThemedButton;

class FileListPage : public PageBase {
 public:
  enum : int {
    kGroupButtons = 1023,
    kGroupOutput = 1024,
    kList = 1035,
    kAdd = 1036,
    kRemove = 1037,
    kUp = 1038,
    kDown = 1039,
    kConvert = 1040,
    kOutputFolder = 1044,
    kBrowseOutput = 1045,
    kOpenOutput = 1046,
    kSameFolder = 1055,
    kDestinationFolder = 1056,
    kSettings = 1106,
    kFolderPerPdf = 1107,
    kEditItem = 1126,
    kAddFolder = 1131,
  };
  enum Column : int { kColumnPath = 0, kColumnPages = 1, kColumnRange = 2, kColumnImages = 3, kColumnStatus = 4 };

  FileListPage(wxWindow* parent, AppContext& context);
  ~FileListPage() override;

  void LoadPageSettings();
  void SavePageSettings();
  void UpdateFileCountHeader();
  int OutputMode() const;
  const ItemSettings& DefaultItem() const { return defaultItem_; }
  const std::vector<ConversionItem>& Items() const { return items_; }
  ProgressListCtrl* List() const { return list_; }

  // Adds a PDF with the default settings; files that do not open as PDFs are skipped without a word, and what is
  // not a regular file (a named pipe, a device) is skipped without being opened.
  void AddFile(const std::string& path);
  // Adds a folder's PDFs, and with recursive those of its subfolders after them.
  void AddFolder(const std::string& folder, bool recursive);
  // Files dropped on the list (folders are skipped).
  void DropFiles(const std::vector<std::string>& paths);
  void RemoveSelected();
  void ClearAll();
  void MoveSelected(int step);
  void SelectAll();
  // The Convert button: starts a run, or asks the running one to stop.
  void OnConvert();
  bool Running() const { return running_; }

 protected:
  void OnPageShown(bool first) override;
  void OnPageHidden() override;

 private:
  class RowObserver;

  void EnableFolderControls();
  void EnableRowButtons();
  void EnableControls(bool enable);
  void AppendRow(const ConversionItem& item);
  void WriteRow(int row);
  void FinishRun();
  void OnAddFiles();
  void OnAddFolder();
  void ApplyDefaultsToAll();
  void ApplyItemSettings(int row, const ItemSettings& settings);
  void OnDefaultSettings();
  void OnEditItem();
  void ShowContextMenu();

  ThemeApi theme_;
  ProgressListCtrl* list_ = nullptr;
  std::vector<ThemedButton*> buttons_;
  ThemedButton* convert_ = nullptr;
  wxRadioButton* sameFolder_ = nullptr;
  wxRadioButton* destination_ = nullptr;
  wxTextCtrl* outputFolder_ = nullptr;
  wxButton* browseOutput_ = nullptr;
  wxButton* openOutput_ = nullptr;
  wxCheckBox* folderPerPdf_ = nullptr;
  ItemSettings defaultItem_;
  std::vector<ConversionItem> items_;
  RunLog log_;

  bool running_ = false;
  std::atomic<int> stop_{0};
  std::thread worker_;
  std::unique_ptr<RowObserver> observer_;
  // The workers' "Ask always" questions, in one dialog for the page's life.
  SaveNameAsker saveName_{this};
  std::string afterFolder_;
};
