// The windowed program's application object: one copy per user at a time, the outside conversion library bound
// for the program's life, and the main window run modally; the program ends when the window closes.
#pragma once

#include <string>

#include <wx/app.h>

#include "gui/window/AppContext.h"

class ConverterApp : public wxApp {
 public:
  // Takes the single-instance lock named after the program; false when another copy holds it (this copy then
  // ends at once, before any window or display connection). The lock lasts until the process ends.
  static bool ClaimInstance(const std::string& programPath);

  bool OnInit() override;
  int OnRun() override;

  AppContext& Context() { return context_; }

 private:
  AppContext context_;
};

wxDECLARE_APP(ConverterApp);
