// The colour sources of the rasteriser's fills, strokes, glyphs and image masks. RasterSolidColor, a
// single constant colour, is the only kind: tiling patterns and shadings are broken up before they get here.
#pragma once

#include <cstdint>
#include <memory>

class RasterPattern {
 public:
  // A new pattern of the same kind and colour, owned by the caller.
  virtual std::unique_ptr<RasterPattern> Copy() const = 0;
  virtual ~RasterPattern() = default;
  // Writes the colour of device pixel (x, y) into out (gray in the first byte, or R, G, B).
  virtual void GetColor(int32_t x, int32_t y, uint8_t* out) const = 0;
  // Writes the colours of count pixels from (x, y) rightwards into out, three bytes each, as GetColor would
  // one by one (which is what this does unless a kind steps along the row more cheaply).
  virtual void GetColorRun(int32_t x, int32_t y, int32_t count, uint8_t* out) const;
  // True when the colour does not depend on the position, so a pipe may fetch it once.
  virtual bool IsStatic() const = 0;
};

class RasterSolidColor final : public RasterPattern {
 public:
  // Copies three bytes: a gray value in the first for the gray formats, R, G, B for the colour formats.
  explicit RasterSolidColor(const uint8_t color[3]) : color_{color[0], color[1], color[2]} {}
  std::unique_ptr<RasterPattern> Copy() const override;
  // The same three bytes wherever the pixel is.
  void GetColor(int32_t x, int32_t y, uint8_t* out) const override;
  bool IsStatic() const override { return true; }

 private:
  uint8_t color_[3];
};
