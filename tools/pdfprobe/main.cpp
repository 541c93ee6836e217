// pdfprobe: a test-only window into the engine, used to check it from outside before the converter exists.
// Sub-commands print plain text that tests compare.
#include <cstdio>
#include <cstring>

extern "C" const char* VellumorVersion();
int RunFontsCommand();

namespace {

int Usage() {
  std::fprintf(stderr, "usage: pdfprobe COMMAND [ARGS]\n  version    print the engine version\n"
               "  fonts      list the standard font files and the installed TrueType faces\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "version") == 0) {
    std::printf("vellumor %s\n", VellumorVersion());
    return 0;
  }
  if (std::strcmp(argv[1], "fonts") == 0) return RunFontsCommand();
  return Usage();
}
