// "Check for new version": fetches the latest version number from the update server when it opens and shows
// both versions, with a download link when the server's is newer.
#pragma once

#include <chrono>
#include <string>

#include <wx/dialog.h>

#include "gui/UpdateCheck.h"
#include "gui/window/AppContext.h"

class HyperlinkControl;
class wxStaticText;

class UpdateDialog : public wxDialog {
 public:
  enum : int { kOwnVersion = 1139, kLatestVersion = 1140, kMessage = 1141, kDownloadLink = 1142 };

  // Runs the check against server (empty: none) before the dialog is shown; the request runs on a thread of its
  // own while the program's windows keep painting under a busy cursor.
  UpdateDialog(wxWindow* parent, AppContext& context, const std::string& server,
               std::chrono::milliseconds timeout = kUpdateTimeout);

  std::string LatestText() const;
  std::string MessageText() const;
  HyperlinkControl* DownloadLink() const { return link_; }

 private:
  wxStaticText* latest_ = nullptr;
  wxStaticText* message_ = nullptr;
  HyperlinkControl* link_ = nullptr;
};
