// How vellumorcmd talks to its user: each message is one line "Vellumor Command Line: TEXT", information on standard
// output, warnings and errors on standard error; nothing waits for a key. Also the usage text and opening a file
// or folder on the desktop.
#pragma once

#include <ostream>
#include <string>

class Messages {
 public:
  Messages(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  void Info(const std::string& text);
  void Warning(const std::string& text);
  void Error(const std::string& text);
  // The option summary, printed as it stands (no prefix), on standard output.
  void Usage();

  static const char* UsageText();

 private:
  std::ostream& out_;
  std::ostream& err_;
};

// True when a desktop session is there to show things ($DISPLAY or $WAYLAND_DISPLAY set and not empty).
bool HaveDesktop();

// Hands target (a file or folder) to the desktop's opener without waiting for it: the opener runs detached, with
// its output discarded. False when there is no desktop or the opener could not be started.
bool OpenOnDesktop(const std::string& target);
