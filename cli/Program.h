// One run of vellumorcmd from its arguments to its exit status: parse, expand the inputs, convert, report.
#pragma once

#include <string>
#include <vector>

class Messages;

// Exit statuses: every page of every input converted; some input or page failed; nothing could run (wrong options,
// no input, an invalid output folder).
enum ExitStatus : int {
  kExitConverted = 0,
  kExitSomethingFailed = 1,
  kExitNothingRan = 2,
};

// args: the program's arguments without its name. programFolder (ending with "/") holds help.html, the outside
// library and, by default, the report file.
int RunProgram(const std::vector<std::string>& args, const std::string& programFolder, Messages& messages);
