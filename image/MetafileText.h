// Text of the metafile player: a logical font is matched to an installed face (by family name, then by the
// usual stand-ins for the common Windows families), and strings become glyph outlines through FreeType, laid
// out in the font's own space: x to the right, y downward, the origin on the baseline where the text starts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/MetafileCanvas.h"

struct MetafileFont {
  std::u16string face;
  int32_t height = 0;      // below 0 the em size, above 0 the cell height, 0 a default size
  int32_t width = 0;       // average character width, 0 for the face's own
  int32_t escapement = 0;  // tenths of a degree, counter-clockwise
  int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
};

struct MetafileTextLayout {
  CanvasShape glyphs;
  double advance = 0;  // where the next text would start
  double ascent = 0;   // above the baseline
  double descent = 0;  // below it
};

class MetafileText {
 public:
  MetafileText();
  ~MetafileText();
  MetafileText(const MetafileText&) = delete;
  MetafileText& operator=(const MetafileText&) = delete;

  // Lays out the characters; dx, when not empty, gives each character's advance. False when no face loads.
  bool Layout(const MetafileFont& font, const std::u32string& text, const std::vector<double>& dx,
              MetafileTextLayout* out);

 private:
  struct Library;
  // The face for a font, loaded once; null when nothing installed fits.
  void* FaceFor(const MetafileFont& font);

  std::unique_ptr<Library> library_;
};
