// Tab 1: the list of PDFs to convert, each with its page count, pages, output-name preview and status, the
// command buttons, and where the images go (beside each PDF or in one destination folder).
#pragma once

#include <vector>

#include "gui/ItemSettings.h"
#include "gui/RunLog.h"
#include "gui/window/PageBase.h"
#include "gui/window/ThemeApi.h"

class wxCheckBox;
class wxListCtrl;
class wxRadioButton;
class wxTextCtrl;
class wxButton;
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

  FileListPage(wxWindow* parent, AppContext& context);
  ~FileListPage() override;

  void LoadPageSettings();
  void SavePageSettings();
  void UpdateFileCountHeader();
  int OutputMode() const;
  const ItemSettings& DefaultItem() const { return defaultItem_; }
  const std::vector<ConversionItem>& Items() const { return items_; }

 protected:
  void OnPageShown(bool first) override;
  void OnPageHidden() override;

 private:
  void EnableFolderControls();

  ThemeApi theme_;
  wxListCtrl* list_ = nullptr;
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
};
