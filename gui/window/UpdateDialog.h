// "Check for new version": fetches the latest version number from the update server when it opens and shows
// both versions, with a download link when the server's is newer.
#pragma once

#include <string>

#include <wx/dialog.h>

#include "gui/window/AppContext.h"

class HyperlinkControl;
class wxStaticText;

class UpdateDialog : public wxDialog {
 public:
  enum : int { kOwnVersion = 1139, kLatestVersion = 1140, kMessage = 1141, kDownloadLink = 1142 };

  // Runs the check against server (empty: none) before the dialog is shown.
  UpdateDialog(wxWindow* parent, AppContext& context, const std::string& server);

  std::string LatestText() const;
  std::string MessageText() const;
  HyperlinkControl* DownloadLink() const { return link_; }

 private:
  wxStaticText* latest_ = nullptr;
  wxStaticText* message_ = nullptr;
  HyperlinkControl* link_ = nullptr;
};
