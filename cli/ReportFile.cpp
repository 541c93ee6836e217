/*
 * Collects report lines in memory and, in Write, appends them in one write to one file: the -l
 * path made absolute, or the dated name in the program folder, falling back to the same name in
 * the user's state folder. AppendTo creates the missing folders, opens the file through the
 * platform's regular-file check and turns each refusal or write error into a reason for the
 * warning.
 */
#include "cli/ReportFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/Messages.h"
#include "convert/ConverterFiles.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

void ReportFile::AppendLine(const std::string& text) {
  text_ += text;
  text_ += "\r\n";
}

std::string ReportFile::DatedName(const platform::LocalTime& date) {
  char name[64];
  // Month and day are padded to two digits, so month 3 is written as 03.
  std::snprintf(name, sizeof name, "%d_%02d_%02d.log", date.year, date.month, date.day);
  return name;
}

std::string ReportFile::StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // The base directory rules ignore a relative path in the variable.
  std::string folder = state && state[0] == '/' ? std::string(state) : platform::HomeDir() + "/.local/state";
  // A variable ending in "/" is not given a second one.
  if (folder.back() != '/') folder += '/';
  return folder + "vellumor/";
}

bool ReportFile::AppendTo(const std::string& path, std::string* reason) const {
  CreateDirectoryChain(path);
  // Appended to only when it is a regular file, in one open that never waits: a named pipe would hold the open,
  // and the run, until something read from it. A link is followed unless another user may have led it elsewhere.
  platform::AppendRefusal refusal = platform::AppendRefusal::kNone;
  FILE* file = platform::OpenRegularFileForAppending(path.c_str(), &refusal);
  if (!file) {
    const int error = errno;
    switch (refusal) {
      case platform::AppendRefusal::kNotRegular:
        *reason = "not a regular file";
        break;
      case platform::AppendRefusal::kForeignLink:
        *reason = std::string("a link that another user made in a shared folder is not followed: ") +
                  std::strerror(error);
        break;
      case platform::AppendRefusal::kNone:
        *reason = std::strerror(error);
        break;
    }
    return false;
  }
  const bool written = std::fwrite(text_.data(), 1, text_.size(), file) == text_.size();
  // errno is saved before fclose, which may change it; a failed write reports its own error, a
  // failed close the close's.
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    *reason = std::strerror(written ? errno : writeError);
    return false;
  }
  return true;
}

std::string ReportFile::Write(const std::string& reportPath, const std::string& programFolder, Messages& messages) {
  std::string written;
  std::string reason;
  if (!reportPath.empty()) {
    const std::string path = platform::AbsolutePath(reportPath);
    if (AppendTo(path, &reason)) {
      written = path;
    } else {
      messages.Warning("The report file " + path + " could not be written (" + reason + ").");
    }
  } else {
    const std::string name = DatedName(platform::CurrentLocalTime());
    const std::string beside = programFolder + name;
    // An empty program folder would give a relative path, so it goes straight to the state folder
    // with this reason.
    if (programFolder.empty()) reason = "the program folder is unknown";
    if (!programFolder.empty() && AppendTo(beside, &reason)) {
      written = beside;
    } else {
      const std::string fallback = StateFolder() + name;
      std::string fallbackReason;
      if (AppendTo(fallback, &fallbackReason)) {
        written = fallback;
        messages.Warning("The program folder is not writable (" + reason + "); the report is in " + fallback);
      } else {
        messages.Warning("The report could not be written to " + beside + " (" + reason + ") nor to " + fallback +
                         " (" + fallbackReason + ").");
      }
    }
  }
  // Emptied whether or not anything was written, so a second Write does not append the same lines
  // again.
  text_.clear();
  return written;
}
