// Shadings drawn by the raster device. A mesh is painted, with colours interpolated across every triangle,
// into a colour buffer over its device box; the pixels it painted are then filled once, with that buffer as
// the colour source, so that clip, transparency and blending apply as to any fill. One fill per mesh instead
// of one per piece keeps large meshes fast; the buffer is never larger than the clip box within the bitmap,
// and the pixels painted per mesh are bounded. Function, axial and radial shadings fill the area they cover
// with a colour computed per pixel.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfShading.h"
#include "engine/raster/RasterMeshColors.h"
#include "engine/raster/RasterOutputDevice.h"
#include "engine/raster/RasterPath.h"
#include "engine/raster/RasterShadingColors.h"

namespace {

// Steps of function evaluation one colour table or grid may take (see PdfShadingFunctions::EvaluationCost).
constexpr int64_t kFunctionWork = int64_t(1) << 22;
// Patches are split until their device size is below this many pixels, at most kMaxPatchDepth times.
constexpr double kPatchLeafPixels = 4;
constexpr int32_t kMaxPatchDepth = 8;
// Leaf patches one mesh may produce, over all its patches.
constexpr int64_t kPatchLeafBudget = int64_t(1) << 19;
// Triangles of one mesh that are drawn; a lattice of the largest vertex count has twice as many.
constexpr int32_t kMaxDrawnTriangles = 1 << 20;
// Pixel writes one mesh may spend, beyond a few times its buffer.
constexpr int64_t kPixelBudgetBase = int64_t(1) << 22;
// Runs of painted pixels the area of one mesh may hold; a mesh painted in more scattered pieces than this
// (each a rectangle of the filled area) keeps only its first runs.
constexpr int64_t kMaxCoverageRuns = int64_t(1) << 19;
constexpr int64_t kPixelBudgetPerBufferPixel = 16;

// Maps user-space points to device space.
struct DeviceMap {
  const double* m;
  void Apply(double x, double y, double* dx, double* dy) const {
    *dx = m[0] * x + m[2] * y + m[4];
    *dy = m[1] * x + m[3] * y + m[5];
  }
};

// Device box of the mesh cut to the clip box within the bitmap; false when nothing is left.
bool MeshBox(const RasterClip* clip, int32_t bitmapWidth, int32_t bitmapHeight, double xMin, double yMin, double xMax,
             double yMax, int32_t box[4]) {
  if (!(xMin <= xMax) || !(yMin <= yMax)) return false;
  const double x0 = std::max<double>({std::floor(xMin) - 2, double(clip->GetXMinI()), 0.0});
  const double y0 = std::max<double>({std::floor(yMin) - 2, double(clip->GetYMinI()), 0.0});
  const double x1 = std::min<double>({std::ceil(xMax) + 2, double(clip->GetXMaxI()), bitmapWidth - 1.0});
  const double y1 = std::min<double>({std::ceil(yMax) + 2, double(clip->GetYMaxI()), bitmapHeight - 1.0});
  if (!(x0 <= x1) || !(y0 <= y1)) return false;
  box[0] = static_cast<int32_t>(x0);
  box[1] = static_cast<int32_t>(y0);
  box[2] = static_cast<int32_t>(x1 - x0 + 1);
  box[3] = static_cast<int32_t>(y1 - y0 + 1);
  return true;
}

// A parametric value as a table index.
uint8_t TableIndex(double t, double tMin, double tMax) {
  if (!(tMax > tMin)) return 0;
  return static_cast<uint8_t>(std::clamp((t - tMin) / (tMax - tMin) * 255.0 + 0.5, 0.0, 255.0));
}

}  // namespace

