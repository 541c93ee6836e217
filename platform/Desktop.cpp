/*
 * Turns power actions into systemctl or loginctl command lines and starts commands detached from
 * this process. The one SystemDesktopServices sends Open through xdg-open and Power through
 * PowerCommand, both via SpawnDetached, which reports only whether the program could be started,
 * never how it ended.
 */
#include "platform/Desktop.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace platform {

std::vector<std::string> PowerCommand(PowerAction action) {
  switch (action) {
    case PowerAction::kShutDown:
      return {"systemctl", "poweroff"};
    case PowerAction::kStandBy:
      return {"systemctl", "suspend"};
    case PowerAction::kRestart:
      return {"systemctl", "reboot"};
    case PowerAction::kLogOff: {
      const char* session = std::getenv("XDG_SESSION_ID");
      if (session != nullptr && *session != '\0') return {"loginctl", "terminate-session", session};
      // Without a session id, every session of this user, named by its numeric uid, is ended.
      return {"loginctl", "terminate-user", std::to_string(getuid())};
    }
  }
  // Reached only for a value outside the enumeration; the empty command makes SpawnDetached return
  // false.
  return {};
}

bool SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  // The pointers stay valid in the forked child, which has its own copy of argv's strings.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // An intermediate child starts the program in a new session and leaves at once, so the program is reparented
  // and never lingers as a zombie of ours.
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A program that ignores broken pipes for itself does not hand that on.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    // _exit skips the parent's atexit handlers and stdio flushing; the exit status carries whether
    // posix_spawnp succeeded.
    _exit(rc == 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // True only when the intermediate child exited normally with 0.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

class SystemDesktopServices : public DesktopServices {
 public:
  bool Open(const std::string& target) override {
    if (target.empty()) return false;
    return SpawnDetached({"xdg-open", target});
  }
  bool Power(PowerAction action) override { return SpawnDetached(PowerCommand(action)); }
};

}  // namespace

DesktopServices& SystemDesktop() {
  // Made on the first call, once, even when several threads call at the same time.
  static SystemDesktopServices desktop;
  return desktop;
}

}  // namespace platform
