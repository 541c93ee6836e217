#include "platform/EndSignals.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "platform/UnfinishedFiles.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The byte that tells the thread to end; signal numbers are never 0.
constexpr unsigned char kStopByte = 0;

// The pipe from the handler to the watcher's thread. It is made once and kept for the life of the process, so
// that a handler still running while a watcher stops never writes into a closed descriptor.
int gPipe[2] = {-1, -1};
// The write end while a watcher runs, for the handler; -1 otherwise.
std::atomic<int> gWriteEnd{-1};
// Set by the handler at the first signal: a second one takes the default action.
std::atomic<bool> gEnding{false};

void WriteByte(int fd, unsigned char byte) {
  ssize_t written;
  do {
    written = write(fd, &byte, 1);
  } while (written < 0 && errno == EINTR);
}

// Holds in force in any thread (EndSignalsHeld), the signal whose end waits for them, and the ends being tried: a
// hold in one thread keeps a signal that another thread takes from ending the program half-way through its step.
std::atomic<int> gHolds{0};
std::atomic<int> gDeferredEnd{0};
std::atomic<int> gEndsTried{0};

// Removes what the run has begun and not finished, then ends the program by the signal's own action.
void EndNow(int signal) {
  RemoveUnfinishedFiles();
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

// Ends the program for a deferred signal unless a hold is in force, which then ends it as the last hold ends. The
// try is announced before the holds are counted, and a hold counted before it waits for the tries to finish, so
// that either the try sees the hold or the hold sees the try: no step begins while the program ends.
void TryDeferredEnd() {
  gEndsTried.fetch_add(1);
  if (gHolds.load() == 0) {
    if (const int signal = gDeferredEnd.exchange(0)) EndNow(signal);
  }
  gEndsTried.fetch_sub(1);
}

void OnSignal(int signal) {
  const int saved = errno;
  if (gEnding.exchange(true)) {
    // Still ending after the first request: the user or the system insists. The program ends now, or when the
    // steps held in other threads are done.
    gDeferredEnd.store(signal);
    TryDeferredEnd();
  } else {
    const int fd = gWriteEnd.load();
    if (fd >= 0) WriteByte(fd, static_cast<unsigned char>(signal));
  }
  errno = saved;
}

// The signals a watcher took over. One the program was started with ignored (SIGHUP under nohup, SIGINT in a
// shell's background job) stays ignored: whoever started it asked that it not end on that signal.
bool gTaken[sizeof kSignals / sizeof kSignals[0]] = {};

sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

void SetAction(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (handler != SIG_DFL) {
      struct sigaction before = {};
      gTaken[i] = sigaction(kSignals[i], nullptr, &before) == 0 && before.sa_handler != SIG_IGN;
    }
    if (gTaken[i]) sigaction(kSignals[i], &action, nullptr);
  }
}

}  // namespace

bool EndSignalWatcher::Start(std::function<void(int)> onEnd) {
  if (running_ || gWriteEnd.load() >= 0) return false;
  if (gPipe[0] < 0 && pipe2(gPipe, O_CLOEXEC) != 0) {
    gPipe[0] = gPipe[1] = -1;
    return false;
  }
  gEnding.store(false);
  gWriteEnd.store(gPipe[1]);
  {
    // The thread never takes the signals (it starts with the mask of the thread that makes it): the handler runs
    // in the program's own threads, so in a program that writes its files from one thread it runs between two of
    // that thread's steps, never beside a rename.
    EndSignalsHeld held;
    thread_ = std::thread([readEnd = gPipe[0], onEnd = std::move(onEnd)] {
      for (;;) {
        unsigned char byte = kStopByte;
        const ssize_t got = read(readEnd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == kStopByte) break;
        onEnd(byte);
      }
    });
  }
  running_ = true;
  SetAction(OnSignal);
  return true;
}

void EndSignalWatcher::Stop() {
  if (!running_) return;
  SetAction(SIG_DFL);
  gWriteEnd.store(-1);
  WriteByte(gPipe[1], kStopByte);
  thread_.join();
  running_ = false;
}

EndSignalsHeld::EndSignalsHeld() {
  const sigset_t set = EndSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
  gHolds.fetch_add(1);
  // An end being tried in another thread may not have seen this hold: it is waited for (it ends the program, or
  // sees the hold and leaves the end to it).
  while (gEndsTried.load() != 0) sched_yield();
}

EndSignalsHeld::~EndSignalsHeld() {
  if (gHolds.fetch_sub(1) == 1 && gDeferredEnd.load() != 0) TryDeferredEnd();
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void IgnoreBrokenPipes() {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace platform
