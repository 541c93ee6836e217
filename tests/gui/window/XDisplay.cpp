/*
 * Starts an Xvfb server as a child process and drives it for the window tests. Start passes
 * `-displayfd` so the server picks a free display number and writes it back through a pipe, then
 * exports `DISPLAY`. Every helper below calls `XOpenDisplay(nullptr)` and so reaches that server
 * through `DISPLAY`. Each helper opens its own connection, acts, syncs and closes, so helpers
 * share no X state and can be called in any order once Start has succeeded.
 */
#include "XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

// The child keeps the pipe's write end open across exec, and its number goes to `-displayfd`. If
// exec fails, `_exit(127)` closes that end, so the parent reads end-of-file, gets an empty number
// and reports failure. `-noreset` keeps the server alive when a helper closes the last connection;
// without it the server would reset between helpers and drop the test's windows.
bool VirtualDisplay::Start(std::string* error) {
  int fds[2];
  if (pipe(fds) != 0) {
    *error = "no pipe";
    return false;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    // The server ends with the test program, however that ends, and keeps its chatter to itself.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      dup2(devNull, 1);
      dup2(devNull, 2);
    }
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must close its own copy of the write end, or the read loop would never see
  // end-of-file when the child dies without writing.
  close(fds[1]);
  // The server writes its display number once it accepts connections.
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (pid_ < 0 || number.empty()) {
    *error = "Xvfb did not start (is the xvfb package installed?)";
    // Kills and reaps a child that is running but printed nothing. Stop skips the kill when fork
    // failed and `pid_` is negative.
    Stop();
    return false;
  }
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);
  return true;
}

// `waitpid` reaps the server so no zombie remains. Resetting `pid_` makes a second Stop, such as
// the destructor's after an explicit call, do nothing.
void VirtualDisplay::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

// Returns an empty list when the display cannot be opened. Children whose attributes cannot be
// read, for example because they were destroyed since the query, are skipped. An unnamed window
// gets an empty name. The order is the one `XQueryTree` gives, bottom to top in stacking order.
std::vector<TopLevelWindow> TopLevelWindows() {
  std::vector<TopLevelWindow> windows;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return windows;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) == 0) continue;
      char* name = nullptr;
      XFetchName(d, children[i], &name);
      windows.push_back({children[i], name != nullptr ? name : "", a.x, a.y, a.width, a.height,
                         a.map_state == IsViewable});
      if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(d);
  return windows;
}

std::vector<TopLevelWindow> ViewableWindowsNamed(const std::string& name) {
  std::vector<TopLevelWindow> found;
  for (const TopLevelWindow& w : TopLevelWindows()) {
    if (w.viewable && w.name == name) found.push_back(w);
  }
  return found;
}

namespace {

// Moves the pointer to (x, y) and presses the button, releases it, or both.
void ButtonAt(int x, int y, unsigned button, bool press, bool release) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return;
  // Screen -1 moves the pointer on the current screen.
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  if (press) XTestFakeButtonEvent(d, button, True, CurrentTime);
  if (release) XTestFakeButtonEvent(d, button, False, CurrentTime);
  // Waits until the server has handled the fake events before the connection closes.
  XSync(d, False);
  XCloseDisplay(d);
}

void ClickButtonAt(int x, int y, unsigned button) { ButtonAt(x, y, button, true, true); }

}  // namespace

void ClickAt(int x, int y) { ClickButtonAt(x, y, 1); }

// Only presses the button. The `held_` flag lets Release run once, whether it is called explicitly
// or from the destructor.
HeldButton::HeldButton(int x, int y) : x_(x), y_(y) { ButtonAt(x, y, 1, true, false); }

void HeldButton::Release() {
  if (!held_) return;
  held_ = false;
  ButtonAt(x_, y_, 1, false, true);
}

void RightClickAt(int x, int y) { ClickButtonAt(x, y, 3); }

void PressKey(const char* keyName) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return;
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keyName));
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
}

void PressKeyInWindow(unsigned long window, const char* keyName) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return;
  // The focus change is synced before the key events are sent, so the keys reach this window and
  // not the one focused before.
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  XSync(d, False);
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keyName));
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
}

void RequestClose(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  // A `WM_PROTOCOLS` client message carrying `WM_DELETE_WINDOW` in `l[0]`, with format 32. It is
  // sent straight to the window with no event mask, so only the window's owner gets it and treats
  // it as a close request.
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &event);
  XSync(d, False);
  XCloseDisplay(d);
}

wxImage GrabScreen(int x, int y, int width, int height) {
  // The image has the asked size even when the display cannot be opened or `XGetImage` fails, for
  // example on a rectangle outside the root window. It is then returned unfilled.
  wxImage image(width, height);
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return image;
  XSync(d, False);
  XImage* shot = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
  if (shot != nullptr) {
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const unsigned long p = XGetPixel(shot, col, row);
        // Splits the pixel as 8-bit red, green and blue at bits 16, 8 and 0, which fits the 24-bit
        // screen Start asks for. For example, 0x336699 gives red 0x33, green 0x66 and blue 0x99.
        image.SetRGB(col, row, (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
      }
    }
    XDestroyImage(shot);
  }
  XCloseDisplay(d);
  return image;
}
