/*
 * Paints a button from scratch: the background, a border only while the button is hovered or
 * pressed, the icon placed by PlaceImage, then the caption in the area PlaceImage leaves for it.
 * The mouse handlers keep hover_ and pressed_ up to date and capture the mouse from press to
 * release, so the button stays sunk until the release, and only a release inside the button
 * clicks. Each click is sent as wxEVT_BUTTON and carries the label saved at the press, taken from
 * what the last paint drew rather than from the current label.
 */
#include "gui/window/ImageButton.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "gui/window/SkinResources.h"

namespace {
constexpr int kMarginX = 3;
constexpr int kMarginY = 3;
}  // namespace

ImageButton::ImageButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxControl::SetLabel(label);
  Bind(wxEVT_PAINT, &ImageButton::OnPaint, this);
  Bind(wxEVT_ENTER_WINDOW, &ImageButton::OnEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, &ImageButton::OnLeave, this);
  Bind(wxEVT_LEFT_DOWN, &ImageButton::OnLeftDown, this);
  // A double click acts as a second click.
  Bind(wxEVT_LEFT_DCLICK, &ImageButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &ImageButton::OnLeftUp, this);
  Bind(wxEVT_KEY_DOWN, &ImageButton::OnKeyDown, this);
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    CancelHover();
    e.Skip();
  });
  // Losing the capture during a press ends the press, and OnLeftUp then sees pressed_ as false and
  // sends no click.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    pressed_ = false;
    CancelHover();
  });
}

void ImageButton::SetIcon(int resource) {
  // A resource of 0 leaves an invalid bitmap, which the size and paint code treat as no icon.
  icon_ = resource != 0 ? SkinBitmap(resource) : wxBitmap();
  InvalidateBestSize();
  Refresh();
}

int ImageButton::SetAlign(int align, bool repaint) {
  if (align < kIconLeft || align > kIconBelow) return 4;
  align_ = align;
  if (repaint) Refresh();
  return 0;
}

int ImageButton::SetPressedStyle(int style) {
  if (style == 0) {
    pressedOffset_ = wxPoint(1, 1);
  } else if (style == 1) {
    pressedOffset_ = wxPoint(0, 2);
  } else {
    return 6;
  }
  return 0;
}

void ImageButton::SetLabel(const wxString& label) {
  wxControl::SetLabel(label);
  Refresh();
}

wxSize ImageButton::DoGetBestSize() const {
  wxClientDC dc(const_cast<ImageButton*>(this));
  dc.SetFont(GetFont());
  const wxSize text = dc.GetMultiLineTextExtent(GetLabel());
  const wxSize image = icon_.IsOk() ? icon_.GetSize() : wxSize(0, 0);
  // Example: text of 40 x 14 with a 16 x 16 icon gives 76 x 28 when the icon is beside the text,
  // and 56 x 44 when it is above.
  if (align_ == kIconAbove || align_ == kIconBelow) {
    return wxSize(std::max(text.x, image.x) + 16, text.y + image.y + 14);
  }
  return wxSize(text.x + image.x + 20, std::max(text.y, image.y) + 12);
}

wxRect ImageButton::PlaceImage(bool hasText, const wxRect& item, wxRect* textArea, int w, int h) const {
  // Example: for a 76 x 28 item and a 16 x 16 icon beside text, the icon goes to (3, 6) and the
  // text area becomes x 19, width 57. Without text the icon is centred at (30, 6).
  wxRect image(0, 0, w, h);
  if (!hasText) {
    image.x = item.x + (item.width - w) / 2;
    image.y = item.y + (item.height - h) / 2;
  } else if (align_ == kIconAbove) {
    image.x = item.x + (item.width - w) / 2;
    image.y = item.y + kMarginY;
    textArea->y += h;
    textArea->height -= h;
  } else {
    image.x = item.x + kMarginX;
    image.y = item.y + (item.height - h) / 2;
    textArea->x += w + kMarginX;
    textArea->width -= w + kMarginX;
  }
  // Only the image moves by the pressed offset here. DrawCaption moves the text area itself, so
  // the area handed back is not shifted.
  if (pressed_) image.Offset(pressedOffset_);
  return image;
}

void ImageButton::OnDrawBackground(wxDC& dc, const wxRect& rect) {
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
}

