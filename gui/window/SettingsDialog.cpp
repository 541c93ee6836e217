/*
 * Builds the modal settings dialog for one item or for the defaults, placing controls in dialog
 * units scaled to pixels and then widening them to fit their text. SetItem copies the item and
 * calls Init, which fills every control with initialising_ set, so that OnTypeChanged and
 * OnColorChanged restore the stored colour and compression instead of the rules' defaults. A type
 * change rebuilds the colour list from the type rule, and a colour change enables the compression
 * buttons the colour rule allows. OK runs Store, which checks the input and writes either to the
 * settings file (defaults mode) or to the shared item settings, closing the dialog only on
 * success.
 */
#include "gui/window/SettingsDialog.h"


#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "gui/SettingsFile.h"
#include "gui/SettingsRules.h"

namespace {

// Dialog units of the layout to pixels.
wxPoint D(int x, int y) { return wxPoint(x * 31 / 20, y * 7 / 4); }
// Same factors as D: width 50 becomes 50 * 31 / 20 = 77 pixels and height 16 becomes 16 * 7 / 4 =
// 28, with integer division truncating.
wxSize S(int w, int h) { return wxSize(w * 31 / 20, h * 7 / 4); }

// The lists hold numbers as text: Init selects by matching the formatted stored number, and Store
// reads the number back with LeadingNumber.
const char* const kDpis[] = {"72", "96", "100", "120", "150", "200", "300", "500", "600"};
const char* const kRotations[] = {"0", "90", "180", "270"};

// The compression buttons: code, text, place.
struct CompressionButton {
  int32_t code;
  const char* text;
  int x;
  int y;
};
// compression_ follows this array's order, and every lookup goes through code, so the rules speak
// of codes and not indices. Each x and y is shifted by -27 and +3 dialog units when placed.
const CompressionButton kCompressionButtons[8] = {
    {0, "None", 255, 45},    {1, "LZW", 300, 45},      {2, "JPEG", 255, 65},    {3, "Packbits", 355, 45},
    {4, "CCITT G4", 355, 55}, {5, "CCITT G3", 300, 55}, {6, "RLE", 255, 55},     {7, "Zip", 355, 45},
};

// Builds a wxChoice from the first count strings of items.
wxChoice* Choice(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, const char* const* items,
                 size_t count) {
  wxArrayString texts;
  for (size_t i = 0; i < count; ++i) texts.Add(items[i]);
  return new wxChoice(parent, id, pos, size, texts);
}

}  // namespace

// The fixed 680 by 510 size stays; FitToTexts, run at the end of Build, shares out the room inside
// it.
SettingsDialog::SettingsDialog(wxWindow* parent, AppContext& context)
    : wxDialog(parent, wxID_ANY, "Default Settings", wxDefaultPosition, wxSize(680, 510)), context_(context) {
  SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
  Build();
}

