// The skin bitmaps and icons by resource number, decoded once from the images compiled into the program.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

namespace skin {
// Resource numbers of the main window's skin, its tab buttons and the command buttons' icons.
enum : int {
  kAppIcon = 128,
  kMinimize = 130,
  kMinimizeHover = 131,
  kClose = 132,
  kCloseHover = 133,
  kTabMarker = 134,
  kBorderBottom = 135,
  kPanelLower = 136,
  kPanelUpper = 137,
  kBorderRight = 138,
  kBanner = 139,
  kIconConvert = 141,
  kIconRemove = 142,
  kIconDown = 143,
  kIconUp = 144,
  kIconAdd = 145,
  kIconStop = 146,
  kTab4 = 147,
  kTab4Hover = 148,
  kTab3Hover = 163,
  kTab3 = 164,
  kTab1 = 170,
  kTab1Hover = 171,
  kIconEdit = 184,
  kTab2Hover = 185,
  kTab2 = 186,
};
}  // namespace skin

// The bitmap of a resource number; an invalid bitmap for an unknown one.
wxBitmap SkinBitmap(int id);
// The program's icon.
wxIcon AppIcon();
