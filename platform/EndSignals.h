// The signals that ask a program to end (SIGTERM from a log-off, a service manager or kill; SIGINT from Ctrl-C;
// SIGHUP from a closed terminal), turned into a call the program answers in its own time, so that it can finish
// its work and write what a normal close writes. The handler only writes to a pipe; a thread of the watcher reads
// it and calls back. A second such signal while the program is still ending ends it at once, as without a watcher,
// after removing the files the run has left unfinished (platform/UnfinishedFiles.h).
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace platform {

class EndSignalWatcher {
 public:
  EndSignalWatcher() = default;
  ~EndSignalWatcher() { Stop(); }
  EndSignalWatcher(const EndSignalWatcher&) = delete;
  EndSignalWatcher& operator=(const EndSignalWatcher&) = delete;

  // Takes over the three signals, but for one that the program was started with ignored (nohup); onEnd(signal)
  // is called on the watcher's thread for the first that arrives.
  // False when another watcher runs or the pipe cannot be made (the signals then keep their default action).
  bool Start(std::function<void(int)> onEnd);
  // Gives the signals back their default action and ends the thread. A signal that arrives from now on ends the
  // program at once.
  void Stop();

 private:
  std::thread thread_;
  bool running_ = false;
};

// Holds the end signals back in the calling thread while it lives, so that a file's creation and its listing as
// unfinished (or its rename and its unlisting, or a copy into an older file) happen as one step for the handler:
// a signal that comes in between is taken when the hold ends. A second signal that another thread takes while a
// hold lasts ends the program when the last hold ends. For short steps only: the program does not end while a
// hold lasts.
class EndSignalsHeld {
 public:
  EndSignalsHeld();
  ~EndSignalsHeld();
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// A write to a pipe or socket whose reader is gone (standard output piped into head, which has exited) then fails
// with EPIPE, which the writer may drop, instead of ending the program with SIGPIPE in the middle of its files.
// For the whole process; programs call it first thing.
void IgnoreBrokenPipes();

}  // namespace platform
