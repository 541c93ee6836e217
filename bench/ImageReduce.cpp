// Colour work on whole Letter pages: gray conversion, octree palettes and reduction to 8, 4 and 1 bits, as the
// page writer runs them.
#include <benchmark/benchmark.h>

#include "ImagePage.h"
#include "image/OctreeQuantizer.h"

namespace {

void BM_GrayScale(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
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
    OctreeQuantizer quantizer(256, 7);
    benchmark::DoNotOptimize(quantizer.ProcessImage(page->GetDib()));
    quantizer.SetColorTable(table);
  }
}

// The page writer's 8-bit step: octree palette, then reduction onto it.
void BM_ReduceTo8(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  OctreeQuantizer quantizer(256, 7);
  quantizer.ProcessImage(page->GetDib());
  RGBQUAD table[256] = {};
  quantizer.SetColorTable(table);
  for (auto _ : state) {
    state.PauseTiming();
    PixImage work(page.get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(work.DecreaseBpp(8, false, table, 256));
  }
}

void BM_ReduceTo4(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  OctreeQuantizer quantizer(16, 8);
  quantizer.ProcessImage(page->GetDib());
  RGBQUAD table[16] = {};
  quantizer.SetColorTable(table);
  for (auto _ : state) {
    state.PauseTiming();
    PixImage work(page.get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(work.DecreaseBpp(4, false, table, 16));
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

BENCHMARK(BM_GrayScale)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Octree256)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceTo8)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceTo4)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceTo1)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
