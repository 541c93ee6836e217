// The windowed program's application object: one copy per user at a time, the outside conversion library bound
// for the program's life, and the main window run modally; the program ends when the window closes, also when it
// is asked to end by a signal or by the desktop's end of session, and then as a normal close does.
#pragma once

#include <string>

#include <wx/app.h>

#include "gui/window/AppContext.h"

class MainDialog;

class ConverterApp : public wxApp {
 public:
  // Takes the single-instance lock named after the program; false when another copy holds it (this copy then
  // ends at once, before any window or display connection). The lock lasts until the process ends.
  static bool ClaimInstance(const std::string& programPath);

  bool OnInit() override;
  int OnRun() override;

  AppContext& Context() { return context_; }

 private:
  // Asks the window to end as the close button does, once its runs have stopped; a request that comes before the
  // window runs or after it has gone does nothing more.
  void EndSession();

  AppContext context_;
  MainDialog* dialog_ = nullptr;
};

wxDECLARE_APP(ConverterApp);
