#include "gui/window/ConverterApp.h"

#include <wx/msgdlg.h>

#include "convert/ConverterFiles.h"
#include "convert/OutsideConverter.h"
#include "gui/window/MainDialog.h"
#include "platform/Desktop.h"
#include "platform/EndSignals.h"
#include "platform/Folders.h"
#include "platform/InstanceLock.h"

wxIMPLEMENT_APP_NO_MAIN(ConverterApp);

std::function<int(const std::string&, int)> WxMessageBox() {
  return [](const std::string& text, int style) {
    long flags = 0;
    if (style & kMessageError) flags |= wxICON_ERROR;
    if (style & kMessageWarning) flags |= wxICON_WARNING;
    if (style & kMessageInformation) flags |= wxICON_INFORMATION;
    flags |= (style & kMessageOkCancel) ? wxOK | wxCANCEL : (style & kMessageYesNo) ? wxYES_NO : wxOK;
    const int answer = wxMessageBox(wxString::FromUTF8(text), kProgramCaption, flags, wxTheApp->GetTopWindow());
    switch (answer) {
      case wxCANCEL:
        return static_cast<int>(kMessageCancel);
      case wxYES:
        return static_cast<int>(kMessageYes);
      case wxNO:
        return static_cast<int>(kMessageNo);
      default:
        return static_cast<int>(kMessageOk);
    }
  };
}

bool ConverterApp::ClaimInstance(const std::string& programPath) {
  static platform::InstanceLock lock;
  std::string name = platform::FileNameOf(programPath);
  if (name.empty()) name = "vellumor";
  return lock.Acquire(name) || !lock.HeldElsewhere();
}

bool ConverterApp::OnInit() {
  SetAppName("vellumor");
  // A closed terminal or pipe on standard output or error must cost a message at most, never the run: the
  // toolkit's libraries may set this too, but the program does not rely on them.
  platform::IgnoreBrokenPipes();
  context_.settingsPath = ResolveSettingsPath(GetProgramFolder());
  context_.desktop = &platform::SystemDesktop();
  context_.messageBox = WxMessageBox();
  return true;
}

void ConverterApp::EndSession() {
  if (dialog_ != nullptr) dialog_->EndSession();
}

int ConverterApp::OnRun() {
  // From here on a log-off, a service manager, kill, Ctrl-C or a closed terminal closes the window as its close
  // button does, with the runs stopped at a page and their logs and the settings written; the program then ends
  // with 0 as after any close.
  platform::EndSignalWatcher signals;
  signals.Start([this](int) { CallAfter([this] { EndSession(); }); });
  Bind(wxEVT_END_SESSION, [this](wxCloseEvent&) { EndSession(); });
  LoadOutsideConverter();
  {
    MainDialog dialog(nullptr, context_);
    SetTopWindow(&dialog);
    dialog_ = &dialog;
    dialog.ShowModal();
    dialog_ = nullptr;
    SetTopWindow(nullptr);
  }
  UnloadOutsideConverter();
  return 0;
}
