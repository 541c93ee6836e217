// Geometry on whole Letter pages: quarter turns, free rotation and resampling, as the page writer runs them.
#include <benchmark/benchmark.h>

#include "ImagePage.h"

namespace {

void BM_RotateRight(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Each iteration gets a new result, so the timing also covers building and freeing the output
    // image.
    PixImage result;
    benchmark::DoNotOptimize(page->RotateRight(&result));
  }
}

void BM_RotateRight8(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  // The reduction runs once before timing, so the loop measures only the rotation of the 8-bit
  // page.
  page->DecreaseBpp(8, false, nullptr, 0);
  for (auto _ : state) {
    PixImage result;
    benchmark::DoNotOptimize(page->RotateRight(&result));
  }
}

void BM_Rotate30(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PixImage result;
    // Same page and output handling as BM_RotateRight, so the two differ only in the angle.
    benchmark::DoNotOptimize(page->Rotate(30, &result));
  }
}

// The page writer's resize: nearest pixel to 3/4 of the size.
void BM_ResampleNearest(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PixImage result;
    // At 150 dpi, 1275 x 1650 becomes 956 x 1237, with both products rounded down by integer
    // division.
    benchmark::DoNotOptimize(page->Resample(page->GetWidth() * 3 / 4, page->GetHeight() * 3 / 4, 1, &result));
  }
}

void BM_ResampleNearest8(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  page->DecreaseBpp(8, false, nullptr, 0);
  for (auto _ : state) {
    PixImage result;
    benchmark::DoNotOptimize(page->Resample(page->GetWidth() * 3 / 4, page->GetHeight() * 3 / 4, 1, &result));
  }
}

// The TIFF writer's resize: area averaging when a page shrinks.
void BM_ResampleAverage(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PixImage result;
    // Each side becomes a third: 1275 x 1650 shrinks to 425 x 550 at 150 dpi.
    benchmark::DoNotOptimize(page->Resample(page->GetWidth() / 3, page->GetHeight() / 3, 0, &result));
  }
}

void BM_ResampleBilinear(benchmark::State& state) {
  auto page = MakeLetterPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PixImage result;
    // This uses the same mode as the averaging case but enlarges: at 150 dpi, 1275 x 1650 grows to
    // 1593 x 2062.
    benchmark::DoNotOptimize(page->Resample(page->GetWidth() * 5 / 4, page->GetHeight() * 5 / 4, 0, &result));
  }
}

}  // namespace

// Arguments are dpi. At 600 the page is 5100 x 6600 pixels, sixteen times the pixel count at 150.
BENCHMARK(BM_RotateRight)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateRight8)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate30)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleNearest)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleNearest8)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleAverage)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleBilinear)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
