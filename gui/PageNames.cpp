/*
 * Builds one PDF's page file names and the summary text of written files. Names start from the
 * PDF's stem or from the item's rename pattern, then OutputFileName gives them the output type's
 * extension. WrittenFilesText folds consecutive names in one folder into a first-to-last range.
 */
#include "gui/PageNames.h"

#include <cstdio>

#include "convert/ConverterFiles.h"
#include "convert/OutputNamePattern.h"
#include "platform/Folders.h"

// A dot at position 0 is not taken as an extension, so ".pdf" stays ".pdf", while "a.b.pdf" gives
// "a.b".
std::string PathStem(const std::string& path) {
  const std::string name = platform::FileNameOf(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string WithoutExtension(const std::string& path) { return platform::FolderOf(path) + PathStem(path); }

// Numbers are padded to four digits, so stem "scan" with j 12 gives "scan0012". From 10000 on, the
// number simply grows wider.
std::vector<std::string> OrdinalPageNames(const std::string& stem, int32_t count) {
  std::vector<std::string> names;
  for (int32_t j = 1; j <= count; ++j) {
    char number[32];
    snprintf(number, sizeof number, "%04d", j);
    names.push_back(stem + number);
  }
  return names;
}

// Renaming applies only when rename is exactly 1. Counter 7 with count 3 formats 7, 8 and 9. Both
// branches get their extension in the final pass.
std::vector<std::string> PageFileNames(const ItemSettings& item, const std::string& pdfPath, int32_t count) {
  std::vector<std::string> names;
  if (item.rename != 1) {
    names = OrdinalPageNames(PathStem(pdfPath), count);
  } else {
    OutputNamePattern pattern;
    pattern.SetSource(pdfPath, item.pattern);
    for (int32_t j = 0; j < count; ++j) names.push_back(pattern.Format(item.counter + j));
  }
  for (std::string& name : names) name = OutputFileName(name, item.type + 1);
  return names;
}

std::string WrittenName(const std::string& folder, const std::string& path) {
  return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
}

std::string WrittenFilesText(const std::string& prefix, const std::vector<std::string>& names,
                             const std::string& join) {
  std::string text;
  // Empty names are skipped. A run grows while the next name is non-empty and lies in the same
  // folder. Names beginning with "/" get no prefix.
  for (size_t first = 0; first < names.size();) {
    if (names[first].empty()) {
      ++first;
      continue;
    }
    const std::string folder = platform::FolderOf(names[first]);
    size_t last = first;
    while (last + 1 < names.size() && !names[last + 1].empty() && platform::FolderOf(names[last + 1]) == folder) {
      ++last;
    }
    if (!text.empty()) text += ", ";
    if (!names[first].starts_with('/')) text += prefix;
    text += first == last ? names[first] : WithoutExtension(names[first]) + join + platform::FileNameOf(names[last]);
    first = last + 1;
  }
  return text;
}
