// vellumor: the windowed converter.
#include <wx/app.h>

#include "gui/window/ConverterApp.h"

int main(int argc, char** argv) {
  // A second copy steps aside silently, before it touches the display.
  if (!ConverterApp::ClaimInstance(argc > 0 ? argv[0] : "vellumor")) return 0;
  return wxEntry(argc, argv);
}
