/*
 * Draws a label as a link and opens its target through the desktop services when it is clicked.
 * Entering and leaving the control flip hover_ and repaint, and OnPaint picks the colour and
 * underline from hover_ and visited_. Each change of text or target resizes the control to fit the
 * measured text. A click that opens the target marks the link visited, a failed open rings the
 * bell, and the parent is told in either case.
 */
#include "gui/window/HyperlinkControl.h"

#include <wx/dcbuffer.h>

#include "platform/Desktop.h"

wxDEFINE_EVENT(EVT_HYPERLINK_CLICKED, wxCommandEvent);

const wxColour HyperlinkControl::kLinkColour(0, 0, 238);
const wxColour HyperlinkControl::kVisitedColour(85, 26, 139);
const wxColour HyperlinkControl::kHoverColour(255, 0, 0);

HyperlinkControl::HyperlinkControl(wxWindow* parent, int id, const wxString& text, const wxPoint& pos,
                                   platform::DesktopServices* desktop)
    : wxControl(parent, id, pos, wxDefaultSize, wxBORDER_NONE), desktop_(desktop) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxControl::SetLabel(text);
  SetCursor(wxCursor(wxCURSOR_HAND));
  Bind(wxEVT_PAINT, &HyperlinkControl::OnPaint, this);
  Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) {
    hover_ = true;
    Refresh();
    e.Skip();
  });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
    hover_ = false;
    Refresh();
    e.Skip();
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    // Only a release inside the client area opens the link, so dragging off the control before
    // letting go opens nothing.
    if (wxRect(GetClientSize()).Contains(e.GetPosition())) OnClicked();
  });
  PositionWindow();
}

void HyperlinkControl::SetURL(const std::string& target) {
  target_ = target;
  SetToolTip(wxString::FromUTF8(target));
  // The target becomes the visible text only when no text was given.
  if (GetLabel().empty()) SetLinkText(wxString::FromUTF8(target));
  PositionWindow();
}

void HyperlinkControl::SetLinkText(const wxString& text) {
  wxControl::SetLabel(text);
  PositionWindow();
  Refresh();
}

wxSize HyperlinkControl::DoGetBestSize() const {
  wxClientDC dc(const_cast<HyperlinkControl*>(this));
  wxFont font = GetFont();
  font.SetUnderlined(true);
  dc.SetFont(font);
  // The text is measured with underlining on, as hover draws it, plus 2 pixels, so text drawn at
  // (1, 1) keeps a pixel clear on each side.
  return dc.GetTextExtent(GetLabel()) + wxSize(2, 2);
}

void HyperlinkControl::PositionWindow() {
  // The control keeps its left edge and grows or shrinks to its text.
  InvalidateBestSize();
  SetSize(GetBestSize());
}

void HyperlinkControl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  wxColour background = GetParent() != nullptr ? GetParent()->GetBackgroundColour() : *wxWHITE;
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  wxFont font = GetFont();
  font.SetUnderlined(hover_);
  dc.SetFont(font);
  dc.SetTextForeground(hover_ ? kHoverColour : (visited_ ? kVisitedColour : kLinkColour));
  dc.DrawText(GetLabel(), 1, 1);
}

void HyperlinkControl::OnClicked() {
  hover_ = false;
  // An empty target or missing desktop services counts as a failed open and rings the bell.
  const bool opened = !target_.empty() && desktop_ != nullptr && desktop_->Open(target_);
  if (opened) {
    visited_ = true;
  } else {
    wxBell();
  }
  Refresh();
  wxCommandEvent clicked(EVT_HYPERLINK_CLICKED, GetId());
  clicked.SetEventObject(this);
  clicked.SetString(wxString::FromUTF8(target_));
  // ProcessEvent runs the parent's handlers before OnClicked returns, and the event is sent
  // whether or not the target opened.
  if (GetParent() != nullptr) GetParent()->GetEventHandler()->ProcessEvent(clicked);
}
