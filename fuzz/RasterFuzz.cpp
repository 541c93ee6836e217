// The rasteriser on its own: a small bitmap of any format and a program of paths, clips, dashes, transforms,
// line parameters, colours, blending, fills, strokes, image masks and images read from the input, drawn through
// the renderer's own calls. Coordinates mix small values with huge, negative-zero and non-finite ones.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterBlend.h"
#include "engine/raster/RasterPath.h"
#include "engine/raster/RasterPattern.h"
#include "engine/raster/RasterRenderer.h"

namespace {

// A coordinate: mostly a sixteenth-pixel value around the bitmap, now and then an extreme one (rarely, as one
// huge coordinate makes a whole path slow to dash and stroke).
double Coord(fuzz::ParameterReader& in) {
  const uint8_t kind = in.Byte();
  const int16_t raw = static_cast<int16_t>(in.Word());
  switch (kind % 64) {
    case 0: return raw * 1e6;
    case 1: return raw / 65536.0;
    case 2: return std::numeric_limits<double>::quiet_NaN();
    case 3: return raw < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    case 4: return raw * 1e-300;
    case 5: return -0.0;
    default: return raw / 16.0;
  }
}

// A dash entry: a length of a sixteenth pixel or more, or zero, negative or non-finite. Tinier lengths only cut
// paths into the most pieces the dasher allows, which is slow and finds nothing new.
double DashLength(fuzz::ParameterReader& in) {
  const uint8_t kind = in.Byte();
  const double length = in.Word() / 16.0;
  switch (kind % 8) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return -length;
    case 2: return 0.0;
    case 3: return std::numeric_limits<double>::infinity();
    default: return length;
  }
}

// A path of up to 48 segments; the path's own building calls refuse what is out of order. Values are read
// into locals first: the order in which a call's arguments are evaluated differs between compilers, and a
// finding must mean the same to the fuzzing build and to the replay.
void BuildPath(fuzz::ParameterReader& in, RasterPath* path) {
  const int segments = in.Byte() % 49;
  for (int i = 0; i < segments && in.RestSize() > 0; ++i) {
    const uint8_t kind = in.Byte() % 5;
    if (kind == 4) {
      path->Close(in.Flag());
      continue;
    }
    double v[6];
    for (int k = 0; k < (kind == 3 ? 6 : 2); ++k) v[k] = Coord(in);
    if (kind == 0) {
      path->MoveTo(v[0], v[1]);
    } else if (kind == 3) {
      path->CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else {
      path->LineTo(v[0], v[1]);
    }
  }
  if (in.Flag()) {
    int32_t hint[4];
    for (int32_t& h : hint) h = in.InRange(-1, 66);
    path->AddHint(hint[0], hint[1], hint[2], hint[3]);
  }
}

// The rows of a picture for the image-mask and image calls: bytes of the input, repeated, with an end.
struct PictureRows {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
  int32_t rowBytes;
  int32_t alphaBytes;
  int32_t rowsLeft;
};

void NextBytes(PictureRows* rows, uint8_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    out[i] = rows->size ? rows->bytes[rows->at % rows->size] : 0;
    ++rows->at;
  }
}

bool MaskRow(void* data, uint8_t* row) {
  auto* rows = static_cast<PictureRows*>(data);
  if (rows->rowsLeft-- <= 0) return false;
  NextBytes(rows, row, rows->rowBytes);
  return true;
}

