/*
 * Builds, copies and updates the rasteriser's graphics state. Both public constructors make the
 * halftone screen first and then share InitDefaults, which sets up the patterns, clip and transfer
 * tables. Copy goes through the private default constructor and fills each part in turn,
 * deep-copying the patterns, screen, dash array and clip. The dash array is a raw block released
 * with CheckedFree in the destructor and in SetLineDash. The soft mask is a shared pointer whose
 * owner flag is set only by the two soft-mask setters.
 */
#include "engine/raster/RasterState.h"

#include <cstring>

#include "engine/raster/RasterBitmap.h"

void RasterState::InitDefaults(int32_t width, int32_t height, bool antiAlias) {
  const uint8_t black[3] = {0, 0, 0};
  strokePattern_ = std::make_unique<RasterSolidColor>(black);
  fillPattern_ = std::make_unique<RasterSolidColor>(black);
  clip_ = std::make_unique<RasterClip>(0, 0, width, height, antiAlias);
  // Every byte value maps to itself in all eight tables, which is the same result SetTransfer
  // derives from identity tables.
  for (int32_t i = 0; i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    transferRed[i] = transferGreen[i] = transferBlue[i] = transferGray[i] = v;
    transferCyan[i] = transferMagenta[i] = transferYellow[i] = transferBlack[i] = v;
  }
}

RasterState::RasterState(int32_t width, int32_t height, bool antiAlias, const RasterHalftoneSettings* settings) {
  halftone_ = std::make_unique<RasterHalftone>(settings);
  InitDefaults(width, height, antiAlias);
}

RasterState::RasterState(int32_t width, int32_t height, bool antiAlias, const RasterHalftone& screen) {
  halftone_ = std::make_unique<RasterHalftone>(screen);
  InitDefaults(width, height, antiAlias);
}

RasterState::~RasterState() {
  CheckedFree(dash_);
}

std::unique_ptr<RasterState> RasterState::Copy() const {
  // The private default constructor leaves the patterns, screen and clip null, so each is filled
  // below. next keeps its null default, so the copy is not linked into any saved chain.
  std::unique_ptr<RasterState> copy(new RasterState());
  std::memcpy(copy->transform, transform, sizeof(transform));
  copy->blendFunction = blendFunction;
  copy->strokeAlpha = strokeAlpha;
  copy->fillAlpha = fillAlpha;
  copy->lineWidth = lineWidth;
  copy->lineCap = lineCap;
  copy->lineJoin = lineJoin;
  copy->miterLimit = miterLimit;
  copy->flatness = flatness;
  copy->strokeAdjust = strokeAdjust;
  copy->inNonIsolatedGroup = inNonIsolatedGroup;
  std::memcpy(copy->transferRed, transferRed, 256);
  std::memcpy(copy->transferGreen, transferGreen, 256);
  std::memcpy(copy->transferBlue, transferBlue, 256);
  std::memcpy(copy->transferGray, transferGray, 256);
  std::memcpy(copy->transferCyan, transferCyan, 256);
  std::memcpy(copy->transferMagenta, transferMagenta, 256);
  std::memcpy(copy->transferYellow, transferYellow, 256);
  std::memcpy(copy->transferBlack, transferBlack, 256);
  copy->overprintMask = overprintMask;
  copy->strokePattern_ = strokePattern_->Copy();
  copy->fillPattern_ = fillPattern_->Copy();
  copy->halftone_ = std::make_unique<RasterHalftone>(*halftone_);
  // SetLineDash gives the copy its own dash block, so freeing one state's array leaves the other's
  // intact. A null array or a count of 0 gives the copy no dash.
  copy->SetLineDash(dash_, dashCount_, dashPhase_);
  copy->clip_ = clip_->Copy();
  // Both states keep the mask alive while either holds it. The flag marks that the copy did not
  // set the mask itself.
  copy->softMask_ = softMask_;
  copy->ownsSoftMask_ = false;
  return copy;
}

void RasterState::SetLineDash(const double* dash, int32_t count, double phase) {
  // The new array is made before the old one goes, so a state may be given its own array back.
  double* copy = nullptr;
  // A null array or a count of 0 or less leaves copy null. dashCount_ then becomes 0, and the old
  // array is still released.
  if (count > 0 && dash) {
    copy = CheckedAllocArrayOf<double>(count);
    std::memcpy(copy, dash, sizeof(double) * static_cast<size_t>(count));
  }
  CheckedFree(dash_);
  dash_ = copy;
  dashCount_ = copy ? count : 0;
  dashPhase_ = phase;
}

void RasterState::SetSoftMask(RasterBitmap* mask) {
  // The mask already held is kept as it is shared, never adopted a second time.
  if (mask != softMask_.get()) softMask_.reset(mask);
  // Passing the pointer already held changes only the flag. The flag becomes true even when the
  // mask reached this state through Copy.
  ownsSoftMask_ = mask != nullptr;
}

void RasterState::SetSharedSoftMask(std::shared_ptr<RasterBitmap> mask) {
  // The flag is read before the move, because after std::move the parameter is empty and the test
  // would always give false.
  ownsSoftMask_ = mask != nullptr;
  softMask_ = std::move(mask);
}

void RasterState::SetTransfer(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256],
                              const uint8_t gray[256]) {
  std::memcpy(transferRed, red, 256);
  std::memcpy(transferGreen, green, 256);
  std::memcpy(transferBlue, blue, 256);
  std::memcpy(transferGray, gray, 256);
  for (int32_t i = 0; i < 256; ++i) {
    // Example: if red[255] is 200, then cyan[0] = 255 - 200 = 55. With identity tables, cyan[i] =
    // 255 - (255 - i) = i.
    transferCyan[i] = static_cast<uint8_t>(255 - transferRed[255 - i]);
    transferMagenta[i] = static_cast<uint8_t>(255 - transferGreen[255 - i]);
    transferYellow[i] = static_cast<uint8_t>(255 - transferBlue[255 - i]);
    transferBlack[i] = static_cast<uint8_t>(255 - transferGray[255 - i]);
  }
}