// Creates every control at its dialog-unit place and binds the handlers that keep dependent
// controls enabled or visible. Controls get no values here, because Init supplies them.
void SettingsDialog::Build() {
  new wxStaticBox(this, wxID_ANY, "PDF", D(5, 2), S(205, 38));
  new wxStaticText(this, wxID_ANY, "Password", D(15, 21));
  password_ = new wxTextCtrl(this, kPassword, "", D(60, 17), S(140, 16), wxTE_PASSWORD);

  new wxStaticBox(this, wxID_ANY, "Page Range", D(5, 45), S(205, 65));
  const char* pageTexts[] = {"All Pages", "Even pages", "Odd pages", "First page", "Last page", "Range(1,3,5-7,-5,9-)"};
  // Only the first and last ids are named. The selection is later read by array index 0..5, which
  // Store saves as selPages and Init clamps back into range.
  const int pageIds[] = {kPagesAll, 1127, 1128, 1129, 1130, kPagesCustom};
  const wxPoint pagePlaces[] = {D(15, 57), D(75, 57), D(135, 57), D(15, 69), D(75, 69), D(15, 81)};
  for (int i = 0; i < 6; ++i) {
    pages_[i] = new wxRadioButton(this, pageIds[i], pageTexts[i], pagePlaces[i], wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    // Each page button enables the custom range field only while the last button (Range) is
    // checked.
    pages_[i]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { customPages_->Enable(pages_[5]->GetValue()); });
  }
  customPages_ = new wxTextCtrl(this, kCustomPages, "", D(15, 93), S(185, 14), 0,
                                wxTextValidator(wxFILTER_INCLUDE_CHAR_LIST));
  // After this the validator accepts only digits, commas and hyphens, as in 1,3,5-7.
  static_cast<wxTextValidator*>(customPages_->GetValidator())->SetCharIncludes("0123456789,-");

  new wxStaticBox(this, wxID_ANY, "Image DPI", D(5, 115), S(205, 32));
  new wxStaticText(this, wxID_ANY, "X-DPI", D(15, 129));
  xdpi_ = Choice(this, kXdpi, D(41, 124), S(58, 16), kDpis, std::size(kDpis));
  new wxStaticText(this, wxID_ANY, "Y-DPI", D(110, 129));
  ydpi_ = Choice(this, kYdpi, D(136, 124), S(58, 16), kDpis, std::size(kDpis));

  auto* typeBox = new wxStaticBox(this, wxID_ANY, "Image Type", D(220, 2), S(205, 93));
  auto* typeLabel = new wxStaticText(this, wxID_ANY, "Type", D(228, 22));
  wxArrayString types;
  // The type list has one entry per type code from 0, and its selection index is passed through
  // EffectiveOutputType wherever it is used.
  for (int32_t t = 0; t < kOutputTypeCount; ++t) types.Add(OutputTypeName(t));
  type_ = new wxChoice(this, kType, D(248, 17), S(50, 16), types);
  colorsLabel_ = new wxStaticText(this, 1095, "Colors", D(303, 22));
  colors_ = new wxChoice(this, kColors, D(328, 17), S(92, 16));
  compressionLabel_ = new wxStaticText(this, 1094, "Compression", D(228, 37));
  // Both labels share one place; OnTypeChanged sets each one's visibility from the type rule.
  qualityLabel_ = new wxStaticText(this, 1123, "Quality", D(228, 37));
  for (int i = 0; i < 8; ++i) {
    const CompressionButton& b = kCompressionButtons[i];
    compression_[i] = new wxRadioButton(this, wxID_ANY, b.text, D(b.x - 27, b.y + 3), wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    // Checking code 2 enables the quality slider and its value, and any other code disables them,
    // the same test OnColorChanged makes.
    compression_[i]->Bind(wxEVT_RADIOBUTTON, [this, code = b.code](wxCommandEvent&) {
      qualitySlider_->Enable(code == 2);
      qualityValue_->Enable(code == 2);
    });
  }
  // Both sliders run from 0 to 100 and start at 75, and each one's label shows its value as N%.
  jpegSlider_ = new wxSlider(this, kJpegSlider, 75, 0, 100, D(228, 44), wxSize(S(150, 14).x, -1));
  jpegValue_ = new wxStaticText(this, 1092, "75%", D(385, 49));
  qualitySlider_ = new wxSlider(this, kQualitySlider, 75, 0, 100, D(280, 63), wxSize(S(100, 14).x, -1));
  qualityValue_ = new wxStaticText(this, 1093, "75%", D(385, 68));
  jpegSlider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { jpegValue_->SetLabel(wxString::Format("%d%%", jpegSlider_->GetValue())); });
  qualitySlider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { qualityValue_->SetLabel(wxString::Format("%d%%", qualitySlider_->GetValue())); });
  multipage_ = new wxCheckBox(this, kMultipage, "Multiple page", D(228, 81));

  auto* sizeBox = new wxStaticBox(this, wxID_ANY, "Image Size", D(220, 100), S(145, 47));
  customSize_ = new wxCheckBox(this, kCustomSize, "Custom Image Size (10-5000pixel)", D(226, 110));
  new wxStaticText(this, wxID_ANY, "Size", D(228, 129));
  wxArrayString sizes;
  for (const PaperSize& p : AllPaperSizes()) sizes.Add(p.name);
  // Custom is appended after the paper sizes; only this entry lets width and height be edited.
  sizes.Add("Custom");
  size_ = new wxChoice(this, kSize, D(246, 124), S(50, 16), sizes);
  new wxStaticText(this, wxID_ANY, "Width", D(299, 122));
  width_ = new wxTextCtrl(this, kWidth, "", D(327, 119), S(34, 12), 0, wxTextValidator(wxFILTER_DIGITS));
  new wxStaticText(this, wxID_ANY, "Height", D(299, 135));
  height_ = new wxTextCtrl(this, kHeight, "", D(327, 133), S(34, 12), 0, wxTextValidator(wxFILTER_DIGITS));
  // Four characters with the digit filter keep typed sizes to 0..9999.
  width_->SetMaxLength(4);
  height_->SetMaxLength(4);

  auto* rotateBox = new wxStaticBox(this, wxID_ANY, "Rotate", D(370, 100), S(55, 47));
  rotate_ = Choice(this, kRotate, D(378, 119), S(40, 16), kRotations, std::size(kRotations));

  new wxStaticBox(this, wxID_ANY, "", D(5, 152), S(420, 103));
  rename_ = new wxCheckBox(this, kRename, "Rename", D(12, 150));
  new wxStaticText(this, wxID_ANY, "Name Pattern", D(15, 170));
  pattern_ = new wxTextCtrl(this, kPattern, "", D(70, 166), S(130, 14));
  pattern_->SetMaxLength(256);
  new wxStaticText(this, wxID_ANY, "Starting counter", D(15, 190));
  counter_ = new wxSpinCtrl(this, kCounter, "0", D(85, 186), S(70, 16), wxSP_ARROW_KEYS, 0, 9999, 0);
  new wxStaticText(this, wxID_ANY, "# = one digit, number     $F = File name", D(15, 210));
  new wxStaticText(this, wxID_ANY, "Examples:   $F###  ->  example000", D(15, 224));
  new wxStaticText(this, wxID_ANY,
                   "$F = File name (without extension)\n$N = File name (with extension)\n"
                   "$O = File extension   $T = File Type\n$U = Current system date\n"
                   "$Y = Year   $M = Month   $D = Day\n$S = File Size   $K = File Size (KB)\n"
                   "$C = Created   $A = Accessed   $I = Modified",
                   D(215, 158));

  auto* ok = new wxButton(this, wxID_OK, "OK", D(318, 260), S(50, 14));
  new wxButton(this, wxID_CANCEL, "Cancel", D(374, 260), S(50, 14));
  ok->SetDefault();

  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnTypeChanged(); });
  colors_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnColorChanged(); });
  rename_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnRenameClicked(); });
  multipage_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnMultipageClicked(); });
  customSize_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCustomSizeClicked(); });
  size_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSizeChanged(); });
  // OK closes the dialog only when Store accepts the input; on a failed check the dialog stays
  // open after the warning. Cancel never calls Store.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Store()) EndModal(wxID_OK);
  });
  // Fitting comes last because it moves children by their positions and measures their best sizes.
  FitToTexts(typeBox, typeLabel, sizeBox, rotateBox);
}

