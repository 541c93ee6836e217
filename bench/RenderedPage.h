// Renders a generated one-page PDF through the page renderer, as the converter does, once per benchmark
// iteration; reports pages per second, the page size and the process's peak resident memory.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "convert/PageRenderer.h"

namespace renderedpage {

inline std::string WritePdf(const std::string& pdf) {
  char path[] = "/tmp/vellumor-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  const bool ok = write(fd, pdf.data(), pdf.size()) == static_cast<ssize_t>(pdf.size());
  close(fd);
  return ok ? path : "";
}

inline double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// The resolution is the benchmark's argument.
inline void RenderPageRepeatedly(benchmark::State& state, const std::string& pdf) {
  const int dpi = static_cast<int>(state.range(0));
  const std::string path = WritePdf(pdf);
  PageRenderer renderer;
  if (path.empty() || renderer.Open(path.c_str(), nullptr, nullptr) != 1 ||
      renderer.SetOption(kRendererResolution, dpi, dpi) != 1) {
    state.SkipWithError("cannot open the generated page");
    return;
  }
  int32_t size = 0;
  for (auto _ : state) {
    if (renderer.RenderPage(1) != 1) {
      state.SkipWithError("page not rendered");
      break;
    }
    benchmark::DoNotOptimize(renderer.GetImage(&size));
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakResidentMegabytes();
  state.counters["width"] = renderer.GetRenderedWidth();
  state.counters["height"] = renderer.GetRenderedHeight();
  unlink(path.c_str());
}

}  // namespace renderedpage
