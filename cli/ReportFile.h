// The report of one vellumorcmd run: its lines collected while the batch runs (each ending CR LF), then appended
// in one write to the report file: the path given with -l, or a dated file in the program folder, or in the user's
// state folder when the program folder is not writable.
#pragma once

#include <string>

#include "platform/Time.h"

class Messages;

class ReportFile {
 public:
  // Appends text and CR LF.
  void AppendLine(const std::string& text);
  const std::string& Text() const { return text_; }

  // Appends the text to the report file and empties it. reportPath: the -l path, or empty for the dated file
  // "YEAR_MM_DD.log" in programFolder (which ends with "/"). Returns the file written, or empty when none could
  // be (told as a warning).
  std::string Write(const std::string& reportPath, const std::string& programFolder, Messages& messages);

  // "%d_%02d_%02d.log" of the date.
  static std::string DatedName(const platform::LocalTime& date);
  // $XDG_STATE_HOME/vellumor/ when that is an absolute path, else ~/.local/state/vellumor/.
  static std::string StateFolder();

 private:
  // Appends the text to path; false (with the reason in *reason) when the file does not open or the write fails.
  bool AppendTo(const std::string& path, std::string* reason) const;

  std::string text_;
};
