// Whole pages through the page renderer, as the converter renders them: a vector-heavy letter page (curves,
// fills under both rules, wide and dashed strokes with every cap and join, translucent shapes, clips, and a
// tiling-pattern fill) at 150 and 300 dpi, and the clip-stack page (thousands of saved states under a clip of
// thousands of curved subpaths) and the soft-mask page (one small image drawn 40 times through a huge one-bit
// soft mask) at 72 and 150 dpi. Reports pages per second and the process's peak resident
// memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "RenderedPage.h"
#include "tests/convert/GeneratedPages.h"

namespace {

// A small xorshift generator, so that the page is the same on every run.
struct Random {
  uint32_t s = 2463534242u;
  double Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return (s & 0xFFFFFF) / double(0x1000000);
  }
};

using generatedpages::Num;

std::string VectorContent() {
  Random r;
  std::string c;
  // Filled curved blobs, translucent through an ExtGState every fourth one.
  for (int i = 0; i < 600; ++i) {
    const double x = 20 + r.Next() * 560, y = 20 + r.Next() * 740, s = 5 + r.Next() * 40;
    c += Num(r.Next()) + " " + Num(r.Next()) + " " + Num(r.Next()) + " rg ";
    c += (i % 4 == 0) ? "/T gs " : "/O gs ";
    c += Num(x) + " " + Num(y) + " m ";
    c += Num(x + s) + " " + Num(y - s) + " " + Num(x + 2 * s) + " " + Num(y + s) + " " + Num(x + s) + " " +
         Num(y + 2 * s) + " c ";
    c += Num(x - s) + " " + Num(y + 3 * s) + " " + Num(x - 2 * s) + " " + Num(y) + " " + Num(x) + " " + Num(y) +
         " c ";
    c += (i % 2) ? "f " : "f* ";
  }
  c += "/O gs ";
  // Stroked polylines with every cap, join and a dash now and then.
  for (int i = 0; i < 800; ++i) {
    c += Num(r.Next() * 4) + " w " + std::to_string(i % 3) + " J " + std::to_string((i / 3) % 3) + " j ";
    c += (i % 5 == 0) ? "[6 3 1 3] 2 d " : "[] 0 d ";
    c += Num(r.Next()) + " " + Num(r.Next()) + " " + Num(r.Next()) + " RG ";
    double x = r.Next() * 612, y = r.Next() * 792;
    c += Num(x) + " " + Num(y) + " m ";
    for (int k = 0; k < 6; ++k) {
      x += (r.Next() - 0.5) * 80;
      y += (r.Next() - 0.5) * 80;
      c += Num(x) + " " + Num(y) + " l ";
    }
    c += "S ";
  }
  // Hairline grid under a circular clip.
  c += "q 306 396 m 506 396 506 596 306 596 c 106 596 106 396 306 396 c W n 0 w 0 G [] 0 d ";
  for (int i = 0; i <= 100; ++i) {
    c += Num(100 + 4 * i) + " 190 m " + Num(100 + 4 * i) + " 600 l ";
    c += "100 " + Num(190 + 4 * i) + " m 512 " + Num(190 + 4 * i) + " l ";
  }
  c += "S Q ";
  // A tiling-pattern fill over a band of the page.
  c += "q /Pattern cs /P scn 40 40 532 120 re f Q ";
  return c;
}

// A one-page PDF with the content, its graphics states and its pattern.
std::string VectorPdf() {
  const std::string cell = "0.2 0.4 0.8 rg 0 0 6 6 re f 0.9 0.5 0.1 rg 6 6 6 6 re f";
  return generatedpages::LetterPdf(
      VectorContent(),
      "<< /ExtGState << /T << /ca 0.5 /CA 0.5 >> /O << /ca 1 /CA 1 >> >> /Pattern << /P 5 0 R >> >>",
      {"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12 /Resources << >> "
       "/Length " + std::to_string(cell.size()) + " >>\nstream\n" + cell + "\nendstream"});
}

void BM_VectorPage(benchmark::State& state) { renderedpage::RenderPageRepeatedly(state, VectorPdf()); }

void BM_ClipStackPage(benchmark::State& state) {
  renderedpage::RenderPageRepeatedly(state, generatedpages::ClipStackPdf());
}

// A 2 x 2 image drawn 40 times through a 34,862 x 4,332 one-bit soft mask shown about 300 x 16 points large.
void BM_SoftMaskRepeatPage(benchmark::State& state) {
  renderedpage::RenderPageRepeatedly(state, generatedpages::SoftMaskRepeatPdf(34862, 4332, 40));
}

}  // namespace

BENCHMARK(BM_VectorPage)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipStackPage)->Arg(72)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftMaskRepeatPage)->Arg(72)->Arg(150)->Unit(benchmark::kMillisecond);
