// The main window under a virtual X server: its size, tabs, pages and skin, the busy state, the options page
// writing Settings.ini, and the real program started twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "GuiEnvironment.h"
#include "XDisplay.h"
#include "gui/SettingsFile.h"
#include "gui/window/AboutPage.h"
#include "gui/window/FileListPage.h"
#include "gui/window/MainDialog.h"
#include "gui/window/MonitorPage.h"
#include "gui/window/OptionsPage.h"
#include "gui/window/HyperlinkControl.h"
#include "gui/window/UpdateDialog.h"
#include "gui/UpdateCheck.h"
#include "platform/Desktop.h"
#include "platform/InstanceLock.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

class RecordingDesktop : public platform::DesktopServices {
 public:
  bool Open(const std::string& target) override {
    if (refuse) return false;
    opened.push_back(target);
    return true;
  }
  bool Power(platform::PowerAction) override {
    ADD_FAILURE() << "no power action may run in a test";
    return false;
  }
  std::vector<std::string> opened;
  bool refuse = false;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.settingsPath = dir_.File("Settings.ini");
    context_.desktop = &desktop_;
    RecordMessageBoxes(&context_, &messages_);
  }

  MainDialog* Open() {
    auto* dialog = new MainDialog(nullptr, context_);
    dialog->Show();
    Settle();
    return dialog;
  }

  // A click of the left button at p in the window's client area.
  static void Click(wxWindow* window, const wxPoint& p) {
    for (wxEventType type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent event(type);
      event.SetPosition(p);
      event.SetEventObject(window);
      window->GetEventHandler()->ProcessEvent(event);
    }
    Settle(4);
  }

  static wxPoint Centre(const wxRect& r) { return wxPoint(r.x + r.width / 2, r.y + r.height / 2); }

  // Ticks a check box as a click does: its value, then its event.
  static void Tick(wxCheckBox* box) {
    box->SetValue(true);
    wxCommandEvent ticked(wxEVT_CHECKBOX, box->GetId());
    ticked.SetEventObject(box);
    ticked.SetInt(1);
    box->GetEventHandler()->ProcessEvent(ticked);
  }

  testsupport::ScratchDir dir_;
  RecordingDesktop desktop_;
  std::vector<std::string> messages_;
  AppContext context_;
};

// The tab marker is drawn in white on the dark left panel.
bool MarkerAt(const wxImage& image, int tab) {
  const int y = 78 + 62 * (tab - 1) + 27;
  return image.GetRed(166, y) > 200 && image.GetGreen(166, y) > 200 && image.GetBlue(166, y) > 200;
}

TEST_F(MainWindowTest, ShowsItsFourTabsAndSwitchesBetweenThem) {
  MainDialog* dialog = Open();
  EXPECT_EQ(dialog->GetSize(), wxSize(773, 530));
  EXPECT_EQ(dialog->GetTitle(), "Vellumor Converter");
  EXPECT_EQ(dialog->CurrentTab(), 1);
  EXPECT_TRUE(dialog->FileList()->IsShown());
  for (int id : {MainDialog::kTab1, MainDialog::kTab2, MainDialog::kTab3, MainDialog::kTab4}) {
    EXPECT_TRUE(dialog->ElementVisible(id)) << id;
  }
  // The page area lies between the left panel, the banner and the borders.
  EXPECT_EQ(dialog->ElementRect(MainDialog::kPageHost), wxRect(170, 59, 594, 456));
  EXPECT_EQ(dialog->Page(1)->GetParent()->GetRect(), wxRect(170, 59, 594, 456));

  const char* names[] = {"", "tab1-file-list", "tab2-hot-folder", "tab3-options", "tab4-about"};
  for (int tab : {2, 3, 4, 1}) {
    Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1 + tab - 1)));
    EXPECT_EQ(dialog->CurrentTab(), tab);
    for (int other = 1; other <= 4; ++other) {
      EXPECT_EQ(dialog->Page(other)->IsShown(), other == tab) << tab << " " << other;
      EXPECT_EQ(dialog->ElementVisible(MainDialog::kTabMarker1 + other - 1), other == tab);
    }
    static int wanted;
    wanted = tab;
    const wxImage shot = Screenshot(dialog, names[tab], [](const wxImage& i) { return MarkerAt(i, wanted); });
    EXPECT_TRUE(MarkerAt(shot, tab)) << "the marker of tab " << tab << " is not on the screen";
  }
  // Clicking the tab that is already current changes nothing.
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1)));
  EXPECT_EQ(dialog->CurrentTab(), 1);

  // Hovering a tab shows its hover bitmap.
  wxMouseEvent move(wxEVT_MOTION);
  move.SetPosition(Centre(dialog->ElementRect(MainDialog::kTabArea1 + 2)));
  dialog->GetEventHandler()->ProcessEvent(move);
  EXPECT_TRUE(dialog->ElementVisible(MainDialog::kTab3Hover));
  EXPECT_FALSE(dialog->ElementVisible(MainDialog::kTab1Hover));

  Click(dialog, Centre(dialog->ElementRect(MainDialog::kClose)));
  EXPECT_TRUE(dialog->Closed());
  EXPECT_TRUE(messages_.empty());
  dialog->Destroy();
  Settle();
}

