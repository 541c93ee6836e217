// A virtual X server for the window tests, started by the test program on a display number the server picks
// itself, and what the tests do on it: find top-level windows, click through the XTEST extension, take
// screenshots.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <wx/image.h>

class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  ~VirtualDisplay() { Stop(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Starts Xvfb and sets $DISPLAY to it; false (with the reason in *error) when it does not come up.
  bool Start(std::string* error);
  void Stop();
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct TopLevelWindow {
  unsigned long id;
  std::string name;
  int x;
  int y;
  int width;
  int height;
  bool viewable;
};

// The top-level windows of the display in $DISPLAY.
std::vector<TopLevelWindow> TopLevelWindows();
// The viewable top-level windows called name.
std::vector<TopLevelWindow> ViewableWindowsNamed(const std::string& name);
// Moves the pointer to (x, y) on the screen and clicks the left button.
void ClickAt(int x, int y);
// The left button pressed at (x, y) on the screen while it lives, or until Release: a click in two halves, for
// what comes between them.
class HeldButton {
 public:
  HeldButton(int x, int y);
  ~HeldButton() { Release(); }
  HeldButton(const HeldButton&) = delete;
  HeldButton& operator=(const HeldButton&) = delete;
  void Release();

 private:
  int x_;
  int y_;
  bool held_ = true;
};
// Moves the pointer to (x, y) on the screen and clicks the right button.
void RightClickAt(int x, int y);
// Presses and releases the key of the X key name (e.g. "Escape").
void PressKey(const char* keyName);
// Gives the window the input focus and presses and releases the key on the keyboard.
void PressKeyInWindow(unsigned long window, const char* keyName);
// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
void RequestClose(unsigned long window);
// The screen's pixels in rect.
wxImage GrabScreen(int x, int y, int width, int height);
