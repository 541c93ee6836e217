// The files a run has begun and not finished (a temporary file being written, a name claimed by creating it empty),
// kept in a list that a signal handler can read: a second end signal ends the program at once, and removes them
// first so that nothing half-made stays behind. The list has fixed-size slots and no locks: a slot is filled and
// emptied outside the handler, and the handler only reads it and unlinks.
#pragma once

#include <string>

namespace platform {

enum class UnfinishedKind {
  kTemporary,  // removed whatever it holds
  kClaim,      // removed only while it is still an empty regular file: once filled it is someone's page
};

// One listed file, listed while the object lives (or until Forget).
class UnfinishedFile {
 public:
  UnfinishedFile() = default;
  ~UnfinishedFile() { Forget(); }
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;

  // Lists path (an absolute path, or one relative to a current folder that does not change), ending any earlier
  // listing of this object. False when the list is full or the path does not fit a slot: the file is then not
  // removed by a signal, only on the normal path.
  bool List(const std::string& path, UnfinishedKind kind);
  // Takes the file off the list, as soon as it is finished or removed on the normal path.
  void Forget();
  bool Listed() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

// Removes every listed file, a claim only while it is empty. Async-signal-safe: atomics, lstat and unlink only.
void RemoveUnfinishedFiles();

}  // namespace platform
