// The environment of every window test: a virtual X server of its own and the toolkit started on it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

struct AppContext;
class wxDialog;
class wxWindow;

// Makes the context's message boxes answer OK at once and keep their texts in *messages, in order.
void RecordMessageBoxes(AppContext* context, std::vector<std::string>* messages);

// Lets the toolkit handle what is pending, a bounded number of rounds.
void Settle(int rounds = 20);
// Pumps the window's events until done() holds, a bounded number of rounds (about 30 seconds and more).
template <typename Done>
bool WaitUntil(Done done) {
  for (int round = 0; round < 6000; ++round) {
    if (done()) return true;
    Settle(1);
  }
  return done();
}
// Writes a screenshot of window's area of the screen to the build folder's screenshots/gui/NAME.png and returns
// its pixels; the grab is repeated (a bounded number of times) until ready(image) holds, so that the toolkit
// has painted what the test waits for.
wxImage Screenshot(wxWindow* window, const std::string& name, bool (*ready)(const wxImage&) = nullptr);
// The middle of window on the screen, where a click through the display lands on it.
wxPoint ScreenCentre(const wxWindow* window);
// Where the screenshots go.
std::string ScreenshotFolder();

// A timer that calls back on every tick; it also ticks inside the toolkit's nested loops (menus, waits).
class Ticker : public wxTimer {
 public:
  explicit Ticker(std::function<void()> tick) : tick_(std::move(tick)) {}
  void Notify() override { tick_(); }

 private:
  std::function<void()> tick_;
};

// While it lives, offers the dialog that runs modally (the innermost one) to answer(dialog) every 50 ms, from
// inside the dialog's own loop, until answer returns true (it ended the dialog). For the dialogs that a page
// shows with ShowModal, the toolkit's native ones too.
class ModalAnswerer : public wxTimer, public wxModalDialogHook {
 public:
  explicit ModalAnswerer(std::function<bool(wxDialog*)> answer);
  ~ModalAnswerer() override;
  void Notify() override;
  int Answered() const { return answered_; }
  // How many times a dialog has started to run modally since this answerer was made.
  int Entered() const { return entered_; }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  std::function<bool(wxDialog*)> answer_;
  std::vector<wxDialog*> running_;
  int answered_ = 0;
  int entered_ = 0;
};

// Watches a named pipe from a thread of its own: whenever something holds it open for reading (a writer that will
// not wait finds a reader), that is counted and the reader let go at once: it reads an empty file. So a window
// that opens the pipe is caught instead of waiting for a writer for ever.
class PipeWatch {
 public:
  explicit PipeWatch(const std::string& path);
  ~PipeWatch();
  int Readers() const { return readers_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> readers_{0};
  std::thread thread_;
};
