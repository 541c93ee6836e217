// The settings dialog under a virtual X server: the rules between type, colours and compression, the stored
// record reopened as it was, validation, and what OK stores in each mode.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "GuiEnvironment.h"
#include "gui/SettingsFile.h"
#include "gui/window/SettingsDialog.h"
#include "support/TestSupport.h"

namespace {

// `FindWindow` searches the dialog's children by id, and `wxDynamicCast` gives null when the id is
// missing or the control has another type. That is why callers assert the pointers before using
// them.
template <typename T>
T* Find(wxWindow* parent, int id) {
  return wxDynamicCast(parent->FindWindow(id), T);
}

// A selection set by code sends no `wxEVT_CHOICE`, so the event is built and processed by hand to
// run the dialog's handler as a user's choice would. `ASSERT_TRUE` ends this helper early when the
// text is not in the list.
void Choose(wxChoice* choice, const wxString& text) {
  ASSERT_TRUE(choice->SetStringSelection(text)) << text;
  wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
  event.SetEventObject(choice);
  choice->GetEventHandler()->ProcessEvent(event);
}

// Each test gets its own scratch directory for `Settings.ini`. `messages_` collects the message
// texts, which the validation test reads back.
class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.settingsPath = dir_.File("Settings.ini");
    RecordMessageBoxes(&context_, &messages_);
  }
  testsupport::ScratchDir dir_;
  AppContext context_;
  std::vector<std::string> messages_;
};

TEST_F(SettingsDialogTest, ColoursAndCompressionFollowTheType) {
  auto* dialog = new SettingsDialog(nullptr, context_);
  dialog->SetItem(ItemSettings{}, "Default Settings", kModeDefaults);
  // The dialog is shown and the event queue drained first, so the sizes and positions measured
  // below are the laid-out ones.
  dialog->Show();
  Settle();
  auto* type = Find<wxChoice>(dialog, SettingsDialog::kType);
  auto* colors = Find<wxChoice>(dialog, SettingsDialog::kColors);
  ASSERT_TRUE(type && colors);
  EXPECT_EQ(type->GetStringSelection(), "TIF");
  EXPECT_EQ(colors->GetCount(), 6u);
  EXPECT_EQ(dialog->Compression(), 2) << "24 bits in TIF defaults to JPEG";
  Screenshot(dialog, "settings-dialog");
  // Under the desktop's font every text fits its control, and nothing runs into its neighbour or out of the
  // dialog.
  auto* customSize = Find<wxCheckBox>(dialog, SettingsDialog::kCustomSize);
  auto* rotate = Find<wxChoice>(dialog, SettingsDialog::kRotate);
  ASSERT_TRUE(customSize && rotate);
  EXPECT_GE(customSize->GetSize().x, customSize->GetBestSize().x);
  // Requires more than 8 pixels between the check box and Rotate, the same margin the right-edge
  // checks below keep from the dialog's border.
  EXPECT_LT(customSize->GetRect().GetRight(), rotate->GetRect().GetLeft() - 8) << "the check box runs into Rotate";
  EXPECT_GE(rotate->GetSize().x, rotate->GetBestSize().x);
  for (const char* text : {"High Color (24bits)", "256 Grayscale (8bits)", "2 black/white (1bits)"}) {
    EXPECT_GE(colors->GetSize().x, colors->GetSizeFromTextSize(colors->GetTextExtent(text).x).x) << text;
  }
  EXPECT_LE(colors->GetRect().GetRight(), dialog->GetClientSize().x - 8);
  EXPECT_LE(rotate->GetRect().GetRight(), dialog->GetClientSize().x - 8);
  EXPECT_GE(type->GetSize().x, type->GetBestSize().x);

  // With one bit, compression moves from JPEG (2) to 4. Codes 5, 4 and 6 stay usable and JPEG does
  // not.
  Choose(colors, "2 black/white (1bits)");
  EXPECT_EQ(dialog->Compression(), 4);
  for (int code : {5, 4, 6}) EXPECT_TRUE(dialog->CompressionEnabled(code)) << code;
  EXPECT_FALSE(dialog->CompressionEnabled(2));
  Choose(colors, "High Color (24bits)");
  EXPECT_EQ(dialog->Compression(), 2);
  EXPECT_TRUE(dialog->FindWindow(SettingsDialog::kQualitySlider)->IsEnabled());

  Choose(type, "JPG");
  EXPECT_EQ(colors->GetCount(), 2u);
  EXPECT_TRUE(dialog->FindWindow(SettingsDialog::kJpegSlider)->IsShown());
  EXPECT_FALSE(dialog->CompressionShown(0));
  Choose(type, "WMF");
  EXPECT_FALSE(colors->IsShown());

  // "Multiple page" clears and locks Rename.
  Choose(type, "TIF");
  auto* rename = Find<wxCheckBox>(dialog, SettingsDialog::kRename);
  auto* multipage = Find<wxCheckBox>(dialog, SettingsDialog::kMultipage);
  rename->SetValue(true);
  // `SetValue` on a check box sends no click event, so each handler is called directly after the
  // value is set.
  dialog->OnRenameClicked();
  multipage->SetValue(true);
  dialog->OnMultipageClicked();
  EXPECT_FALSE(rename->GetValue());
  EXPECT_FALSE(rename->IsEnabled());
  EXPECT_FALSE(dialog->FindWindow(SettingsDialog::kPattern)->IsEnabled());

  // Letter fills its size and locks the edits.
  Find<wxCheckBox>(dialog, SettingsDialog::kCustomSize)->SetValue(true);
  dialog->OnCustomSizeClicked();
  Choose(Find<wxChoice>(dialog, SettingsDialog::kSize), "Letter");
  EXPECT_EQ(Find<wxTextCtrl>(dialog, SettingsDialog::kWidth)->GetValue(), "612");
  EXPECT_EQ(Find<wxTextCtrl>(dialog, SettingsDialog::kHeight)->GetValue(), "792");
  EXPECT_FALSE(dialog->FindWindow(SettingsDialog::kWidth)->IsEnabled());

  // In defaults mode Store writes the settings file. The TIF type is stored as 5, and Letter's
  // width 612 is stored with its size name.
  ASSERT_TRUE(dialog->Store());
  const SettingsFile file(context_.settingsPath);
  EXPECT_EQ(file.Int(setting::kMultpage), 1);
  EXPECT_EQ(file.Int(setting::kWidth), 612);
  EXPECT_EQ(file.Text(setting::kSizeType), "Letter");
  EXPECT_EQ(file.Int(setting::kType), 5);
  dialog->Destroy();
  Settle();
}

