#include "gui/RunLog.h"

#include <cstdio>
#include <cstdlib>

#include "convert/ConverterFiles.h"
#include "gui/PathHelpers.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

std::string DefaultLogFolder(const std::string& programFolder) {
  if (!programFolder.empty() && platform::CheckWritableFolder(programFolder) == 0) return programFolder;
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string base =
      (state != nullptr && *state == '/') ? std::string(state) : platform::HomeDir() + "/.local/state";
  return WithTrailingSlash(base) + "vellumor/";
}

void RunLog::Configure(int enabled, const std::string& folder) {
  enabled_ = enabled;
  folder_ = folder;
}

void RunLog::AppendLine(const std::string& tag, const std::string& value) {
  buffer_ += tag;
  buffer_ += ": ";
  buffer_ += value;
  buffer_ += "\r\n";
}

std::string RunLog::FilePath(const platform::LocalTime& now) const {
  char name[64];
  snprintf(name, sizeof name, "%d_%02d_%02d.log", now.year, now.month, now.day);
  const std::string folder = folder_.empty() ? DefaultLogFolder(MakeProgramPath("")) : WithTrailingSlash(folder_);
  return folder + name;
}

void RunLog::Flush(const platform::LocalTime& now) {
  if (enabled_ == 1 && !buffer_.empty()) {
    const std::string path = FilePath(now);
    CreateDirectoryChain(path);
    // Only a regular file takes the lines: a named pipe at the log's name would hold the window until read, and a
    // link another user made in a shared folder would lead them (and root's run) wherever that user liked.
    if (FILE* f = platform::OpenRegularFileForAppending(path.c_str())) {
      fwrite(buffer_.data(), 1, buffer_.size(), f);
      fclose(f);
    }
  }
  buffer_.clear();
}

std::string RunLog::TimeText(const platform::LocalTime& t) {
  char text[64];
  snprintf(text, sizeof text, "%d/%02d/%02d %d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}
