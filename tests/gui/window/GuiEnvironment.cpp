/*
 * Sets up every window test and provides its helpers. A global test environment points HOME and
 * XDG_CONFIG_HOME at a scratch folder, starts a virtual display, and only then starts the toolkit
 * on it; TearDown undoes these steps in reverse order. Settle pumps events, and Screenshot and
 * WaitUntil build on it. ModalAnswerer uses the modal hook to track the innermost running dialog
 * and its timer to answer it. PipeWatch probes a named pipe from its own thread.
 */
#include "GuiEnvironment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "XDisplay.h"
#include "gui/window/AppContext.h"
#include "support/TestSupport.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Folders the program makes under the home folder (the default output root) stay in the test's own.
    home_ = std::make_unique<testsupport::ScratchDir>();
    homeEnv_ = std::make_unique<testsupport::ScopedEnv>("HOME", home_->path().c_str());
    configEnv_ = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", home_->File("config").c_str());
    // The toolkit's own dialogs keep their state in memory, not in a settings service that has no bus here.
    settingsEnv_ = std::make_unique<testsupport::ScopedEnv>("GSETTINGS_BACKEND", "memory");
    std::string error;
    ASSERT_TRUE(display_.Start(&error)) << error;
    // These are static so the argc and argv handed to wxEntryStart outlive SetUp.
    static int argc = 1;
    static char name[] = "test_gui_window";
    static char* argv[] = {name, nullptr};
    // The app instance must be set before wxEntryStart, which otherwise has no application object
    // to start.
    wxApp::SetInstance(new wxApp());
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start on " << display_.Name();
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
  }
  // Cleanup runs in reverse: the toolkit closes before its display stops, and the environment is
  // restored before the scratch home is deleted.
  void TearDown() override {
    wxEntryCleanup();
    display_.Stop();
    settingsEnv_.reset();
    configEnv_.reset();
    homeEnv_.reset();
    home_.reset();
  }

 private:
  VirtualDisplay display_;
  std::unique_ptr<testsupport::ScratchDir> home_;
  std::unique_ptr<testsupport::ScopedEnv> homeEnv_;
  std::unique_ptr<testsupport::ScopedEnv> configEnv_;
  std::unique_ptr<testsupport::ScopedEnv> settingsEnv_;
};

const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

// Each round handles pending events, yields, then sleeps 5 ms, so the default 20 rounds take at
// least 100 ms.
void Settle(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxMilliSleep(5);
  }
}

wxPoint ScreenCentre(const wxWindow* window) {
  const wxRect rect = window->GetScreenRect();
  // Integer halves: a rect at (100,50) sized 41×21 gives (120,60).
  return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

std::string ScreenshotFolder() {
  const std::string folder = std::string(VELLUMOR_BINARY_DIR) + "/screenshots/gui/";
  std::filesystem::create_directories(folder);
  return folder;
}

wxImage Screenshot(wxWindow* window, const std::string& name, bool (*ready)(const wxImage&)) {
  window->Refresh();
  window->Update();
  const wxRect rect = window->GetScreenRect();
  wxImage image;
  // At most 100 tries of Settle(4), so at least 2 s in all. If ready never holds, the last grab is
  // still saved and returned.
  for (int attempt = 0; attempt < 100; ++attempt) {
    Settle(4);
    image = GrabScreen(rect.x, rect.y, rect.width, rect.height);
    if (ready == nullptr || ready(image)) break;
  }
  image.SaveFile(ScreenshotFolder() + name + ".png", wxBITMAP_TYPE_PNG);
  return image;
}

ModalAnswerer::ModalAnswerer(std::function<bool(wxDialog*)> answer) : answer_(std::move(answer)) {
  Register();
  Start(50);
}

ModalAnswerer::~ModalAnswerer() {
  Stop();
  Unregister();
}

int ModalAnswerer::Enter(wxDialog* dialog) {
  running_.push_back(dialog);
  ++entered_;
  // wxID_NONE lets the dialog run normally instead of ending it from the hook.
  return wxID_NONE;  // shown as usual
}

void ModalAnswerer::Exit(wxDialog* dialog) {
  running_.erase(std::remove(running_.begin(), running_.end(), dialog), running_.end());
}

void ModalAnswerer::Notify() {
  // Only the innermost dialog is offered, and answered_ counts just the calls that return true.
  if (!running_.empty() && answer_(running_.back())) ++answered_;
}

// The desktop libraries under the toolkit keep caches for the life of the process, which the leak checker
// would report at exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgtk-3.so\n"
         "leak:libgdk-3.so\nleak:libgio-2.0.so\nleak:libpango\nleak:libcairo.so\nleak:libatk\nleak:libwx_\n";
}

void RecordMessageBoxes(AppContext* context, std::vector<std::string>* messages) {
  // The lambda keeps the raw pointer, so messages must outlive every message box the context
  // shows.
  context->messageBox = [messages](const std::string& text, int) {
    messages->push_back(text);
    return static_cast<int>(kMessageOk);
  };
}

PipeWatch::PipeWatch(const std::string& path)
    : thread_([this, path] {
        while (!stop_.load()) {
          // A non-blocking open for writing on a FIFO succeeds only while a reader holds it.
          // Closing it at once gives that reader end-of-file.
          const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) {
            ++readers_;
            close(fd);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }) {}

PipeWatch::~PipeWatch() {
  // The flag is checked once per 20 ms loop, so join can wait up to about one sleep.
  stop_.store(true);
  thread_.join();
}
