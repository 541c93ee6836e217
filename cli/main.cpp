// vellumorcmd: converts the PDF files and folders named on its command line into image files.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Messages.h"
#include "cli/Program.h"
#include "convert/ConverterFiles.h"
#include "platform/EndSignals.h"
#include "platform/StandardDescriptors.h"

int main(int argc, char** argv) {
  // Before anything makes a descriptor: a standard descriptor the program was started without must not become the
  // end-signal pipe, or a file that messages are then written into.
  platform::OpenStandardDescriptors();
  // A closed standard output or error (piped into head) costs its messages, never the run's files.
  platform::IgnoreBrokenPipes();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Messages messages(std::cout, std::cerr);
  return RunProgram(args, GetProgramFolder(), messages);
}
