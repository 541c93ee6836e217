// The hot-folder page under a virtual X server: Start runs the monitor on its worker thread pass after pass over a
// folder tree, the window is busy meanwhile, dropped PDFs are converted once and moved aside (one that arrives
// slowly only once it is whole) and named pipes are never opened, Stop ends the run during its wait, "Start with
// windows" writes and removes the autostart entry, and the "Ask always" policy asks on the window's thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "GuiEnvironment.h"
#include "XDisplay.h"
#include "convert/ConverterFiles.h"
#include "gui/SettingsFile.h"
#include "gui/window/ImageButton.h"
#include "gui/window/MainDialog.h"
#include "gui/window/MonitorPage.h"
#include "platform/Autostart.h"
#include "platform/Folders.h"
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

// While it lives, what this process writes to its standard error goes into a file: the toolkit's warnings.
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& path) {
    fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      dup2(fd, 2);
      close(fd);
    }
  }
  ~StderrCapture() {
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

// The viewable window called "Vellumor Converter" that is not the main window (a dialog above it), or 0.
unsigned long DialogWindowAbove(const wxWindow* main) {
  for (const TopLevelWindow& w : ViewableWindowsNamed("Vellumor Converter")) {
    if (w.width != main->GetSize().x || w.height != main->GetSize().y) return w.id;
  }
  return 0;
}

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
  // Named pipes named like PDFs, in the folder and in a subfolder, are passed over: opening one would wait.
  fs::create_directories(in_ + "sub");
  for (const char* name : {"pipe.pdf", "sub/pipe.pdf"}) ASSERT_EQ(mkfifo((in_ + name).c_str(), 0666), 0);
  PipeWatch pipe(in_ + "pipe.pdf");
  PipeWatch subPipe(in_ + "sub/pipe.pdf");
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
  EXPECT_EQ(pipe.Readers() + subPipe.Readers(), 0) << "a pipe was opened";
  EXPECT_EQ(platform::KindOfEntry(in_ + "sub/pipe.pdf"), platform::PathKind::kOther) << "the pipe stays where it is";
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

// A name picked in the save dialog that leads to another existing file (another extension than the output
// type's): the window asks before replacing it, and "no" returns to the save dialog.
TEST_F(MonitorPageTest, AskAlwaysAsksBeforeReplacingAFileThePickedNameLeadsTo) {
  Drop(Sample("001-trivial/minimal-document.pdf"), in_ + "a.pdf");
  fs::create_directories(out_);
  testsupport::WriteFileBytes(out_ + "a0001.png", "x", 1);
  testsupport::WriteFileBytes(out_ + "victim.png", "v", 1);
  const SettingsFile file(context_.settingsPath);
  file.SetInt(setting::kExists, 0);
  // The program's own message box, on the screen.
  context_.messageBox = [](const std::string& text, int) {
    return wxMessageBox(wxString::FromUTF8(text), kProgramCaption, wxYES_NO | wxICON_WARNING) == wxYES
               ? static_cast<int>(kMessageYes)
               : static_cast<int>(kMessageNo);
  };
  MonitorPage* page = Open();

  int saves = 0;
  int ticks = 0;
  std::vector<std::string> questions;
  ModalAnswerer answerer([&](wxDialog* dialog) {
    if (++ticks < 10) return false;  // let it show itself first
    ticks = 0;
    if (dialog->IsKindOf(wxCLASSINFO(wxFileDialog))) {
      auto* save = static_cast<wxFileDialog*>(dialog);
      if (saves++ == 0) {
        save->SetPath(wxString::FromUTF8(out_ + "victim.jpg"));
        save->EndModal(wxID_OK);
      } else {
        save->EndModal(wxID_CANCEL);
      }
      return true;
    }
    if (!dialog->IsKindOf(wxCLASSINFO(wxMessageDialog))) return false;
    questions.push_back(static_cast<wxMessageDialog*>(dialog)->GetMessage().utf8_string());
    for (const TopLevelWindow& w : ViewableWindowsNamed("Vellumor Converter")) {
      if (w.width == dialog_->GetSize().x && w.height == dialog_->GetSize().y) continue;
      GrabScreen(w.x, w.y, w.width, w.height)
          .SaveFile(ScreenshotFolder() + "tab2-hot-folder-ask-replace.png", wxBITMAP_TYPE_PNG);
    }
    CancelModalDialog(dialog);  // "no"
    return true;
  });
  page->OnStartStop();
  ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
  EXPECT_EQ(questions, (std::vector<std::string>{out_ + "victim.png already exists.\nDo you want to replace it?"}));
  EXPECT_EQ(saves, 2) << "\"no\" asks for a name again";
  EXPECT_EQ(fs::file_size(out_ + "victim.png"), 1u) << "not replaced";
  EXPECT_EQ(FilesUnder(out_), (std::vector<std::string>{"a0001(NEW001).png", "a0001.png", "victim.png"}))
      << "cancelled at last";
  EXPECT_NE(LogText().find("[Output]: " + out_ + "a0001(NEW001).png\r\n"), std::string::npos) << LogText();
}

// Answers a run's save dialogs one question at a time: once a dialog shows itself above the main window, close
// (the dialog, its window on the display, the question's number from 0) ends it some way. A dialog closed by an
// event sent to it takes its time to go; one that the event did not close is cancelled after a while, so that the
// test ends, and counted in Stuck().
class SaveDialogCloser {
 public:
  SaveDialogCloser(const wxWindow* main, std::function<void(wxFileDialog*, unsigned long, int)> close)
      : main_(main), close_(std::move(close)), answerer_([this](wxDialog* dialog) { return Answer(dialog); }) {}
  int Asked() const { return asked_; }
  int Stuck() const { return stuck_; }

 private:
  bool Answer(wxDialog* dialog) {
    if (!dialog->IsKindOf(wxCLASSINFO(wxFileDialog))) return false;
    if (answerer_.Entered() == enteredWhenAnswered_) {
      if (++ticks_ < 200) return false;
      ++stuck_;
      dialog->EndModal(wxID_CANCEL);
      return true;
    }
    if (++ticks_ < 10) return false;  // let it show itself first
    const unsigned long window = DialogWindowAbove(main_);
    if (window == 0) return false;
    ticks_ = 0;
    enteredWhenAnswered_ = answerer_.Entered();
    close_(static_cast<wxFileDialog*>(dialog), window, asked_++);
    return true;
  }

  const wxWindow* main_;
  std::function<void(wxFileDialog*, unsigned long, int)> close_;
  int asked_ = 0;
  int ticks_ = 0;
  int enteredWhenAnswered_ = 0;
  int stuck_ = 0;
  ModalAnswerer answerer_;
};

// The save dialog closed every way a user or a desktop can close it (OK, Cancel, Escape sent to its window, the
// window manager's close) leaves the window working: the toolkit meets no window that has gone, and the Settings
// button still opens its dialog.
TEST_F(MonitorPageTest, TheSaveDialogClosesEveryWayAndTheWindowKeepsWorking) {
  Drop(Sample("004-pdflatex-4-pages/pdflatex-4-pages.pdf"), in_ + "a.pdf");
  fs::create_directories(out_);
  for (const char* name : {"a0001.png", "a0002.png", "a0003.png", "a0004.png"}) {
    testsupport::WriteFileBytes(out_ + name, "x", 1);
  }
  const SettingsFile file(context_.settingsPath);
  file.SetInt(setting::kExists, 0);
  MonitorPage* page = Open();

  const std::string errors = dir_.File("stderr.txt");
  int asked = 0;
  int stuck = 0;
  {
    StderrCapture capture(errors);
    SaveDialogCloser closer(dialog_, [&](wxFileDialog* save, unsigned long window, int question) {
      switch (question) {
        case 0:
          save->SetPath(wxString::FromUTF8(out_ + "picked.png"));
          save->EndModal(wxID_OK);
          break;
        case 1:
          save->EndModal(wxID_CANCEL);
          break;
        case 2:
          PressKeyInWindow(window, "Escape");
          break;
        default:
          RequestClose(window);
          break;
      }
    });
    page->OnStartStop();
    ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
    asked = closer.Asked();
    stuck = closer.Stuck();
  }
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(stuck, 0) << "a way of closing did not close the dialog";
  EXPECT_EQ(FilesUnder(out_), (std::vector<std::string>{"a0001.png", "a0002(NEW001).png", "a0002.png",
                                                        "a0003(NEW001).png", "a0003.png", "a0004(NEW001).png",
                                                        "a0004.png", "picked.png"}));
  const std::string warnings = ReadText(errors);
  EXPECT_EQ(warnings.find("invalid unclassed pointer"), std::string::npos) << warnings;
  EXPECT_EQ(warnings.find("CRITICAL"), std::string::npos) << warnings;

  // The Settings button, clicked on the screen, opens its dialog.
  bool opened = false;
  ModalAnswerer settings([&](wxDialog* dialog) {
    if (dialog->IsKindOf(wxCLASSINFO(wxFileDialog))) return false;
    opened = true;
    dialog->EndModal(wxID_CANCEL);
    return true;
  });
  const wxRect button = page->FindWindow(MonitorPage::kSettings)->GetScreenRect();
  ClickAt(button.x + button.width / 2, button.y + button.height / 2);
  EXPECT_TRUE(WaitUntil([&] { return opened; })) << "the Settings button opened nothing";
}

// Ten questions of a run under "Ask always", ended every way a user or a desktop ends them (OK, Cancel, Escape sent
// to the dialog's window, the window manager's close) and the last by an end of the program, are asked in one save
// dialog: every question shows in the same window of the display, which has as many top-level windows at the tenth
// question as at the first, and the dialog goes with the main window. (The toolkit's native save dialog is none of
// its own top-level windows: the display counts it.)
TEST_F(MonitorPageTest, OneSaveDialogAsksEveryQuestion) {
  const std::string names = "abcdefghij";
  fs::create_directories(out_);
  for (char c : names) {
    Drop(Sample("001-trivial/minimal-document.pdf"), in_ + c + ".pdf");
    testsupport::WriteFileBytes(out_ + c + "0001.png", "x", 1);
  }
  const SettingsFile file(context_.settingsPath);
  file.SetInt(setting::kExists, 0);
  MonitorPage* page = Open();
  Settle();

  std::vector<size_t> windows;       // how many top-level windows the display has, at each question
  std::vector<unsigned long> shown;  // the window each question is shown in
  SaveDialogCloser closer(dialog_, [&](wxFileDialog* save, unsigned long window, int question) {
    windows.push_back(TopLevelWindows().size());
    shown.push_back(window);
    if (question == 9) {
      dialog_->EndSession();  // as the program does on SIGTERM
    } else if (question % 4 == 0) {
      save->SetPath(wxString::FromUTF8(out_ + "picked" + std::to_string(question) + ".png"));
      save->EndModal(wxID_OK);
    } else if (question % 4 == 1) {
      save->EndModal(wxID_CANCEL);
    } else if (question % 4 == 2) {
      PressKeyInWindow(window, "Escape");
    } else {
      RequestClose(window);
    }
  });
  page->OnStartStop();
  ASSERT_TRUE(WaitUntil([&] { return dialog_->Closed() && !page->Running(); }));
  EXPECT_EQ(closer.Asked(), 10);
  EXPECT_EQ(closer.Stuck(), 0) << "a way of closing did not close the dialog";
  ASSERT_EQ(windows.size(), 10u);
  EXPECT_EQ(shown, std::vector<unsigned long>(10, shown.front())) << "a dialog of its own for a question";
  EXPECT_EQ(windows, std::vector<size_t>(10, windows.front())) << "top-level windows grew from question to question";
  EXPECT_EQ(TopLevelWindows().size(), windows.front()) << "the save dialog is kept, hidden, while the window is there";
  for (const char* picked : {"picked0.png", "picked4.png", "picked8.png"}) {
    EXPECT_TRUE(fs::exists(out_ + picked)) << picked;
  }
  EXPECT_FALSE(fs::exists(out_ + "j0001(NEW001).png")) << "the page asked about when the program ended was written";

  dialog_->Destroy();
  dialog_ = nullptr;
  Settle();
  for (const TopLevelWindow& w : TopLevelWindows()) EXPECT_NE(w.id, shown.front()) << "the save dialog outlived its window";
}

// A click on "Stop" that lands as the run ends (pressed while the button read "Stop", released once the single pass
// was over and it read "Start" again) starts no second run, which would write the PDF's pages again under new
// names: the button acts as it read when the user pressed it. (The clicks land a little apart, so that none is
// taken for a double click.)
TEST_F(MonitorPageTest, AClickOnStopThatLandsAsTheRunEndsStartsNoRun) {
  // Without its end marker yet: the single pass waits for it until it is whole and has rested.
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(Sample("001-trivial/minimal-document.pdf"));
  std::string whole(bytes.begin(), bytes.end());
  const size_t marker = whole.rfind("%%EOF");
  ASSERT_NE(marker, std::string::npos);
  fs::create_directories(in_);
  testsupport::WriteFileBytes(in_ + "a.pdf", whole.data(), marker);
  MonitorPage* page = Open();
  auto* start = dynamic_cast<ImageButton*>(page->FindWindow(MonitorPage::kStart));
  ASSERT_NE(start, nullptr);
  Settle();
  const wxPoint at = ScreenCentre(start);

  ClickAt(at.x, at.y - 12);
  ASSERT_TRUE(WaitUntil([&] { return page->Running(); })) << "Start started no run";
  Settle();  // "Stop" is on the screen
  {
    HeldButton held(at.x, at.y + 12);
    ASSERT_TRUE(WaitUntil([&] { return start->Pressed(); }));
    ASSERT_TRUE(page->Running()) << "the run ended before the press";
    testsupport::WriteFileBytes(in_ + "a.pdf", whole.data(), whole.size());  // the pass takes it and ends
    ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
    Settle();
    EXPECT_EQ(start->GetLabel(), "Start");
  }
  ASSERT_TRUE(WaitUntil([&] { return !start->Pressed(); }));
  Settle(100);
  EXPECT_FALSE(page->Running()) << "the click meant for Stop started a run";
  ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
  EXPECT_EQ(FilesUnder(out_), (std::vector<std::string>{"a0001.png"}));
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

}  // namespace
