// One run of vellumorcmd from its arguments to its exit status: parse, expand the inputs, convert, report.
#pragma once

#include <string>
#include <vector>

class Messages;

// Exit statuses: every page of every input converted; some input or page failed; nothing could run (wrong options,
// no input, an invalid output folder); ended by a signal.
enum ExitStatus : int {
  kExitConverted = 0,
  kExitSomethingFailed = 1,
  kExitNothingRan = 2,
  // Ended by a signal before its end: this plus the signal's number, as a shell reports a program a signal ended.
  kExitEndSignal = 128,
};

// args: the program's arguments without its name. programFolder (ending with "/") holds help.html, the outside
// library and, by default, the report file.
int RunProgram(const std::vector<std::string>& args, const std::string& programFolder, Messages& messages);
