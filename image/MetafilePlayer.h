// Plays the records of an enhanced (EMF) or Windows (WMF) metafile onto a picture: the device context's state
// (saved states, mapping modes, world transforms, clips, colours and modes), the object table (pens, brushes,
// fonts, palettes) and the drawing records (lines, curves, shapes, paths, text and bitmaps). A record that is
// too short for what it holds, or unknown, is passed over; a record that runs past the data ends playback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "image/MetafileCanvas.h"
#include "image/MetafileText.h"

class MetafilePlayer {
 public:
  // pixelsPerMm: of the reference device, for the metric and English mapping modes. escape: playback stops
  // when it turns non-zero.
  MetafilePlayer(PixImage& picture, double pixelsPerMmX, double pixelsPerMmY, const int32_t* escape);
  ~MetafilePlayer();
  MetafilePlayer(const MetafilePlayer&) = delete;
  MetafilePlayer& operator=(const MetafilePlayer&) = delete;

  // base maps the metafile's device units (reference-device pixels) to the picture. False when stopped.
  bool PlayEmf(const uint8_t* data, size_t size, const CanvasMatrix& base);
  // The window starts as (left, top, width, height) and is stretched over the whole picture; the records may
  // move and resize it. False when stopped.
  bool PlayWmf(const uint8_t* data, size_t size, double left, double top, double width, double height);

 private:
  struct Pen {
    uint32_t style = 0;          // PS_ style with end cap and join bits
    double width = 0;            // logical units
    uint32_t color = 0;          // 0xRRGGBB
    std::vector<double> dashes;  // user style, logical units
  };
  struct Brush {
    uint32_t style = 0;  // 0 solid, 1 none, 2 hatched, 3 pattern
    uint32_t color = 0xFFFFFF;
    int32_t hatch = 0;
    std::shared_ptr<const PixImage> pattern;
  };
  enum class ObjectKind : uint8_t { kFree, kPen, kBrush, kFont, kOther };
  struct Object {
    ObjectKind kind = ObjectKind::kFree;
    Pen pen;
    Brush brush;
    MetafileFont font;
  };
  struct State {
    int32_t mapMode = 1;
    double windowX = 0, windowY = 0, windowW = 1, windowH = 1;
    double viewX = 0, viewY = 0, viewW = 1, viewH = 1;
    CanvasMatrix world;
    Pen pen;
    Brush brush;
    MetafileFont font;
    uint32_t textColor = 0, backColor = 0xFFFFFF;
    int32_t backMode = 2;  // OPAQUE
    int32_t rop2 = 13;
    bool winding = false;  // polygon fill mode WINDING, else ALTERNATE
    uint32_t textAlign = 0;
    bool clockwise = false;
    double miterLimit = 10;
    CanvasPoint position{0, 0};
    MetafileCanvas::Clip clip;
  };

  // The map from logical units to picture pixels.
  CanvasMatrix Full() const;
  CanvasPoint Device(double x, double y) const { return Full().Apply({x, y}); }
  bool AxisAligned() const;
  double DeviceLength(double logical) const { return logical * Full().Scale(); }

  // Object table.
  Object* NewObject(uint32_t slot);
  void Select(uint32_t index);
  void Delete(uint32_t index);
  void SelectStock(uint32_t stock);
  std::shared_ptr<const PixImage> Dib(const uint8_t* info, uint64_t infoBytes, const uint8_t* bits,
                                      uint64_t bitsBytes) const;

  // Drawing. Shapes are in picture pixels; with a path open they go into the path instead.
  // continues: the shape's one figure starts at the current position and extends an open path figure.
  void Draw(CanvasShape shape, bool fill, bool stroke, bool continues = false);
  void FillWithBrush(const CanvasShape& shape, bool evenOdd, const Brush& brush);
  void StrokeWithPen(const CanvasShape& lines);
  void Polyline(const std::vector<CanvasPoint>& logical, bool closed, bool fromPosition, bool bezier);
  void MoveTo(double x, double y);
  CanvasPoint Logical(CanvasPoint device) const;
  void PolyPolygon(const std::vector<std::vector<CanvasPoint>>& polygons);
  // Box shapes: 0 rectangle, 1 ellipse, 2 round rectangle (corner w, h), 3 arc, 4 chord, 5 pie, 6 arc-to.
  void BoxShape(int kind, double l, double t, double r, double b, double a0x = 0, double a0y = 0, double a1x = 0,
                double a1y = 0);
  void AngleArc(double cx, double cy, double radius, double start, double sweep);
  void PolyDraw(const std::vector<CanvasPoint>& points, const uint8_t* types);
  void SetPixel(double x, double y, uint32_t color);
  void FillRects(const std::vector<CanvasPoint>& corners, const Brush& brush);
  void ClipRect(double l, double t, double r, double b, bool exclude);
  void Text(double x, double y, const std::u32string& text, const std::vector<double>& dx, uint32_t options,
            const double* rect);
  // Narrows the canvas's clip to a string's clipping rectangle (logical l, t, r, b) for one text record.
  void ClipText(const CanvasMatrix& full, const double* rect);
  // A DIB drawn into the logical rectangle from its source rectangle (top-down pixels); rop's high word.
  void Blit(const std::shared_ptr<const PixImage>& source, double dx, double dy, double dw, double dh, double sx,
            double sy, double sw, double sh, uint32_t rop);
  void PatternBlit(double x, double y, double w, double h, uint32_t rop);
  void SaveState();
  void RestoreState(int32_t which);
  void ClipPath(int32_t mode);
  CanvasPaint BrushPaint(const Brush& brush) const;
  // A brush that tiles the picture, or no brush when there is none.
  static Brush PatternBrush(const std::shared_ptr<const PixImage>& dib);

  // Record loops.
  bool EmfRecord(uint32_t type, const uint8_t* r, size_t length, const CanvasMatrix& base);
  bool WmfRecord(uint16_t function, const uint8_t* p, size_t bytes);

  PixImage& picture_;
  MetafileCanvas canvas_;
  MetafileText text_;
  const int32_t* escape_;
  double pixelsPerMmX_, pixelsPerMmY_;
  bool wmf_ = false;
  CanvasMatrix base_;
  State state_;
  std::vector<State> saved_;
  std::vector<Object> objects_;
  std::set<uint32_t> freeSlots_;  // freed slots below objects_.size(), for the lowest-free numbering of WMF
  bool pathOpen_ = false;
  bool figureOpen_ = false;  // the path's last figure goes on from the current position
  CanvasShape path_;
  int64_t clipBudget_;  // pixels clip changes may still touch, so that no file makes playback crawl
  // The clip of the last clipped string, with the clip and the rectangle in picture pixels it was made from.
  MetafileCanvas::Clip textClip_, textClipUnder_;
  std::vector<CanvasPoint> textClipBox_;
};
