// vellumor: the windowed converter.
#include <wx/app.h>

#include "gui/window/ConverterApp.h"
#include "platform/StandardDescriptors.h"

int main(int argc, char** argv) {
  // Before the lock, the display connection or the end-signal pipe can take a closed standard descriptor's number
  // and have the toolkit's warnings written into it.
  platform::OpenStandardDescriptors();
  // A second copy steps aside silently, before it touches the display.
  if (!ConverterApp::ClaimInstance(argc > 0 ? argv[0] : "vellumor")) return 0;
  return wxEntry(argc, argv);
}
