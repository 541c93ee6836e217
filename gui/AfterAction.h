// What to do when a run has finished: nothing, a power or session action, ending the program, or opening the
// output folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class RunLog;

namespace platform {
class DesktopServices;
}

enum class AfterAction : int32_t {
  kNothing = 0,
  kShutDown = 1,
  kStandBy = 2,
  kRestart = 3,
  kLogOff = 4,
  kExitProgram = 5,
  kOpenOutput = 6,
};

// Carries out action (the value of "after"; any other value does nothing). Opening the output needs a non-empty
// folder. Ending the program goes through endProgram, which closes the window as its close button does (the pages
// write their settings back) and returns; the process is never ended from here, at once, losing them.
void PerformAfterAction(int32_t action, const std::string& folder, platform::DesktopServices& desktop,
                        const std::function<void()>& endProgram);

// The end of a worker's run: the run's log is written, then, when the run ended as one that takes it (actionDue:
// not stopped), the after-conversion action (none without a desktop). The log goes first, so that an action that
// ends the program or the session never costs the record the user asked for.
void EndRun(RunLog& log, bool actionDue, int32_t action, const std::string& folder, platform::DesktopServices* desktop,
            const std::function<void()>& endProgram);
