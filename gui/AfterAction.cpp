/*
 * Carries out the choice made for a run's end. Power and session actions are passed to the desktop
 * services, ending the program goes through the caller's callback, and opening the output folder
 * goes to the desktop. EndRun flushes the run's log before any of these.
 */
#include "gui/AfterAction.h"

#include "gui/RunLog.h"
#include "platform/Desktop.h"

void PerformAfterAction(int32_t action, const std::string& folder, platform::DesktopServices& desktop,
                        const std::function<void()>& endProgram) {
  using platform::PowerAction;
  switch (static_cast<AfterAction>(action)) {
    case AfterAction::kShutDown:
      desktop.Power(PowerAction::kShutDown);
      break;
    case AfterAction::kStandBy:
      desktop.Power(PowerAction::kStandBy);
      break;
    case AfterAction::kRestart:
      desktop.Power(PowerAction::kRestart);
      break;
    case AfterAction::kLogOff:
      desktop.Power(PowerAction::kLogOff);
      break;
    case AfterAction::kExitProgram:
      // An empty callback makes this case do nothing, so the program keeps running.
      if (endProgram) endProgram();
      break;
    case AfterAction::kOpenOutput:
      if (!folder.empty()) desktop.Open(folder);
      break;
    case AfterAction::kNothing:
      break;
  }
}

void EndRun(RunLog& log, bool actionDue, int32_t action, const std::string& folder, platform::DesktopServices* desktop,
            const std::function<void()>& endProgram) {
  log.Flush();
  // The action is taken only when both conditions hold; the log has already been written either
  // way.
  if (actionDue && desktop != nullptr) PerformAfterAction(action, folder, *desktop, endProgram);
}
