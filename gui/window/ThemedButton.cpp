/*
 * Overrides the image button's background and border drawing. When a ThemeApi that reports a theme
 * is set, the native renderer draws the background and no border is drawn. Otherwise both fall
 * back to ImageButton's flat drawing.
 */
#include "gui/window/ThemedButton.h"

#include "gui/window/ThemeApi.h"

ThemedButton::ThemedButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size)
    : ImageButton(parent, id, label, pos, size) {
  drawBorder_ = false;
}

void ThemedButton::SetThemeApi(const ThemeApi* theme) {
  theme_ = theme;
  if (theme_ == nullptr || !theme_->IsAppThemed()) drawBorder_ = true;
}

bool ThemedButton::Themed() const { return theme_ != nullptr && theme_->IsAppThemed(); }

void ThemedButton::OnDrawBackground(wxDC& dc, const wxRect& rect) {
  if (Themed()) {
    // Disabled takes precedence over pressed, and pressed over hover. If the themed draw returns
    // false, drawing falls through to the flat background below.
    int state = ThemeApi::kNormal;
    if (!IsEnabled()) {
      state = ThemeApi::kDisabled;
    } else if (Pressed()) {
      state = ThemeApi::kPressed;
    } else if (Hovering()) {
      state = ThemeApi::kHot;
    }
    if (theme_->DrawThemeBackground(this, dc, state, rect)) return;
  }
  ImageButton::OnDrawBackground(dc, rect);
}

void ThemedButton::OnDrawBorder(wxDC& dc, const wxRect& rect) {
  if (Themed()) return;
  ImageButton::OnDrawBorder(dc, rect);
}
