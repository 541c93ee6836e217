// A file that replaces whatever is at a path whole or not at all: it is written under a temporary name of its own
// beside the path and put in its place only once complete, so the old file stays readable until then and a failed
// or interrupted write leaves it as it was. The new file grants nobody more than the old one until it is in place.
// It is renamed over the old one when it can be given all the old one had (owner, group, mode, access control
// list, extended attributes and labels), and else written into it, space reserved first.
#pragma once

#include <cstdio>
#include <string>

#include "platform/UnfinishedFiles.h"

// Creates a temporary file beside path, exclusively and readable and writable by its owner only, opened with mode
// in *file: "<path>.part<extension>" (or "<path>.NNN.part<extension>" when that name is taken), or, when that
// name is too long for the system, the same made from the start of path's file name (whole characters). The name
// made; empty, with errno set, when no file can be made there.
std::string CreateTemporaryBeside(const std::string& path, const std::string& extension, const char* mode,
                                  FILE** file);

// Puts the finished file temporary (made by CreateTemporaryBeside) in place of path. A regular file at path that
// the user may not write (root may write any) is not replaced: EACCES; nor is a named pipe, device or socket
// unless it is the user's own and the user may write it (EACCES or EPERM, platform::CheckReplaceable).
// Otherwise temporary first takes all the file there has (platform::TakeAttributes: owner and group, attributes
// and security labels, access control list, permission bits) and is renamed over it; a link there is replaced by
// the file, which gets the mode of a new file, as it does at a new name. Where temporary cannot be given all that,
// or the rename is refused (EPERM or EACCES, such as a sticky folder and a file of another user), and path is a
// regular file with no other name, temporary is copied into it instead (which keeps all it has) and removed, but
// only once the space for the whole copy is reserved. 0, or the system's error number with temporary left as it
// was and path as it was: the refusal, or why the copy could not be made (ENOSPC, EOPNOTSUPP for a file system
// that reserves nothing).
int ReplaceWithFile(const std::string& temporary, const std::string& path);

// Moves the finished file temporary, which could not take path's place, to the first free name numbered as
// FirstFreeName numbers them (fitting the system's limit), with the mode of a new file: the name it now has;
// temporary itself when no name could be taken.
std::string KeepUnderFreeName(const std::string& temporary, const std::string& path, const std::string& before,
                              const std::string& after);

class ReplacementFile {
 public:
  // The file that is to replace path. extension, when given (".eps"), ends the temporary name too, for a writer
  // that tells the format by the name's extension.
  explicit ReplacementFile(std::string path, std::string extension = std::string());
  // Removes the temporary file unless it was committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file (CreateTemporaryBeside) and opens it with mode. Nothing there is ever opened or
  // written over, a link neither. False when no file can be made there, the reason in LastError.
  bool Create(const char* mode);
  FILE* File() const { return file_; }
  const std::string& TemporaryPath() const { return temporary_; }
  const std::string& Path() const { return path_; }

  // Closes the file, with whatever it still buffers; false when a write or the close failed (the reason, when the
  // close gave one, in LastError). A writer that needs the file by its name (and opens it itself) closes it first.
  bool CloseFile();
  // Closes the file and puts it in place of the path (ReplaceWithFile): the name is replaced (a link by the file,
  // not the file the link leads to). False, with the temporary file removed and the path as it was, when either
  // fails; the system's error number is then in LastError.
  bool Commit();
  // As Commit, but a finished file that cannot take path's place (ReplaceWithFile refused it) is not lost: it is
  // kept whole under the first free name numbered with before and after (KeepUnderFreeName), which KeptPath then
  // gives, while LastError gives why path was not replaced. True only when the file is in place of path; false
  // with KeptPath empty when it is neither there nor kept (the temporary file is then removed).
  bool CommitOrKeep(const std::string& before, const std::string& after);
  // The name the file was kept under by the last CommitOrKeep; empty when it was not kept elsewhere.
  const std::string& KeptPath() const { return kept_; }
  // Removes the temporary file; the path stays as it was.
  void Discard();
  // The system's error number of the last failure; 0 when none, or when it gave none.
  int LastError() const { return error_; }
  // Records the error number of a write that failed on the way (the writer's own stream saw it).
  void SetError(int error) { error_ = error; }

 private:
  // Commit, and with before and after given, CommitOrKeep.
  bool Place(const std::string* before, const std::string* after);

  std::string path_;
  std::string extension_;
  std::string temporary_;
  std::string kept_;
  // The temporary file, for a second end signal to remove.
  platform::UnfinishedFile unfinished_;
  FILE* file_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
};