// Works in two rows: the type row sets the width of the right column's top group, possibly
// shifting that column left, and the size and rotation row is then laid out to the same right
// edge.
void SettingsDialog::FitToTexts(wxStaticBox* typeBox, wxStaticText* typeLabel, wxStaticBox* sizeBox,
                                wxStaticBox* rotateBox) {
  // The dialog keeps its size; the controls that hold long texts get the room they need as the desktop's font
  // measures them, taken from their neighbours and, when that is not enough, from the dialog's right margin.
  constexpr int kInset = 8;
  constexpr int kGap = 6;
  // The last usable x pixel, leaving kGap before the dialog's edge.
  const int clientRight = GetClientSize().x - kGap;

  // Type and colours share a row: the colour list as wide as its longest choice, the type list as its own.
  int longest = 0;
  // Every colour text is measured, not only the current type's list, so the width stays the same
  // when the type changes.
  for (const ColorChoice& c : AllColorChoices()) longest = std::max(longest, colors_->GetTextExtent(c.text).x);
  const int colorsWidth = std::max(colors_->GetSize().x, colors_->GetSizeFromTextSize(longest).x);
  const int typeWidth = std::max(type_->GetSize().x, type_->GetBestSize().x);
  constexpr int kLabelGap = 4;  // between a label and its list
  // The width the whole row needs from the group's left edge: the label offset, the label, a gap,
  // the list, a gap, the colours label, a gap, the colours list and the inset.
  const int typeRow = typeLabel->GetPosition().x - typeBox->GetPosition().x + typeLabel->GetBestSize().x +
                      kLabelGap + typeWidth + kGap + colorsLabel_->GetBestSize().x + kLabelGap + colorsWidth + kInset;
  // When the row needs more than the room up to the right edge, the right column moves towards the left one
  // (the controls above the naming group).
  const int columnLeft = typeBox->GetPosition().x;
  // The right edge of the left column's boxes: 5 * 31 / 20 + 205 * 31 / 20 = 7 + 317 = 324 pixels.
  const int leftColumnRight = D(5, 0).x + S(205, 0).x;
  // The shift is the row's overflow past clientRight, capped so that the column keeps kInset from
  // the left column. Here columnLeft is 341, so the shift is at most 341 - 324 - 8 = 9 pixels.
  const int shift = std::clamp(typeRow - (clientRight - columnLeft + 1), 0, columnLeft - leftColumnRight - kInset);
  if (shift > 0) {
    const int bottom = sizeBox->GetRect().GetBottom();
    // Moves every child at or right of columnLeft and above the size group's bottom, so the naming
    // group and the buttons below stay put.
    for (wxWindow* child : GetChildren()) {
      const wxPoint at = child->GetPosition();
      if (at.x >= columnLeft && at.y < bottom) child->Move(at.x - shift, at.y);
    }
  }
  wxRect group = typeBox->GetRect();
  // The group grows to typeRow but never shrinks below its built width and never passes
  // clientRight.
  group.width = std::clamp(typeRow, group.width, clientRight - group.x + 1);
  typeBox->SetSize(group);
  const int right = group.GetRight() - kInset;
  // The colours list is right-aligned to the group's inner edge with its label just left of it,
  // and the type list takes the width left between the type label and the colours label.
  colors_->SetSize(right + 1 - colorsWidth, colors_->GetPosition().y, colorsWidth, -1);
  colorsLabel_->Move(colors_->GetPosition().x - kLabelGap - colorsLabel_->GetBestSize().x,
                     colorsLabel_->GetPosition().y);
  const int typeLeft = typeLabel->GetPosition().x + typeLabel->GetBestSize().x + kLabelGap;
  type_->SetSize(typeLeft, type_->GetPosition().y, colorsLabel_->GetPosition().x - kGap - typeLeft, -1);

  // Image size and rotation share the row below, to the same right edge: the size group as wide as its check
  // box, the rotation group as its list; when both cannot fit, the check box's text gets a smaller font.
  const wxRect size = sizeBox->GetRect();
  const int rowRight = group.GetRight();
  // The rotation group is at least as wide as its list plus an inset on each side.
  const int rotateWidth = std::max(rotateBox->GetSize().x, rotate_->GetBestSize().x + 2 * kInset);
  // The width the check box may take inside the size group once the rotation group and the gap are
  // set aside.
  const int room = rowRight + 1 - rotateWidth - kGap - size.x - 2 * kInset;
  wxFont font = customSize_->GetFont();
  // Shrinks the check box font one point at a time until its text fits or the font reaches 7
  // points; the best size is invalidated each step so that the next test measures the new font.
  while (customSize_->GetBestSize().x > room && font.GetPointSize() > 7) {
    font.SetPointSize(font.GetPointSize() - 1);
    customSize_->SetFont(font);
    customSize_->InvalidateBestSize();
  }
  customSize_->SetSize(customSize_->GetBestSize());
  // The size group widens to reach the rotation group but is never narrower than built, and the
  // rotation group then takes the rest of the row up to rowRight.
  const int sizeWidth = std::max(size.width, rowRight + 1 - rotateWidth - kGap - size.x);
  sizeBox->SetSize(size.x, size.y, sizeWidth, size.height);
  const int rotateLeft = size.x + sizeWidth + kGap;
  rotateBox->SetSize(rotateLeft, rotateBox->GetPosition().y, rowRight + 1 - rotateLeft, rotateBox->GetSize().y);
  rotate_->SetSize(rotateLeft + kInset, rotate_->GetPosition().y, rowRight + 1 - rotateLeft - 2 * kInset, -1);
}

