// Fuzz target: vellumorcmd's command-line parser over one command line.
#include <string_view>

#include "FuzzSupport.h"
#include "cli/CommandLineParser.h"
#include "cli/CommandLineSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CommandLineSettings settings;
  CommandLineParser parser(settings);
  parser.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)parser.HasErrors();
  return 0;
}
