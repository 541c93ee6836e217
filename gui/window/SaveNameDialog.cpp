#include "gui/window/SaveNameDialog.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include <wx/filedlg.h>

#include "gui/BatchWorker.h"
#include "gui/window/AppContext.h"
#include "platform/Folders.h"

namespace {

struct Question {
  std::promise<std::string> answer;
  std::atomic<bool> abandoned{false};
};

// Runs ask on the window's thread and waits for its answer; an empty answer once stop is 1 or the window has gone
// with the question unasked.
std::string AskOnWindowThread(wxWindow* owner, const std::atomic<int>& stop, std::function<std::string()> ask) {
  auto question = std::make_shared<Question>();
  std::future<std::string> answer = question->answer.get_future();
  owner->CallAfter([question, ask = std::move(ask)] {
    if (question->abandoned.load()) return;
    question->answer.set_value(ask());
  });
  while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (stop.load() == 1) {
      question->abandoned.store(true);
      return std::string();
    }
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::string();
  }
}

}  // namespace

SaveNameAsker::~SaveNameAsker() {
  // Deleted at once, not left to the toolkit's idle time: the owner goes right after.
  if (wxFileDialog* dialog = dialog_.get()) delete dialog;
}

std::string SaveNameAsker::AskFromWorker(const std::string& existing, int32_t type, const std::atomic<int>& stop) {
  return AskOnWindowThread(owner_, stop, [this, existing, type] { return Ask(existing, type); });
}

std::string SaveNameAsker::Ask(const std::string& existing, int32_t type) {
  std::string filter = SaveFilterOf(type);
  // The toolkit's filter list ends without the empty pair.
  if (filter.size() > 2) filter.resize(filter.size() - 2);
  if (dialog_.get() == nullptr) {
    dialog_ = new wxFileDialog(owner_, kProgramCaption, "", "", "", wxFD_SAVE);
  }
  wxFileDialog* dialog = dialog_.get();
  dialog->SetWildcard(wxString::FromUTF8(filter));
  dialog->SetDirectory(wxString::FromUTF8(platform::FolderOf(existing)));
  dialog->SetFilename("");
  return dialog->ShowModal() == wxID_OK ? dialog->GetPath().utf8_string() : std::string();
}

bool ConfirmReplaceFromWorker(wxWindow* owner, const AppContext& context, const std::string& path,
                              const std::atomic<int>& stop) {
  const std::string yes = AskOnWindowThread(owner, stop, [&context, path] {
    const int answer = context.Message(path + " already exists.\nDo you want to replace it?",
                                       kMessageWarning | kMessageYesNo);
    return answer == kMessageYes ? std::string("yes") : std::string();
  });
  return !yes.empty();
}
