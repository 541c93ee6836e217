// The conversion settings of one PDF in the windowed program (its pages, password, output type, colours,
// resolution, size, rotation, compression, quality, multipage TIFF and naming), their code sets, how defaults
// come from Settings.ini and how the settings become converter options.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/ConverterHandle.h"

class SettingsFile;

// Which pages of a document are converted.
enum class PageSelection : int32_t { kAll = 0, kEven = 1, kOdd = 2, kFirst = 3, kLast = 4, kCustom = 5 };

// Text limits of the text fields, where they are read from Settings.ini or edited.
inline constexpr size_t kItemTextLimit = 255;
inline constexpr size_t kSizeTypeLimit = 31;
inline constexpr size_t kColorTextLimit = 63;

struct ItemSettings {
  int32_t rename = 0;
  std::string pattern = "$F####";
  int32_t counter = 0;
  std::string password;
  int32_t selPages = 0;  // PageSelection
  std::string pagecustom;
  std::string sizetype = "A4";
  std::string scolor = "High Color (24bits)";
  int32_t sizecustom = 0;
  int32_t width = 594;
  int32_t height = 842;
  int32_t rotate = 0;
  int32_t xdpi = 120;
  int32_t ydpi = 120;
  int32_t type = 5;  // output type index: OutputFormatId - 1
  int32_t color = 0;
  int32_t jpg_pos = 75;
  int32_t compression = 2;
  int32_t tif_pos = 75;
  int32_t multpage = 0;
  int32_t cmyk = 0;

  bool operator==(const ItemSettings&) const = default;
};

// One PDF of a list with its settings.
struct ConversionItem {
  std::string path;
  int32_t pageCount = 0;
  int32_t processed = 0;
  ItemSettings settings;
};

// A colour choice: its text, depth and grayscale flag.
struct ColorChoice {
  const char* text;
  int32_t depth;
  bool grayscale;
};

// The six colour choices in their list order.
const std::vector<ColorChoice>& AllColorChoices();
// The choice whose text matches (without regard to case); any other text is 24 bits without grayscale.
ColorChoice ColorChoiceOf(const std::string& text);

// An output type is an OutputFormatId minus 1.
inline constexpr int32_t kOutputTypeCount = kFormatLast;
inline constexpr int32_t kTypeJpg = kFormatJpg - 1;
inline constexpr int32_t kTypeTif = kFormatTif - 1;
// The output type's name as listed ("BMP", ..., "VICA" for index 37), empty outside 0 to 51.
const char* OutputTypeName(int32_t type);
// The extension the conversion service gives files of the output type, with its dot (".bmp", ".tif").
std::string OutputTypeExtension(int32_t type);
// True when the output type can hold all pages of a PDF in one file (TIF only).
bool OutputTypeMultipage(int32_t type);

// A paper of the size list, in points taken as pixels.
struct PaperSize {
  const char* name;
  int32_t width;
  int32_t height;
};
const std::vector<PaperSize>& AllPaperSizes();

// The item group of Settings.ini read into settings; cmyk is read only when readCmyk (the file list keeps 0).
ItemSettings LoadItemDefaults(const SettingsFile& file, bool readCmyk);

// The converter options of an item in the order they are set: (option id, value).
std::vector<std::pair<int32_t, int32_t>> ItemOptions(const ItemSettings& item);
// Sets them on an open converter.
void ApplyItemOptions(ConverterHandle handle, const ItemSettings& item);

// The pages to convert of a document of pageCount pages: all, even, odd, first, last, or the custom list
// parsed with duplicates kept (a list that does not parse gives no page).
std::vector<int32_t> BuildPageList(const ItemSettings& item, int32_t pageCount);
