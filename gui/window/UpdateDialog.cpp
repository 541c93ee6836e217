/*
 * Builds the update-check dialog. The constructor runs the version fetch to completion first,
 * keeping the program's windows painted while it waits. DescribeUpdate then turns the answer into
 * texts, which fill fixed-position labels for both versions, a message and a download link. The
 * link is hidden when there is no link text, and LatestText and MessageText read the labels back
 * as UTF-8.
 */
#include "gui/window/UpdateDialog.h"

#include <future>
#include <memory>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "gui/window/HyperlinkControl.h"

namespace {

// Runs the fetch on a thread of its own; meanwhile the window thread handles paint, size and timer events but
// holds back the user's clicks and keys, so that nothing can close the page under the check.
UpdateAnswer FetchWhileWindowsPaint(const std::string& server, std::chrono::milliseconds timeout) {
  wxBusyCursor busy;
  std::future<UpdateAnswer> answer =
      std::async(std::launch::async, [server, timeout] { return FetchLatestVersion(server, timeout); });
  // When no event loop is running yet, a temporary one is created only so there is something to
  // yield through, and it is released when the function returns.
  std::unique_ptr<wxEventLoopBase> own;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop == nullptr) {
    own = std::make_unique<wxGUIEventLoop>();
    loop = own.get();
  }
  // The future is polled in 20 ms steps, with one yield after each unfinished wait.
  while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_TIMER);
  }
  return answer.get();
}

}  // namespace

UpdateDialog::UpdateDialog(wxWindow* parent, AppContext& context, const std::string& server,
                           std::chrono::milliseconds timeout)
    : wxDialog(parent, wxID_ANY, "Check for new version", wxDefaultPosition, wxSize(420, 190)) {
  SetBackgroundColour(*wxWHITE);
  // The fetch finishes before any child control exists, so every label is created with its final
  // text and nothing is updated afterwards.
  const UpdateTexts texts = DescribeUpdate(FetchWhileWindowsPaint(server, timeout), server);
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