std::unique_ptr<RasterMeshColors> RasterOutputDevice::NewMeshColors(PdfGraphicsState*, double xMin, double yMin,
                                                                    double xMax, double yMax,
                                                                    const PdfShadingFunctions& functions,
                                                                    const PdfColorSpace* space, double tMin,
                                                                    double tMax) {
  int32_t box[4];
  if (!MeshBox(renderer_->GetClip(), bitmap_->GetWidth(), bitmap_->GetHeight(), xMin, yMin, xMax, yMax, box)) {
    return nullptr;
  }
  const int32_t outComponents = (pixelFormat_ == kRgb8 || pixelFormat_ == kBgr8) ? 3 : 1;
  const bool parametric = functions.count > 0;
  auto colors =
      std::make_unique<RasterMeshColors>(box[0], box[1], box[2], box[3], parametric ? 1 : outComponents, outComponents);
  if (parametric) {
    colors->SetLookup(ParameterTable(space, tMin, tMax, functions, 256));
  }
  return colors;
}

void RasterOutputDevice::FillMesh(PdfGraphicsState* state, std::unique_ptr<RasterMeshColors> colors) {
  const double* m = state->ctm;
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return;
  const double inverse[6] = {m[3] / det, -m[1] / det, -m[2] / det, m[0] / det, (m[2] * m[5] - m[3] * m[4]) / det,
                             (m[1] * m[4] - m[0] * m[5]) / det};
  std::unique_ptr<RasterPath> area = colors->PaintedArea(inverse, kMaxCoverageRuns);
  FillShadingArea(state, std::move(colors), area.get());
}

bool RasterOutputDevice::FillTriangleMeshShading(PdfGraphicsState* state, PdfTriangleMeshShading* shading) {
  ChargeCellWork(kCellOperationWork);
  if (shading->triangleCount == 0 || shading->colorSpace->IsNonMarking()) return true;
  const DeviceMap map{state->ctm};
  const int32_t nv = shading->vertexCount;
  std::vector<double> dx(static_cast<size_t>(nv)), dy(static_cast<size_t>(nv));
  double xMin = INFINITY, yMin = INFINITY, xMax = -INFINITY, yMax = -INFINITY;
  for (int32_t i = 0; i < nv; ++i) {
    map.Apply(shading->vertices[i].x, shading->vertices[i].y, &dx[static_cast<size_t>(i)], &dy[static_cast<size_t>(i)]);
    xMin = std::min(xMin, dx[static_cast<size_t>(i)]);
    xMax = std::max(xMax, dx[static_cast<size_t>(i)]);
    yMin = std::min(yMin, dy[static_cast<size_t>(i)]);
    yMax = std::max(yMax, dy[static_cast<size_t>(i)]);
  }
  const bool parametric = shading->functions.count > 0;
  double tMin = INFINITY, tMax = -INFINITY;
  for (int32_t i = 0; i < nv && parametric; ++i) {
    tMin = std::min(tMin, shading->vertices[i].color.c[0] / 65536.0);
    tMax = std::max(tMax, shading->vertices[i].color.c[0] / 65536.0);
  }
  std::unique_ptr<RasterMeshColors> colors =
      NewMeshColors(state, xMin, yMin, xMax, yMax, shading->functions, shading->colorSpace, tMin, tMax);
  if (!colors) return true;
  const int64_t bufferPixels = int64_t(colors->GetWidth()) * colors->GetHeight();

  // Each vertex's colour bytes (or table index) once.
  std::vector<uint8_t> bytes(static_cast<size_t>(nv) * 3);
  for (int32_t i = 0; i < nv; ++i) {
    const PdfColor& c = shading->vertices[i].color;
    if (parametric) {
      bytes[static_cast<size_t>(i) * 3] = TableIndex(c.c[0] / 65536.0, tMin, tMax);
    } else {
      ColorBytes(shading->colorSpace, c, &bytes[static_cast<size_t>(i) * 3]);
    }
  }

  // Triangles in order into the buffer, later ones over earlier ones.
  int64_t budget = kPixelBudgetBase + kPixelBudgetPerBufferPixel * bufferPixels;
  for (int32_t t = 0; t < std::min(shading->triangleCount, kMaxDrawnTriangles) && budget > 0; ++t) {
    const int32_t* v = shading->triangles[t];
    double x[3], y[3];
    const uint8_t* c[3];
    for (int32_t k = 0; k < 3; ++k) {
      x[k] = dx[static_cast<size_t>(v[k])];
      y[k] = dy[static_cast<size_t>(v[k])];
      c[k] = &bytes[static_cast<size_t>(v[k]) * 3];
    }
    budget -= colors->PaintTriangle(x, y, c) + 1;
  }
  FillMesh(state, std::move(colors));
  return true;
}

