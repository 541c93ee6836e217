// The hot-folder page under a virtual X server: Start runs the monitor on its worker thread, the window is busy
// meanwhile, dropped PDFs are converted and moved aside, and Stop ends the run during its wait.
#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <memory>
#include <string>

#include "GuiEnvironment.h"
#include "convert/ConverterFiles.h"
#include "gui/SettingsFile.h"
#include "gui/window/MainDialog.h"
#include "gui/window/MonitorPage.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

void Drop(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  const time_t old = time(nullptr) - 60;
  const utimbuf times{old, old};
  utime(to.c_str(), &times);
}

TEST(MonitorPageTest, StartConvertsTheDroppedPdfsAndStopEndsTheRun) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  Drop(testsupport::SharedDir() + "/corpus/sample-files/001-trivial/minimal-document.pdf", in + "a.pdf");
  AppContext context;
  std::vector<std::string> messages;
  context.settingsPath = dir.File("Settings.ini");
  context.messageBox = [&](const std::string& text, int) {
    messages.push_back(text);
    return static_cast<int>(kMessageOk);
  };
  const SettingsFile file(context.settingsPath);
  file.SetText(setting::kInput, in);
  file.SetText(setting::kOutputFolder, out);
  file.SetInt(setting::kRunInterval, 1);
  file.SetText(setting::kSeconds, "1");
  file.SetInt(setting::kType, 3);
  file.SetInt(setting::kXdpi, 72);
  file.SetInt(setting::kYdpi, 72);

  auto* dialog = new MainDialog(nullptr, context);
  std::unique_ptr<MainDialog, void (*)(MainDialog*)> closer(dialog, [](MainDialog* d) {
    d->Destroy();
    Settle();
  });
  dialog->Show();
  Settle();
  wxMouseEvent up(wxEVT_LEFT_UP);
  const wxRect tab = dialog->ElementRect(MainDialog::kTabArea1 + 1);
  up.SetPosition(wxPoint(tab.x + 20, tab.y + 20));
  dialog->GetEventHandler()->ProcessEvent(up);
  ASSERT_EQ(dialog->CurrentTab(), 2);
  MonitorPage* page = dialog->Monitor();

  page->OnStartStop();
  EXPECT_TRUE(page->Running());
  EXPECT_TRUE(dialog->Busy());
  bool moved = false;
  for (int round = 0; round < 6000 && !moved; ++round) {
    Settle(1);
    moved = FileExists(in + "_converted/a.pdf");
  }
  ASSERT_TRUE(moved);
  EXPECT_TRUE(FileExists(out + "a0001.png"));
  Screenshot(dialog, "tab2-hot-folder-running");

  page->OnStartStop();  // Stop
  for (int round = 0; round < 6000 && page->Running(); ++round) Settle(1);
  EXPECT_FALSE(page->Running());
  EXPECT_FALSE(dialog->Busy());
  EXPECT_EQ(page->StateText(), "");
  EXPECT_TRUE(messages.empty());
}

}  // namespace
