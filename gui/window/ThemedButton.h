// An image button drawn with the desktop's push-button look when a theme is there, and flat with a 3D edge
// otherwise.
#pragma once

#include "gui/window/ImageButton.h"

class ThemeApi;

class ThemedButton : public ImageButton {
 public:
  ThemedButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size);

  // The theme to draw with (null for none); without one, or without a theme, the flat edge is drawn.
  void SetThemeApi(const ThemeApi* theme);

 protected:
  void OnDrawBackground(wxDC& dc, const wxRect& rect) override;
  void OnDrawBorder(wxDC& dc, const wxRect& rect) override;

 private:
  bool Themed() const;

  const ThemeApi* theme_ = nullptr;
};
