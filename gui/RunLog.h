// The run log of a worker: lines "TAG: VALUE" with CR LF collected during a run and appended in one write at its
// end to the dated file "YEAR_MM_DD.log" in the log folder, when logging is switched on.
#pragma once

#include <string>

#include "platform/Time.h"

class RunLog {
 public:
  // The switch and folder in force (read from Settings.ini when the owning page is shown). An empty folder
  // stands for DefaultLogFolder of the program folder, the folder the options page shows for it.
  void Configure(int enabled, const std::string& folder);

  void AppendLine(const std::string& tag, const std::string& value);

  // Appends the collected lines to the file of the day `now` falls on, when logging is on, and empties them
  // in every case. Errors are ignored (the lines are lost).
  void Flush(const platform::LocalTime& now);
  void Flush() { Flush(platform::CurrentLocalTime()); }

  const std::string& Buffer() const { return buffer_; }
  // The file Flush writes for `now`.
  std::string FilePath(const platform::LocalTime& now) const;

  // The "[Time]" value, "YEAR/MM/DD H:MM:SS".
  static std::string TimeText(const platform::LocalTime& t);
  static std::string CurrentTimeText() { return TimeText(platform::CurrentLocalTime()); }

 private:
  int enabled_ = 0;
  std::string folder_;
  std::string buffer_;
};

// The folder of an empty log-folder setting: the program's folder when it is writable, else the user's state
// folder ($XDG_STATE_HOME/vellumor/, or ~/.local/state/vellumor/), as for Settings.ini. An installed program's
// folder is mostly read-only, and the log must still land somewhere the user can find it.
std::string DefaultLogFolder(const std::string& programFolder);

inline constexpr const char* kLogTime = "[Time]";
inline constexpr const char* kLogInput = "[Input]";
inline constexpr const char* kLogOutput = "[Output]";
inline constexpr const char* kLogState = "[State]";
// A file that could not be written (a page's, or a multipage file's that could not take its name), with the
// system's reason; between a PDF's "[Output]" and "[State]" lines.
inline constexpr const char* kLogError = "[Error]";
// What the renderer told about a page (a font whose text it left undrawn, pattern fills beyond its work bound),
// "page N: NOTICE"; after a PDF's "[Output]" line and before its "[Error]" lines.
inline constexpr const char* kLogNotice = "[Notice]";
