// The hot-folder page under a virtual X server: Start runs the monitor on its worker thread pass after pass over a
// folder tree, the window is busy meanwhile, dropped PDFs are converted once and moved aside (one that arrives
// slowly only once it is whole), Stop ends the run during its wait, "Start with windows" writes and removes the
// autostart entry, and the "Ask always" policy asks on the window's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/checkbox.h>
#include <wx/filedlg.h>

#include "GuiEnvironment.h"
#include "XDisplay.h"
#include "convert/ConverterFiles.h"
#include "gui/SettingsFile.h"
#include "gui/window/MainDialog.h"
#include "gui/window/MonitorPage.h"
#include "platform/Autostart.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesUnder(const std::string& folder) { return testsupport::RelativeFilesUnder(folder); }

std::string Sample(const std::string& relative) {
  return testsupport::SharedDir() + "/corpus/sample-files/" + relative;
}

void Drop(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::string ReadText(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class MonitorPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.settingsPath = dir_.File("Settings.ini");
    RecordMessageBoxes(&context_, &messages_);
    const SettingsFile file(context_.settingsPath);
    file.SetText(setting::kInput, in_);
    file.SetText(setting::kOutputFolder, out_);
    file.SetInt(setting::kType, 3);
    file.SetInt(setting::kXdpi, 72);
    file.SetInt(setting::kYdpi, 72);
    file.SetInt(setting::kLog, 1);
    file.SetText(setting::kLogPath, dir_.File("logs/"));
  }

  // The main window on the hot-folder tab.
  MonitorPage* Open() {
    dialog_ = new MainDialog(nullptr, context_);
    dialog_->Show();
    Settle();
    wxMouseEvent up(wxEVT_LEFT_UP);
    const wxRect tab = dialog_->ElementRect(MainDialog::kTabArea1 + 1);
    up.SetPosition(wxPoint(tab.x + 20, tab.y + 20));
    dialog_->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(dialog_->CurrentTab(), 2);
    return dialog_->Monitor();
  }

  void TearDown() override {
    if (dialog_ != nullptr) dialog_->Destroy();
    Settle();
  }

  // The log file the run wrote, all of it.
  std::string LogText() {
    std::string text;
    if (!fs::exists(dir_.File("logs"))) return text;
    for (const auto& e : fs::directory_iterator(dir_.File("logs"))) text += ReadText(e.path().string());
    return text;
  }

  testsupport::ScratchDir dir_;
  const std::string in_ = dir_.File("in/");
  const std::string out_ = dir_.File("out/");
  AppContext context_;
  std::vector<std::string> messages_;
  MainDialog* dialog_ = nullptr;
};

void Tick(wxCheckBox* box, bool on) {
  box->SetValue(on);
  wxCommandEvent clicked(wxEVT_CHECKBOX, box->GetId());
  clicked.SetEventObject(box);
  clicked.SetInt(on ? 1 : 0);
  box->GetEventHandler()->ProcessEvent(clicked);
}

