// The rules of the settings dialog between output type, colours, compression and quality: which colour choices
// a type offers, which compression buttons and quality sliders it shows, and which compressions a colour allows
// with the one chosen by default.
#pragma once

#include <cstdint>
#include <vector>

struct TypeRule {
  std::vector<int32_t> colors;        // indices into AllColorChoices(), in list order; empty: the list is hidden
  std::vector<int32_t> compressions;  // CompressionCode of the buttons shown
  bool jpegQuality = false;           // the JPG quality slider and the "Quality" label
  bool compressionQuality = false;    // the quality slider of JPEG compression
  bool multipage = false;             // "Multiple page"
};

struct ColorRule {
  std::vector<int32_t> enabled;  // compressions enabled (None and LZW always are)
  int32_t defaultCompression;    // -1: unchanged
};

TypeRule RuleForType(int32_t type);
// color: the index of the chosen colour choice (not its place in the list).
ColorRule RuleForColor(int32_t type, int32_t color);