TEST_F(MainWindowTest, OptionsChangedOnThePageReachSettingsIni) {
  MainDialog* dialog = Open();
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1 + 2)));
  ASSERT_EQ(dialog->CurrentTab(), 3);
  OptionsPage* page = dialog->Options();

  // First start: "Do Nothing", "Create new file", "Normal", no log, the program folder as log folder.
  auto* after = wxDynamicCast(page->FindWindow(OptionsPage::kAfterChoice), wxChoice);
  auto* exists = wxDynamicCast(page->FindWindow(OptionsPage::kExistsChoice), wxChoice);
  auto* priority = wxDynamicCast(page->FindWindow(OptionsPage::kPriorityChoice), wxChoice);
  auto* recordLog = wxDynamicCast(page->FindWindow(OptionsPage::kRecordLog), wxCheckBox);
  auto* logFolder = wxDynamicCast(page->FindWindow(OptionsPage::kLogFolder), wxTextCtrl);
  ASSERT_TRUE(after && exists && priority && recordLog && logFolder);
  EXPECT_EQ(after->GetStringSelection(), "Do Nothing");
  EXPECT_EQ(exists->GetStringSelection(), "Create new file");
  EXPECT_EQ(priority->GetStringSelection(), "Normal");
  EXPECT_FALSE(recordLog->GetValue());
  EXPECT_FALSE(logFolder->IsEnabled());
  EXPECT_EQ(logFolder->GetValue().utf8_string().back(), '/');

  // The user ticks "Record Log" and picks "Open Output".
  Tick(recordLog);
  EXPECT_TRUE(logFolder->IsEnabled());
  after->SetSelection(6);
  Screenshot(dialog, "tab3-options-changed");

  // Leaving the page writes the options.
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1 + 3)));
  const SettingsFile file(context_.settingsPath);
  EXPECT_EQ(file.Int(setting::kLog), 1);
  EXPECT_EQ(file.Int(setting::kAfter), 6);
  EXPECT_EQ(file.Int(setting::kExists), 2);
  EXPECT_EQ(file.Text(setting::kLogPath), logFolder->GetValue().utf8_string());

  // Coming back shows them again; closing writes every shown page's keys.
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1 + 2)));
  EXPECT_TRUE(recordLog->GetValue());
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kClose)));
  ASSERT_TRUE(dialog->Closed());
  delete dialog;
  for (const char* key : {"after", "exists", "priority", "log", "logpath", "outMode", "output", "oto"}) {
    EXPECT_TRUE(IniFile(context_.settingsPath).Read("Settings", key).has_value()) << key;
  }
  EXPECT_EQ(file.Int(setting::kLog), 1);
}

TEST_F(MainWindowTest, WhileBusyTabsAndClosingAreRefused) {
  MainDialog* dialog = Open();
  SendBusyState(dialog->FileList(), 1);
  EXPECT_TRUE(dialog->Busy());
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1 + 1)));
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kClose)));
  EXPECT_EQ(dialog->CurrentTab(), 1);
  EXPECT_FALSE(dialog->Closed());
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], "Converting, don't allow this operation.");

  // Enter and Escape close nothing.
  for (int key : {WXK_ESCAPE, WXK_RETURN}) {
    wxKeyEvent press(wxEVT_CHAR_HOOK);
    press.m_keyCode = key;
    dialog->GetEventHandler()->ProcessEvent(press);
  }
  Settle();
  EXPECT_TRUE(dialog->IsShown());

  SendBusyState(dialog->FileList(), 0);
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1 + 1)));
  EXPECT_EQ(dialog->CurrentTab(), 2);
  dialog->Destroy();
  Settle();
}

TEST_F(MainWindowTest, AutorunOpensOnTheHotFolderTab) {
  const SettingsFile file(context_.settingsPath);
  file.SetInt(setting::kAutorun, 1);  // with no folders set, the start is refused and the window is not left busy
  MainDialog* dialog = Open();
  EXPECT_EQ(dialog->CurrentTab(), 2);
  EXPECT_TRUE(dialog->Monitor()->IsShown());
  EXPECT_TRUE(dialog->ElementVisible(MainDialog::kTabMarker1 + 1));
  EXPECT_FALSE(dialog->Busy());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "You must select a folder for monitoring.");
  dialog->Destroy();
  Settle();
}