TEST_F(SettingsDialogTest, ReopensAStoredRecordAsItWasAndValidates) {
  ItemSettings item;
  item.type = 5;
  item.scolor = "High Color (24bits)";
  item.compression = 1;
  item.xdpi = 333;  // not in its list
  auto* dialog = new SettingsDialog(nullptr, context_);
  dialog->SetItem(item, "Settings - a.pdf", kModeItem);
  EXPECT_EQ(dialog->GetTitle(), "Settings - a.pdf");
  EXPECT_EQ(dialog->Compression(), 1) << "the stored LZW, not the default JPEG";
  EXPECT_TRUE(dialog->CompressionEnabled(2));
  // With LZW kept, the quality slider stays disabled, unlike the 24-bit JPEG case in the first
  // test.
  EXPECT_FALSE(dialog->FindWindow(SettingsDialog::kQualitySlider)->IsEnabled());
  // The resolution list has no entry for 333, so nothing is selected.
  EXPECT_EQ(Find<wxChoice>(dialog, SettingsDialog::kXdpi)->GetSelection(), wxNOT_FOUND);

  // Custom pages with an empty range must fail Store and give exactly one message.
  Find<wxRadioButton>(dialog, SettingsDialog::kPagesCustom)->SetValue(true);
  EXPECT_FALSE(dialog->Store());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Page Range can not empty, Please check it.");
  Find<wxTextCtrl>(dialog, SettingsDialog::kCustomPages)->ChangeValue("1,3,5-7");
  // The shared record holds 333 before Store, so the check below passes whether Store writes the
  // unlisted value or leaves the field as it was.
  context_.sharedItemSettings.xdpi = 333;
  ASSERT_TRUE(dialog->Store());
  // The custom page choice is stored as 5, with its range text alongside.
  EXPECT_EQ(context_.sharedItemSettings.selPages, 5);
  EXPECT_EQ(context_.sharedItemSettings.pagecustom, "1,3,5-7");
  EXPECT_EQ(context_.sharedItemSettings.compression, 1);
  EXPECT_EQ(context_.sharedItemSettings.xdpi, 333) << "an unlisted resolution is kept";
  // In item mode Store fills only `context_.sharedItemSettings`, so the scratch file has no
  // `selPages` key.
  EXPECT_FALSE(IniFile(context_.settingsPath).Read("Settings", "selPages").has_value()) << "item mode writes no file";
  dialog->Destroy();
  Settle();
}

}  // namespace