// Sets what the dialog edits and whether Store writes to the settings file or to the shared item
// settings. It must run before the dialog is shown, since Build leaves the controls empty.
void SettingsDialog::SetItem(const ItemSettings& item, const std::string& title, SettingsDialogMode mode) {
  item_ = item;
  mode_ = mode;
  SetTitle(wxString::FromUTF8(title.substr(0, 511)));
  Init();
}

void SettingsDialog::Init() {
  // While initialising_ is set, OnTypeChanged and OnColorChanged take the stored colour and
  // compression. It is cleared only after OnTypeChanged, which itself calls OnColorChanged.
  initialising_ = true;
  password_->ChangeValue(wxString::FromUTF8(item_.password));
  // An out-of-range selPages such as 9 selects the last button (Range), and -1 selects the first.
  pages_[std::clamp(item_.selPages, 0, 5)]->SetValue(true);
  customPages_->ChangeValue(wxString::FromUTF8(item_.pagecustom));
  customSize_->SetValue(item_.sizecustom == 1);
  // A stored size name that is not among the choices leaves the size list's selection as it was.
  size_->SetStringSelection(wxString::FromUTF8(item_.sizetype));
  width_->ChangeValue(wxString::Format("%d", item_.width));
  height_->ChangeValue(wxString::Format("%d", item_.height));
  // A stored value that is not in its list leaves the list without a selection.
  xdpi_->SetStringSelection(wxString::Format("%d", item_.xdpi)) || (xdpi_->SetSelection(wxNOT_FOUND), true);
  ydpi_->SetStringSelection(wxString::Format("%d", item_.ydpi)) || (ydpi_->SetSelection(wxNOT_FOUND), true);
  rotate_->SetStringSelection(wxString::Format("%d", item_.rotate)) || (rotate_->SetSelection(wxNOT_FOUND), true);
  rename_->SetValue(item_.rename == 1);
  // An empty stored pattern is shown as $F####: the file name followed by four counter digits.
  pattern_->ChangeValue(wxString::FromUTF8(item_.pattern.empty() ? "$F####" : item_.pattern));
  counter_->SetValue(item_.counter);
  // A stored type outside the list is clamped, so -3 selects type 0.
  type_->SetSelection(std::clamp(item_.type, 0, kOutputTypeCount - 1));
  multipage_->SetValue(item_.multpage == 1);
  jpegSlider_->SetValue(item_.jpg_pos);
  jpegValue_->SetLabel(wxString::Format("%d%%", item_.jpg_pos));
  qualitySlider_->SetValue(item_.tif_pos);
  qualityValue_->SetLabel(wxString::Format("%d%%", item_.tif_pos));
  // The enable steps run after every value is set because each one reads other controls.
  // OnTypeChanged comes last, since it rebuilds the colour list, sets the compression and may
  // clear and disable Rename.
  OnRenameClicked();
  customPages_->Enable(pages_[5]->GetValue());
  OnCustomSizeClicked();
  OnTypeChanged();
  initialising_ = false;
}