TEST_F(MainWindowTest, AboutPageOpensHelpAndLinks) {
  MainDialog* dialog = Open();
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1 + 3)));
  AboutPage* about = dialog->About();
  wxCommandEvent help(wxEVT_BUTTON, AboutPage::kHelp);
  about->FindWindow(AboutPage::kHelp)->GetEventHandler()->ProcessEvent(help);
  ASSERT_EQ(desktop_.opened.size(), 1u);
  EXPECT_EQ(std::filesystem::path(desktop_.opened[0]).filename(), "help.html");
  dialog->Destroy();
  Settle();
}

// Runs program with the environment plus extra and without the descriptors in closed; the child's id.
pid_t Spawn(const std::string& program, const std::vector<std::string>& extra, const std::vector<int>& closed = {}) {
  std::vector<std::string> env(extra);
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (int fd : closed) posix_spawn_file_actions_addclose(&files, fd);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&files);
  return spawned == 0 ? pid : -1;
}

// The text of every log file in folder.
std::string LogFolderText(const std::string& folder) {
  std::string log;
  if (!std::filesystem::exists(folder)) return log;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(e.path().string());
    log.append(bytes.begin(), bytes.end());
  }
  return log;
}

// Waits a bounded number of rounds for the child to end; its exit status, or -1 when it did not end.
int WaitFor(pid_t pid) {
  for (int round = 0; round < 1200; ++round) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    usleep(100 * 1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(ProgramTest, StartsOnceShowsItsWindowAndKeepsAnOptionClickedOn) {
  testsupport::ScratchDir dir;
  // The program's lock is named after its file, and lock files live in /tmp: a name of this run's own.
  const std::string name = "vellumor-" + std::to_string(getpid());
  const std::string program = dir.File(name);
  std::filesystem::copy_file(VELLUMOR_PROGRAM, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"};

  const pid_t first = Spawn(program, env);
  ASSERT_GT(first, 0);
  std::vector<TopLevelWindow> windows;
  for (int round = 0; round < 1200 && windows.empty(); ++round) {
    windows = ViewableWindowsNamed("Vellumor Converter");
    if (windows.empty()) usleep(100 * 1000);
  }
  ASSERT_EQ(windows.size(), 1u) << "the program's window did not appear";
  EXPECT_EQ(windows[0].width, 773);
  EXPECT_EQ(windows[0].height, 530);

  // A second copy ends at once, without a window of its own, also when it is started without the session's
  // runtime folder (a cron job, a terminal under su).
  for (const std::string& runtime : {std::string("XDG_RUNTIME_DIR="), "XDG_RUNTIME_DIR=" + dir.path()}) {
    const std::vector<std::string> secondEnv = {runtime, "ASAN_OPTIONS=detect_leaks=0"};
    const pid_t second = Spawn(program, secondEnv);
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitFor(second), 0) << runtime;
    EXPECT_EQ(ViewableWindowsNamed("Vellumor Converter").size(), 1u) << runtime;
  }

  // Options tab, "Record Log", file list tab (which writes the options), close button; each click waits until
  // the program has painted the effect of the one before.
  const int x = windows[0].x;
  const int y = windows[0].y;
  auto screen = [&] { return GrabScreen(x, y, 773, 530); };
  auto waitFor = [&](auto done) {
    for (int round = 0; round < 600; ++round) {
      if (done(screen())) return true;
      usleep(100 * 1000);
    }
    return false;
  };
  ClickAt(x + 85, y + 78 + 62 * 2 + 27);
  ASSERT_TRUE(waitFor([](const wxImage& i) { return MarkerAt(i, 3); }));
  const wxRect box(170 + 35, 59 + 258, 20, 20);
  const wxImage before = screen().GetSubImage(box);
  ClickAt(x + box.x + 8, y + box.y + 9);
  ASSERT_TRUE(waitFor([&](const wxImage& i) {
    const wxImage now = i.GetSubImage(box);
    return memcmp(now.GetData(), before.GetData(), 20 * 20 * 3) != 0;
  })) << "the check box did not change";
  ClickAt(x + 85, y + 78 + 27);
  ASSERT_TRUE(waitFor([](const wxImage& i) { return MarkerAt(i, 1); }));
  ClickAt(x + 743, y + 11);
  EXPECT_EQ(WaitFor(first), 0) << "the close button did not end the program";
  std::remove(platform::InstanceLock::LockPath(name).c_str());
  const SettingsFile file(dir.File("Settings.ini"));
  EXPECT_EQ(file.Int(setting::kLog), 1);
  EXPECT_EQ(file.Int(setting::kExists), 2);
}

// A copy of the program in dir, named after this run (its lock is named after its file), with a Settings.ini
// beside it that monitors dir/in/ (holding a one-page a.pdf) into dir/out/ every second from the start, as PNG
// at 72 dpi, logging into dir/logs/. Its file name.
std::string MonitoringProgram(const testsupport::ScratchDir& dir, const std::string& prefix) {
  const std::string name = prefix + std::to_string(getpid());
  const std::string program = dir.File(name);
  std::filesystem::copy_file(VELLUMOR_PROGRAM, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(dir.File("in"));
  std::filesystem::create_directories(dir.File("out"));
  std::filesystem::copy_file(testsupport::SharedDir() + "/corpus/sample-files/001-trivial/minimal-document.pdf",
                             dir.File("in/a.pdf"));
  const SettingsFile file(dir.File("Settings.ini"));
  file.SetText(setting::kInput, dir.File("in/"));
  file.SetText(setting::kOutputFolder, dir.File("out/"));
  file.SetInt(setting::kAutorun, 1);
  file.SetInt(setting::kRunInterval, 1);
  file.SetText(setting::kSeconds, "1");
  file.SetInt(setting::kType, 3);
  file.SetInt(setting::kXdpi, 72);
  file.SetInt(setting::kYdpi, 72);
  file.SetInt(setting::kLog, 1);
  file.SetText(setting::kLogPath, dir.File("logs/"));
  return name;
}

// Starts a copy of the program in dir with dir as its session's runtime folder, and without the leak check at its
// end; its process id.
pid_t SpawnInScratch(const testsupport::ScratchDir& dir, const std::string& program) {
  return Spawn(program, {"XDG_RUNTIME_DIR=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"});
}

// Ended by SIGTERM while the hot folder is monitored (a log-off, a service manager, kill), the program closes as
// its close button does: the run log keeps the PDFs it converted, the page's settings are written, and it exits
// with 0.
TEST(ProgramTest, SigtermWhileMonitoringWritesTheLogAndTheSettings) {
  testsupport::ScratchDir dir;
  const std::string name = MonitoringProgram(dir, "vellumor-term-");
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  const pid_t pid = SpawnInScratch(dir, dir.File(name));
  ASSERT_GT(pid, 0);
  bool moved = false;
  for (int round = 0; round < 1200 && !moved; ++round) {
    moved = std::filesystem::exists(in + "_converted/a.pdf");
    if (!moved) usleep(100 * 1000);
  }
  EXPECT_TRUE(moved) << "the monitor did not convert the PDF";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitFor(pid), 0);
  std::remove(platform::InstanceLock::LockPath(name).c_str());

  const std::string log = LogFolderText(dir.File("logs"));
  EXPECT_NE(log.find("[Input]: " + in + "a.pdf\r\n[Output]: " + out + "a0001.png\r\n[State]: Completed\r\n"),
            std::string::npos)
      << log;
  // The hot-folder page writes all its settings when it closes, also those that were not in the file.
  const std::vector<unsigned char> ini = testsupport::ReadFileBytes(dir.File("Settings.ini"));
  EXPECT_NE(std::string(ini.begin(), ini.end()).find(std::string(setting::kDeleteSuccess) + "="), std::string::npos);
}

// Started without its standard descriptors (`<&- >&- 2>&-`), the program has the null device on all three while
// it runs: its lock, its display connection and its end-signal pipe took other numbers, where the toolkit's
// messages cannot reach them. It works as ever: the hot folder is converted, and SIGTERM closes the window with
// the log written and 0.
TEST(ProgramTest, StartsWithTheNullDeviceInPlaceOfClosedStandardDescriptors) {
  testsupport::ScratchDir dir;
  const std::string name = MonitoringProgram(dir, "vellumor-fds-");
  const pid_t pid = Spawn(dir.File(name), {"XDG_RUNTIME_DIR=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"}, {0, 1, 2});
  ASSERT_GT(pid, 0);
  bool moved = false;
  for (int round = 0; round < 1200 && !moved; ++round) {
    moved = std::filesystem::exists(dir.File("in/_converted/a.pdf"));
    if (!moved) usleep(100 * 1000);
  }
  EXPECT_TRUE(moved) << "the monitor did not convert the PDF";
  for (int fd = 0; fd <= 2; ++fd) {
    std::error_code error;
    const std::filesystem::path target =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
    EXPECT_EQ(target.string(), "/dev/null") << fd << " " << error.message();
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitFor(pid), 0);
  std::remove(platform::InstanceLock::LockPath(name).c_str());
  EXPECT_NE(LogFolderText(dir.File("logs")).find("[State]: Completed\r\n"), std::string::npos);
}

// Ended by SIGTERM while the "Ask always" save dialog asks for a page's name, the program closes the dialog and
// ends the run without writing that page, under no name: the log says "Aborted", the existing file is kept and
// the PDF stays for the next run.
TEST(ProgramTest, SigtermWhileTheSaveDialogAsksWritesThatPageNowhere) {
  testsupport::ScratchDir dir;
  const std::string name = MonitoringProgram(dir, "vellumor-ask-");
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  testsupport::WriteFileBytes(out + "a0001.png", "x", 1);
  SettingsFile(dir.File("Settings.ini")).SetInt(setting::kExists, 0);  // "Ask always"
  const pid_t pid = SpawnInScratch(dir, dir.File(name));
  ASSERT_GT(pid, 0);
  // The save dialog shows beside the main window, under the program's caption.
  bool asking = false;
  for (int round = 0; round < 1200 && !asking; ++round) {
    asking = ViewableWindowsNamed("Vellumor Converter").size() >= 2;
    if (!asking) usleep(100 * 1000);
  }
  EXPECT_TRUE(asking) << "the save dialog did not show";
  usleep(500 * 1000);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitFor(pid), 0);
  std::remove(platform::InstanceLock::LockPath(name).c_str());

  EXPECT_EQ(testsupport::RelativeFilesUnder(out), (std::vector<std::string>{"a0001.png"}));
  EXPECT_EQ(testsupport::ReadFileBytes(out + "a0001.png").size(), 1u) << "the existing file is kept";
  EXPECT_TRUE(std::filesystem::exists(in + "a.pdf")) << "the aborted PDF stays";
  const std::string log = LogFolderText(dir.File("logs"));
  EXPECT_NE(log.find("[Input]: " + in + "a.pdf\r\n[Output]: " + out + "\r\n[State]: Aborted\r\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Completed"), std::string::npos) << log;
}

// "Exit Program" after a single pass of the hot folder, in the program itself: the pass converts and deletes the
// PDF, its log is written, and the window closes as its close button closes it, so that the pages write their
// settings back; the program then ends with 0.
TEST(ProgramTest, ExitProgramAfterASinglePassWritesTheLogAndTheSettings) {
  testsupport::ScratchDir dir;
  const std::string name = MonitoringProgram(dir, "vellumor-exit-");
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  const SettingsFile file(dir.File("Settings.ini"));
  file.SetInt(setting::kRunInterval, 0);
  file.SetInt(setting::kDeleteSuccess, 1);
  file.SetInt(setting::kAfter, 5);  // "Exit Program"
  const pid_t pid = SpawnInScratch(dir, dir.File(name));
  ASSERT_GT(pid, 0);
  // The window on the hot-folder tab while the pass waits for the new PDF to rest.
  for (int round = 0; round < 600; ++round) {
    const std::vector<TopLevelWindow> windows = ViewableWindowsNamed("Vellumor Converter");
    if (!windows.empty()) {
      const wxImage shot = GrabScreen(windows[0].x, windows[0].y, 773, 530);
      if (MarkerAt(shot, 2)) {
        shot.SaveFile(ScreenshotFolder() + "program-hot-folder-before-exit.png", wxBITMAP_TYPE_PNG);
        break;
      }
    }
    siginfo_t ended = {};
    if (waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == pid) break;
    usleep(50 * 1000);
  }
  EXPECT_EQ(WaitFor(pid), 0) << "the program did not end by itself";
  std::remove(platform::InstanceLock::LockPath(name).c_str());

  EXPECT_FALSE(std::filesystem::exists(in + "a.pdf")) << "the converted PDF is deleted";
  EXPECT_TRUE(std::filesystem::exists(out + "a0001.png"));
  const std::string log = LogFolderText(dir.File("logs"));
  EXPECT_NE(log.find("[Input]: " + in + "a.pdf\r\n[Output]: " + out + "a0001.png\r\n[State]: Completed\r\n"),
            std::string::npos)
      << log;
  // Keys none of which was in the file: the hot-folder, options and file-list pages wrote theirs at the close.
  for (const char* key : {setting::kKeepSub, setting::kPriority, setting::kOutput}) {
    EXPECT_TRUE(IniFile(dir.File("Settings.ini")).Read("Settings", key).has_value()) << key;
  }
}

// "Exit Program" after a run of the file list: the run's log is on disk by the time the window closes, and the
// window closes as its close button closes it, so that the pages write their settings back: the destination
// folder typed in this session is kept. Nothing ends the process at once (the desktop's exit fails the test).
TEST_F(MainWindowTest, ExitProgramAfterAFileListRunKeepsItsLogAndTheSettings) {
  const std::string pdf =
      std::filesystem::canonical(testsupport::SharedDir() + "/corpus/sample-files/001-trivial/minimal-document.pdf");
  const std::string out = dir_.File("typed out/");
  const std::string logs = dir_.File("logs");
  const SettingsFile file(context_.settingsPath);
  file.SetInt(setting::kType, 3);  // PNG at 72 dpi
  file.SetInt(setting::kXdpi, 72);
  file.SetInt(setting::kYdpi, 72);
  // Deleted before the context it points to, also when an assertion ends the test early.
  std::unique_ptr<MainDialog> owner(Open());
  MainDialog* dialog = owner.get();

  // On the options page the user picks "Exit Program" and ticks "Record Log" with a log folder.
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1 + 2)));
  ASSERT_EQ(dialog->CurrentTab(), 3);
  OptionsPage* options = dialog->Options();
  auto* after = wxDynamicCast(options->FindWindow(OptionsPage::kAfterChoice), wxChoice);
  auto* recordLog = wxDynamicCast(options->FindWindow(OptionsPage::kRecordLog), wxCheckBox);
  auto* logFolder = wxDynamicCast(options->FindWindow(OptionsPage::kLogFolder), wxTextCtrl);
  ASSERT_TRUE(after && recordLog && logFolder);
  after->SetSelection(5);
  Tick(recordLog);
  logFolder->SetValue(wxString::FromUTF8(logs));
  EXPECT_EQ(after->GetStringSelection(), "Exit Program");
  // A ticked box is filled with the theme's blue; the toolkit animates the tick, so the shot waits for it.
  Screenshot(dialog, "tab3-options-exit-program", [](const wxImage& i) {
    const wxImage box = i.GetSubImage(wxRect(170 + 35, 59 + 258, 20, 20));
    int blue = 0;
    for (int p = 0; p < 20 * 20; ++p) blue += box.GetData()[3 * p + 2] > box.GetData()[3 * p] + 60 ? 1 : 0;
    return blue > 40;
  });

  // On the file list the user chooses the destination folder, types one, adds a PDF and converts it.
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1)));
  ASSERT_EQ(dialog->CurrentTab(), 1);
  FileListPage* page = dialog->FileList();
  auto* destination = wxDynamicCast(page->FindWindow(FileListPage::kDestinationFolder), wxRadioButton);
  auto* folder = wxDynamicCast(page->FindWindow(FileListPage::kOutputFolder), wxTextCtrl);
  ASSERT_TRUE(destination && folder);
  destination->SetValue(true);
  wxCommandEvent chosen(wxEVT_RADIOBUTTON, FileListPage::kDestinationFolder);
  chosen.SetEventObject(destination);
  destination->GetEventHandler()->ProcessEvent(chosen);
  folder->SetValue(wxString::FromUTF8(out));
  page->AddFile(pdf);
  ASSERT_EQ(page->Items().size(), 1u);
  Screenshot(dialog, "file-list-before-exit-program");
  page->OnConvert();
  ASSERT_TRUE(WaitUntil([&] { return dialog->Closed(); })) << "the window did not close";

  const std::string log = LogFolderText(logs);
  EXPECT_NE(log.find("[Input]: " + pdf + "\r\n[Output]: " + out + "minimal-document0001.png\r\n[State]: Completed\r\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(std::filesystem::exists(out + "minimal-document0001.png"));
  EXPECT_TRUE(desktop_.opened.empty());
  EXPECT_TRUE(messages_.empty());
  // The window goes, as when the program's loop ends, and its pages write their settings.
  owner.reset();
  EXPECT_EQ(file.Text(setting::kOutput), out);
  EXPECT_EQ(file.Int(setting::kOutMode), 1);
  EXPECT_EQ(file.Int(setting::kAfter), 5);
  EXPECT_EQ(file.Int(setting::kLog), 1);
}

}  // namespace

