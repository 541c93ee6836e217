/*
 * Formats every message as the fixed prefix, the text and a newline, sends information to the
 * output stream and warnings and errors to the error stream, and writes each through Put so that a
 * failing stream never stops the run. Usage prints the option summary as it stands, without the
 * prefix. Opening a target on the desktop first checks for a display variable and for the opener
 * on the path, then starts the opener detached.
 */
#include "cli/Messages.h"

#include <cstdlib>

#include "platform/Process.h"

namespace {

constexpr const char* kPrefix = "Vellumor Command Line: ";

constexpr const char* kOpener = "xdg-open";

// Writes text and flushes it. A stream that cannot take it (a pipe whose reader has gone) drops it: the run goes on,
// and the next message is tried again.
void Put(std::ostream& stream, const std::string& text) {
  stream << text << std::flush;
  // Clearing the failure bits lets the next message be tried; a stream left failed would skip
  // every later write.
  if (!stream) stream.clear();
}

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset, so a DISPLAY set to nothing does not pass for a desktop.
  return value && *value;
}

}  // namespace

void Messages::Info(const std::string& text) { Put(out_, std::string(kPrefix) + text + '\n'); }
void Messages::Warning(const std::string& text) { Put(err_, std::string(kPrefix) + text + '\n'); }
void Messages::Error(const std::string& text) { Put(err_, std::string(kPrefix) + text + '\n'); }

void Messages::Usage() { Put(out_, UsageText()); }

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
  // Both checks come before the start, so with no desktop or no opener the caller gets false and
  // can print the path instead, as RunProgram does for the output folder.
  if (!HaveDesktop() || !platform::ProgramOnPath(kOpener)) return false;
  return platform::StartDetached(kOpener, target);
}