bool ImageRow(void* data, uint8_t* colorRow, uint8_t* alphaRow) {
  auto* rows = static_cast<PictureRows*>(data);
  if (rows->rowsLeft-- <= 0) return false;
  NextBytes(rows, colorRow, rows->rowBytes);
  if (alphaRow) NextBytes(rows, alphaRow, rows->alphaBytes);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ParameterReader in(data, size);
  const int32_t width = in.InRange(1, 64), height = in.InRange(1, 64);
  const auto format = static_cast<RasterPixelFormat>(in.Byte() % 4);
  const bool withAlpha = in.Flag(), topDown = in.Flag(), antiAlias = in.Flag();
  RasterBitmap bitmap(width, height, 1 + in.Byte() % 4, format, withAlpha, topDown, true);
  RasterRenderer renderer(&bitmap, antiAlias, nullptr);
  const uint8_t paper[3] = {255, 255, 255};
  renderer.Clear(paper, withAlpha && in.Flag() ? 0 : 255);

  for (int step = 0; step < 64 && in.RestSize() > 0; ++step) {
    const uint8_t op = in.Byte() % 14;
    switch (op) {
      case 0: {
        double m[6];
        for (double& v : m) v = Coord(in);
        renderer.SetTransform(m);
        break;
      }
      case 1:
        renderer.SetLineWidth(Coord(in));
        renderer.SetLineCap(in.Byte() % 4);
        renderer.SetLineJoin(in.Byte() % 4);
        renderer.SetMiterLimit(Coord(in));
        break;
      case 2: {
        const int32_t count = in.Byte() % 9;
        std::vector<double> dash(static_cast<size_t>(count));
        for (double& d : dash) d = DashLength(in);
        renderer.SetLineDash(dash.data(), count, Coord(in));
        break;
      }
      case 3: renderer.SaveState(); break;
      case 4: renderer.RestoreState(); break;
      case 5: {
        RasterPath path;
        BuildPath(in, &path);
        renderer.ClipToPath(path, in.Flag());
        break;
      }
      case 6: {
        RasterPath path;
        BuildPath(in, &path);
        renderer.Fill(&path, in.Flag());
        break;
      }
      case 7: {
        RasterPath path;
        BuildPath(in, &path);
        renderer.Stroke(path);
        break;
      }
      case 8: {
        const uint8_t color[3] = {in.Byte(), in.Byte(), in.Byte()};
        if (in.Flag()) {
          renderer.SetFillPattern(std::make_unique<RasterSolidColor>(color));
        } else {
          renderer.SetStrokePattern(std::make_unique<RasterSolidColor>(color));
        }
        break;
      }
      case 9:
        renderer.SetFillAlpha(in.Byte() / 255.0);
        renderer.SetStrokeAlpha(in.Byte() / 255.0);
        renderer.SetBlendFunction(in.Flag() ? kRasterBlendFunctions[in.Byte() % 16] : nullptr);
        break;
      case 10:
        renderer.SetFlatness(Coord(in));
        renderer.SetStrokeAdjust(in.Flag());
        renderer.minLineWidth = in.Byte() / 64.0;
        break;
      case 11:
      case 12: {
        const bool image = op == 12;
        const int32_t w = in.InRange(1, 24), h = in.InRange(1, 24);
        double m[6];
        for (double& v : m) v = Coord(in);
        const bool glyphMode = in.Flag(), hasAlpha = in.Flag();
        const int32_t components = RasterComponentCount(format);
        PictureRows rows{in.Rest(), in.RestSize(), 0, image ? w * components : w, w, h};
        if (image) {
          renderer.DrawImage(ImageRow, &rows, components == 1 ? kMono8 : format, hasAlpha, w, h, m);
        } else {
          renderer.FillImageMask(MaskRow, &rows, w, h, m, glyphMode);
        }
        break;
      }
      default: {
        const uint8_t color[3] = {in.Byte(), in.Byte(), in.Byte()};
        renderer.Clear(color, in.Byte());
        renderer.ClearModifiedRegion();
        break;
      }
    }
  }
  // The page's last steps: flattening onto paper over what was drawn.
  int32_t x0, y0, x1, y1;
  renderer.GetModifiedRegion(&x0, &y0, &x1, &y1);
  if (withAlpha && x0 <= x1 && y0 <= y1) renderer.CompositeBackground(paper, x0, y0, x1, y1);
  return 0;
}
