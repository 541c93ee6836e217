/*
 * Matches a logical font to an installed face and turns a string into filled polygon outlines
 * through FreeType. Layout asks FaceFor for a face, then loads each glyph unscaled and walks its
 * outline through the four callbacks. The callbacks append closed figures to the layout through an
 * OutlineSink, which scales font units to the em, shifts them by the pen position and flips y
 * downward. Layout also advances the pen by the given dx or by the glyph advance, then adds
 * underline and strikeout bars. Library owns every loaded face; the per-font cache only points
 * into that set.
 */
#include "image/MetafileText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/SystemFonts.h"

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char keeps tolower defined for bytes above 0x7F; only ASCII letters
  // change.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    // Stops at the first NUL, so padding after a fixed-size face name is dropped.
    if (c == 0) break;
    // Any character outside ASCII becomes '?', so such a family name can only match through the
    // fallbacks below.
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

// The installed families that stand in for the common Windows ones.
const char* StandIn(const std::string& family) {
  static const std::pair<const char*, const char*> kStandIns[] = {
      {"times new roman", "liberation serif"}, {"times", "liberation serif"},         {"georgia", "liberation serif"},
      {"cambria", "liberation serif"},         {"courier new", "liberation mono"},    {"courier", "liberation mono"},
      {"consolas", "liberation mono"},         {"lucida console", "liberation mono"},
  };
  for (const auto& [windows, installed] : kStandIns)
    if (family == windows) return installed;
  // Any family not in the table, the empty name included, falls back to this one.
  return "liberation sans";
}

// Glyph outlines in font units, curves cut into short lines.
struct OutlineSink {
  // Figures are appended here; every callback after a move adds to the last figure.
  CanvasShape* shape;
  // scale turns font units into em units; x is the pen position where this glyph starts.
  double scale, x;
  // The previous end point in font units, which is where the next curve starts.
  FT_Vector last;
  // y is negated because outlines have y upward and the layout has y downward.
  CanvasPoint Map(const FT_Vector* v) const { return {x + v->x * scale, -v->y * scale}; }
  void Add(double px, double py) { shape->back().points.push_back({x + px * scale, -py * scale}); }
};

// Each contour starts a new closed figure. Returning 0 lets FreeType go on, and a nonzero value
// stops the decomposition.
int MoveTo(const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  CanvasFigure f;
  f.closed = true;
  f.points.push_back(s->Map(to));
  s->shape->push_back(std::move(f));
  s->last = *to;
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  // A line with no figure open has nowhere to go, so the walk is stopped.
  if (s->shape->empty()) return 1;
  s->shape->back().points.push_back(s->Map(to));
  s->last = *to;
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  if (s->shape->empty()) return 1;
  const FT_Vector p0 = s->last;
  // The quadratic curve is sampled at t = 1/8 to 1; t = 0 is left out because that point is
  // already in the figure. At t = 0.5 the weights are 0.25, 0.5 and 0.25 for start, control and
  // end.
  for (int i = 1; i <= 8; ++i) {
    const double t = i / 8.0, u = 1 - t;
    s->Add(u * u * p0.x + 2 * u * t * control->x + t * t * to->x,
           u * u * p0.y + 2 * u * t * control->y + t * t * to->y);
  }
  s->last = *to;
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  if (s->shape->empty()) return 1;
  const FT_Vector p0 = s->last;
  // Ten samples at t = 0.1 to 1. At t = 0.5 the Bernstein weights a, b, c, d are 1/8, 3/8, 3/8 and
  // 1/8.
  for (int i = 1; i <= 10; ++i) {
    const double t = i / 10.0, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    s->Add(a * p0.x + b * c1->x + c * c2->x + d * to->x, a * p0.y + b * c1->y + c * c2->y + d * to->y);
  }
  s->last = *to;
  return 0;
}

void AddBar(CanvasShape& shape, double x0, double x1, double y, double thickness) {
  CanvasFigure f;
  f.closed = true;
  // With y downward the bar runs from y down to y + thickness.
  f.points = {{x0, y}, {x1, y}, {x1, y + thickness}, {x0, y + thickness}};
  shape.push_back(std::move(f));
}

}  // namespace

struct MetafileText::Library {
  FT_Library ft = nullptr;
  // A failed load is stored as null, so the same file is not tried again.
  std::map<std::string, FT_Face> faces;   // by file path and index; null when the load failed
  // These point into faces and are never freed on their own.
  std::map<std::string, FT_Face> byFont;  // by requested family, weight and slant
  ~Library() {
    // Only faces is walked, because byFont holds the same handles and freeing both would release
    // them twice.
    for (auto& [key, face] : faces)
      if (face) FT_Done_Face(face);
    if (ft) FT_Done_FreeType(ft);
  }
};

MetafileText::MetafileText() : library_(std::make_unique<Library>()) {
  // Without a library FaceFor returns null, and Layout then returns false for every font.
  if (FT_Init_FreeType(&library_->ft) != 0) library_->ft = nullptr;
}

MetafileText::~MetafileText() = default;

