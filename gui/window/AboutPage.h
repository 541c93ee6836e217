// Tab 4: where to find help and support, the help page, and the check for a newer version.
#pragma once

#include <chrono>
#include <string>

#include "gui/UpdateCheck.h"
#include "gui/window/PageBase.h"

class HyperlinkControl;

class AboutPage : public PageBase {
 public:
  enum : int {
    kTitle = 1004,
    kGroupSupport = 1023,
    kHomeLink = 1025,
    kMailLink = 1026,
    kHelp = 1028,
    kSupportText = 1114,
    kHomeLabel = 1115,
    kMailLabel = 1116,
    kCheckUpdates = 1137,
  };

  // Where the links of the page lead.
  static constexpr const char* kHomePage = "https://vellumor.example.org/";
  static constexpr const char* kSupportMail = "mailto:support@vellumor.example.org";

  AboutPage(wxWindow* parent, AppContext& context);

  // Opens help.html beside the program.
  void OpenHelp();
  // The update server's base address from Settings.ini, without a trailing "/".
  std::string UpdateServer() const;
  // How long "Check for Updates..." waits for the connection and for the answer (shorter in tests).
  void SetUpdateTimeout(std::chrono::milliseconds timeout) { updateTimeout_ = timeout; }

 private:
  std::chrono::milliseconds updateTimeout_ = kUpdateTimeout;
};