namespace {

// True when some pixel of the image is near the colour.
bool HasColour(const wxImage& image, const wxColour& colour) {
  const unsigned char* p = image.GetData();
  for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3) {
    if (std::abs(p[0] - colour.Red()) < 40 && std::abs(p[1] - colour.Green()) < 40 &&
        std::abs(p[2] - colour.Blue()) < 40) {
      return true;
    }
  }
  return false;
}

// Shows the dialog as the about page does, modally, and takes its screenshot once it has shown itself.
void ShowModalWithScreenshot(wxDialog* dialog, const std::string& name) {
  int ticks = 0;
  ModalAnswerer answerer([&](wxDialog* shown) {
    if (shown != dialog || ++ticks < 6) return false;
    const wxRect r = dialog->GetScreenRect();
    GrabScreen(r.x, r.y, r.width, r.height).SaveFile(ScreenshotFolder() + name + ".png", wxBITMAP_TYPE_PNG);
    dialog->EndModal(wxID_OK);
    return true;
  });
  dialog->ShowModal();
}

TEST_F(MainWindowTest, UpdateDialogTellsWhatTheServerSays) {
  MainDialog* dialog = Open();
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1 + 3)));
  AboutPage* about = dialog->About();

  // A newer version on a server of the test's own, named in Settings.ini: "Check for Updates..." shows the
  // dialog, whose link leads to the installer there.
  {
    testsupport::LocalHttpServer server("7.2\n");
    IniFile(context_.settingsPath).Write("Settings", kUpdateServerKey, server.Address() + "/");
    std::vector<std::string> seen;
    int ticks = 0;
    ModalAnswerer answerer([&](wxDialog* shown) {
      auto* update = dynamic_cast<UpdateDialog*>(shown);
      if (update == nullptr || ++ticks < 6) return false;
      const wxRect r = update->GetScreenRect();
      GrabScreen(r.x, r.y, r.width, r.height)
          .SaveFile(ScreenshotFolder() + "tab4-about-update-newer.png", wxBITMAP_TYPE_PNG);
      HyperlinkControl* link = update->DownloadLink();
      seen = {update->GetTitle().utf8_string(), update->LatestText(), update->MessageText(),
              link->IsShown() ? link->URL() : "hidden", link->GetLabel().utf8_string()};
      link->OnClicked();
      update->EndModal(wxID_OK);
      return true;
    });
    wxCommandEvent check(wxEVT_BUTTON, AboutPage::kCheckUpdates);
    about->FindWindow(AboutPage::kCheckUpdates)->GetEventHandler()->ProcessEvent(check);
    EXPECT_EQ(answerer.Answered(), 1);
    const std::string installer = server.Address() + "/bin/vellumor.exe";
    EXPECT_EQ(seen, (std::vector<std::string>{"Check for new version", "v 7.2", "Download latest version:",
                                              installer, installer}));
    EXPECT_EQ(server.LastRequest().rfind("GET /update/vellumor.txt HTTP/", 0), 0u) << server.LastRequest();
    EXPECT_EQ(desktop_.opened, (std::vector<std::string>{installer}));
  }
  // The same version, then the server gone, then no server named at all.
  std::string closed;
  {
    testsupport::LocalHttpServer server("7.1");
    closed = server.Address();
    UpdateDialog update(dialog, context_, server.Address());
    ShowModalWithScreenshot(&update, "tab4-about-update-latest");
    EXPECT_EQ(update.LatestText(), "v 7.1");
    EXPECT_EQ(update.MessageText(), "You are running the latest version.");
    EXPECT_FALSE(update.DownloadLink()->IsShown());
  }
  // An error answer is a failed read, whatever its body says.
  for (const char* status : {"404 Not Found", "500 Internal Server Error"}) {
    testsupport::LocalHttpServer server("7.2", status);
    UpdateDialog update(dialog, context_, server.Address());
    if (status[0] == '4') ShowModalWithScreenshot(&update, "tab4-about-update-404");
    EXPECT_EQ(update.LatestText(), "v 0.0") << status;
    EXPECT_EQ(update.MessageText(), "Cannot connect to remote server.") << status;
    EXPECT_FALSE(update.DownloadLink()->IsShown()) << status;
  }
  for (const std::string& server : {closed, std::string()}) {
    UpdateDialog update(dialog, context_, server);
    if (!server.empty()) ShowModalWithScreenshot(&update, "tab4-about-update-no-connection");
    EXPECT_EQ(update.LatestText(), "v 0.0");
    EXPECT_EQ(update.MessageText(), "Cannot connect to remote server.");
    EXPECT_FALSE(update.DownloadLink()->IsShown());
  }
  dialog->Destroy();
  Settle();
}

