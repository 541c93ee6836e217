// Tab 3: what happens after a run, what to do with output files that exist already, the process priority, and
// whether and where to keep the run log. The page only edits these values in Settings.ini, loading them each
// time it is shown and writing them back each time it is hidden and when it is destroyed.
#pragma once

#include "gui/window/PageBase.h"

class wxCheckBox;
class wxChoice;
class wxTextCtrl;
class wxButton;

class OptionsPage : public PageBase {
 public:
  enum : int {
    kGroupAfter = 1023,
    kGroupFiles = 1024,
    kGroupLog = 1048,
    kAfterChoice = 1049,
    kPriorityChoice = 1050,
    kExistsChoice = 1051,
    kLogFolderLabel = 1065,
    kAfterLabel = 1066,
    kRecordLog = 1108,
    kLogFolder = 1109,
    kBrowseLog = 1110,
    kExistsLabel = 1119,
    kPriorityLabel = 1120,
  };

  OptionsPage(wxWindow* parent, AppContext& context);
  ~OptionsPage() override;

  void LoadOptions();
  void SaveOptions();

 protected:
  void OnPageShown(bool first) override;
  void OnPageHidden() override;

 private:
  void EnableLogControls();

  wxChoice* after_ = nullptr;
  wxChoice* exists_ = nullptr;
  wxChoice* priority_ = nullptr;
  wxCheckBox* recordLog_ = nullptr;
  wxTextCtrl* logFolder_ = nullptr;
  wxButton* browseLog_ = nullptr;
};
