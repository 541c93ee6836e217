// What the windowed program asks of the desktop session: opening a file, folder or link with the desktop's
// opener, and the power and session actions after a run. Everything goes through DesktopServices so that tests
// put a recorder in its place; nothing in the tests ever reaches the real commands.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class PowerAction { kShutDown, kStandBy, kRestart, kLogOff };

// The command line that carries out a power action: systemctl poweroff, suspend or reboot, and loginctl
// terminate-session for the current session ($XDG_SESSION_ID), or terminate-user for this user without one.
std::vector<std::string> PowerCommand(PowerAction action);

// Starts argv[0] (looked up on the PATH) with argv, detached in a session of its own, its standard streams on
// /dev/null; nobody waits for it. False when it could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  // Opens a file, folder or web address with the desktop's opener (xdg-open). False when it could not start.
  virtual bool Open(const std::string& target) = 0;
  // Runs the power action's command. False when it could not start.
  virtual bool Power(PowerAction action) = 0;
};

// The real desktop of this session.
DesktopServices& SystemDesktop();

}  // namespace platform
