// A file that replaces whatever is at a path whole or not at all: it is written under a temporary name of its own
// beside the path and renamed over it only once complete, so the old file stays readable until then and a failed
// or interrupted write leaves it as it was.
#pragma once

#include <cstdio>
#include <string>

#include "platform/UnfinishedFiles.h"

class ReplacementFile {
 public:
  // The file that is to replace path. extension, when given (".eps"), ends the temporary name too, for a writer
  // that tells the format by the name's extension.
  explicit ReplacementFile(std::string path, std::string extension = std::string());
  // Removes the temporary file unless it was committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file "<path>.part" (or "<path>.NNN.part" when that name is taken) exclusively, with the
  // mode bits of any output file, and opens it with mode. Nothing there is ever opened or written over, a link
  // neither. False when no file can be made there.
  bool Create(const char* mode);
  FILE* File() const { return file_; }
  const std::string& TemporaryPath() const { return temporary_; }
  const std::string& Path() const { return path_; }

  // Closes the file, with whatever it still buffers; false when a write or the close failed. A writer that needs
  // the file by its name (and opens it itself) closes it first.
  bool CloseFile();
  // Closes the file and renames it over the path: the name is replaced (a link by the file, not the file the link
  // leads to). False, with the temporary file removed and the path as it was, when either fails; the system's
  // error number is then in LastError.
  bool Commit();
  // Removes the temporary file; the path stays as it was.
  void Discard();
  int LastError() const { return error_; }

 private:
  std::string path_;
  std::string extension_;
  std::string temporary_;
  // The temporary file, for a second end signal to remove.
  platform::UnfinishedFile unfinished_;
  FILE* file_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
};
