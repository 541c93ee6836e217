/*
 * Decides which colour and compression codes each output type offers. RuleForType picks a type's
 * colour list, compression list and quality switches. RuleForColor then gives the compressions
 * enabled for that type under one colour code, with a default. Both are fixed case chains, and
 * types not named keep their starting values.
 */
#include "gui/SettingsRules.h"

#include <algorithm>

#include "gui/ItemSettings.h"

namespace {

// One code for each colour position, 0 to 5.
const std::vector<int32_t> kAllColors = {0, 1, 2, 3, 4, 5};

bool In(int32_t v, std::initializer_list<int32_t> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

}  // namespace

// Starts with all six colours and the type's multipage flag, which no branch changes. For example,
// type 2 narrows colours to 0 and 2 and turns on JPEG quality. Types 9, 19 and 37 offer no colour
// at all. Each compression list keeps its order as given.
TypeRule RuleForType(int32_t type) {
  TypeRule r;
  r.colors = kAllColors;
  r.multipage = OutputTypeMultipage(type);
  if (type == 1) {
    r.colors = {1, 2, 3, 4, 5};
    r.compressions = {0, 1, 6};
  } else if (type == 2) {
    r.colors = {0, 2};
    r.jpegQuality = true;
  } else if (type == 5) {
    r.compressions = {0, 1, 6, 5, 4, 3, 2};
    r.compressionQuality = true;
  } else if (In(type, {6, 20})) {
    r.colors = {0, 1, 2};
  } else if (In(type, {8, 15, 23, 33, 42, 48})) {
    r.colors = {5};
  } else if (In(type, {9, 19, 37})) {
    r.colors.clear();
  } else if (In(type, {10, 11, 13, 14, 34, 47})) {
    r.colors = {0, 2};
  } else if (In(type, {12, 21, 41})) {
    r.colors = {2};
  } else if (type == 16) {
    r.compressions = {2, 7};
    r.compressionQuality = true;
  } else if (type == 17) {
    r.colors = {1, 2, 3, 4};
  } else if (type == 22) {
    r.colors = {1, 2};
  } else if (In(type, {24, 38, 46})) {
    r.colors = {0, 1, 2, 5};
  } else if (In(type, {28, 29})) {
    r.compressions = {0, 1, 6, 5, 2};
    r.compressionQuality = true;
  } else if (In(type, {30, 31})) {
    r.compressions = {0, 1, 6, 5, 2, 7};
    r.compressionQuality = true;
  } else if (type == 32) {
    r.colors = {1, 2, 5};
  } else if (type == 35) {
    r.colors = {1, 2, 3, 4, 5};
    r.compressions = {0, 6, 5};
  } else if (type == 39) {
    r.compressions = {0, 1, 6, 5, 4, 2, 7};
    r.compressionQuality = true;
  } else if (In(type, {40, 45, 49, 51})) {
    r.colors = {0};
  } else if (type == 43) {
    r.colors = {0, 2, 5};
  } else if (type == 44) {
    r.compressions = {6, 2};
    r.compressionQuality = true;
  }
  return r;
}

// Codes 0 and 0 are the full and gray pair, and 5 is black/white. Every result starts with
// compressions 0 and 1 and default -1. For example, type 5 with colour 5 gives 0,1,6,5,4 with
// default 4. Type 5 with colour 1 gives 0,1,3 with default 1. A negative colour adds nothing.
ColorRule RuleForColor(int32_t type, int32_t color) {
  const bool fullOrGray = color == 0 || color == 2;
  const bool blackWhite = color == 5;
  ColorRule r{{0, 1}, -1};
  auto add = [&r](std::initializer_list<int32_t> codes) { r.enabled.insert(r.enabled.end(), codes); };
  switch (type) {
    case 1:
      add({6});
      r.defaultCompression = 1;
      break;
    case 5:
      if (fullOrGray) {
        add({3, 2});
        r.defaultCompression = 2;
      } else if (blackWhite) {
        add({6, 5, 4});
        r.defaultCompression = 4;
      } else if (color >= 0) {
        add({3});
        r.defaultCompression = 1;
      }
      break;
    case 16:
      add({7});
      if (fullOrGray) add({2});
      r.defaultCompression = 7;
      break;
    case 28:
    case 29:
      add({6});
      if (fullOrGray) add({2});
      if (blackWhite) add({5});
      r.defaultCompression = 6;
      break;
    case 30:
    case 31:
      add({6, 7});
      if (fullOrGray) add({2});
      if (blackWhite) add({5});
      // Types 30 and 31 default to 0 for every colour, unlike 28 and 29, which default to 6.
      r.defaultCompression = 0;
      break;
    case 35:
      add({6});
      if (blackWhite) add({5});
      r.defaultCompression = 0;
      break;
    case 39:
      add({7, 6});
      if (fullOrGray) {
        add({2});
        r.defaultCompression = 2;
      } else if (blackWhite) {
        add({5, 4});
        r.defaultCompression = 4;
      } else if (color >= 0) {
        r.defaultCompression = 1;
      }
      break;
    case 44:
      add({6});
      if (fullOrGray) add({2});
      r.defaultCompression = 6;
      break;
    // Types without a case keep only 0 and 1, with default -1.
    default:
      break;
  }
  return r;
}
