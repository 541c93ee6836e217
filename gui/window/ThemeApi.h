// Drawing with the look of the running desktop where one is there: the native renderer's push-button
// background. Without it the themed buttons fall back to their flat drawing.
#pragma once

#include <wx/dc.h>
#include <wx/window.h>

class ThemeApi {
 public:
  ThemeApi();

  // True when the desktop's own button drawing is available.
  bool IsAppThemed() const { return themed_; }
  // Button states of DrawThemeBackground.
  enum State : int { kNormal = 1, kHot = 2, kPressed = 3, kDisabled = 4, kDefaulted = 5 };
  // Draws a push button's background in state over rect; false when there is no theme.
  bool DrawThemeBackground(wxWindow* window, wxDC& dc, int state, const wxRect& rect) const;

 private:
  bool themed_ = false;
};
