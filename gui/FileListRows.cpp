/*
 * Builds the text of a file list row's cells. The page count is probed by opening and closing a
 * converter handle, with no password first, then the password as the owner's, then as the user's.
 * The output preview counts the selected pages from the item's stored page count and joins the
 * first and last file names with "~", or gives the single multipage file's name.
 */
#include "gui/FileListRows.h"

#include <cstdio>

#include "convert/ConverterFiles.h"
#include "convert/ConverterHandle.h"
#include "convert/OutputNamePattern.h"
#include "convert/PageRangeParser.h"
#include "gui/PageNames.h"
#include "platform/Folders.h"

int32_t ProbePageCount(const std::string& path, const char* ownerPassword, const char* userPassword) {
  const int32_t handle = ConverterOpen(path.c_str(), ownerPassword, userPassword);
  // A handle of 0 or less is passed back as the result, so a refusal such as
  // kConverterPasswordRefused reaches the caller.
  if (handle <= 0) return handle;
  const int32_t count = ConverterPageCount(handle);
  ConverterClose(handle);
  return count;
}

int32_t ProbeWithPassword(const std::string& path, const std::string& password) {
  int32_t result = ProbePageCount(path, nullptr, nullptr);
  // A retry happens only after a password refusal; any other failure is returned at once.
  if (result == kConverterPasswordRefused) result = ProbePageCount(path, password.c_str(), nullptr);
  if (result == kConverterPasswordRefused) result = ProbePageCount(path, nullptr, password.c_str());
  return result;
}

std::string FileCellText(const std::string& path) {
  const std::string name = platform::FileNameOf(path);
  const std::string folder = platform::FolderOf(path);
  return folder.empty() ? name : name + "  (" + folder + ")";
}

std::string PageCountText(int32_t pageCount) {
  return pageCount == kConverterPasswordRefused ? "Restricted" : std::to_string(pageCount);
}

std::string RangeText(const ItemSettings& settings) {
  static const char* const kTexts[] = {"All Pages", "Even Pages", "Odd Pages", "First Page", "Last Page"};
  // selPages 0 to 4 index the fixed texts in that order; any other value shows the custom range as
  // typed.
  if (settings.selPages >= 0 && settings.selPages < 5) return kTexts[settings.selPages];
  return settings.pagecustom;
}

std::string PreviewOutputName(const ConversionItem& item) {
  const ItemSettings& s = item.settings;
  const int32_t count = item.pageCount;
  if (count < 1) return "";
  const std::string extension = OutputTypeExtension(s.type);
  std::string name = platform::FileNameOf(item.path);
  const size_t dot = name.rfind('.');
  // dot > 0 keeps a name whose only dot is its first character whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);

  int32_t n = 0;
  switch (static_cast<PageSelection>(s.selPages)) {
    case PageSelection::kAll:
      n = count;
      break;
    case PageSelection::kEven:
      // With 5 pages, even gives 5 / 2 = 2 and odd gives (5 + 1) / 2 = 3.
      n = count / 2;
      break;
    case PageSelection::kOdd:
      n = (count + 1) / 2;
      break;
    case PageSelection::kFirst:
    case PageSelection::kLast:
      n = 1;
      break;
    case PageSelection::kCustom: {
      PageRangeParser parser;
      // A range that fails to parse counts 0 pages, so the preview below is empty unless a single
      // page or all pages are chosen.
      n = parser.Parse(s.pagecustom.c_str(), count, true) ? parser.Count() : 0;
      break;
    }
  }
  if (s.multpage == 1 && OutputTypeMultipage(s.type)) return name + extension;
  const bool single = s.selPages == static_cast<int32_t>(PageSelection::kFirst) ||
                      s.selPages == static_cast<int32_t>(PageSelection::kLast);
  if (s.rename == 1) {
    // As the converter writes them: a pattern that ends in the extension keeps it.
    OutputNamePattern pattern;
    pattern.SetSource(item.path, s.pattern);
    const std::string first = OutputFileName(pattern.Format(s.counter), s.type + 1);
    if (single) return first;
    if (n < 1) return "";
    if (n == 1) return first;
    // With counter 1 and 3 pages, the names are formatted for 1 and 3; the first drops its
    // extension, giving "FIRST~LAST.EXT".
    return WithoutExtension(first) + "~" + OutputFileName(pattern.Format(s.counter + n - 1), s.type + 1);
  }
  char last[32];
  // The count is padded to four digits, so 12 pages give "0012".
  snprintf(last, sizeof last, "%04d", n);
  if (single) return name + "0001" + extension;
  if (s.selPages == static_cast<int32_t>(PageSelection::kAll)) return name + "0001~" + name + last + extension;
  if (n < 1) return "";
  if (n == 1) return name + "0001" + extension;
  return name + "0001~" + name + last + extension;
}
