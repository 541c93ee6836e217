// A text that acts as a web link: link-coloured, underlined while the pointer is over it, a hand cursor, the
// target as its tooltip; a click opens the target on the desktop, after which it shows in the visited colour, and
// tells its parent with EVT_HYPERLINK_CLICKED.
#pragma once

#include <string>

#include <wx/control.h>

namespace platform {
class DesktopServices;
}

// Sent to the parent after a click; GetString() is the target.
wxDECLARE_EVENT(EVT_HYPERLINK_CLICKED, wxCommandEvent);

class HyperlinkControl : public wxControl {
 public:
  HyperlinkControl(wxWindow* parent, int id, const wxString& text, const wxPoint& pos,
                   platform::DesktopServices* desktop);

  // Sets the target (and the tooltip); an empty text shows the target.
  void SetURL(const std::string& target);
  const std::string& URL() const { return target_; }
  void SetLinkText(const wxString& text);
  bool Visited() const { return visited_; }
  bool Hovering() const { return hover_; }
  // Opens the target as a click does.
  void OnClicked();

  static const wxColour kLinkColour;
  static const wxColour kVisitedColour;
  static const wxColour kHoverColour;

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void OnPaint(wxPaintEvent& event);
  void PositionWindow();

  platform::DesktopServices* desktop_;
  std::string target_;
  bool hover_ = false;
  bool visited_ = false;
};
