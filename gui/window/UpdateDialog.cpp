#include "gui/window/UpdateDialog.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "gui/UpdateCheck.h"
#include "gui/window/HyperlinkControl.h"

UpdateDialog::UpdateDialog(wxWindow* parent, AppContext& context, const std::string& server)
    : wxDialog(parent, wxID_ANY, "Check for new version", wxDefaultPosition, wxSize(420, 190)) {
  SetBackgroundColour(*wxWHITE);
  const UpdateTexts texts = DescribeUpdate(FetchLatestVersion(server), server);
  new wxStaticText(this, wxID_ANY, "Your version is: ", wxPoint(24, 22));
  new wxStaticText(this, kOwnVersion, wxString::FromUTF8(texts.own), wxPoint(170, 22));
  new wxStaticText(this, wxID_ANY, "Current version is:", wxPoint(24, 48));
  latest_ = new wxStaticText(this, kLatestVersion, wxString::FromUTF8(texts.latest), wxPoint(170, 48));
  message_ = new wxStaticText(this, kMessage, wxString::FromUTF8(texts.message), wxPoint(24, 80));
  link_ = new HyperlinkControl(this, kDownloadLink, "", wxPoint(24, 104), context.desktop);
  if (texts.link.empty()) {
    link_->Hide();
  } else {
    link_->SetURL(texts.link);
    link_->SetLinkText(wxString::FromUTF8(texts.link));
  }
  auto* ok = new wxButton(this, wxID_OK, "OK", wxPoint(310, 136), wxSize(90, -1));
  ok->SetDefault();
}

std::string UpdateDialog::LatestText() const { return latest_->GetLabel().utf8_string(); }

std::string UpdateDialog::MessageText() const { return message_->GetLabel().utf8_string(); }