// Maps the colours list position to its index in AllColorChoices through colorList_, or returns -1
// when nothing is selected or the list is empty.
int32_t SettingsDialog::ColorChoiceIndex() const {
  const int position = colors_->GetSelection();
  if (position < 0 || position >= static_cast<int>(colorList_.size())) return -1;
  return colorList_[position];
}

void SettingsDialog::OnTypeChanged() {
  const int32_t type = EffectiveOutputType(type_->GetSelection());
  const TypeRule rule = RuleForType(type);
  // For each position in the colours list, colorList_ holds the index into AllColorChoices that
  // OnColorChanged passes to the colour rule.
  colorList_ = rule.colors;
  colors_->Clear();
  for (int32_t c : colorList_) colors_->Append(AllColorChoices()[c].text);
  colorsLabel_->Show(!colorList_.empty());
  colors_->Show(!colorList_.empty());
  compressionLabel_->Show(!rule.compressions.empty());
  qualityLabel_->Show(rule.jpegQuality);
  jpegSlider_->Show(rule.jpegQuality);
  jpegValue_->Show(rule.jpegQuality);
  qualitySlider_->Show(rule.compressionQuality);
  qualityValue_->Show(rule.compressionQuality);
  multipage_->Show(rule.multipage);
  // A compression button is shown only when the type rule lists its code. Enabling is separate and
  // comes from the colour rule.
  for (int i = 0; i < 8; ++i) {
    const int32_t code = kCompressionButtons[i].code;
    compression_[i]->Show(std::find(rule.compressions.begin(), rule.compressions.end(), code) != rule.compressions.end());
  }
  // Outside Init the first colour of the new list is selected; during Init the stored one is
  // selected.
  int position = 0;
  if (initialising_) {
    // The stored colour is found by its text, since the lists differ between types.
    position = colors_->FindString(wxString::FromUTF8(item_.scolor));
    // Falls back to the stored index clamped to the new list: index 4 with three colours selects
    // position 2, and an empty list clamps to 0 but selects nothing.
    if (position == wxNOT_FOUND) position = std::clamp(item_.color, 0, std::max(0, static_cast<int>(colorList_.size()) - 1));
  }
  if (!colorList_.empty()) colors_->SetSelection(position);
  // A multipage type with Multiple page checked unchecks and disables Rename, as
  // OnMultipageClicked does.
  if (OutputTypeMultipage(type) && multipage_->GetValue()) {
    rename_->SetValue(false);
    rename_->Enable(false);
  } else {
    rename_->Enable(true);
  }
  // OnColorChanged runs on every type change, so the compression buttons follow the new type's
  // selected colour.
  OnRenameClicked();
  OnColorChanged();
}

