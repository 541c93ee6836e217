#include "cli/Messages.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr const char* kPrefix = "Vellumor Command Line: ";

constexpr const char* kOpener = "xdg-open";

// True when an executable of that name is in one of the folders of $PATH.
bool OnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  const std::string folders(path);
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

void Messages::Info(const std::string& text) { out_ << kPrefix << text << '\n' << std::flush; }
void Messages::Warning(const std::string& text) { err_ << kPrefix << text << '\n' << std::flush; }
void Messages::Error(const std::string& text) { err_ << kPrefix << text << '\n' << std::flush; }

void Messages::Usage() { out_ << UsageText() << std::flush; }

const char* Messages::UsageText() {
  return "Usage: vellumorcmd -i INPUT [-i INPUT ...] [options]\n"
         "Converts the pages of PDF files into image files.\n"
         "\n"
         "  -i PATH      a PDF file or a folder of PDFs (repeatable); quote paths with spaces\n"
         "  -o FOLDER    output folder (created when missing); default: each PDF's own folder\n"
         "  -t FORMAT    output format: bmp gif jpg png ico tif tga pcx wbmp wmf jp2 jpc pgx pnm ras jbg ska emf\n"
         "               and more; default jpg\n"
         "  -e PAGES     first, last, odd, even or a list such as 1,3,5-7; default all pages\n"
         "  -b DEPTH     1, 3 (4-bit gray), 4, 7 (8-bit gray), 8 or 24; default 24\n"
         "  -c NAME      compression: NONE LZW JPG PACKBITS G4 G3 RLE ZIP; default chosen by the depth\n"
         "  -q N         JPEG quality 1..100; default 75\n"
         "  -x N, -y N   horizontal and vertical resolution 72..600 dpi; default 150\n"
         "  -z N         zoom 50..200 percent; default 100\n"
         "  -w N, -h N   output width and height 10..5000 pixels (both needed)\n"
         "  -g N         rotation 0, 90, 180 or 270\n"
         "  -m           one multipage file per PDF (with -t tif)\n"
         "  -d           also take PDFs from subfolders of input folders\n"
         "  -#           with -d and -o: mirror the input folders' subfolders under the output folder\n"
         "  -f           overwrite existing files (default: the next free name_001)\n"
         "  -u PW, -n PW passwords; both orders are tried\n"
         "  -l FILE      report file; -l off writes none; default YEAR_MM_DD.log beside the program\n"
         "  -a           no final message\n"
         "  -v           open the output folder at the end\n"
         "  -?           this help\n"
         "\n"
         "Exit status: 0 every page converted, 1 some input or page failed, 2 nothing could run.\n";
}

bool HaveDesktop() { return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY"); }

bool OpenOnDesktop(const std::string& target) {
  if (!HaveDesktop() || !OnPath(kOpener)) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The child starts the opener in a session of its own and leaves at once, so the opener is nobody's child
    // here and nothing waits for it.
    setsid();
    const pid_t opener = fork();
    if (opener == 0) {
      const int devNull = open("/dev/null", O_RDWR);
      if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
      }
      execlp(kOpener, kOpener, target.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    _exit(opener < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
