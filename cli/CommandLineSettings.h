// Everything one run of vellumorcmd takes from its command line, with the defaults a run starts from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/ConverterTypes.h"

// Colour depth choices of -b: 3 and 7 are the gray variants of 4 and 8 bits.
enum DepthChoice : int32_t {
  kDepthBilevel = 1,
  kDepthGray4 = 3,
  kDepthColor4 = 4,
  kDepthGray8 = 7,
  kDepthColor8 = 8,
  kDepthTrueColor = 24,
};

// Compression -1 means "chosen by the depth when the PDF is converted".
constexpr int32_t kCompressionByDepth = -1;

struct CommandLineSettings {
  std::vector<std::string> inputItems;  // -i, in the order given
  std::string outputFolder;             // -o; empty: each PDF's own folder
  int32_t format = kFormatJpg;          // -t, an OutputFormatId
  std::string pageSelection;            // -e; empty: all pages
  int32_t depthChoice = kDepthTrueColor;
  int32_t compression = kCompressionByDepth;
  int32_t quality = 75;
  int32_t dpiX = 150;
  int32_t dpiY = 150;
  int32_t zoom = 100;
  int32_t resizeWidth = 0;  // 0: no resize
  int32_t resizeHeight = 0;
  int32_t rotation = 0;
  bool multipage = false;      // -m, meaningful with TIFF only
  bool subfolders = false;     // -d
  bool mirrorFolders = false;  // -#
  bool overwrite = false;      // -f
  // Passwords are kept whole: the converter takes them at any length.
  std::string firstPassword;   // -u
  std::string secondPassword;  // -n
  bool reportOn = true;        // -l off clears it
  std::string reportPath;      // -l; empty: the dated file
  bool finalMessage = true;    // -a clears it
  bool openOutputFolder = false;  // -v
  bool helpAsked = false;         // -?
};
