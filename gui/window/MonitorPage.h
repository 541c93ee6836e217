// Tab 2: the hot-folder monitor: an input folder whose PDFs are converted with one set of default settings into
// an output folder, once or every few seconds, with what to do with the converted PDFs.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "gui/ItemSettings.h"
#include "gui/RunLog.h"
#include "gui/window/PageBase.h"
#include "gui/window/SaveNameDialog.h"
#include "gui/window/ThemeApi.h"

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;
class wxButton;
class ThemedButton;

class MonitorPage : public PageBase {
 public:
  enum : int {
    kGroupInput = 1023,
    kGroupSetting = 1024,
    kGroupDefaults = 1048,
    kGroupState = 1065,
    kGroupOutput = 1066,
    kSettings = 1106,
    kFolderPerPdf = 1107,
    kInterval = 1111,
    kStateLabel = 1112,
    kKeepSub = 1135,
    kInputFolder = 1144,
    kSubdir = 1145,
    kDeleteSuccess = 1146,
    kOutputFolder = 1147,
    kWinStart = 1149,
    kAutorun = 1150,
    kBrowseInput = 1153,
    kOpenInput = 1154,
    kBrowseOutput = 1155,
    kOpenOutput = 1156,
    kStart = 1159,
    kSeconds = 1161,
  };

  MonitorPage(wxWindow* parent, AppContext& context);
  ~MonitorPage() override;

  void LoadPageSettings();
  void SavePageSettings();
  // Starts monitoring, or asks the running monitor to stop.
  void OnStartStop();
  // Shows "Current: TEXT" in the state label, or clears it for an empty text.
  void SetMonitorStatus(const std::string& text);
  std::string StateText() const;
  bool Running() const { return running_; }

 protected:
  void OnPageShown(bool first) override;
  void OnPageHidden() override;

 private:
  class Observer;

  bool ValidateFolders();
  void EnableInterval();
  void SetRunControls(bool enabled);
  void FinishRun();

  ThemeApi theme_;
  wxTextCtrl* input_ = nullptr;
  wxTextCtrl* output_ = nullptr;
  wxCheckBox* subdir_ = nullptr;
  wxCheckBox* deleteSuccess_ = nullptr;
  wxCheckBox* folderPerPdf_ = nullptr;
  wxCheckBox* keepSub_ = nullptr;
  wxCheckBox* winStart_ = nullptr;
  wxCheckBox* autorun_ = nullptr;
  wxCheckBox* interval_ = nullptr;
  wxTextCtrl* seconds_ = nullptr;
  wxStaticText* state_ = nullptr;
  ThemedButton* start_ = nullptr;
  ItemSettings defaultItem_;
  RunLog log_;
  std::string inputFolder_;
  std::string outputFolder_;
  bool running_ = false;
  std::atomic<int> stop_{0};
  std::thread worker_;
  std::unique_ptr<Observer> observer_;
  // The workers' "Ask always" questions, in one dialog for the page's life.
  SaveNameAsker saveName_{this};
};
