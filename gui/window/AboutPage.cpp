/*
 * Builds the About tab with each control at a fixed position: the icon and an enlarged bold title,
 * a support box with two links, and two buttons. The links and the Help button open their targets
 * through the context's desktop services. Check for Updates reads the update server from
 * Settings.ini on every click and then shows the update dialog modally, using the page's timeout.
 */
#include "gui/window/AboutPage.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "gui/PathHelpers.h"
#include "gui/UpdateCheck.h"
#include "gui/window/UpdateDialog.h"
#include "gui/window/HyperlinkControl.h"
#include "gui/window/SkinResources.h"
#include "platform/Desktop.h"

AboutPage::AboutPage(wxWindow* parent, AppContext& context) : PageBase(parent, 152, context) {
  new wxStaticBitmap(this, wxID_ANY, SkinBitmap(skin::kAppIcon), wxPoint(28, 24));
  auto* title = new wxStaticText(this, kTitle, wxString::Format("%s %s", kProgramCaption, VELLUMOR_VERSION),
                                 wxPoint(90, 28));
  wxFont big = title->GetFont();
  big.SetPointSize(big.GetPointSize() + 6);
  big.MakeBold();
  title->SetFont(big);
  // The font change leaves the cached best size stale. Without this reset, the size below would be
  // measured in the old, smaller font.
  title->InvalidateBestSize();
  // The title is never smaller than 420 by 30, however short its text measures.
  title->SetSize(wxSize(std::max(title->GetBestSize().x, 420), std::max(title->GetBestSize().y, 30)));
  title->SetForegroundColour(wxColour(31, 61, 96));
  new wxStaticText(this, wxID_ANY, "Turns the pages of PDF documents into image files.", wxPoint(90, 60));

  new wxStaticBox(this, kGroupSupport, "Feedback and Support", wxPoint(12, 110), wxSize(569, 170));
  new wxStaticText(this, kSupportText, "We provide free technical support.", wxPoint(32, 140));
  new wxStaticText(this, kHomeLabel, "Home Page:", wxPoint(32, 176));
  auto* home = new HyperlinkControl(this, kHomeLink, "", wxPoint(140, 176), context_.desktop);
  home->SetURL(kHomePage);
  new wxStaticText(this, kMailLabel, "If you have any questions, please email to:", wxPoint(32, 212));
  auto* mail = new HyperlinkControl(this, kMailLink, "support@vellumor.example.org", wxPoint(32, 238),
                                    context_.desktop);
  mail->SetURL(kSupportMail);

  auto* help = new wxButton(this, kHelp, "Help", wxPoint(32, 300), wxSize(120, -1));
  auto* check = new wxButton(this, kCheckUpdates, "Check for Updates...", wxPoint(164, 300),
                             wxSize(180, help->GetSize().y));
  help->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenHelp(); });
  check->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The dialog is built on each click, so a server edited in Settings.ini takes effect at the
    // next check without a restart.
    UpdateDialog dialog(this, context_, UpdateServer(), updateTimeout_);
    dialog.ShowModal();
  });
}

std::string AboutPage::UpdateServer() const {
  std::string server = IniFile(context_.settingsPath).ReadString(SettingsFile::kSection, kUpdateServerKey, "", 255);
  while (!server.empty() && server.back() == '/') server.pop_back();
  return server;
}

void AboutPage::OpenHelp() {
  // Without desktop services, as in tests, the button does nothing.
  if (context_.desktop != nullptr) context_.desktop->Open(MakeProgramPath("help.html"));
}
