/*
 * Holds what an item's settings turn into. The colour and paper lists are built once on first use.
 * An output type becomes a converter format id by adding 1. Defaults come through SettingsFile's
 * checked reads. ItemOptions builds the ordered (option, value) pairs that ApplyItemOptions sets
 * one by one. BuildPageList turns a page selection and a page count into 1-based page numbers.
 */
#include "gui/ItemSettings.h"


#include "base/AsciiCase.h"
#include "convert/ConverterFiles.h"
#include "convert/OutputFormatTable.h"
#include "convert/PageRangeParser.h"
#include "gui/SettingsFile.h"

// Built once on first call. Index 0 is also the fallback that ColorChoiceOf returns.
const std::vector<ColorChoice>& AllColorChoices() {
  static const std::vector<ColorChoice> choices = {
      {"High Color (24bits)", 24, false},    {"256 Colorized (8bits)", 8, false}, {"256 Grayscale (8bits)", 8, true},
      {"16 Colorized (4bits)", 4, false},    {"16 Grayscale (4bits)", 4, true},   {"2 black/white (1bits)", 1, false},
  };
  return choices;
}

// First case-insensitive match wins. For example, "256 grayscale (8BITS)" gives depth 8 with
// grayscale set, while any unlisted text gives entry 0: 24 bits without grayscale.
ColorChoice ColorChoiceOf(const std::string& text) {
  for (const ColorChoice& c : AllColorChoices()) {
    if (EqualsIgnoringAsciiCase(c.text, text)) return c;
  }
  return AllColorChoices()[0];
}

// The range check comes before FindOutputFormat. Type 5, the default, looks up format id 6.
const char* OutputTypeName(int32_t type) {
  if (type < 0 || type >= kOutputTypeCount) return "";
  return FindOutputFormat(type + 1).listName;
}

std::string OutputTypeExtension(int32_t type) { return std::string(".") + FormatExtension(type + 1); }

// Types outside 0 to kOutputTypeCount-1 give false without a lookup.
bool OutputTypeMultipage(int32_t type) {
  return type >= 0 && type < kOutputTypeCount && FindOutputFormat(type + 1).multipage;
}

// Each entry is name, width, height. Ledger is the one entry wider than it is high.
const std::vector<PaperSize>& AllPaperSizes() {
  static const std::vector<PaperSize> papers = {
      {"A0", 2380, 3368}, {"A1", 1684, 2380}, {"A2", 1190, 1684},    {"A3", 842, 1190},
      {"A4", 594, 842},   {"A5", 420, 595},   {"A6", 298, 420},      {"B5", 500, 709},
      {"Letter", 612, 792}, {"Legal", 612, 1008}, {"Ledger", 1224, 792}, {"P11x17", 792, 1224},
  };
  return papers;
}

// Every value passes through SettingsFile, so a missing or out-of-range entry already arrives as
// the table default. cmyk stays 0 whatever the file holds unless readCmyk is set.
ItemSettings LoadItemDefaults(const SettingsFile& file, bool readCmyk) {
  using namespace setting;
  ItemSettings s;
  s.password = file.Text(kPassword);
  s.selPages = file.Int(kSelPages);
  s.pagecustom = file.Text(kPageCustom);
  s.sizecustom = file.Int(kSizeCustom);
  s.sizetype = file.Text(kSizeType);
  s.width = file.Int(kWidth);
  s.height = file.Int(kHeight);
  s.xdpi = file.Int(kXdpi);
  s.ydpi = file.Int(kYdpi);
  s.rotate = file.Int(kRotate);
  s.rename = file.Int(kRename);
  s.pattern = file.Text(kPattern);
  s.counter = file.Int(kCounter);
  s.type = file.Int(kType);
  s.color = file.Int(kColor);
  s.scolor = file.Text(kScolor);
  s.compression = file.Int(kCompression);
  s.multpage = file.Int(kMultpage);
  s.jpg_pos = file.Int(kJpgPos);
  s.tif_pos = file.Int(kTifPos);
  s.cmyk = readCmyk ? file.Int(kCmyk) : 0;
  return s;
}

// Pairs come out in the order they are set. Resize is added only when sizecustom is exactly 1, and
// rotation only when positive. For example, scolor "16 Grayscale (4bits)" with type 5 gives
// grayscale 1, depth 4, format 6, and quality from tif_pos, because tif_pos is used for every type
// except JPG.
std::vector<std::pair<int32_t, int32_t>> ItemOptions(const ItemSettings& item) {
  std::vector<std::pair<int32_t, int32_t>> options;
  if (item.sizecustom == 1) {
    options.emplace_back(kOptionResizeWidth, item.width);
    options.emplace_back(kOptionResizeHeight, item.height);
  }
  options.emplace_back(kOptionDpiX, item.xdpi);
  options.emplace_back(kOptionDpiY, item.ydpi);
  if (item.rotate > 0) options.emplace_back(kOptionRotation, item.rotate);
  const ColorChoice color = ColorChoiceOf(item.scolor);
  // A fresh converter starts in colour, so grayscale is only ever switched on.
  if (color.grayscale) options.emplace_back(kOptionGrayscale, 1);
  options.emplace_back(kOptionColorDepth, color.depth);
  options.emplace_back(kOptionCompression, item.compression);
  options.emplace_back(kOptionFormat, item.type + 1);
  options.emplace_back(kOptionQuality, item.type == kTypeJpg ? item.jpg_pos : item.tif_pos);
  return options;
}

void ApplyItemOptions(ConverterHandle handle, const ItemSettings& item) {
  // Each pair goes out in ItemOptions order, with null in both pointer arguments.
  for (const auto& [id, value] : ItemOptions(item)) ConverterSetOption(handle, id, nullptr, value, nullptr);
}

// Pages are 1-based, and a pageCount below 1 yields nothing. With 5 pages, even gives 2,4, odd
// gives 1,3,5, and last gives 5. A selPages outside 0 to 5 matches no case and also yields
// nothing.
std::vector<int32_t> BuildPageList(const ItemSettings& item, int32_t pageCount) {
  std::vector<int32_t> pages;
  if (pageCount < 1) return pages;
  switch (static_cast<PageSelection>(item.selPages)) {
    case PageSelection::kAll:
      for (int32_t p = 1; p <= pageCount; ++p) pages.push_back(p);
      break;
    case PageSelection::kEven:
      for (int32_t p = 2; p <= pageCount; p += 2) pages.push_back(p);
      break;
    case PageSelection::kOdd:
      for (int32_t p = 1; p <= pageCount; p += 2) pages.push_back(p);
      break;
    case PageSelection::kFirst:
      pages.push_back(1);
      break;
    case PageSelection::kLast:
      pages.push_back(pageCount);
      break;
    case PageSelection::kCustom: {
      PageRangeParser parser;
      if (parser.Parse(item.pagecustom.c_str(), pageCount, true)) {
        // Pages are taken until Next returns a value of 0 or less.
        for (int32_t p = parser.Next(); p > 0; p = parser.Next()) pages.push_back(p);
      }
      break;
    }
  }
  return pages;
}
