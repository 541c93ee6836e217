#include "gui/PageNames.h"

#include <cstdio>

#include "convert/OutputNamePattern.h"
#include "platform/Folders.h"

std::string PathStem(const std::string& path) {
  const std::string name = platform::FileNameOf(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::vector<std::string> OrdinalPageNames(const std::string& stem, int32_t count) {
  std::vector<std::string> names;
  for (int32_t j = 1; j <= count; ++j) {
    char number[32];
    snprintf(number, sizeof number, "%04d", j);
    names.push_back(stem + number);
  }
  return names;
}

std::vector<std::string> PageBaseNames(const ItemSettings& item, const std::string& pdfPath, int32_t count) {
  if (item.rename != 1) return OrdinalPageNames(PathStem(pdfPath), count);
  OutputNamePattern pattern;
  pattern.SetSource(pdfPath, item.pattern);
  std::vector<std::string> names;
  for (int32_t j = 0; j < count; ++j) names.push_back(pattern.Format(item.counter + j));
  return names;
}

std::string WrittenName(const std::string& folder, const std::string& path) {
  const std::string name = path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
  return platform::FolderOf(name) + PathStem(name);
}

std::string OutputRangeText(const std::string& folder, const std::vector<std::string>& names, bool pattern,
                            const std::string& extension) {
  if (names.empty()) return folder;
  const std::string first = (names.front().starts_with('/') ? std::string() : folder) + names.front();
  if (names.size() == 1) return first + extension;
  return first + (pattern ? "-" : " - ") + names.back() + extension;
}
