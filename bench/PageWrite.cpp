// The page writer's whole step from a rendered page to its file on disk, as the converter runs it for each page:
// colour steps, encoding and the file itself (written under a temporary name and renamed over the page's name,
// which the loop writes again and again, as -f does). PNG and the TIFF compressions by depth; pages per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ImagePage.h"
#include "convert/ConverterTypes.h"
#include "convert/PageWriter.h"
#include "platform/Paths.h"

namespace {

void BM_WritePage(benchmark::State& state, int32_t format, int32_t depth, int32_t compression) {
  const int dpi = static_cast<int>(state.range(0));
  auto page = MakeLetterPage(dpi);
  uint8_t* bmp = nullptr;
  int64_t size = 0;
  if (!page->EncodeMemory(&bmp, &size, kPixBMP)) {
    state.SkipWithError(page->GetLastError());
    return;
  }
  const std::string path = platform::TempDir() + "/bench_page_write_" + std::to_string(getpid());
  const int32_t width = static_cast<int32_t>(page->GetWidth());
  const int32_t height = static_cast<int32_t>(page->GetHeight());
  for (auto _ : state) {
    PageWriter writer;
    writer.Setup(width, height, depth, 0, 0, 0xFFFFFF, format, nullptr, bmp, size, 0, 0);
    writer.SetCompression(compression);
    writer.SetDpiX(dpi);
    writer.SetDpiY(dpi);
    if (writer.Write(path) != kConverterOk) state.SkipWithError("not written");
    writer.ReleaseTempFiles();
  }
  unlink(path.c_str());
  std::free(bmp);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(BM_WritePage, png_24, kFormatPng, 24, kCompressionNotSet)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePage, png_8, kFormatPng, 8, kCompressionNotSet)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePage, tif_jpeg_24, kFormatTif, 24, kCompressionJpeg)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePage, tif_lzw_8, kFormatTif, 8, kCompressionLzw)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePage, tif_g4_1, kFormatTif, 1, kCompressionGroup4)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePage, bmp_24, kFormatBmp, 24, kCompressionNotSet)->Arg(150)->Unit(benchmark::kMillisecond);
