// A text-heavy page: page 1 of the corpus's four-page LaTeX document (embedded Type 1 fonts, about 3,000
// glyphs) through the document, the interpreter and the raster device at 100 and 300 dpi. Reports glyphs per
// second and the glyph cache's hit rate over the fonts the engine holds at the end of each run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/ByteString.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/raster/RasterFont.h"
#include "engine/raster/RasterGlyphCache.h"
#include "engine/raster/RasterOutputDevice.h"

namespace {

std::string CorpusFile() {
  const char* shared = std::getenv("VELLUMOR_SHARED");
  return std::string(shared ? shared : "/work/shared") + "/corpus/sample-files/004-pdflatex-4-pages/pdflatex-4-pages.pdf";
}

class GlyphCountingDevice : public RasterOutputDevice {
 public:
  using RasterOutputDevice::RasterOutputDevice;
  int64_t glyphs = 0;
  void DrawGlyph(PdfGraphicsState* state, double x, double y, double dx, double dy, double ox, double oy,
                 uint32_t code, int n, const uint32_t* u, int un) override {
    ++glyphs;
    RasterOutputDevice::DrawGlyph(state, x, y, dx, dy, ox, oy, code, n, u, un);
  }
};

void BM_TextPage(benchmark::State& st) {
  PdfGlobalSettings::AddUser();
  {
    PdfDocument doc(new ByteString(CorpusFile().c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    if (!doc.IsOk()) {
      st.SkipWithError("corpus file missing");
    } else {
      const uint8_t white[3] = {255, 255, 255};
      GlyphCountingDevice device(kBgr8, 1, false, white, true, true);
      device.StartDocument(doc.GetXref());
      const double dpi = static_cast<double>(st.range(0));
      for (auto _ : st) doc.DisplayPage(&device, 1, dpi, dpi, 0, false, true, true, nullptr, nullptr);
      int64_t hits = 0, misses = 0;
      for (int32_t i = 0; i < RasterFontEngine::kFontSlots; ++i) {
        const RasterFont* font = device.GetFontEngine()->GetCachedFont(i);
        if (font && font->GetCache()) {
          hits += font->GetCache()->GetHits();
          misses += font->GetCache()->GetMisses();
        }
      }
      st.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(device.glyphs), benchmark::Counter::kIsRate);
      st.counters["cache hit %"] = hits + misses ? 100.0 * hits / double(hits + misses) : 0;
    }
  }
  PdfGlobalSettings::ReleaseUser();
}
BENCHMARK(BM_TextPage)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