TEST_F(MainWindowTest, UpdateCheckKeepsTheWindowPaintingWhileTheServerIsSilent) {
  MainDialog* dialog = Open();
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1 + 3)));
  AboutPage* about = dialog->About();
  about->SetUpdateTimeout(std::chrono::milliseconds(1500));
  testsupport::LocalHttpServer server("7.2", "200 OK", testsupport::LocalHttpServer::Mode::kSilent);
  IniFile(context_.settingsPath).Write("Settings", kUpdateServerKey, server.Address());

  // While the request waits for its answer, the window's thread goes on: a timer ticks under the busy cursor,
  // and the main window repaints when asked to. The dialog comes once the wait has run out.
  int paints = 0;
  dialog->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
    ++paints;
    e.Skip();
  });
  bool answered = false;
  int busyTicks = 0;
  int paintsBefore = -1;
  Ticker ticker([&] {
    if (answered || !wxIsBusy()) return;
    if (++busyTicks == 1) {
      paintsBefore = paints;
      dialog->Refresh();
    } else if (busyTicks == 10) {
      const wxRect r = dialog->GetScreenRect();
      GrabScreen(r.x, r.y, r.width, r.height)
          .SaveFile(ScreenshotFolder() + "tab4-about-update-waiting.png", wxBITMAP_TYPE_PNG);
    }
  });
  ticker.Start(50);
  std::vector<std::string> seen;
  int ticks = 0;
  ModalAnswerer answerer([&](wxDialog* shown) {
    auto* update = dynamic_cast<UpdateDialog*>(shown);
    if (update == nullptr) return false;
    answered = true;
    if (++ticks < 6) return false;
    const wxRect r = update->GetScreenRect();
    GrabScreen(r.x, r.y, r.width, r.height)
        .SaveFile(ScreenshotFolder() + "tab4-about-update-no-answer.png", wxBITMAP_TYPE_PNG);
    seen = {update->LatestText(), update->MessageText(), update->DownloadLink()->IsShown() ? "shown" : "hidden"};
    update->EndModal(wxID_OK);
    return true;
  });
  wxCommandEvent check(wxEVT_BUTTON, AboutPage::kCheckUpdates);
  about->FindWindow(AboutPage::kCheckUpdates)->GetEventHandler()->ProcessEvent(check);
  ticker.Stop();
  EXPECT_EQ(answerer.Answered(), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"v 0.0", "Cannot connect to remote server.", "hidden"}));
  EXPECT_GE(busyTicks, 10) << "the window's thread stood still while the request waited";
  EXPECT_GT(paints, paintsBefore) << "the main window did not repaint while the request waited";
  EXPECT_FALSE(wxIsBusy());
  dialog->Destroy();
  Settle();
}