void* MetafileText::FaceFor(const MetafileFont& font) {
  if (!library_->ft) return nullptr;
  // A weight of 600 or more counts as bold. The key folds every other weight into two classes,
  // e.g. bold italic Arial is "arial|bi" and regular Arial is "arial|".
  const bool bold = font.weight >= 600;
  const std::string family = Lower(Narrow(font.face));
  const std::string key = family + (bold ? "|b" : "|") + (font.italic ? "i" : "");
  // Null results are cached too, so a font that found no face is not searched again.
  if (auto found = library_->byFont.find(key); found != library_->byFont.end()) return found->second;
  // Best face of a family: the wanted weight and slant first.
  auto pick = [&](const std::string& want) -> const platform::InstalledFontFace* {
    const platform::InstalledFontFace* best = nullptr;
    int bestScore = -1;
    for (const platform::InstalledFontFace& f : platform::InstalledFontFaces()) {
      std::string name = Lower(f.name);
      // The suffixes come off in this order, so "Foo Bold Italic (TrueType)" becomes "foo", bold
      // and italic.
      if (name.size() > 11 && name.ends_with(" (truetype)")) name.resize(name.size() - 11);
      bool isItalic = false, isBold = false;
      if (name.ends_with(" italic")) name.resize(name.size() - 7), isItalic = true;
      if (name.ends_with(" bold")) name.resize(name.size() - 5), isBold = true;
      if (name != want) continue;
      // Weight outweighs slant: a bold upright face (2) beats a regular italic one (1) when bold
      // italic is asked for. On a tie the first face listed wins, because the test is strictly
      // greater.
      const int score = (isBold == bold ? 2 : 0) + (isItalic == font.italic ? 1 : 0);
      if (score > bestScore) best = &f, bestScore = score;
    }
    return best;
  };
  const platform::InstalledFontFace* face = family.empty() ? nullptr : pick(family);
  if (!face) face = pick(StandIn(family));
  if (!face) face = pick("dejavu sans");
  FT_Face loaded = nullptr;
  if (face) {
    // One file can hold several faces, so the path and the index together name a face.
    const std::string fileKey = face->path + "#" + std::to_string(face->faceIndex);
    auto it = library_->faces.find(fileKey);
    if (it == library_->faces.end()) {
      if (FT_New_Face(library_->ft, face->path.c_str(), face->faceIndex, &loaded) != 0) loaded = nullptr;
      library_->faces[fileKey] = loaded;
    } else {
      loaded = it->second;
    }
  }
  library_->byFont[key] = loaded;
  return loaded;
}

bool MetafileText::Layout(const MetafileFont& font, const std::u32string& text, const std::vector<double>& dx,
                          MetafileTextLayout* out) {
  auto face = static_cast<FT_Face>(FaceFor(font));
  // A zero em would divide by zero in the scales below.
  if (!face || face->units_per_EM == 0) return false;
  // The cell is ascender minus descender in font units (the descender is negative). Example: 1854
  // and -434 give 2288.
  const double cell = std::max(1.0, static_cast<double>(face->ascender - face->descender));
  double em;
  // A negative height is the em itself. A positive one is the cell height: with 2048 units per em
  // and a cell of 2288, height 20 gives em = 20 * 2048 / 2288 ≈ 17.9. Zero is treated as a cell
  // height of 16.
  if (font.height < 0)
    em = -static_cast<double>(font.height);
  else if (font.height > 0)
    em = static_cast<double>(font.height) * face->units_per_EM / cell;
  else
    em = 16 * face->units_per_EM / cell;
  const double scale = em / face->units_per_EM;
  double scaleX = scale;
  if (font.width > 0) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // scaleX makes the face's average character width equal the asked width, e.g. width 10 over an
    // average of 904 units gives about 0.011 per unit.
    if (os2 && os2->xAvgCharWidth > 0) scaleX = font.width / static_cast<double>(os2->xAvgCharWidth);
  }
  out->ascent = face->ascender * scale;
  // The descender is negative in font units, so the stored descent is positive.
  out->descent = -face->descender * scale;
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  double x = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A character the face lacks maps to glyph 0.
    const FT_UInt glyph = FT_Get_Char_Index(face, text[i]);
    double advance = 0;
    // NO_SCALE keeps the outline and metrics in font units, which the sink and scaleX expect. A
    // glyph that fails to load adds nothing and advances by 0 unless dx gives a value.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0) {
      advance = face->glyph->metrics.horiAdvance * scaleX;
      if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The outline in font units, stretched to the asked width and slanted for a missing italic.
        FT_Outline& outline = face->glyph->outline;
        if (font.italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC)) {
          // The matrix is 16.16 fixed point: x' = x + 0.21875 y, so points lean right as they
          // rise.
          FT_Matrix slant{0x10000, 0x3800, 0, 0x10000};
          FT_Outline_Transform(&outline, &slant);
        }
        OutlineSink sink{&out->glyphs, scale, x, {0, 0}};
        const size_t first = out->glyphs.size();
        FT_Outline_Decompose(&outline, &funcs, &sink);
        // The sink used the vertical scale; the x offsets from the pen are stretched by scaleX /
        // scale around this glyph's origin.
        if (scaleX != scale)
          for (size_t f = first; f < out->glyphs.size(); ++f)
            for (CanvasPoint& p : out->glyphs[f].points) p.x = x + (p.x - x) * scaleX / scale;
      }
    }
    // dx entries override the advance; characters past the end of dx use their own advance.
    x += i < dx.size() ? dx[i] : advance;
  }
  out->advance = x;
  // The thickness is at least one unit, so a face with no thickness still draws a visible bar.
  const double thickness = std::max(1.0, face->underline_thickness * scale);
  // underline_position is usually below the baseline (negative), so negating it gives a positive y
  // under the text.
  if (font.underline) AddBar(out->glyphs, 0, x, -face->underline_position * scale, thickness);
  // The strikeout sits at 30% of the ascent above the baseline, a negative y.
  if (font.strikeout) AddBar(out->glyphs, 0, x, -out->ascent * 0.3, thickness);
  return true;
}