void SettingsDialog::OnColorChanged() {
  const int32_t type = EffectiveOutputType(type_->GetSelection());
  const ColorRule rule = RuleForColor(type, ColorChoiceIndex());
  for (int i = 0; i < 8; ++i) {
    const int32_t code = kCompressionButtons[i].code;
    compression_[i]->Enable(std::find(rule.enabled.begin(), rule.enabled.end(), code) != rule.enabled.end());
  }
  // The quality controls start disabled and are enabled only when the compression left checked is
  // code 2.
  qualitySlider_->Enable(false);
  qualityValue_->Enable(false);
  // During Init the stored compression is checked; afterwards the rule's default is checked, and
  // with a negative default the current choice stays checked.
  if (initialising_) {
    SetCompression(item_.compression);
  } else if (rule.defaultCompression >= 0) {
    SetCompression(rule.defaultCompression);
  }
  if (Compression() == 2) {
    qualitySlider_->Enable(true);
    qualityValue_->Enable(true);
  }
}

// Checking one button unchecks the others in its radio group. A code that no button has leaves the
// buttons unchanged.
void SettingsDialog::SetCompression(int32_t code) {
  for (int i = 0; i < 8; ++i) {
    if (kCompressionButtons[i].code == code) compression_[i]->SetValue(true);
  }
}

// Returns the code of the first checked button, or 0 (None) when no button is checked.
int32_t SettingsDialog::Compression() const {
  for (int i = 0; i < 8; ++i) {
    if (compression_[i]->GetValue()) return kCompressionButtons[i].code;
  }
  return 0;
}

bool SettingsDialog::CompressionShown(int32_t code) const {
  for (int i = 0; i < 8; ++i) {
    if (kCompressionButtons[i].code == code && compression_[i]->IsShown()) return true;
  }
  return false;
}

bool SettingsDialog::CompressionEnabled(int32_t code) const {
  for (int i = 0; i < 8; ++i) {
    if (kCompressionButtons[i].code == code && compression_[i]->IsEnabled()) return true;
  }
  return false;
}

void SettingsDialog::OnRenameClicked() {
  pattern_->Enable(rename_->GetValue());
  counter_->Enable(rename_->GetValue());
}

void SettingsDialog::OnMultipageClicked() {
  if (multipage_->GetValue()) {
    rename_->SetValue(false);
    OnRenameClicked();
    rename_->Enable(false);
  } else {
    rename_->Enable(true);
  }
}

// Width and height can be edited only when the custom size box is checked and the size list shows
// Custom; in every other case both stay disabled.
void SettingsDialog::OnCustomSizeClicked() {
  width_->Enable(false);
  height_->Enable(false);
  size_->Enable(customSize_->GetValue());
  if (customSize_->GetValue() && size_->GetStringSelection().CmpNoCase("custom") == 0) {
    width_->Enable(true);
    height_->Enable(true);
  }
}

// A named paper size fills width and height from its entry and locks them, while Custom unlocks
// them and keeps their values.
void SettingsDialog::OnSizeChanged() {
  const wxString name = size_->GetStringSelection();
  if (name.CmpNoCase("custom") == 0) {
    width_->Enable(true);
    height_->Enable(true);
    return;
  }
  width_->Enable(false);
  height_->Enable(false);
  for (const PaperSize& p : AllPaperSizes()) {
    // Matching ignores case, and every entry with the name writes the fields, so with a duplicate
    // name the last entry's numbers stay.
    if (name.CmpNoCase(p.name) == 0) {
      width_->ChangeValue(wxString::Format("%d", p.width));
      height_->ChangeValue(wxString::Format("%d", p.height));
    }
  }
}

