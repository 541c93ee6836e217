// Colour work on whole Letter pages: gray conversion, octree palettes and reduction to 8, 4 and 1 bits, as the
// page writer runs them.
#include <benchmark/benchmark.h>

#include "ImagePage.h"
#include "image/OctreeQuantizer.h"

namespace {

void BM_GrayScale(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Only GrayScale is timed. The copy made while paused gives each call the 24-bit page again,
    // instead of the result of the previous iteration.
    state.PauseTiming();
    PixImage work(page.get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(work.GrayScale());
  }
}

void BM_Octree256(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  RGBQUAD table[256];
  for (auto _ : state) {
    // The quantizer is built inside the loop, so each iteration times a fresh tree: construction,
    // the pass over the page, and writing the palette into table.
    OctreeQuantizer quantizer(256, 7);
    benchmark::DoNotOptimize(quantizer.ProcessImage(page->GetDib()));
    quantizer.SetColorTable(table);
  }
}

// The page writer's 8- and 4-bit steps: an octree palette (256 colours of 7 bits, 16 of 8), then reduction
// onto it.
void BM_ReduceToOctree(benchmark::State& state, uint32_t bits, uint32_t colors, uint32_t colorBits) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  OctreeQuantizer quantizer(colors, colorBits);
  quantizer.ProcessImage(page->GetDib());
  // The palette is made once, outside timing. The zero fill means any entries the quantizer leaves
  // unwritten hold zeros rather than stack contents.
  RGBQUAD table[256] = {};
  quantizer.SetColorTable(table);
  for (auto _ : state) {
    state.PauseTiming();
    PixImage work(page.get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(work.DecreaseBpp(bits, false, table, colors));
  }
}

void BM_ReduceTo1(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    PixImage work(page.get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(work.DecreaseBpp(1, false, nullptr, 2));
  }
}

}  // namespace

// Arguments are dpi: 150, 300 and 600 give 1275 x 1650, 2550 x 3300 and 5100 x 6600 pixels, four
// times the pixels at each step.
BENCHMARK(BM_GrayScale)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Octree256)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReduceToOctree, 8, 8u, 256u, 7u)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReduceToOctree, 4, 4u, 16u, 8u)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceTo1)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
