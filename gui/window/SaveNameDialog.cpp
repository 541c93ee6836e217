#include "gui/window/SaveNameDialog.h"

#include <chrono>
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

}  // namespace

std::string AskSaveNameFromWorker(wxWindow* owner, const std::string& existing, int32_t type,
                                  const std::atomic<int>& stop) {
  auto question = std::make_shared<Question>();
  std::future<std::string> chosen = question->answer.get_future();
  owner->CallAfter([owner, question, existing, type] {
    if (question->abandoned.load()) return;
    std::string filter = SaveFilterOf(type);
    // The toolkit's filter list ends without the empty pair.
    if (filter.size() > 2) filter.resize(filter.size() - 2);
    wxFileDialog dialog(owner, kProgramCaption, wxString::FromUTF8(platform::FolderOf(existing)), "",
                        wxString::FromUTF8(filter), wxFD_SAVE);
    question->answer.set_value(dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string());
  });
  while (chosen.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (stop.load() == 1) {
      question->abandoned.store(true);
      return std::string();
    }
  }
  try {
    return chosen.get();
  } catch (const std::future_error&) {
    // The window went with the question unasked.
    return std::string();
  }
}
