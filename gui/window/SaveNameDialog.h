// The save dialog of the "Ask always" if-exists policy, which a worker thread asks for: it is shown on the
// window's thread while the worker waits for the answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <wx/filedlg.h>
#include <wx/weakref.h>

class wxWindow;
struct AppContext;

// The save dialog of one window's questions: made at the first question and kept, hidden, for every later one,
// however each ended (OK, Cancel, Escape, the window manager's close, an end of the program), until the asker goes
// with the window that owns it. A native save dialog destroyed as soon as it has closed leaves the toolkit holding
// its window: closed by a key event sent to it, every later event then meets that window, and the owner's other
// dialogs no longer open. One made for each question and kept would grow a program that asks for days.
class SaveNameAsker {
 public:
  explicit SaveNameAsker(wxWindow* owner) : owner_(owner) {}
  // Destroys the dialog; on the window's thread, before the owner's children go.
  ~SaveNameAsker();
  SaveNameAsker(const SaveNameAsker&) = delete;
  SaveNameAsker& operator=(const SaveNameAsker&) = delete;

  // The path the user chose in place of the existing output file, or empty when they cancelled. Called on a
  // worker thread, never on the window's own; it gives up with an empty answer once stop is 1, so that a window
  // that stops its worker and waits for it (as its destructor does) never waits for a question it cannot show.
  std::string AskFromWorker(const std::string& existing, int32_t type, const std::atomic<int>& stop);

 private:
  // Asks on the window's thread.
  std::string Ask(const std::string& existing, int32_t type);

  wxWindow* owner_;
  // Null until the first question, and again should the toolkit have destroyed the dialog.
  wxWeakRef<wxFileDialog> dialog_;
};

// Asks whether the existing file at path may be replaced, in a yes/no message box of the context shown on the
// window's thread; no (also once stop is 1) when it may not. Called on a worker thread, as AskFromWorker.
bool ConfirmReplaceFromWorker(wxWindow* owner, const AppContext& context, const std::string& path,
                              const std::atomic<int>& stop);
