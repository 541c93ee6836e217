// The dialog in which one set of item settings is edited: pages, password, output type, colours, compression
// and quality, multipage TIFF, resolution, size, rotation and output names. In default mode OK writes the
// defaults to Settings.ini; in item mode it leaves the settings in the application's shared record.
#pragma once

#include <array>
#include <string>

#include <wx/dialog.h>

#include "gui/ItemSettings.h"
#include "gui/window/AppContext.h"

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxSlider;
class wxSpinCtrl;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

enum SettingsDialogMode : int { kModeDefaults = 0, kModeItem = 1 };

class SettingsDialog : public wxDialog {
 public:
  enum : int {
    kPassword = 1070,
    kPagesAll = 1071,
    kPagesCustom = 1072,
    kCustomSize = 1073,
    kWidth = 1074,
    kHeight = 1075,
    kRotate = 1076,
    kType = 1077,
    kXdpi = 1078,
    kYdpi = 1079,
    kMultipage = 1080,
    kCustomPages = 1081,
    kColors = 1082,
    kJpegSlider = 1083,
    kQualitySlider = 1084,
    kRename = 1111,
    kPattern = 1112,
    kCounter = 1114,
    kSize = 1138,
  };

  SettingsDialog(wxWindow* parent, AppContext& context);

  // The record to edit, the caption and the mode; call before ShowModal.
  void SetItem(const ItemSettings& item, const std::string& title, SettingsDialogMode mode);

  // The type the workers use for a chosen index (every index may be chosen).
  static int32_t EffectiveOutputType(int32_t type) { return type; }

  // The rules, as the handlers run them.
  void OnTypeChanged();
  void OnColorChanged();
  void OnRenameClicked();
  void OnMultipageClicked();
  void OnCustomSizeClicked();
  void OnSizeChanged();
  // Checks and stores the settings; false (the dialog stays open) after a validation message.
  bool Store();

  int32_t Compression() const;
  bool CompressionShown(int32_t code) const;
  bool CompressionEnabled(int32_t code) const;

 private:
  void Build();
  void FitToTexts(wxStaticBox* typeBox, wxStaticText* typeLabel, wxStaticBox* sizeBox, wxStaticBox* rotateBox);
  void Init();
  void SetCompression(int32_t code);
  int32_t ColorChoiceIndex() const;

  AppContext& context_;
  ItemSettings item_;
  SettingsDialogMode mode_ = kModeDefaults;
  bool initialising_ = false;
  std::vector<int32_t> colorList_;  // the colour choices the list holds, in list order

  wxTextCtrl* password_ = nullptr;
  std::array<wxRadioButton*, 6> pages_{};
  wxTextCtrl* customPages_ = nullptr;
  wxChoice* xdpi_ = nullptr;
  wxChoice* ydpi_ = nullptr;
  wxChoice* type_ = nullptr;
  wxStaticText* colorsLabel_ = nullptr;
  wxChoice* colors_ = nullptr;
  wxStaticText* compressionLabel_ = nullptr;
  wxStaticText* qualityLabel_ = nullptr;
  std::array<wxRadioButton*, 8> compression_{};
  wxSlider* jpegSlider_ = nullptr;
  wxStaticText* jpegValue_ = nullptr;
  wxSlider* qualitySlider_ = nullptr;
  wxStaticText* qualityValue_ = nullptr;
  wxCheckBox* multipage_ = nullptr;
  wxCheckBox* customSize_ = nullptr;
  wxChoice* size_ = nullptr;
  wxTextCtrl* width_ = nullptr;
  wxTextCtrl* height_ = nullptr;
  wxChoice* rotate_ = nullptr;
  wxCheckBox* rename_ = nullptr;
  wxTextCtrl* pattern_ = nullptr;
  wxSpinCtrl* counter_ = nullptr;
};