namespace {

// Splits patches and paints their leaves into the colour buffer.
class PatchPainter {
 public:
  PatchPainter(RasterMeshColors* colors, const double* ctm, int32_t components)
      : colors_(colors), map_{ctm}, components_(components) {}

  // Corner colours (components values each) at p00, p03, p30, p33.
  void Paint(const double x[4][4], const double y[4][4], const double corner[4][3], int32_t depth, int32_t maxDepth) {
    double dx[4][4], dy[4][4];
    double xMin = INFINITY, yMin = INFINITY, xMax = -INFINITY, yMax = -INFINITY;
    for (int32_t i = 0; i < 4; ++i) {
      for (int32_t j = 0; j < 4; ++j) {
        map_.Apply(x[i][j], y[i][j], &dx[i][j], &dy[i][j]);
        xMin = std::min(xMin, dx[i][j]);
        xMax = std::max(xMax, dx[i][j]);
        yMin = std::min(yMin, dy[i][j]);
        yMax = std::max(yMax, dy[i][j]);
      }
    }
    if (!(xMax - xMin < 1e9) || !(yMax - yMin < 1e9)) return;
    if (depth >= maxDepth || std::max(xMax - xMin, yMax - yMin) < kPatchLeafPixels) {
      uint8_t c[4][3];
      for (int32_t q = 0; q < 4; ++q) {
        for (int32_t k = 0; k < components_; ++k) {
          c[q][k] = static_cast<uint8_t>(std::clamp(corner[q][k] + 0.5, 0.0, 255.0));
        }
      }
      // Two triangles p00 p03 p33 and p00 p33 p30.
      const double ax[3] = {dx[0][0], dx[0][3], dx[3][3]}, ay[3] = {dy[0][0], dy[0][3], dy[3][3]};
      const double bx[3] = {dx[0][0], dx[3][3], dx[3][0]}, by[3] = {dy[0][0], dy[3][3], dy[3][0]};
      const uint8_t* ca[3] = {c[0], c[1], c[3]};
      const uint8_t* cb[3] = {c[0], c[3], c[2]};
      pixels += colors_->PaintTriangle(ax, ay, ca) + colors_->PaintTriangle(bx, by, cb);
      return;
    }
    // Split along j (rows) then along i (columns) into four quarters.
    double sx[2][2][4][4], sy[2][2][4][4];
    Split(x, sx);
    Split(y, sy);
    double mid[5][3];
    for (int32_t k = 0; k < components_; ++k) {
      mid[0][k] = (corner[0][k] + corner[1][k]) / 2;  // p00-p03
      mid[1][k] = (corner[0][k] + corner[2][k]) / 2;  // p00-p30
      mid[2][k] = (corner[1][k] + corner[3][k]) / 2;  // p03-p33
      mid[3][k] = (corner[2][k] + corner[3][k]) / 2;  // p30-p33
      mid[4][k] = (mid[1][k] + mid[2][k]) / 2;
    }
    const double* quarter[2][2][4] = {{{corner[0], mid[0], mid[1], mid[4]}, {mid[0], corner[1], mid[4], mid[2]}},
                                      {{mid[1], mid[4], corner[2], mid[3]}, {mid[4], mid[2], mid[3], corner[3]}}};
    for (int32_t a = 0; a < 2; ++a) {
      for (int32_t b = 0; b < 2; ++b) {
        double qc[4][3];
        for (int32_t q = 0; q < 4; ++q) std::copy(quarter[a][b][q], quarter[a][b][q] + 3, qc[q]);
        Paint(sx[a][b], sy[a][b], qc, depth + 1, maxDepth);
      }
    }
  }

  int64_t pixels = 0;

