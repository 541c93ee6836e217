// What the file list shows for a PDF: its page count found by opening it once, the page-range text and the
// preview of the output file names.
#pragma once

#include <cstdint>
#include <string>

#include "gui/ItemSettings.h"

// Opens path with the passwords, reads its page count and closes it: the count, or the negative open result.
int32_t ProbePageCount(const std::string& path, const char* ownerPassword, const char* userPassword);
// Probes with no password, then with password as the owner's, then as the user's.
int32_t ProbeWithPassword(const std::string& path, const std::string& password);

// Column texts of a row.
// The file column: the file's name first, then its folder, so that a narrow column still shows which file it is.
std::string FileCellText(const std::string& path);
std::string PageCountText(int32_t pageCount);  // "Restricted" for -4
std::string RangeText(const ItemSettings& settings);
// The names the item's pages will get, "FIRST~LAST.EXT" (empty when no page will be written).
std::string PreviewOutputName(const ConversionItem& item);
