// What to do when a run has finished: nothing, a power or session action, ending the program, or opening the
// output folder.
#pragma once

#include <cstdint>
#include <string>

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
// folder. Ending the program does not return.
void PerformAfterAction(int32_t action, const std::string& folder, platform::DesktopServices& desktop);
