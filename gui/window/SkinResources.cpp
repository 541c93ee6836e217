/*
 * Decodes the PNG skin images compiled into the program into bitmaps on first request and caches
 * each result by resource number, so later lookups, misses included, skip both the table scan and
 * the decoding. AppIcon builds the program's icon from one of these bitmaps.
 */
#include "gui/window/SkinResources.h"

#include <map>

#include <wx/image.h>
#include <wx/mstream.h>

#include "gui/window/SkinData.h"

wxBitmap SkinBitmap(int id) {
  static std::map<int, wxBitmap> cache;
  auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  wxBitmap bitmap;
  for (int i = 0; i < kSkinImageCount; ++i) {
    if (kSkinImages[i].id != id) continue;
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(kSkinImages[i].data, kSkinImages[i].size);
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    if (image.IsOk()) bitmap = wxBitmap(image);
    break;
  }
  cache[id] = bitmap;
  return bitmap;
}

wxIcon AppIcon() {
  wxIcon icon;
  icon.CopyFromBitmap(SkinBitmap(skin::kAppIcon));
  return icon;
}
