// A push button that draws itself: an icon beside or above its text, flat until the pointer is over it, then a
// raised edge, sunk while pressed with icon and text moved by the pressed offset; grayed when disabled. Its click
// event carries the label the button showed when the click began (ClickMeant), for buttons whose label and action
// change under the user's hand.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

class ImageButton : public wxControl {
 public:
  enum Align : int { kIconLeft = 0, kIconAbove = 1, kIconRight = 2, kIconBelow = 3 };

  ImageButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size);

  // Sets the icon by resource number (0 for none) and repaints.
  void SetIcon(int resource);
  // 0 to 3; 4 for another value, which changes nothing.
  int SetAlign(int align, bool repaint);
  // 0: pressed offset (1, 1); 1: (0, 2); 6 for another value.
  int SetPressedStyle(int style);
  void SetLabel(const wxString& label) override;

  // True when click (this class's wxEVT_BUTTON) was meant for label: the button showed it on the screen when the
  // click was pressed (for a double click, when its first press was), or the event came from elsewhere and carries
  // no label.
  static bool ClickMeant(const wxCommandEvent& click, const wxString& label);

  bool Hovering() const { return hover_; }
  bool Pressed() const { return pressed_; }
  // Where PlaceImage puts an image of size w x h into item, and the text area left beside it.
  wxRect PlaceImage(bool hasText, const wxRect& item, wxRect* textArea, int w, int h) const;

 protected:
  virtual void OnDrawBackground(wxDC& dc, const wxRect& rect);
  virtual void OnDrawBorder(wxDC& dc, const wxRect& rect);
  void DrawIconImage(wxDC& dc, bool hasText, const wxRect& item, wxRect* textArea);
  void DrawCaption(wxDC& dc, const wxString& text, const wxRect& textArea);
  void CancelHover();
  wxSize DoGetBestSize() const override;

  bool drawBorder_ = true;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  // What the user sees: the label last painted, or the label itself before the first paint.
  wxString ShownLabel() const;
  void Click(const wxString& meant);

  wxString paintedLabel_;
  bool painted_ = false;
  wxString pressedLabel_;
  bool hover_ = false;
  bool pressed_ = false;
  int align_ = kIconLeft;
  wxPoint pressedOffset_{1, 1};
  wxBitmap icon_;
};
