// The files a run has begun and not finished (a temporary file being written, a name claimed by creating it empty),
// kept in a list that a signal handler can read: a second end signal ends the program at once, and removes them
// first so that nothing half-made stays behind. The list has fixed-size slots and no locks: a slot is filled and
// emptied outside the handler, and the handler only reads it and unlinks.
#pragma once

#include <cstdio>
#include <string>

#include "platform/Files.h"

namespace platform {

// Files listed at one time. A document being converted has up to a font engine's cached fonts' files (and the two
// of a font being loaded), a spilled page, the outside library's TIFF, a page's temporary file and its claimed
// name; the windowed program's workers a few more.
constexpr int kUnfinishedFileSlots = 128;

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

// A temporary file whose name passes from hand to hand (a font program written out for the font engine, a page
// spilled to disk, a TIFF for the outside library), listed by its path from its creation until
// RemoveTemporaryFile. Creates path exclusively (as CreateNewFile) and lists it, in one step for the end signals.
CreateResult CreateTemporaryFile(const std::string& path, const char* mode, FILE** file);
// Removes the file at path and takes it off the list, in one step for the end signals. A path that was not
// listed (the list was full) is only removed.
void RemoveTemporaryFile(const std::string& path);
// Files listed by CreateTemporaryFile and not yet removed, for tests.
int ListedTemporaryFiles();

// Removes every listed file, a claim only while it is empty. Async-signal-safe: atomics, lstat and unlink only.
void RemoveUnfinishedFiles();

}  // namespace platform