 private:
  static void SplitCubic(const double p[4], double a[4], double b[4]) {
    const double p01 = (p[0] + p[1]) / 2, p12 = (p[1] + p[2]) / 2, p23 = (p[2] + p[3]) / 2;
    const double p012 = (p01 + p12) / 2, p123 = (p12 + p23) / 2, m = (p012 + p123) / 2;
    a[0] = p[0], a[1] = p01, a[2] = p012, a[3] = m;
    b[0] = m, b[1] = p123, b[2] = p23, b[3] = p[3];
  }
  // out[a][b]: a = 0 for the half of i near 0, b = 0 for the half of j near 0.
  static void Split(const double v[4][4], double out[2][2][4][4]) {
    double half[2][4][4];
    for (int32_t i = 0; i < 4; ++i) SplitCubic(v[i], half[0][i], half[1][i]);
    for (int32_t b = 0; b < 2; ++b) {
      for (int32_t j = 0; j < 4; ++j) {
        double col[4], lo[4], hi[4];
        for (int32_t i = 0; i < 4; ++i) col[i] = half[b][i][j];
        SplitCubic(col, lo, hi);
        for (int32_t i = 0; i < 4; ++i) {
          out[0][b][i][j] = lo[i];
          out[1][b][i][j] = hi[i];
        }
      }
    }
  }

  RasterMeshColors* colors_;
  DeviceMap map_;
  int32_t components_;
};

}  // namespace

bool RasterOutputDevice::FillPatchMeshShading(PdfGraphicsState* state, PdfPatchMeshShading* shading) {
  ChargeCellWork(kCellOperationWork);
  if (shading->patchCount == 0 || shading->colorSpace->IsNonMarking()) return true;
  const DeviceMap map{state->ctm};
  double xMin = INFINITY, yMin = INFINITY, xMax = -INFINITY, yMax = -INFINITY;
  for (int32_t p = 0; p < shading->patchCount; ++p) {
    for (int32_t i = 0; i < 4; ++i) {
      for (int32_t j = 0; j < 4; ++j) {
        double x, y;
        map.Apply(shading->patches[p].x[i][j], shading->patches[p].y[i][j], &x, &y);
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
      }
    }
  }
  const bool parametric = shading->functions.count > 0;
  double tMin = INFINITY, tMax = -INFINITY;
  for (int32_t p = 0; p < shading->patchCount && parametric; ++p) {
    for (const auto& row : shading->patches[p].color) {
      for (const PdfColor& c : row) {
        tMin = std::min(tMin, c.c[0] / 65536.0);
        tMax = std::max(tMax, c.c[0] / 65536.0);
      }
    }
  }
  std::unique_ptr<RasterMeshColors> colors =
      NewMeshColors(state, xMin, yMin, xMax, yMax, shading->functions, shading->colorSpace, tMin, tMax);
  if (!colors) return true;
  const int32_t components = parametric ? 1 : (pixelFormat_ == kRgb8 || pixelFormat_ == kBgr8) ? 3 : 1;
  const int64_t bufferPixels = int64_t(colors->GetWidth()) * colors->GetHeight();

  PatchPainter painter(colors.get(), state->ctm, components);
  int64_t leaves = 0;
  const int64_t pixelBudget = kPixelBudgetBase + kPixelBudgetPerBufferPixel * bufferPixels;
  for (int32_t p = 0; p < shading->patchCount && painter.pixels < pixelBudget; ++p) {
    const PdfShadingPatch& patch = shading->patches[p];
    // The deepest split that keeps the rest of the mesh within the leaf budget.
    const int64_t share = (kPatchLeafBudget - leaves) / (shading->patchCount - p);
    int32_t maxDepth = 0;
    while (maxDepth < kMaxPatchDepth && (int64_t(1) << (2 * (maxDepth + 1))) <= share) ++maxDepth;
    leaves += int64_t(1) << (2 * maxDepth);
    double corner[4][3] = {};
    const PdfColor* stored[4] = {&patch.color[0][0], &patch.color[0][1], &patch.color[1][0], &patch.color[1][1]};
    for (int32_t q = 0; q < 4; ++q) {
      if (parametric) {
        corner[q][0] = TableIndex(stored[q]->c[0] / 65536.0, tMin, tMax);
      } else {
        uint8_t b[3];
        ColorBytes(shading->colorSpace, *stored[q], b);
        for (int32_t k = 0; k < 3; ++k) corner[q][k] = b[k];
      }
    }
    painter.Paint(patch.x, patch.y, corner, 0, maxDepth);
  }
  FillMesh(state, std::move(colors));
  return true;
}

