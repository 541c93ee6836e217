// Rendering pages with pdfprobe and with MuPDF and comparing them through the helper under tools/compare.
#pragma once

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace rendercompare {

inline const char kPython[] = "/usr/bin/python3";

// pdfprobe, built beside the test program.
inline std::string Pdfprobe() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1) + "pdfprobe";
}

struct Limits {
  double maxMean = 3.0;
  double maxFraction = 0.02;
};

// Runs the helper over the pages ("file.pdf:page"); true when every page is close. *out gets its lines.
inline bool RenderCompare(const std::vector<std::string>& pages, int dpi, bool stripText, const Limits& limits,
                          std::string* out) {
  std::string command = std::string(kPython) + " '" + testsupport::SourceDir() +
                        "/tools/compare/render_compare.py' --pdfprobe '" + Pdfprobe() + "' --dpi " +
                        std::to_string(dpi) + " --max-mean " + std::to_string(limits.maxMean) + " --max-fraction " +
                        std::to_string(limits.maxFraction) + (stripText ? " --strip-text" : "");
  for (const std::string& p : pages) command += " '" + p + "'";
  return testsupport::RunCommand(command + " 2>&1", out) == 0;
}

}  // namespace rendercompare
