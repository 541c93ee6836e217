/*
 * Maps ThemeApi's button states onto the native renderer's control flags, fills the rectangle with
 * the parent's background colour and then draws a push button over it.
 */
#include "gui/window/ThemeApi.h"

#include <wx/renderer.h>

// The toolkit always brings the desktop's renderer along.
ThemeApi::ThemeApi() : themed_(true) {}

bool ThemeApi::DrawThemeBackground(wxWindow* window, wxDC& dc, int state, const wxRect& rect) const {
  if (!themed_) return false;
  int flags = 0;
  switch (state) {
    case kDisabled:
      flags = wxCONTROL_DISABLED;
      break;
    case kPressed:
      // Pressed also sets the current flag, so the renderer draws a pressed button as being under
      // the pointer as well.
      flags = wxCONTROL_PRESSED | wxCONTROL_CURRENT;
      break;
    case kHot:
      flags = wxCONTROL_CURRENT;
      break;
    case kDefaulted:
      flags = wxCONTROL_ISDEFAULT;
      break;
    default:
      break;
  }
  // The parent's background shows around the rounded button.
  dc.SetBrush(wxBrush(window->GetParent() != nullptr ? window->GetParent()->GetBackgroundColour() : *wxWHITE));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
  wxRendererNative::Get().DrawPushButton(window, dc, rect, flags);
  return true;
}
