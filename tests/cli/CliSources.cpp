// vellumorcmd's sources, all but its entry point, built into this test program (the program is not part of the
// library the tests link).
#include "cli/BatchRunner.cpp"
#include "cli/CommandLineParser.cpp"
#include "cli/InputExpander.cpp"
#include "cli/Messages.cpp"
#include "cli/PageList.cpp"
#include "cli/Program.cpp"
#include "cli/ReportFile.cpp"