// Returns false with a warning when Range is checked with empty text or Rename is checked with an
// empty pattern. In defaults mode each value goes to the settings file under its key; otherwise it
// goes into the context's shared item settings, not into item_.
bool SettingsDialog::Store() {
  const SettingsFile file = context_.Settings();
  ItemSettings& shared = context_.sharedItemSettings;
  auto text = [](wxTextCtrl* edit, size_t limit) { return edit->GetValue().utf8_string().substr(0, limit); };
  auto storeText = [&](const char* key, const std::string& value, std::string* field) {
    if (mode_ == kModeDefaults) {
      file.SetText(key, value);
    } else {
      *field = value;
    }
  };
  auto storeInt = [&](const char* key, int32_t value, int32_t* field) {
    if (mode_ == kModeDefaults) {
      file.SetInt(key, value);
    } else {
      *field = value;
    }
  };
  int selection = 0;
  for (int i = 0; i < 6; ++i) {
    // The index of the checked page button, 0..5; it stays 0 when no button is checked.
    if (pages_[i]->GetValue()) selection = i;
  }
  const std::string custom = text(customPages_, kItemTextLimit);
  if (selection == 5 && custom.empty()) {
    context_.Message("Page Range can not empty, Please check it.", kMessageWarning);
    return false;
  }
  storeText(setting::kPageCustom, custom, &shared.pagecustom);
  const std::string pattern = text(pattern_, kItemTextLimit);
  if (rename_->GetValue() && pattern.empty()) {
    context_.Message("Name Pattern can not empty, Please check it.", kMessageWarning);
    return false;
  }
  storeText(setting::kPattern, pattern, &shared.pattern);
  storeText(setting::kPassword, text(password_, kItemTextLimit), &shared.password);
  storeInt(setting::kSelPages, selection, &shared.selPages);
  storeInt(setting::kSizeCustom, customSize_->GetValue() ? 1 : 0, &shared.sizecustom);
  storeText(setting::kSizeType, size_->GetStringSelection().utf8_string().substr(0, kSizeTypeLimit), &shared.sizetype);
  storeInt(setting::kWidth, IniFile::LeadingNumber(width_->GetValue().utf8_string()), &shared.width);
  storeInt(setting::kHeight, IniFile::LeadingNumber(height_->GetValue().utf8_string()), &shared.height);
  // A list left without a selection keeps its stored value.
  if (xdpi_->GetSelection() >= 0) storeInt(setting::kXdpi, IniFile::LeadingNumber(xdpi_->GetStringSelection().utf8_string()), &shared.xdpi);
  if (ydpi_->GetSelection() >= 0) storeInt(setting::kYdpi, IniFile::LeadingNumber(ydpi_->GetStringSelection().utf8_string()), &shared.ydpi);
  if (rotate_->GetSelection() >= 0) storeInt(setting::kRotate, IniFile::LeadingNumber(rotate_->GetStringSelection().utf8_string()), &shared.rotate);
  storeInt(setting::kRename, rename_->GetValue() ? 1 : 0, &shared.rename);
  storeInt(setting::kCounter, counter_->GetValue(), &shared.counter);
  const int32_t type = EffectiveOutputType(type_->GetSelection());
  storeInt(setting::kType, type, &shared.type);
  storeInt(setting::kCompression, Compression(), &shared.compression);
  // Multipage and the compression quality are stored only for the TIFF type, so other types leave
  // their stored values as they were.
  if (type == kTypeTif) {
    storeInt(setting::kMultpage, multipage_->GetValue() ? 1 : 0, &shared.multpage);
    storeInt(setting::kTifPos, qualitySlider_->GetValue(), &shared.tif_pos);
  }
  storeInt(setting::kJpgPos, jpegSlider_->GetValue(), &shared.jpg_pos);
  // Output types 9 and 19, and a colours list with no selection, store no colour. Otherwise the
  // colour is kept both as its text, which Init matches first, and as its position, which Init
  // uses as the fallback.
  if (type != 9 && type != 19 && colors_->GetSelection() >= 0) {
    storeText(setting::kScolor, colors_->GetStringSelection().utf8_string(), &shared.scolor);
    storeInt(setting::kColor, colors_->GetSelection(), &shared.color);
  }
  return true;
}