// ---- Function, axial and radial shadings ----

namespace {

// The inverse of a matrix, or false when it has none.
bool InvertMatrix(const double m[6], double out[6]) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return false;
  out[0] = m[3] / det;
  out[1] = -m[1] / det;
  out[2] = -m[2] / det;
  out[3] = m[0] / det;
  out[4] = (m[2] * m[5] - m[3] * m[4]) / det;
  out[5] = (m[1] * m[4] - m[0] * m[5]) / det;
  return std::isfinite(out[4]) && std::isfinite(out[5]);
}

// Points of the convex hull of a point set, counter-clockwise (Andrew's monotone chain).
std::vector<std::pair<double, double>> ConvexHull(std::vector<std::pair<double, double>> points) {
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return points;
  auto cross = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                  const std::pair<double, double>& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  std::vector<std::pair<double, double>> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
    hull[k++] = points[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

void AddPolygon(RasterPath* path, const std::vector<std::pair<double, double>>& points) {
  if (points.size() < 3) return;
  path->MoveTo(points[0].first, points[0].second);
  for (size_t i = 1; i < points.size(); ++i) path->LineTo(points[i].first, points[i].second);
  path->Close(false);
}

// Points on a circle enough for its device size.
int32_t CirclePoints(const double* ctm, double r) {
  const double scale = std::max({std::fabs(ctm[0]), std::fabs(ctm[1]), std::fabs(ctm[2]), std::fabs(ctm[3])});
  const double deviceR = scale * std::fabs(r);
  if (!(deviceR > 2)) return 16;
  const double n = std::ceil(3.14159265358979323846 / std::acos(1 - 0.2 / deviceR));
  return static_cast<int32_t>(std::clamp(n, 16.0, 1024.0));
}

}  // namespace

std::vector<uint8_t> RasterOutputDevice::ParameterTable(const PdfColorSpace* space, double t0, double t1,
                                                        const PdfShadingFunctions& functions, int32_t entries) const {
  const int32_t components = (pixelFormat_ == kRgb8 || pixelFormat_ == kBgr8) ? 3 : 1;
  // The functions are evaluated at as many parameters as their cost allows, the entries in between
  // interpolated.
  const int64_t affordable = kFunctionWork / std::max<int64_t>(1, functions.EvaluationCost());
  const int32_t samples = static_cast<int32_t>(std::clamp<int64_t>(affordable, 2, entries));
  std::vector<uint8_t> sampled(static_cast<size_t>(samples * 3));
  for (int32_t i = 0; i < samples; ++i) {
    const double t = t0 + (t1 - t0) * i / (samples - 1.0);
    PdfColor c;
    functions.Evaluate(&t, &c);
    ColorBytes(space, c, &sampled[static_cast<size_t>(i) * 3]);
  }
  std::vector<uint8_t> table(static_cast<size_t>(entries * components));
  for (int32_t i = 0; i < entries; ++i) {
    const double at = double(i) * (samples - 1) / (entries - 1);
    const int32_t lo = std::min(static_cast<int32_t>(at), samples - 2);
    const double f = at - lo;
    for (int32_t k = 0; k < components; ++k) {
      const double v = sampled[static_cast<size_t>(lo) * 3 + k] * (1 - f) + sampled[static_cast<size_t>(lo + 1) * 3 + k] * f;
      table[static_cast<size_t>(i * components + k)] = static_cast<uint8_t>(v + 0.5);
    }
  }
  return table;
}

void RasterOutputDevice::FillShadingArea(PdfGraphicsState* state, std::unique_ptr<RasterPattern> colors,
                                         RasterPath* area) {
  if (clippingToShadingArea_) {
    renderer_->ClipToPath(*area, false);
    shadingAreaClipped_ = true;
    return;
  }
  renderer_->SetFillPattern(std::move(colors));
  // One fill covers the whole shading, so nothing meets a neighbouring piece: its edges, and the clip's, are
  // anti-aliased like any other fill's.
  const bool inShading = renderer_->inShading;
  renderer_->inShading = false;
  renderer_->Fill(area, false);
  renderer_->inShading = inShading;
  UpdateFillColor(state);
}

bool RasterOutputDevice::FillAxialShading(PdfGraphicsState* state, PdfAxialShading* shading) {
  ChargeCellWork(kCellOperationWork);
  double inverse[6];
  if (shading->colorSpace->IsNonMarking() || !InvertMatrix(state->ctm, inverse)) return true;
  const double dx = shading->x1 - shading->x0, dy = shading->y1 - shading->y0;
  // An axis this short has no direction: nothing is painted.
  if (std::fabs(dx) < 0.01 && std::fabs(dy) < 0.01) return true;
  double xMin, yMin, xMax, yMax;
  state->GetUserClipBox(&xMin, &yMin, &xMax, &yMax);
  // The parameters the clip box reaches, cut at the ends that do not extend.
  const double len2 = dx * dx + dy * dy;
  double sMin = INFINITY, sMax = -INFINITY;
  for (int32_t k = 0; k < 4; ++k) {
    const double x = (k & 1) ? xMax : xMin, y = (k & 2) ? yMax : yMin;
    const double s = ((x - shading->x0) * dx + (y - shading->y0) * dy) / len2;
    sMin = std::min(sMin, s);
    sMax = std::max(sMax, s);
  }
  if (!shading->extend0) sMin = std::max(sMin, 0.0);
  if (!shading->extend1) sMax = std::min(sMax, 1.0);
  if (!(sMin <= sMax) || !std::isfinite(sMin) || !std::isfinite(sMax)) return true;
  // The band between the two ends, long enough to cross the clip box.
  const double len = std::sqrt(len2);
  const double nx = -dy / len, ny = dx / len;
  const double reach = std::hypot(xMax - xMin, yMax - yMin) + std::hypot(xMax + xMin, yMax + yMin) +
                       std::hypot(shading->x0, shading->y0) + len * std::max(std::fabs(sMin), std::fabs(sMax));
  auto path = std::make_unique<RasterPath>();
  const double ax = shading->x0 + sMin * dx, ay = shading->y0 + sMin * dy;
  const double bx = shading->x0 + sMax * dx, by = shading->y0 + sMax * dy;
  path->MoveTo(ax + reach * nx, ay + reach * ny);
  path->LineTo(ax - reach * nx, ay - reach * ny);
  path->LineTo(bx - reach * nx, by - reach * ny);
  path->LineTo(bx + reach * nx, by + reach * ny);
  path->Close(false);
  const int32_t components = (pixelFormat_ == kRgb8 || pixelFormat_ == kBgr8) ? 3 : 1;
  auto colors = std::make_unique<RasterAxialColors>(
      inverse, ParameterTable(shading->colorSpace, shading->t0, shading->t1, shading->functions,
                              RasterShadingColors::kTableSize),
      components,
      shading->x0, shading->y0, dx, dy);
  FillShadingArea(state, std::move(colors), path.get());
  return true;
}

bool RasterOutputDevice::FillRadialShading(PdfGraphicsState* state, PdfRadialShading* shading) {
  ChargeCellWork(kCellOperationWork);
  double inverse[6];
  if (shading->colorSpace->IsNonMarking() || !InvertMatrix(state->ctm, inverse)) return true;
  const double x0 = shading->x0, y0 = shading->y0, r0 = shading->r0;
  const double x1 = shading->x1, y1 = shading->y1, r1 = shading->r1;
  const double dx = x1 - x0, dy = y1 - y0, dr = r1 - r0;
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dr)) return true;
  double xMin, yMin, xMax, yMax;
  state->GetUserClipBox(&xMin, &yMin, &xMax, &yMax);
  const double d = std::hypot(dx, dy);
  const bool nested = d <= std::fabs(dr);
  const double diag = std::hypot(xMax - xMin, yMax - yMin);
  auto path = std::make_unique<RasterPath>();
  // Where the outline can stop: the circles of the range's ends, or (extended) circles large enough to
  // cover the clip box, never past the point where the radius reaches 0.
  double sLo = 0, sHi = 1;
  if (shading->extend0) {
    if (dr > 0) {
      sLo = -r0 / dr;
    } else {
      sLo = -(diag + std::hypot(xMax - x0, yMax - y0) + std::hypot(xMin - x0, yMin - y0)) / std::max(d + dr, 1e-9);
      sLo = std::max(sLo, -1e6);
    }
  }
  if (shading->extend1) {
    if (dr < 0) {
      sHi = -r0 / dr;
    } else {
      sHi = 1 + (diag + std::hypot(xMax - x1, yMax - y1) + std::hypot(xMin - x1, yMin - y1)) / std::max(d - dr, 1e-9);
      sHi = std::min(sHi, 1e6);
    }
  }
  // The circles sweep the convex hull of the two end disks, except where a point lies inside both end disks:
  // the distance to a circle's edge is convex in s, so such a point lies inside every circle between and on
  // none of them. That lens is cut out, turned the other way round.
  const bool coversAll = nested && ((shading->extend1 && r1 >= r0) || (shading->extend0 && r0 > r1));
  struct Disk {
    double x, y, r;
  };
  const Disk ends[2] = {{x0 + sLo * dx, y0 + sLo * dy, std::max(0.0, r0 + sLo * dr)},
                        {x0 + sHi * dx, y0 + sHi * dy, std::max(0.0, r0 + sHi * dr)}};
  std::vector<std::pair<double, double>> hull, lens;
  for (int32_t e = 0; e < 2; ++e) {
    const Disk& disk = ends[e];
    const Disk& other = ends[1 - e];
    const int32_t k = CirclePoints(state->ctm, disk.r);
    // Hull points a little outside the circle, so that the polygon holds it.
    const double outside = disk.r / std::cos(3.14159265358979323846 / k);
    for (int32_t q = 0; q < k; ++q) {
      const double a = 2 * 3.14159265358979323846 * q / k, ca = std::cos(a), sa = std::sin(a);
      hull.emplace_back(disk.x + outside * ca, disk.y + outside * sa);
      const double px = disk.x + disk.r * ca, py = disk.y + disk.r * sa;
      if (std::hypot(px - other.x, py - other.y) <= other.r) lens.emplace_back(px, py);
    }
  }
  if (coversAll) {
    path->MoveTo(xMin, yMin);
    path->LineTo(xMax, yMin);
    path->LineTo(xMax, yMax);
    path->LineTo(xMin, yMax);
    path->Close(false);
  } else {
    AddPolygon(path.get(), ConvexHull(std::move(hull)));
  }
  std::vector<std::pair<double, double>> cut = ConvexHull(std::move(lens));
  std::reverse(cut.begin(), cut.end());
  AddPolygon(path.get(), cut);
  const int32_t components = (pixelFormat_ == kRgb8 || pixelFormat_ == kBgr8) ? 3 : 1;
  const double circles[6] = {x0, y0, r0, x1, y1, r1};
  auto colors = std::make_unique<RasterRadialColors>(
      inverse, ParameterTable(shading->colorSpace, shading->t0, shading->t1, shading->functions,
                              RasterShadingColors::kTableSize),
      components,
      circles, shading->extend0 ? -INFINITY : 0.0, shading->extend1 ? INFINITY : 1.0);
  FillShadingArea(state, std::move(colors), path.get());
  return true;
}

