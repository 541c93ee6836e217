// A raster output device on a page of its own, driven by hand-built interpreter states and paths the way
// the interpreter drives it, for the device tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>

#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfPath.h"
#include "engine/raster/RasterOutputDevice.h"

namespace devicetest {

// A device whose pattern cells are drawn by a test function instead of an interpreter, counting the cells.
class CellDevice : public RasterOutputDevice {
 public:
  using RasterOutputDevice::RasterOutputDevice;
  using RasterOutputDevice::NewSwappedRenderer;
  using RasterOutputDevice::GroupPixelsInUse;
  using RasterOutputDevice::SetPatternWorkLeft;

  std::function<void(CellDevice*, PdfGraphicsState*, const double m[6], const double bbox[4])> drawCell;
  int64_t cellCalls = 0;

 protected:
  void DrawPatternCell(PdfGraphicsState* state, PdfContentInterpreter*, PdfValue*, PdfDictionary*,
                       const double m[6], const double bbox[4]) override {
    ++cellCalls;
    if (drawCell) drawCell(this, state, m, bbox);
  }
};

// f(x) = a + b x, one input and one output.
class LinearFunction : public PdfFunction {
 public:
  LinearFunction(double a, double b) : a_(a), b_(b) { m = n = 1; }
  PdfFunction* Clone() const override { return new LinearFunction(a_, b_); }
  PdfFunctionType Kind() const override { return PdfFunctionType::kExponential; }
  void Evaluate(const double* in, double* out) override { out[0] = a_ + b_ * in[0]; }
  bool IsValid() const override { return true; }

 private:
  double a_, b_;
};

// A page of w x h points at dpi on a device of the page renderer's kind (kBgr8, white paper, anti-aliased),
// begun as the interpreter begins one: BeginPage, then every state update.
struct DevicePage {
  std::unique_ptr<CellDevice> device;
  std::unique_ptr<PdfGraphicsState> state;

  DevicePage(double w, double h, double dpi = 72, RasterPixelFormat format = kBgr8, bool reverseVideo = false) {
    const uint8_t white[3] = {255, 255, 255};
    device = std::make_unique<CellDevice>(format, 1, reverseVideo, white, true, true);
    PdfRect box;
    box.x2 = w;
    box.y2 = h;
    state = std::make_unique<PdfGraphicsState>(dpi, dpi, &box, 0, true);
    device->BeginPage(1, state.get());
    device->UpdateAll(state.get());
  }
  CellDevice* operator->() const { return device.get(); }
  RasterRenderer* Renderer() const { return device->GetRenderer(); }

  // Gray fill (0..1) in device gray.
  void SetFillGray(double g) {
    state->fillColor.c[0] = PdfColorComponentFromDouble(g);
    device->UpdateFillColor(state.get());
  }
  void SetStrokeGray(double g) {
    state->strokeColor.c[0] = PdfColorComponentFromDouble(g);
    device->UpdateStrokeColor(state.get());
  }
  void SetLineWidth(double w) {
    state->lineWidth = w;
    device->UpdateLineWidth(state.get());
  }
  // A rectangle as the current path (user space, y up).
  void Rect(double x, double y, double w, double h) {
    state->path->MoveTo(x, y);
    state->path->LineTo(x + w, y);
    state->path->LineTo(x + w, y + h);
    state->path->LineTo(x, y + h);
    state->path->Close();
  }
  void Polyline(std::initializer_list<double> xy) {
    const double* p = xy.begin();
    state->path->MoveTo(p[0], p[1]);
    for (size_t i = 2; i + 1 < xy.size(); i += 2) state->path->LineTo(p[i], p[i + 1]);
  }
  void Fill() {
    device->FillPath(state.get());
    state->ClearPath();
  }
  void Stroke() {
    device->StrokePath(state.get());
    state->ClearPath();
  }
  void Clip() {
    device->ClipToPath(state.get());
    state->ClearPath();
  }
  void Save() {
    device->SaveState(state.get());
    state.reset(state.release()->Save());
  }
  void Restore() {
    state.reset(state.release()->Restore());
    device->RestoreState(state.get());
  }
  // Component i (R, G, B, or gray) of page pixel (x, y), counted from the top.
  uint8_t At(int32_t x, int32_t y, int32_t i = 0) const {
    uint8_t c[3] = {0, 0, 0};
    device->GetPageBitmap()->GetPixel(x, y, c);
    return c[i];
  }
  // Pixels of row y (or column x) darker than 128 in the first component.
  int32_t DarkInRow(int32_t y) const {
    int32_t n = 0;
    for (int32_t x = 0; x < device->GetPageBitmap()->GetWidth(); ++x) n += At(x, y) < 128;
    return n;
  }
  int32_t DarkInColumn(int32_t x) const {
    int32_t n = 0;
    for (int32_t y = 0; y < device->GetPageBitmap()->GetHeight(); ++y) n += At(x, y) < 128;
    return n;
  }
};

// What a plain form does with a pattern cell: the cell matrix is concatenated for the duration, and the cell
// box is filled with the current fill colour.
inline void FillCellBox(CellDevice* device, PdfGraphicsState* state, const double m[6], const double bbox[4]) {
  double saved[6];
  std::memcpy(saved, state->ctm, sizeof saved);
  device->SaveState(state);
  state->ConcatTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
  device->UpdateTransform(state, m[0], m[1], m[2], m[3], m[4], m[5]);
  PdfPath* path = state->path;
  path->MoveTo(bbox[0], bbox[1]);
  path->LineTo(bbox[2], bbox[1]);
  path->LineTo(bbox[2], bbox[3]);
  path->LineTo(bbox[0], bbox[3]);
  path->Close();
  device->FillPath(state);
  state->ClearPath();
  state->SetTransform(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
  device->RestoreState(state);
}

}  // namespace devicetest