TEST_F(MainWindowTest, LinksTurnRedUnderThePointerAndPurpleOnceOpened) {
  MainDialog* dialog = Open();
  Click(dialog, Centre(dialog->ElementRect(MainDialog::kTabArea1 + 3)));
  AboutPage* about = dialog->About();
  auto* home = dynamic_cast<HyperlinkControl*>(about->FindWindow(AboutPage::kHomeLink));
  auto* mail = dynamic_cast<HyperlinkControl*>(about->FindWindow(AboutPage::kMailLink));
  ASSERT_TRUE(home != nullptr && mail != nullptr);
  EXPECT_EQ(home->URL(), AboutPage::kHomePage);
  EXPECT_EQ(home->GetLabel(), AboutPage::kHomePage) << "a link without a text shows its target";
  EXPECT_EQ(home->GetToolTipText(), AboutPage::kHomePage);
  EXPECT_EQ(mail->URL(), AboutPage::kSupportMail);
  std::vector<std::string> told;
  about->Bind(EVT_HYPERLINK_CLICKED, [&](wxCommandEvent& e) { told.push_back(e.GetString().utf8_string()); });

  auto shot = [&](wxWindow* w, const char* name, const wxColour& colour) {
    static wxColour wanted;
    wanted = colour;
    return HasColour(Screenshot(w, name, [](const wxImage& i) { return HasColour(i, wanted); }), colour);
  };
  EXPECT_TRUE(shot(home, "about-link", HyperlinkControl::kLinkColour));
  wxMouseEvent enter(wxEVT_ENTER_WINDOW);
  home->GetEventHandler()->ProcessEvent(enter);
  EXPECT_TRUE(home->Hovering());
  EXPECT_TRUE(shot(home, "about-link-hover", HyperlinkControl::kHoverColour));
  wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
  home->GetEventHandler()->ProcessEvent(leave);
  EXPECT_FALSE(home->Hovering());

  Click(home, wxPoint(3, 3));
  EXPECT_EQ(desktop_.opened, (std::vector<std::string>{AboutPage::kHomePage}));
  EXPECT_TRUE(home->Visited());
  EXPECT_TRUE(shot(home, "about-link-visited", HyperlinkControl::kVisitedColour));

  // A target the desktop cannot open leaves the link as it was; the parent hears of both clicks.
  desktop_.refuse = true;
  Click(mail, wxPoint(3, 3));
  EXPECT_FALSE(mail->Visited());
  EXPECT_EQ(told, (std::vector<std::string>{AboutPage::kHomePage, AboutPage::kSupportMail}));
  dialog->Destroy();
  Settle();
}

}  // namespace