bool RasterOutputDevice::FillFunctionShading(PdfGraphicsState* state, PdfFunctionShading* shading) {
  ChargeCellWork(kCellOperationWork);
  // Device space to domain space: the inverse of (matrix, then CTM).
  const double* m = shading->matrix;
  const double* c = state->ctm;
  const double full[6] = {m[0] * c[0] + m[1] * c[2],        m[0] * c[1] + m[1] * c[3],
                          m[2] * c[0] + m[3] * c[2],        m[2] * c[1] + m[3] * c[3],
                          m[4] * c[0] + m[5] * c[2] + c[4], m[4] * c[1] + m[5] * c[3] + c[5]};
  double inverse[6];
  if (shading->colorSpace->IsNonMarking() || !InvertMatrix(full, inverse)) return true;
  const double domain[4] = {shading->x0, shading->y0, shading->x1, shading->y1};
  // A sample every two device pixels or so along each side of the domain, at most 256 a side.
  auto samples = [&](double ux, double uy) {
    const double len = std::hypot(full[0] * ux + full[2] * uy, full[1] * ux + full[3] * uy);
    return static_cast<int32_t>(std::clamp(std::ceil(len / 2) + 1, 2.0, 256.0));
  };
  int32_t gw = samples(domain[2] - domain[0], 0), gh = samples(0, domain[3] - domain[1]);
  // Fewer samples for functions that are costly to evaluate.
  const int64_t affordable = kFunctionWork / std::max<int64_t>(1, shading->functions.EvaluationCost());
  while (int64_t(gw) * gh > affordable && (gw > 2 || gh > 2)) {
    gw = std::max(2, gw / 2);
    gh = std::max(2, gh / 2);
  }
  const int32_t components = (pixelFormat_ == kRgb8 || pixelFormat_ == kBgr8) ? 3 : 1;
  std::vector<uint8_t> grid(static_cast<size_t>(gw) * static_cast<size_t>(gh) * static_cast<size_t>(components));
  for (int32_t j = 0; j < gh; ++j) {
    for (int32_t i = 0; i < gw; ++i) {
      PdfColor color;
      shading->ColorAt(domain[0] + (domain[2] - domain[0]) * i / (gw - 1),
                       domain[1] + (domain[3] - domain[1]) * j / (gh - 1), &color);
      uint8_t bytes[3];
      ColorBytes(shading->colorSpace, color, bytes);
      std::copy(bytes, bytes + components, &grid[(static_cast<size_t>(j) * gw + i) * components]);
    }
  }
  // The domain rectangle in the current user space.
  auto path = std::make_unique<RasterPath>();
  for (int32_t k = 0; k < 4; ++k) {
    const double u = (k == 1 || k == 2) ? domain[2] : domain[0], v = k >= 2 ? domain[3] : domain[1];
    const double x = m[0] * u + m[2] * v + m[4], y = m[1] * u + m[3] * v + m[5];
    if (k == 0) {
      path->MoveTo(x, y);
    } else {
      path->LineTo(x, y);
    }
  }
  path->Close(false);
  auto colors = std::make_unique<RasterFunctionColors>(inverse, std::move(grid), components, gw, gh, domain);
  FillShadingArea(state, std::move(colors), path.get());
  return true;
}