void ImageButton::OnDrawBorder(wxDC& dc, const wxRect& rect) {
  // The button stays flat unless it is hovered or pressed. A subclass can set drawBorder_ to false
  // to keep it flat at all times.
  if (!drawBorder_ || (!pressed_ && !hover_)) return;
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
  // Pressing swaps the colours: shadow on the top and left edges looks sunk, light there looks
  // raised.
  const wxColour topLeft = pressed_ ? shadow : light;
  const wxColour bottomRight = pressed_ ? light : shadow;
  dc.SetPen(wxPen(topLeft));
  dc.DrawLine(rect.GetLeft(), rect.GetBottom(), rect.GetLeft(), rect.GetTop());
  dc.DrawLine(rect.GetLeft(), rect.GetTop(), rect.GetRight(), rect.GetTop());
  dc.SetPen(wxPen(bottomRight));
  dc.DrawLine(rect.GetRight(), rect.GetTop(), rect.GetRight(), rect.GetBottom());
  dc.DrawLine(rect.GetRight(), rect.GetBottom(), rect.GetLeft() - 1, rect.GetBottom());
}

void ImageButton::DrawIconImage(wxDC& dc, bool hasText, const wxRect& item, wxRect* textArea) {
  const wxRect place = PlaceImage(hasText, item, textArea, icon_.GetWidth(), icon_.GetHeight());
  // A disabled button draws a grayed copy of the icon, made again on every paint.
  dc.DrawBitmap(IsEnabled() ? icon_ : icon_.ConvertToDisabled(), place.GetPosition(), true);
}

void ImageButton::DrawCaption(wxDC& dc, const wxString& text, const wxRect& area) {
  wxRect textArea = area;
  if (pressed_) textArea.Offset(pressedOffset_);
  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  if (!IsEnabled()) {
    // Embossed: a light copy one pixel down and right under the shadow-coloured text.
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    wxRect shifted = textArea;
    shifted.Offset(1, 1);
    dc.DrawLabel(text, shifted, wxALIGN_CENTER);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  } else {
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
  }
  dc.DrawLabel(text, textArea, wxALIGN_CENTER);
}

void ImageButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxRect item(GetClientSize());
  OnDrawBackground(dc, item);
  OnDrawBorder(dc, item);
  wxRect textArea = item;
  const wxString text = GetLabel();
  if (icon_.IsOk()) DrawIconImage(dc, !text.empty(), item, &textArea);
  if (!text.empty()) DrawCaption(dc, text, textArea);
  // The drawn label is saved so that ShownLabel reports what the user saw, even when SetLabel has
  // changed the label before the next repaint.
  paintedLabel_ = text;
  painted_ = true;
}

wxString ImageButton::ShownLabel() const { return painted_ ? paintedLabel_ : GetLabel(); }

bool ImageButton::ClickMeant(const wxCommandEvent& click, const wxString& label) {
  return click.GetString().empty() || click.GetString() == label;
}

void ImageButton::OnEnter(wxMouseEvent& event) {
  if (!hover_ && IsEnabled()) {
    hover_ = true;
    Refresh();
  }
  event.Skip();
}

void ImageButton::OnLeave(wxMouseEvent& event) {
  // While a press holds the mouse capture, leaving the button keeps hover_, so the pressed edge
  // stays drawn.
  if (!HasCapture()) CancelHover();
  event.Skip();
}

void ImageButton::CancelHover() {
  if (hover_) {
    hover_ = false;
    Refresh();
  }
}

void ImageButton::OnLeftDown(wxMouseEvent& event) {
  if (!IsEnabled()) return;
  // The click means what the button showed when it was pressed, whatever it reads once released: a run may end
  // in between. A double click is one gesture, meant as its first press was.
  if (!event.ButtonDClick() || pressedLabel_.empty()) pressedLabel_ = ShownLabel();
  SetFocus();
  pressed_ = true;
  // The capture keeps the release coming to this button even after the pointer has left it.
  if (!HasCapture()) CaptureMouse();
  Refresh();
  event.Skip(false);
}

void ImageButton::OnLeftUp(wxMouseEvent& event) {
  if (HasCapture()) ReleaseMouse();
  const bool wasPressed = pressed_;
  pressed_ = false;
  const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
  // On a release outside the button, hover is dropped and no click is sent, so dragging off the
  // button before letting go cancels the press.
  if (!inside) hover_ = false;
  Refresh();
  if (wasPressed && inside) Click(pressedLabel_);
}

void ImageButton::OnKeyDown(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_SPACE) {
    // Space clicks at once on key-down with the label shown now, because no press comes before it.
    Click(ShownLabel());
    return;
  }
  event.Skip();
}

void ImageButton::Click(const wxString& meant) {
  // A disabled button sends nothing, from the mouse or from Space.
  if (!IsEnabled()) return;
  wxCommandEvent click(wxEVT_BUTTON, GetId());
  click.SetEventObject(this);
  click.SetString(meant);
  // ProcessWindowEvent lets the command event reach the parents' handlers, which can use
  // ClickMeant to compare the carried label with the one they expect.
  ProcessWindowEvent(click);
}
