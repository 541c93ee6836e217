// Glyph throughput of the font engine on a text-heavy page: a letter page at 150 dpi set in body text with
// headings and a few sizes of four installed fonts (TrueType, Type 1, OpenType CFF), every glyph drawn through
// the rasteriser's FillCharacter at its quarter-pixel position. Reports glyphs per second and the glyph cache
// hit rate; "Cold" starts a new engine (as a new document does) each page, "Uncached" renders every glyph
// through FreeType for comparison.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <sys/stat.h>

#include "engine/fonts/FontFileTrueType.h"
#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterFontEngine.h"
#include "engine/raster/RasterGlyphCache.h"
#include "engine/raster/RasterPattern.h"
#include "engine/raster/RasterRenderer.h"

namespace {

// A Letter page at 150 dpi: 8.5 x 11 inches gives 1275 x 1650 pixels, and kScale turns points into
// those pixels (150 / 72, about 2.08).
constexpr int32_t kPageWidth = 1275;
constexpr int32_t kPageHeight = 1650;
constexpr double kScale = 150.0 / 72.0;

// Read one character per pen position and cycled; spaces are skipped but still move the pen.
const char kText[] =
    "The quick brown fox jumps over the lazy dog while the committee reviews its annual report, "
    "noting that revenue grew by 4.5% (compared with 3.1% a year earlier) and that costs, mostly "
    "salaries and rent, stayed flat. Section 12(b) applies; see Appendix C for the full tables. ";

struct FontSpec {
  const char* path;
  bool type1;
  double size;  // points
};

// Slots 0 to 2 set the body lines and slot 3 the headings; the OpenType CFF file goes through the
// Type 1 loader (type1 true), and a file missing from the system leaves its slot and its lines
// empty.
const FontSpec kFonts[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false, 10},
    {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", false, 11},
    {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", true, 9},
    {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", true, 18},
};

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Character codes as Latin-1 names for the Type 1 loaders and as a Unicode cmap map for TrueType.
const char* const* Latin1Names() {
  // Built once into static storage, so the pointers stay valid while the engine holds them; only
  // codes 33 to 126 with a name here get one, and others such as '<' or '@' stay null.
  static const char* names[256] = {};
  static bool done = false;
  if (!done) {
    static std::string storage[256];
    for (int c = 33; c < 127; ++c) {
      static const char* const kPunct[] = {
          "exclam",     "quotedbl", "numbersign", "dollar",      "percent", "ampersand", "quotesingle", "parenleft",
          "parenright", "asterisk", "plus",       "comma",       "hyphen",  "period",    "slash"};
      static const char* const kDigits[] = {"zero", "one", "two",   "three", "four",
                                            "five", "six", "seven", "eight", "nine"};
      if (c >= 'A' && c <= 'Z') storage[c] = std::string(1, static_cast<char>(c));
      else if (c >= 'a' && c <= 'z') storage[c] = std::string(1, static_cast<char>(c));
      else if (c >= '0' && c <= '9') storage[c] = kDigits[c - '0'];
      else if (c <= '/') storage[c] = kPunct[c - 33];
      else if (c == ':') storage[c] = "colon";
      else if (c == ';') storage[c] = "semicolon";
      else continue;
      names[c] = storage[c].c_str();
    }
    done = true;
  }
  return names;
}

RasterCodeMap UnicodeMap(const char* path) {
  std::unique_ptr<FontFileTrueType> tt(FontFileTrueType::FromFile(path));
  RasterCodeMap map(CheckedAllocArrayOf<int>(256));
  // Keeps the last Windows Unicode cmap (platform 3, encoding 1); with none, or with no readable
  // file, every code maps to glyph 0.
  int cmap = -1;
  for (int i = 0; tt && i < tt->GetCmapCount(); ++i) {
    if (tt->GetCmapPlatform(i) == 3 && tt->GetCmapEncoding(i) == 1) cmap = i;
  }
  for (int c = 0; c < 256; ++c) map[c] = cmap >= 0 ? tt->MapCodeToGlyph(cmap, c) : 0;
  return map;
}

struct Page {
  // One page is kept for all passes and cleared only when built, so each pass draws over what the
  // earlier ones left.
  RasterBitmap bitmap{kPageWidth, kPageHeight, 1, kBgr8, true, true};
  RasterRenderer renderer{&bitmap, true, nullptr};
  Page() {
    const uint8_t white[3] = {255, 255, 255};
    renderer.Clear(white, 0);
    const uint8_t black[3] = {0, 0, 0};
    renderer.SetFillPattern(std::make_unique<RasterSolidColor>(black));
  }
};

struct Fonts {
  std::unique_ptr<RasterFontEngine> engine;
  RasterFontFile* files[4] = {};
  // Each font gets a device key numbered by its slot (1 to 4); a missing file leaves files[i]
  // null, and SetPage skips those lines.
  explicit Fonts(bool antiAlias = true) : engine(std::make_unique<RasterFontEngine>(true, false, antiAlias)) {
    for (int i = 0; i < 4; ++i) {
      const FontSpec& entry = kFonts[i];
      if (!Exists(entry.path)) continue;
      auto key = std::make_unique<RasterDeviceFontKey>(i + 1, 0);
      files[i] = entry.type1 ? engine->LoadType1Font(std::move(key), entry.path, false, Latin1Names())
                            : engine->LoadTrueTypeFont(std::move(key), entry.path, 0, false, UnicodeMap(entry.path), 256);
    }
  }
};

// Sets the page: body text in three fonts with a heading every 12 lines; returns the glyphs drawn.
int64_t SetPage(Fonts* fonts, RasterRenderer* renderer, bool uncached) {
  int64_t glyphs = 0;
  // Flips y and scales points to pixels: point y 760 lands 1650 - 760 * 150 / 72, about 67 pixels
  // from the top.
  const double ctm[6] = {kScale, 0, 0, -kScale, 0, kPageHeight};
  renderer->SetTransform(ctm);
  size_t pos = 0;
  for (double y = 760; y > 40; y -= 14) {
    const int line = static_cast<int>((760 - y) / 14);
    const int which = line % 12 == 0 ? 3 : line % 3;
    RasterFontFile* file = fonts->files[which];
    if (!file) continue;
    const double size = kFonts[which].size;
    const double t[4] = {size, 0, 0, size};
    RasterFont* font = fonts->engine->GetFont(file, t, ctm);
    // The pen moves half the size per character: 5 points at size 10, so 102 positions fit from x
    // 54 to below 560.
    const double advance = size * 0.5;
    for (double x = 54; x < 560; x += advance) {
      // pos carries over between lines, so each line continues the text; sizeof kText - 1 leaves
      // out the terminating null.
      const unsigned char c = static_cast<unsigned char>(kText[pos++ % (sizeof kText - 1)]);
      if (c == ' ') continue;
      if (uncached) {
        // Straight from FreeType each time, at the same quarter-pixel position.
        const double tx = ctm[0] * x + ctm[4];
        // The fractional pixel of x in quarters: tx = 120.6 gives fraction 2; y always uses
        // fraction 0.
        const int32_t fraction = static_cast<int32_t>((tx - static_cast<int32_t>(tx)) * 4);
        RasterGlyphBitmap g;
        if (font->MakeGlyph(c, fraction, 0, &g)) {
          renderer->FillGlyph(x, y, &g);
        }
      } else {
        renderer->FillCharacter(x, y, c, font);
      }
      // Counts every non-space position, also when MakeGlyph fails, so all three benchmarks count
      // the same glyphs per page.
      ++glyphs;
    }
  }
  return glyphs;
}

void Report(benchmark::State& state, int64_t glyphs, const Fonts& fonts) {
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
  int64_t hits = 0, misses = 0;
  // Adds up hits and misses over every font slot the engine has cached; the rate is left out when
  // no lookup was counted.
  for (int i = 0; i < RasterFontEngine::kFontSlots; ++i) {
    const RasterFont* font = fonts.engine->GetCachedFont(i);
    if (font && font->GetCache()) {
      hits += font->GetCache()->GetHits();
      misses += font->GetCache()->GetMisses();
    }
  }
  if (hits + misses > 0) state.counters["hit rate %"] = 100.0 * static_cast<double>(hits) / (hits + misses);
}

void BM_TextPage(benchmark::State& state) {
  const bool antiAlias = state.range(0) != 0;
  Page page;
  Fonts fonts(antiAlias);
  int64_t glyphs = 0;
  // The same engine serves every pass, so its glyph cache carries over from page to page.
  for (auto _ : state) glyphs += SetPage(&fonts, &page.renderer, false);
  Report(state, glyphs, fonts);
}
BENCHMARK(BM_TextPage)->Arg(1)->Arg(0)->ArgName("antiAlias");

void BM_TextPageCold(benchmark::State& state) {
  Page page;
  int64_t glyphs = 0;
  for (auto _ : state) {
    // A new engine each pass loads the fonts again, and that loading is timed with the drawing.
    Fonts fonts;
    glyphs += SetPage(&fonts, &page.renderer, false);
    // Called on every pass, so the hit rate left at the end is that of the last engine alone,
    // while glyphs/s covers all passes.
    Report(state, glyphs, fonts);
  }
}
BENCHMARK(BM_TextPageCold);

void BM_TextPageUncached(benchmark::State& state) {
  Page page;
  Fonts fonts;
  int64_t glyphs = 0;
  for (auto _ : state) glyphs += SetPage(&fonts, &page.renderer, true);
  // No hit rate here, since these glyphs never go through FillCharacter.
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextPageUncached);

}  // namespace