bool RasterOutputDevice::ClipToShadingArea(PdfGraphicsState* state, PdfShading* shading) {
  // The shading is drawn as ever, up to the fill of what it covers, which becomes a clip.
  clippingToShadingArea_ = true;
  shadingAreaClipped_ = false;
  bool drawn = false;
  switch (shading->shadingType) {
    case kShadingFunction:
      drawn = FillFunctionShading(state, static_cast<PdfFunctionShading*>(shading));
      break;
    case kShadingAxial:
      drawn = FillAxialShading(state, static_cast<PdfAxialShading*>(shading));
      break;
    case kShadingRadial:
      drawn = FillRadialShading(state, static_cast<PdfRadialShading*>(shading));
      break;
    case kShadingFreeTriangles:
    case kShadingLatticeTriangles:
      drawn = FillTriangleMeshShading(state, static_cast<PdfTriangleMeshShading*>(shading));
      break;
    case kShadingCoons:
    case kShadingTensor:
      drawn = FillPatchMeshShading(state, static_cast<PdfPatchMeshShading*>(shading));
      break;
    default:
      break;
  }
  clippingToShadingArea_ = false;
  if (!drawn) return false;
  // A shading that paints nothing (nothing within the clip, a space that does not mark) covers no area.
  if (!shadingAreaClipped_) renderer_->ClipToPath(RasterPath(), false);
  return true;
}
