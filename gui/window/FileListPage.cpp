#include "gui/window/FileListPage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "convert/ConverterFiles.h"
#include "gui/PathHelpers.h"
#include "gui/window/SkinResources.h"
#include "gui/window/ThemedButton.h"
#include "platform/Desktop.h"

FileListPage::FileListPage(wxWindow* parent, AppContext& context) : PageBase(parent, 173, context) {
  list_ = new wxListCtrl(this, kList, wxPoint(12, 12), wxSize(569, 236), wxLC_REPORT | wxBORDER_THEME);

  new wxStaticBox(this, kGroupButtons, "Files", wxPoint(12, 254), wxSize(569, 58));
  struct ButtonSpec {
    int id;
    const char* text;
    int icon;
  };
  const ButtonSpec specs[] = {{kAdd, "Add Files", skin::kIconAdd},     {kAddFolder, "Add Folder", skin::kIconAdd},
                              {kRemove, "Remove", skin::kIconRemove},  {kUp, "Up", skin::kIconUp},
                              {kDown, "Down", skin::kIconDown},        {kEditItem, "Edit Item", skin::kIconEdit}};
  const int widths[] = {96, 104, 90, 64, 74, 96};
  int x = 20;
  for (size_t i = 0; i < std::size(specs); ++i) {
    auto* b = new ThemedButton(this, specs[i].id, specs[i].text, wxPoint(x, 274), wxSize(widths[i], 32));
    b->SetThemeApi(&theme_);
    b->SetIcon(specs[i].icon);
    buttons_.push_back(b);
    x += widths[i] + 6;
  }

  new wxStaticBox(this, kGroupOutput, "Output", wxPoint(12, 318), wxSize(430, 126));
  sameFolder_ = new wxRadioButton(this, kSameFolder, "Save in the same folder as source", wxPoint(26, 338),
                                  wxDefaultSize, wxRB_GROUP);
  destination_ = new wxRadioButton(this, kDestinationFolder, "Save in the destination folder", wxPoint(26, 362));
  outputFolder_ = new wxTextCtrl(this, kOutputFolder, "", wxPoint(44, 388), wxSize(260, -1));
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
}

FileListPage::~FileListPage() {
  if (ShownOnce()) SavePageSettings();
}

void FileListPage::OnPageShown(bool first) {
  if (first) {
    const char* headers[] = {"PDF Files (0)", "Pages", "Range", "Image Files", "Status"};
    const wxListColumnFormat formats[] = {wxLIST_FORMAT_LEFT, wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE,
                                          wxLIST_FORMAT_CENTRE, wxLIST_FORMAT_CENTRE};
    const int widths[] = {205, 55, 85, 150, 70};
    for (int c = 0; c < 5; ++c) list_->InsertColumn(c, headers[c], formats[c], widths[c]);
    LoadPageSettings();
  }
  const SettingsFile file = context_.Settings();
  log_.Configure(file.Int(setting::kLog), file.Text(setting::kLogPath));
  defaultItem_ = LoadItemDefaults(file, false);
  const bool hasRows = list_->GetItemCount() > 0;
  for (ThemedButton* b : buttons_) {
    const int id = b->GetId();
    if (id == kRemove || id == kUp || id == kDown || id == kEditItem) b->Enable(hasRows);
  }
  convert_->Enable(hasRows);
}

void FileListPage::OnPageHidden() { SavePageSettings(); }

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
  if (folder.size() > kItemTextLimit) folder.resize(kItemTextLimit);
  file.SetText(setting::kOutput, folder);
  file.SetInt(setting::kOutMode, OutputMode());
  file.SetInt(setting::kFolderPerPdf, folderPerPdf_->GetValue() ? 1 : 0);
}

void FileListPage::UpdateFileCountHeader() {
  wxListItem column;
  column.SetMask(wxLIST_MASK_TEXT);
  column.SetText(wxString::Format("PDF Files (%d)", list_->GetItemCount()));
  list_->SetColumn(0, column);
}

void FileListPage::EnableFolderControls() {
  const bool destination = OutputMode() == 1;
  outputFolder_->Enable(destination);
  browseOutput_->Enable(destination);
  openOutput_->Enable(destination);
}
