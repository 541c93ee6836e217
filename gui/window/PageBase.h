// What the four pages of the main window share: a white page at the reference size of 593 x 452 pixels, the
// hooks the main window calls when it shows or hides a page, and the layout helpers.
#pragma once

#include <wx/panel.h>

#include "gui/window/AppContext.h"

class PageBase : public wxPanel {
 public:
  static constexpr int kReferenceWidth = 593;
  static constexpr int kReferenceHeight = 452;

  PageBase(wxWindow* parent, int id, AppContext& context);

  // Shows or hides the page and runs the page's own steps for it.
  void ShowPage(bool show);
  bool ShownOnce() const { return shownOnce_; }

 protected:
  // Called after the page was shown; first is true the first time.
  virtual void OnPageShown(bool first) { (void)first; }
  // Called after the page was hidden, once it has been shown.
  virtual void OnPageHidden() {}

  AppContext& context_;

 private:
  bool shownOnce_ = false;
};

// Moves and, with resize, sizes a control by the ratios: x and y (and width and height) multiplied and rounded.
void ScaleControl(wxWindow* control, float rx, float ry, bool resize);
// The rectangle ScaleControl gives for rect.
wxRect ScaledRect(const wxRect& rect, float rx, float ry, bool resize);
