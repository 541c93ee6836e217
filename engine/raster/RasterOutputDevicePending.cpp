// Stand-ins for the raster device's transparency operations until their own file exists
// (RasterOutputDeviceTransparency.cpp): ordinary transparency groups are drawn straight onto the current
// bitmap and the content of soft-mask groups is discarded, so that no mask shape lands on the page.
#include "engine/content/PdfGraphicsState.h"
#include "engine/raster/RasterOutputDevice.h"

// ---- Transparency ---------------------------------------------------------------------------------------------

void RasterOutputDevice::BeginTransparencyGroup(PdfGraphicsState* state, const double[4],
                                                PdfColorSpace* blendingColorSpace, bool isolated, bool,
                                                bool forSoftMask) {
  auto group = std::make_unique<RasterTransparencyGroup>();
  group->blendingColorSpace = blendingColorSpace;
  group->isolated = isolated;
  group->savedBitmap = bitmap_;
  group->savedRenderer = renderer_;
  group->savedFormat = pixelFormat_;
  if (forSoftMask) {
    // A one-pixel sink outside the page takes the mask's drawing.
    group->groupBitmap = std::make_unique<RasterBitmap>(1, 1, rowPad_, pixelFormat_, true, bitmapTopDown_);
    group->groupRenderer = NewSwappedRenderer(group->groupBitmap.get(), false, state);
    bitmap_ = group->groupBitmap.get();
    renderer_ = group->groupRenderer.get();
  }
  group->next = std::move(groupStack_);
  groupStack_ = std::move(group);
}

void RasterOutputDevice::EndTransparencyGroup(PdfGraphicsState*) {
  if (!groupStack_ || !groupStack_->groupRenderer) return;
  bitmap_ = groupStack_->savedBitmap;
  renderer_ = groupStack_->savedRenderer;
  groupStack_->groupRenderer.reset();
}

namespace {

// Pops the innermost group, ending its drawing first when that has not happened.
void PopGroup(std::unique_ptr<RasterTransparencyGroup>* stack, RasterBitmap** bitmap, RasterRenderer** renderer) {
  if (!*stack) return;
  if ((*stack)->groupRenderer) {
    *bitmap = (*stack)->savedBitmap;
    *renderer = (*stack)->savedRenderer;
  }
  *stack = std::move((*stack)->next);
}

}  // namespace

void RasterOutputDevice::PaintTransparencyGroup(PdfGraphicsState*, const double[4]) {
  PopGroup(&groupStack_, &bitmap_, &renderer_);
}

void RasterOutputDevice::SetSoftMask(PdfGraphicsState*, const double[4], bool, PdfFunction*, PdfColor*) {
  PopGroup(&groupStack_, &bitmap_, &renderer_);
}

void RasterOutputDevice::ClearSoftMask(PdfGraphicsState*) {}
