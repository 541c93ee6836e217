// The save question a worker asks of the window's thread: a worker whose stop flag is raised gives it up instead of
// waiting for a window that is itself waiting for the worker, and the question left queued then shows nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <wx/dialog.h>
#include <wx/frame.h>

#include "GuiEnvironment.h"
#include "gui/window/SaveNameDialog.h"

namespace {

TEST(SaveNameDialogTest, AStoppedWorkerGivesUpItsQuestion) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "owner");
  int shown = 0;
  ModalAnswerer answerer([&](wxDialog* dialog) {
    ++shown;
    dialog->EndModal(wxID_CANCEL);
    return true;
  });
  std::atomic<int> stop{0};
  std::string answer = "none yet";
  SaveNameAsker asker(frame);
  // The window's thread is busy elsewhere (here: sleeping, as a window joining its worker would be).
  std::thread worker([&] { answer = asker.AskFromWorker("/nowhere/a0001.png", 3, stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stop.store(1);
  worker.join();
  EXPECT_EQ(answer, "");
  Settle();
  EXPECT_EQ(shown, 0) << "the question left in the queue is not asked any more";
  frame->Destroy();
  Settle();
}

}  // namespace
