// Whole pages of smooth shading through the page renderer: a full-page axial shading, a full-page radial
// shading with both ends extended, a full-page Coons patch mesh of 16 x 16 curved patches, and a lattice mesh
// of about 100,000 triangles, each at 150 and 300 dpi. Reports pages per second and the page size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "RenderedPage.h"
#include "tests/convert/GeneratedPages.h"

namespace {

std::string Stream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

void PutBig(std::string* s, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A page whose content paints shading 5 0 R over the whole page.
std::string ShadingPdf(const std::string& shading) {
  return generatedpages::LetterPdf("/S sh", "<< /Shading << /S 5 0 R >> >>", {shading});
}

std::string AxialPdf() {
  return ShadingPdf("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 792] /Extend [true true] "
                    "/Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
                    "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 1 0] /N 1 >> "
                    "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 1] /N 1 >> ] >> >>");
}

std::string RadialPdf() {
  return ShadingPdf("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [200 300 20 306 396 400] "
                    "/Extend [true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.1 0.2 0.6] "
                    "/N 1.5 >> >>");
}

// 16 x 16 Coons patches with wavy sides over the page, colours varying smoothly.
std::string PatchMeshPdf() {
  const int n = 16;
  auto point = [&](double u, double v, std::string* s) {
    const double x = u * 612 + 6 * std::sin(v * 12), y = v * 792 + 6 * std::sin(u * 12);
    PutBig(s, static_cast<uint32_t>(std::lround(std::fmax(0, std::fmin(65535, x / 612 * 65535)))), 2);
    PutBig(s, static_cast<uint32_t>(std::lround(std::fmax(0, std::fmin(65535, y / 792 * 65535)))), 2);
  };
  auto color = [&](double u, double v, std::string* s) {
    s->push_back(static_cast<char>(255 * u));
    s->push_back(static_cast<char>(255 * v));
    s->push_back(static_cast<char>(255 * (1 - u * v)));
  };
  std::string data;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double u0 = double(i) / n, u1 = double(i + 1) / n, v0 = double(j) / n, v1 = double(j + 1) / n;
      const double du = u1 - u0, dv = v1 - v0;
      data.push_back(0);
      // p00 p01 p02 p03 (along v), p13 p23 p33 (along u), p32 p31 p30, p20 p10.
      for (int k = 0; k < 4; ++k) point(u0, v0 + dv * k / 3, &data);
      for (int k = 1; k < 4; ++k) point(u0 + du * k / 3, v1, &data);
      for (int k = 2; k >= 0; --k) point(u1, v0 + dv * k / 3, &data);
      for (int k = 2; k >= 1; --k) point(u0 + du * k / 3, v0, &data);
      color(u0, v0, &data);
      color(u0, v1, &data);
      color(u1, v1, &data);
      color(u1, v0, &data);
    }
  }
  return ShadingPdf(Stream("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                           "/BitsPerFlag 8 /Decode [0 612 0 792 0 1 0 1 0 1]",
                           data));
}

// A lattice of 224 x 224 vertices: 2 x 223 x 223 = 99,458 triangles.
std::string TriangleMeshPdf() {
  const int n = 224;
  std::string data;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      PutBig(&data, static_cast<uint32_t>(c * 65535 / (n - 1)), 2);
      PutBig(&data, static_cast<uint32_t>(r * 65535 / (n - 1)), 2);
      data.push_back(static_cast<char>(127 + 127 * std::sin(c * 0.1)));
      data.push_back(static_cast<char>(127 + 127 * std::cos(r * 0.07)));
      data.push_back(static_cast<char>((r + c) % 256));
    }
  }
  return ShadingPdf(Stream("/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                           "/VerticesPerRow " + std::to_string(n) + " /Decode [0 612 0 792 0 1 0 1 0 1]",
                           data));
}

void BM_AxialPage(benchmark::State& state) { renderedpage::RenderPageRepeatedly(state, AxialPdf()); }
void BM_RadialPage(benchmark::State& state) { renderedpage::RenderPageRepeatedly(state, RadialPdf()); }
void BM_PatchMeshPage(benchmark::State& state) { renderedpage::RenderPageRepeatedly(state, PatchMeshPdf()); }
void BM_TriangleMeshPage(benchmark::State& state) { renderedpage::RenderPageRepeatedly(state, TriangleMeshPdf()); }

}  // namespace

BENCHMARK(BM_AxialPage)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadialPage)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatchMeshPage)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleMeshPage)->Arg(100)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
