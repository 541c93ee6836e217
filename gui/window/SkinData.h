// The skin bitmaps and icons compiled into the program (PNG files of gui/skin/, drawn by make_skin.py).
#pragma once

#include <cstddef>

struct SkinImage {
  int id;  // the resource number the windows ask for
  const unsigned char* data;
  size_t size;
};

extern const SkinImage kSkinImages[];
extern const int kSkinImageCount;
