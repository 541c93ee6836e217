// The names the two workers give the page files of one PDF and the "[Output]" log text that sums them up.
// Names carry no folder and no extension: the converter adds the format's extension itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/ItemSettings.h"

// The file name of a path without its folder and its last extension ("a.b.pdf" gives "a.b").
std::string PathStem(const std::string& path);

// STEM0001, STEM0002 and so on, count of them.
std::vector<std::string> OrdinalPageNames(const std::string& stem, int32_t count);

// The names of a PDF's pages by position in its page list: the item's name pattern from its counter on when
// renaming is set, else the ordinal names of the PDF's stem.
std::vector<std::string> PageBaseNames(const ItemSettings& item, const std::string& pdfPath, int32_t count);

// The name under which a file written at path goes into the names of folder's files, without its extension: the
// part after folder when it lies there, else the whole path (one picked in the save dialog).
std::string WrittenName(const std::string& folder, const std::string& path);

// "[Output]" text: the one file, or the first and last names joined by "-" (pattern names) or " - " (ordinal);
// the folder goes before the first name unless that is a whole path.
std::string OutputRangeText(const std::string& folder, const std::vector<std::string>& names, bool pattern,
                            const std::string& extension);