TEST_F(MonitorPageTest, RepeatsOverTheTreeTakesArrivingPdfsWholeAndStopEndsTheRun) {
  Drop(Sample("001-trivial/minimal-document.pdf"), in_ + "a.pdf");
  const SettingsFile file(context_.settingsPath);
  file.SetInt(setting::kRunInterval, 1);
  file.SetText(setting::kSeconds, "1");
  file.SetInt(setting::kSubdir, 1);
  file.SetInt(setting::kKeepSub, 1);
  MonitorPage* page = Open();

  // "Start with windows" writes the desktop's autostart entry for this program, and takes it away again.
  auto* winStart = wxDynamicCast(page->FindWindow(MonitorPage::kWinStart), wxCheckBox);
  ASSERT_NE(winStart, nullptr);
  const std::string entry = platform::AutostartEntryPath("vellumor");
  Tick(winStart, true);
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_NE(ReadText(entry).find("Exec=" + platform::QuoteForExec(platform::ModulePath()) + "\n"), std::string::npos);
  Tick(winStart, false);
  EXPECT_FALSE(fs::exists(entry));

  page->OnStartStop();
  EXPECT_TRUE(page->Running());
  EXPECT_TRUE(dialog_->Busy());
  ASSERT_TRUE(WaitUntil([&] { return FileExists(in_ + "_converted/a.pdf"); }));
  EXPECT_TRUE(FileExists(out_ + "a0001.png"));

  // Meanwhile a PDF arrives in a subfolder the way a slow copy writes it: half, a pause longer than the few
  // seconds a file must rest, then the rest. The passes that see the half leave it alone.
  const std::vector<unsigned char> pdf =
      testsupport::ReadFileBytes(Sample("004-pdflatex-4-pages/pdflatex-4-pages.pdf"));
  std::atomic<bool> written{false};
  fs::create_directories(in_ + "sub");
  std::thread writer([&] {
    std::ofstream part(in_ + "sub/b.pdf", std::ios::binary);
    part.write(reinterpret_cast<const char*>(pdf.data()), pdf.size() / 2);
    part.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    part.write(reinterpret_cast<const char*>(pdf.data() + pdf.size() / 2), pdf.size() - pdf.size() / 2);
    part.close();
    written = true;
  });
  const bool moved = WaitUntil([&] { return FileExists(in_ + "sub/_converted/b.pdf"); });
  writer.join();
  ASSERT_TRUE(moved);
  EXPECT_EQ(fs::file_size(in_ + "sub/_converted/b.pdf"), pdf.size()) << "moved whole";
  Screenshot(dialog_, "tab2-hot-folder-running");

  page->OnStartStop();  // Stop
  EXPECT_FALSE(page->FindWindow(MonitorPage::kStart)->IsEnabled()) << "until the worker has ended";
  ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
  EXPECT_FALSE(dialog_->Busy());
  EXPECT_EQ(page->StateText(), "");
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(FilesUnder(out_),
            (std::vector<std::string>{"a0001.png", "sub/b0001.png", "sub/b0002.png", "sub/b0003.png", "sub/b0004.png"}))
      << "each PDF converted once";
  const std::string log = LogText();
  EXPECT_NE(log.find("[Input]: " + in_ + "sub/b.pdf\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("[Input]: " + in_ + "sub/b.pdf"), log.rfind("[Input]: " + in_ + "sub/b.pdf")) << log;
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

TEST_F(MonitorPageTest, AutorunStartsMonitoringWhenTheProgramOpens) {
  const SettingsFile file(context_.settingsPath);
  file.SetInt(setting::kAutorun, 1);
  file.SetInt(setting::kRunInterval, 1);
  file.SetText(setting::kSeconds, "1");
  fs::remove_all(in_);  // made again when the page is first shown
  dialog_ = new MainDialog(nullptr, context_);
  dialog_->Show();
  Settle();
  EXPECT_EQ(dialog_->CurrentTab(), 2);
  MonitorPage* page = dialog_->Monitor();
  EXPECT_TRUE(page->Running());
  EXPECT_TRUE(dialog_->Busy());
  EXPECT_TRUE(fs::is_directory(in_));
  ASSERT_TRUE(
      WaitUntil([&] { return page->StateText() == "Current: Please add more supported files to the folder!"; }));
  page->OnStartStop();
  ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
  EXPECT_FALSE(dialog_->Busy());
  EXPECT_EQ(page->StateText(), "");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MonitorPageTest, AskAlwaysAsksForANameOnTheWindowsThread) {
  Drop(Sample("001-trivial/minimal-document.pdf"), in_ + "a.pdf");
  Drop(Sample("001-trivial/minimal-document.pdf"), in_ + "b.pdf");
  fs::create_directories(out_);
  testsupport::WriteFileBytes(out_ + "a0001.png", "x", 1);
  testsupport::WriteFileBytes(out_ + "b0001.png", "y", 1);
  const SettingsFile file(context_.settingsPath);
  file.SetInt(setting::kExists, 0);  // "Ask always"
  MonitorPage* page = Open();

  // The user picks a name of their own for a's page and cancels the question about b's.
  std::vector<std::string> asked;
  int ticks = 0;
  ModalAnswerer answerer([&](wxDialog* dialog) {
    auto* save = wxDynamicCast(dialog, wxFileDialog);
    if (save == nullptr) return false;
    if (++ticks < 10) return false;  // let it show itself first
    ticks = 0;
    asked.push_back(save->GetMessage().utf8_string() + " | " + save->GetWildcard().utf8_string() + " | " +
                    save->GetDirectory().utf8_string());
    if (asked.size() == 1) {
      // The toolkit's own save dialog, found on the screen by its caption beside the main window.
      for (const TopLevelWindow& w : ViewableWindowsNamed("Vellumor Converter")) {
        if (w.width == dialog_->GetSize().x && w.height == dialog_->GetSize().y) continue;
        // It may be larger than the virtual screen: the part on the screen.
        const wxRect shown = wxRect(w.x, w.y, w.width, w.height).Intersect(wxRect(0, 0, 1024, 768));
        GrabScreen(shown.x, shown.y, shown.width, shown.height)
            .SaveFile(ScreenshotFolder() + "tab2-hot-folder-ask-existing.png", wxBITMAP_TYPE_PNG);
      }
      save->SetPath(wxString::FromUTF8(out_ + "picked.png"));
      save->EndModal(wxID_OK);
    } else {
      save->EndModal(wxID_CANCEL);
    }
    return true;
  });
  page->OnStartStop();  // the PDFs were copied just now: the single pass waits until they have rested
  ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
  // Titled with the program's caption, filtered by the output type, opened in the output folder.
  EXPECT_EQ(asked, (std::vector<std::string>{"Vellumor Converter | PNG File(*.png)|*.png | " + out_,
                                             "Vellumor Converter | PNG File(*.png)|*.png | " + out_}));
  EXPECT_EQ(FilesUnder(out_), (std::vector<std::string>{"a0001.png", "b0001(NEW001).png", "b0001.png", "picked.png"}));
  EXPECT_EQ(fs::file_size(out_ + "a0001.png"), 1u) << "the existing file is kept";
  EXPECT_GT(fs::file_size(out_ + "picked.png"), 100u);
  EXPECT_EQ(FilesUnder(in_), (std::vector<std::string>{"a.pdf", "b.pdf"})) << "a single pass moves nothing";
  EXPECT_FALSE(dialog_->Busy());
  EXPECT_TRUE(page->FindWindow(MonitorPage::kStart)->IsEnabled());
  EXPECT_FALSE(page->FindWindow(MonitorPage::kSeconds)->IsEnabled()) << "\"Monitoring interval\" is unchecked";
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
