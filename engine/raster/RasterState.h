// The graphics state of the rasteriser: transform, paint sources, line parameters, clip, soft mask and
// transfer tables. The rasteriser keeps one current state and a chain of saved copies.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/raster/RasterBlend.h"
#include "engine/raster/RasterClip.h"
#include "engine/raster/RasterHalftone.h"
#include "engine/raster/RasterPattern.h"

class RasterBitmap;

class RasterState {
 public:
  // Defaults: identity transform, solid black patterns, alphas 1, line width 0, butt caps, miter joins,
  // miter limit 10, flatness 1, no dash, clip 0,0-width,height, identity transfer tables. The screen is
  // built from the settings (null: the defaults) or copied from the given one.
  RasterState(int32_t width, int32_t height, bool antiAlias, const RasterHalftoneSettings* settings);
  RasterState(int32_t width, int32_t height, bool antiAlias, const RasterHalftone& screen);
  ~RasterState();
  RasterState(const RasterState&) = delete;
  RasterState& operator=(const RasterState&) = delete;

  // A deep copy, except the soft mask, which the copy shares without owning it; next is null.
  std::unique_ptr<RasterState> Copy() const;

  void SetStrokePattern(std::unique_ptr<RasterPattern> pattern) { strokePattern_ = std::move(pattern); }
  void SetFillPattern(std::unique_ptr<RasterPattern> pattern) { fillPattern_ = std::move(pattern); }
  RasterPattern* GetStrokePattern() const { return strokePattern_.get(); }
  RasterPattern* GetFillPattern() const { return fillPattern_.get(); }
  RasterHalftone* GetHalftone() const { return halftone_.get(); }
  RasterClip* GetClip() const { return clip_.get(); }

  // A count of 0 or less removes the dash array; the phase is kept either way.
  void SetLineDash(const double* dash, int32_t count, double phase);
  const double* GetDashArray() const { return dash_; }
  int32_t GetDashCount() const { return dashCount_; }
  double GetDashPhase() const { return dashPhase_; }

  // Takes ownership of the mask (null removes it); a mask this state owned before is deleted.
  void SetSoftMask(RasterBitmap* mask);
  // The same for a mask others may hold too (a reused plane): it lives while any holder keeps it.
  void SetSharedSoftMask(std::shared_ptr<RasterBitmap> mask);
  RasterBitmap* GetSoftMask() const { return softMask_.get(); }
  bool OwnsSoftMask() const { return ownsSoftMask_; }

  // Copies the four tables and derives cyan, magenta, yellow and black from them: cyan[i] = 255 - red[255 - i].
  void SetTransfer(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256],
                   const uint8_t gray[256]);

  // Plain fields, set and read directly by the rasteriser and its pipes.
  double transform[6] = {1, 0, 0, 1, 0, 0};
  RasterBlendFunction blendFunction = nullptr;
  double strokeAlpha = 1.0;
  double fillAlpha = 1.0;
  double lineWidth = 0.0;
  int32_t lineCap = 0;   // 0 butt, 1 round, 2 projecting square
  int32_t lineJoin = 0;  // 0 miter, 1 round, 2 bevel
  double miterLimit = 10.0;
  double flatness = 1.0;
  bool strokeAdjust = false;
  bool inNonIsolatedGroup = false;
  uint8_t transferRed[256];
  uint8_t transferGreen[256];
  uint8_t transferBlue[256];
  uint8_t transferGray[256];
  uint8_t transferCyan[256];
  uint8_t transferMagenta[256];
  uint8_t transferYellow[256];
  uint8_t transferBlack[256];
  uint32_t overprintMask = 0xFFFFFFFF;
  RasterState* next = nullptr;  // the saved state below this one

 private:
  RasterState() = default;
  void InitDefaults(int32_t width, int32_t height, bool antiAlias);

  std::unique_ptr<RasterPattern> strokePattern_;
  std::unique_ptr<RasterPattern> fillPattern_;
  std::unique_ptr<RasterHalftone> halftone_;
  double* dash_ = nullptr;
  int32_t dashCount_ = 0;
  double dashPhase_ = 0.0;
  std::unique_ptr<RasterClip> clip_;
  // Shared with the copies, which keep it alive but do not count as its owner (it was not set on them).
  std::shared_ptr<RasterBitmap> softMask_;
  bool ownsSoftMask_ = false;
};
