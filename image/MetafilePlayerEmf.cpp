// The enhanced-metafile records.
#include <algorithm>
#include <cmath>

#include "image/MetafilePlayer.h"
#include "image/MetafileRecordReader.h"

namespace {

enum : uint32_t {
  kEof = 14,
  kPolyBezier = 2,
  kPolygon = 3,
  kPolyline = 4,
  kPolyBezierTo = 5,
  kPolylineTo = 6,
  kPolyPolyline = 7,
  kPolyPolygon = 8,
  kSetWindowExt = 9,
  kSetWindowOrg = 10,
  kSetViewportExt = 11,
  kSetViewportOrg = 12,
  kSetPixel = 15,
  kSetBkMode = 18,
  kSetPolyFillMode = 19,
  kSetRop2 = 20,
  kSetTextAlign = 22,
  kSetTextColor = 24,
  kSetBkColor = 25,
  kMoveTo = 27,
  kExcludeClipRect = 29,
  kIntersectClipRect = 30,
  kScaleViewportExt = 31,
  kScaleWindowExt = 32,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrush = 39,
  kDeleteObject = 40,
  kAngleArc = 41,
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kCreatePalette = 49,
  kLineTo = 54,
  kArcTo = 55,
  kPolyDraw = 56,
  kSetArcDirection = 57,
  kSetMiterLimit = 58,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kStrokeAndFillPath = 63,
  kStrokePath = 64,
  kWidenPath = 66,
  kSelectClipPath = 67,
  kAbortPath = 68,
  kFillRgn = 71,
  kPaintRgn = 74,
  kExtSelectClipRgn = 75,
  kBitBlt = 76,
  kStretchBlt = 77,
  kSetDiBitsToDevice = 80,
  kStretchDiBits = 81,
  kCreateFont = 82,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  kPolyBezier16 = 85,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyBezierTo16 = 88,
  kPolylineTo16 = 89,
  kPolyPolyline16 = 90,
  kPolyPolygon16 = 91,
  kPolyDraw16 = 92,
  kCreateMonoBrush = 93,
  kCreateDibPatternBrush = 94,
  kExtCreatePen = 95,
};

// Upper limit on points, polygons and region rectangles in one record: 2^20 = 1,048,576. This
// keeps count * 8 or count * 16 well inside 64 bits and bounds how much one record can allocate.
constexpr size_t kMaxPoints = size_t{1} << 20;

// count points from at, 32-bit or 16-bit pairs; false when they do not fit the record.
bool ReadPoints(MetafileRecordReader& r, size_t at, uint64_t count, bool wide, std::vector<CanvasPoint>& out) {
  // Each point takes 8 bytes as 32-bit pairs or 4 bytes as 16-bit pairs. For example, 3 short
  // points at offset 28 need bytes 28 to 39 to fit. The points are appended to out, which is not
  // cleared, so callers pass an empty vector.
  const uint64_t size = wide ? 8 : 4;
  if (count > kMaxPoints || !r.Fits(at, count * size)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t p = at + static_cast<size_t>(i * size);
    out.push_back(wide ? CanvasPoint{static_cast<double>(r.S32(p)), static_cast<double>(r.S32(p + 4))}
                       : CanvasPoint{static_cast<double>(r.S16(p)), static_cast<double>(r.S16(p + 2))});
  }
  return true;
}

// The rectangles of region data (header of 32 bytes, then nCount rectangles), as corner pairs.
bool ReadRegion(MetafileRecordReader& r, size_t at, uint64_t bytes, std::vector<CanvasPoint>& corners) {
  // The rectangle count sits 8 bytes into the 32-byte header. Each rectangle takes 16 bytes, read
  // as two corners (left, top) and (right, bottom). Comparing against bytes - 32 rejects a count
  // that claims more rectangles than the data holds: bytes 64 allows at most 2.
  if (bytes < 32 || !r.Fits(at, bytes)) return false;
  const uint64_t count = r.U32(at + 8);
  if (count > kMaxPoints || count * 16 > bytes - 32) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t p = at + 32 + static_cast<size_t>(i * 16);
    corners.push_back({static_cast<double>(r.S32(p)), static_cast<double>(r.S32(p + 4))});
    corners.push_back({static_cast<double>(r.S32(p + 8)), static_cast<double>(r.S32(p + 12))});
  }
  return true;
}

// Reads six 32-bit floats, 24 bytes in all, starting at at, in the order the CanvasMatrix
// constructor takes them.
CanvasMatrix ReadXform(MetafileRecordReader& r, size_t at) {
  return {r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16), r.F32(at + 20)};
}

}  // namespace

// Walks the records by their type and size header fields until fewer than 8 bytes remain. The
// escape flag is checked before every record and is the only case that returns false. A canvas
// that reports itself exhausted ends playback quietly with true. The result of EmfRecord is
// ignored, so a false result only passes over that one record.
bool MetafilePlayer::PlayEmf(const uint8_t* data, size_t size, const CanvasMatrix& base) {
  wmf_ = false;
  base_ = base;
  for (size_t at = 0; at + 8 <= size;) {
    if (*escape_) return false;
    if (canvas_.Exhausted()) break;
    const uint32_t type = PixLe32(data + at);
    const uint64_t length = PixLe32(data + at + 4);
    // This subtraction cannot wrap, because the loop condition guarantees at + 8 <= size. A length
    // below 8, a length not a multiple of 4, or a record longer than the bytes left ends playback.
    // For example, a length of 12 with only 8 bytes left stops the loop. The end-of-file record
    // also ends playback.
    if (length < 8 || (length & 3) || length > size - at || type == kEof) break;
    EmfRecord(type, data + at, static_cast<size_t>(length), base);
    at += static_cast<size_t>(length);
  }
  return true;
}

// Every read goes through r, whose Bad() reports a read outside the record. Field offsets count
// from the record start, so 0 to 7 are the type and size. Returning false means the record was too
// short or malformed and is passed over.
bool MetafilePlayer::EmfRecord(uint32_t type, const uint8_t* data, size_t length, const CanvasMatrix& base) {
  MetafileRecordReader r(data, length);
  State& s = state_;
  switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16: {
      // The 16-bit forms 85 to 89 run in the same order as the 32-bit forms 2 to 6, so kind folds
      // them together. For example, kPolyline16 (87) gives 87 - 85 + 2 = 4, which is kPolyline.
      const bool wide = type < kPolyBezier16;
      const uint32_t kind = wide ? type : type - kPolyBezier16 + kPolyBezier;
      std::vector<CanvasPoint> pts;
      // The point count is at offset 24 and the points start at 28. Offsets 8 to 23 are not read
      // here.
      if (!ReadPoints(r, 28, r.U32(24), wide, pts) || r.Bad()) return false;
      const bool to = kind == kPolyBezierTo || kind == kPolylineTo;
      const bool bezier = kind == kPolyBezier || kind == kPolyBezierTo;
      // A polygon becomes one closed figure. A plain polyline or polybezier starts at its own
      // first point, so that point becomes the current position for the call. The old position is
      // put back afterwards because these forms leave it unchanged. Clearing figureOpen_ before
      // and after stops the shape from joining an open path figure, and stops the next shape from
      // joining this one.
      if (!to && !pts.empty()) {
        if (kind == kPolygon) {
          Polyline(pts, true, false, false);
        } else {
          const CanvasPoint keep = s.position;
          s.position = pts[0];
          pts.erase(pts.begin());
          figureOpen_ = false;
          Polyline(pts, false, true, bezier);
          s.position = keep;
          figureOpen_ = false;
        }
      } else if (to) {
        // The "To" forms start from the current position, so they continue an open path figure. An
        // empty point list still reaches Polyline.
        Polyline(pts, false, true, bezier);
      }
      return true;
    }
    case kPolyPolyline:
    case kPolyPolygon:
    case kPolyPolyline16:
    case kPolyPolygon16: {
      // The polygon count is at 24 and the total point count at 28. One 32-bit count per polygon
      // follows from 32, and the points come after those counts.
      const bool wide = type == kPolyPolyline || type == kPolyPolygon;
      const uint64_t polys = r.U32(24), total = r.U32(28);
      if (polys > kMaxPoints || !r.Fits(32, polys * 4)) return false;
      std::vector<CanvasPoint> pts;
      if (!ReadPoints(r, 32 + static_cast<size_t>(polys * 4), total, wide, pts)) return false;
      std::vector<std::vector<CanvasPoint>> groups;
      uint64_t used = 0;
      for (uint64_t i = 0; i < polys; ++i) {
        const uint64_t n = r.U32(32 + static_cast<size_t>(i * 4));
        // Written as a subtraction so the sum of counts can never overflow. The counts may not
        // exceed the total: with total 5 and counts 3, 3, the second count (3 > 2) rejects the
        // record. Points left over after the last count are ignored.
        if (n > total - used) return false;
        groups.emplace_back(pts.begin() + static_cast<ptrdiff_t>(used), pts.begin() + static_cast<ptrdiff_t>(used + n));
        used += n;
      }
      if (type == kPolyPolygon || type == kPolyPolygon16) {
        PolyPolygon(groups);
      } else {
        const CanvasPoint keep = s.position;
        for (auto& g : groups) {
          // Each polyline is its own open figure starting at its first point. Empty groups are
          // skipped, and the current position is restored once after all groups.
          if (g.empty()) continue;
          s.position = g[0];
          g.erase(g.begin());
          figureOpen_ = false;
          Polyline(g, false, true, false);
          figureOpen_ = false;
        }
        s.position = keep;
      }
      return true;
    }
    case kPolyDraw:
    case kPolyDraw16: {
      const bool wide = type == kPolyDraw;
      const uint64_t count = r.U32(24);
      std::vector<CanvasPoint> pts;
      if (!ReadPoints(r, 28, count, wide, pts)) return false;
      // One type byte per point follows the points. For example, 4 short points give typesAt = 28
      // + 16 = 44.
      const size_t typesAt = 28 + static_cast<size_t>(count * (wide ? 8 : 4));
      if (!r.Fits(typesAt, count)) return false;
      PolyDraw(pts, r.At(typesAt));
      return true;
    }
    case kSetWindowExt:
    case kSetWindowOrg:
    case kSetViewportExt:
    case kSetViewportOrg: {
      const double x = r.S32(8), y = r.S32(12);
      if (r.Bad()) return false;
      // A zero in either extent component leaves both components of the old extent as they were.
      // Origins take any value.
      if (type == kSetWindowExt && x != 0 && y != 0) s.windowW = x, s.windowH = y;
      if (type == kSetWindowOrg) s.windowX = x, s.windowY = y;
      if (type == kSetViewportExt && x != 0 && y != 0) s.viewW = x, s.viewH = y;
      if (type == kSetViewportOrg) s.viewX = x, s.viewY = y;
      return true;
    }
    case kScaleViewportExt:
    case kScaleWindowExt: {
      const double xn = r.S32(8), xd = r.S32(12), yn = r.S32(16), yd = r.S32(20);
      // Any zero numerator or denominator passes over the record. Otherwise each extent is scaled
      // by its ratio, for example a width of 100 times 3/2 gives 150.
      if (r.Bad() || xd == 0 || yd == 0 || xn == 0 || yn == 0) return false;
      double& w = type == kScaleWindowExt ? s.windowW : s.viewW;
      double& h = type == kScaleWindowExt ? s.windowH : s.viewH;
      w = w * xn / xd;
      h = h * yn / yd;
      return true;
    }
    case 17: {  // SETMAPMODE
      const uint32_t mode = r.U32(8);
      // Only map modes 1 to 8 are taken; any other value leaves the mode unchanged.
      if (r.Bad() || mode < 1 || mode > 8) return false;
      s.mapMode = static_cast<int32_t>(mode);
      return true;
    }
    case kSetBkMode:
    case kSetPolyFillMode:
    case kSetRop2:
    case kSetTextAlign:
    case kSetTextColor:
    case kSetBkColor:
    case kSetArcDirection:
    case kSetMiterLimit: {
      // These records all carry one 32-bit value at offset 8. Values outside each accepted range
      // are ignored, except the background mode and text alignment, which are stored as given.
      const uint32_t v = r.U32(8);
      if (r.Bad()) return false;
      if (type == kSetBkMode) s.backMode = static_cast<int32_t>(v);
      if (type == kSetPolyFillMode) s.winding = v == 2;
      // A value of 2 selects winding fill (else alternate) and a clockwise arc direction. The
      // miter limit is kept between 1 and 1000, so 5000 becomes 1000 and 0 is ignored.
      if (type == kSetRop2 && v >= 1 && v <= 16) s.rop2 = static_cast<int32_t>(v);
      if (type == kSetTextAlign) s.textAlign = v;
      if (type == kSetTextColor) s.textColor = MetafileRgb(v);
      if (type == kSetBkColor) s.backColor = MetafileRgb(v);
      if (type == kSetArcDirection) s.clockwise = v == 2;
      if (type == kSetMiterLimit && v >= 1) s.miterLimit = std::min<double>(v, 1000);
      return true;
    }
    case kMoveTo:
    case kLineTo: {
      const double x = r.S32(8), y = r.S32(12);
      if (r.Bad()) return false;
      // LineTo draws as a one-point polyline from the current position.
      if (type == kMoveTo)
        MoveTo(x, y);
      else
        Polyline({{x, y}}, false, true, false);
      return true;
    }
    case kSetPixel: {
      const double x = r.S32(8), y = r.S32(12);
      const uint32_t color = r.U32(16);
      if (r.Bad()) return false;
      SetPixel(x, y, MetafileRgb(color));
      return true;
    }
    case kExcludeClipRect:
    case kIntersectClipRect: {
      const double l = r.S32(8), t = r.S32(12), rr = r.S32(16), b = r.S32(20);
      if (r.Bad()) return false;
      ClipRect(l, t, rr, b, type == kExcludeClipRect);
      return true;
    }
    case kSaveDc: SaveState(); return true;
    case kRestoreDc: {
      const int32_t which = r.S32(8);
      if (r.Bad()) return false;
      RestoreState(which);
      return true;
    }
    case kSetWorldTransform:
    case kModifyWorldTransform: {
      const CanvasMatrix m = ReadXform(r, 8);
      // SetWorldTransform always replaces the transform, acting as mode 4. ModifyWorldTransform
      // reads its mode at 32, after the 24-byte matrix. Mode 1 resets to identity, modes 2 and 3
      // compose m on either side of the current transform, and other modes change nothing.
      const uint32_t mode = type == kSetWorldTransform ? 4 : r.U32(32);
      if (r.Bad()) return false;
      if (mode == 1)
        s.world = CanvasMatrix{};
      else if (mode == 2)
        s.world = s.world.After(m);
      else if (mode == 3)
        s.world = m.After(s.world);
      else if (mode == 4)
        s.world = m;
      return true;
    }
    case kSelectObject:
    case kDeleteObject: {
      const uint32_t index = r.U32(8);
      if (r.Bad()) return false;
      if (type == kSelectObject)
        Select(index);
      else
        Delete(index);
      return true;
    }
    case kCreatePen: {
      const uint32_t slot = r.U32(8), style = r.U32(12), color = r.U32(24);
      const int32_t width = r.S32(16);
      if (r.Bad()) return false;
      if (Object* o = NewObject(slot)) {
        o->kind = ObjectKind::kPen;
        // A negative width is taken by its absolute value. The pen starts with no dashes.
        o->pen = Pen{style, std::fabs(static_cast<double>(width)), MetafileRgb(color), {}};
      }
      return true;
    }
    case kExtCreatePen: {
      const uint32_t slot = r.U32(8), style = r.U32(28), width = r.U32(32), brushStyle = r.U32(36);
      const uint32_t color = r.U32(40);
      const uint64_t entries = r.U32(48);
      // More than 64 dash entries passes over the record. A brush style of 1 (BS_NULL) gives the
      // pen style 5 (PS_NULL).
      if (r.Bad() || entries > 64 || !r.Fits(52, entries * 4)) return false;
      if (Object* o = NewObject(slot)) {
        o->kind = ObjectKind::kPen;
        o->pen = Pen{brushStyle == 1 ? 5u : style, static_cast<double>(width), MetafileRgb(color), {}};
        for (uint64_t i = 0; i < entries; ++i) o->pen.dashes.push_back(r.U32(52 + static_cast<size_t>(i * 4)));
        // The user style (low nibble 7) with no dash entries falls back to style 0 in that nibble,
        // keeping the end cap and join bits.
        if ((style & 0xF) == 7 && o->pen.dashes.empty()) o->pen.style &= ~0xFu;
      }
      return true;
    }
    case kCreateBrush: {
      const uint32_t slot = r.U32(8), style = r.U32(12), color = r.U32(16), hatch = r.U32(20);
      if (r.Bad()) return false;
      if (Object* o = NewObject(slot)) {
        o->kind = ObjectKind::kBrush;
        // Only styles 1 (none) and 2 (hatched) are kept; every other style becomes solid. The
        // unsigned min clamps any hatch value above 5 to 5.
        o->brush = Brush{style == 1 || style == 2 ? style : 0, MetafileRgb(color),
                         static_cast<int32_t>(std::min(hatch, 5u)), nullptr};
      }
      return true;
    }
    case kCreateMonoBrush:
    case kCreateDibPatternBrush: {
      const uint32_t slot = r.U32(8);
      const uint64_t infoAt = r.U32(16), infoBytes = r.U32(20), bitsAt = r.U32(24), bitsBytes = r.U32(28);
      if (r.Bad() || !r.Fits(infoAt, infoBytes) || !r.Fits(bitsAt, bitsBytes)) return false;
      // Unlike the other create records, a slot that NewObject refuses makes this record fail. A
      // DIB that cannot be built still gives a brush, through PatternBrush.
      Object* o = NewObject(slot);
      if (!o) return false;
      o->kind = ObjectKind::kBrush;
      o->brush =
          PatternBrush(Dib(r.At(static_cast<size_t>(infoAt)), infoBytes, r.At(static_cast<size_t>(bitsAt)), bitsBytes));
      return true;
    }
    case kCreateFont: {
      const uint32_t slot = r.U32(8);
      MetafileFont font;
      // Out-of-range reads here are caught together by the r.Bad() check below.
      font.height = r.S32(12);
      font.width = r.S32(16);
      font.escapement = r.S32(20);
      font.weight = r.S32(28);
      font.italic = r.U8(32) != 0;
      font.underline = r.U8(33) != 0;
      font.strikeout = r.U8(34) != 0;
      // The face name is 32 UTF-16 units at 40, and all 64 bytes must fit. It is cut at the first
      // zero unit.
      if (r.Bad() || !r.Fits(40, 64)) return false;
      for (size_t i = 0; i < 32 && r.U16(40 + 2 * i) != 0; ++i)
        font.face.push_back(static_cast<char16_t>(r.U16(40 + 2 * i)));
      if (Object* o = NewObject(slot)) {
        o->kind = ObjectKind::kFont;
        o->font = std::move(font);
      }
      return true;
    }
    case kCreatePalette: {
      const uint32_t slot = r.U32(8);
      if (r.Bad()) return false;
      // A palette only occupies its slot, so later select and delete records index the table
      // consistently.
      if (Object* o = NewObject(slot)) o->kind = ObjectKind::kOther;
      return true;
    }
    case kRectangle:
    case kEllipse:
    case kRoundRect:
    case kArc:
    case kChord:
    case kPie:
    case kArcTo: {
      const double l = r.S32(8), t = r.S32(12), rr = r.S32(16), b = r.S32(20);
      double extra[4] = {0, 0, 0, 0};
      // A round rectangle reads 2 extra values (the corner width and height). Arcs, chords, pies
      // and arc-to read 4 extra values as two points. The kind numbers follow BoxShape's
      // numbering.
      if (type != kRectangle && type != kEllipse)
        for (int i = 0; i < (type == kRoundRect ? 2 : 4); ++i) extra[i] = r.S32(24 + 4 * static_cast<size_t>(i));
      if (r.Bad()) return false;
      const int kind = type == kRectangle   ? 0
                       : type == kEllipse   ? 1
                       : type == kRoundRect ? 2
                       : type == kArc       ? 3
                       : type == kChord     ? 4
                       : type == kPie       ? 5
                                            : 6;
      BoxShape(kind, l, t, rr, b, extra[0], extra[1], extra[2], extra[3]);
      return true;
    }
    case kAngleArc: {
      const double x = r.S32(8), y = r.S32(12), radius = r.U32(16), start = r.F32(20), sweep = r.F32(24);
      if (r.Bad()) return false;
      AngleArc(x, y, radius, start, sweep);
      return true;
    }
    // BeginPath discards any earlier path. EndPath stops recording but keeps path_ for a later
    // fill, stroke, widen or clip. AbortPath throws the path away.
    case kBeginPath: path_.clear(), pathOpen_ = true, figureOpen_ = false; return true;
    case kEndPath: pathOpen_ = false; return true;
    case kAbortPath: path_.clear(), pathOpen_ = false; return true;
    case kCloseFigure:
      // Marks the last figure closed and ends continuation, so the next drawing starts a new
      // figure.
      if (!path_.empty()) path_.back().closed = true;
      figureOpen_ = false;
      return true;
    case kFillPath:
    case kStrokeAndFillPath:
    case kStrokePath: {
      // These records are ignored while a path is still being recorded.
      if (pathOpen_) return false;
      if (type != kStrokePath) {
        CanvasShape filled = path_;
        // The fill works on a copy with every figure closed, leaving path_ as recorded for the
        // stroke. Alternate fill mode maps to even-odd. The path is used up either way.
        for (CanvasFigure& f : filled) f.closed = true;
        FillWithBrush(filled, !s.winding, s.brush);
      }
      if (type != kFillPath) StrokeWithPen(path_);
      path_.clear();
      return true;
    }
    case kWidenPath: {
      CanvasStroke stroke;
      // path_ is in picture pixels, so the pen width is converted with DeviceLength before the
      // path is replaced by its stroke outline.
      stroke.width = DeviceLength(s.pen.width);
      path_ = MetafileCanvas::StrokeOutline(path_, stroke);
      return true;
    }
    case kSelectClipPath: {
      const int32_t mode = r.S32(8);
      if (r.Bad() || pathOpen_) return false;
      ClipPath(mode);
      return true;
    }
    case kExtSelectClipRgn: {
      const uint64_t bytes = r.U32(8);
      const uint32_t mode = r.U32(12);
      if (r.Bad()) return false;
      // Mode 5 with no region data removes the clip entirely. Every other combination needs a
      // valid region and a mode from 1 to 5.
      if (bytes == 0 && mode == 5) {
        s.clip = nullptr;
        canvas_.SetClip(nullptr);
        return true;
      }
      std::vector<CanvasPoint> corners;
      if (!ReadRegion(r, 16, bytes, corners) || mode < 1 || mode > 5) return false;
      // Region rectangles are in the reference device's pixels.
      path_.clear();
      // Each rectangle becomes a closed four-corner figure mapped through base rather than Full,
      // so the logical mapping does not apply. This overwrites any path recorded earlier. The fill
      // mode is forced to winding for ClipPath and then restored.
      for (size_t i = 0; i + 1 < corners.size(); i += 2) {
        CanvasFigure f;
        f.closed = true;
        const CanvasPoint a = corners[i], b = corners[i + 1];
        for (CanvasPoint p : {a, CanvasPoint{b.x, a.y}, b, CanvasPoint{a.x, b.y}}) f.points.push_back(base.Apply(p));
        path_.push_back(std::move(f));
      }
      const bool winding = s.winding;
      s.winding = true;
      ClipPath(static_cast<int32_t>(mode));
      s.winding = winding;
      return true;
    }
    case kFillRgn:
    case kPaintRgn: {
      const uint64_t bytes = r.U32(24);
      const uint32_t brushIndex = type == kFillRgn ? r.U32(28) : 0;
      std::vector<CanvasPoint> corners;
      // FillRgn's region starts at 32, after the brush index, and PaintRgn's starts at 28.
      if (r.Bad() || !ReadRegion(r, type == kFillRgn ? 32 : 28, bytes, corners)) return false;
      Brush brush = s.brush;
      // The named brush is selected only to read it, and the current brush is then put back.
      // PaintRgn uses the current brush.
      if (type == kFillRgn) {
        const State keep = s;
        Select(brushIndex);
        brush = state_.brush;
        state_.brush = keep.brush;
      }
      FillRects(corners, brush);
      return true;
    }
    case kBitBlt:
    case kStretchBlt: {
      const double dx = r.S32(24), dy = r.S32(28), dw = r.S32(32), dh = r.S32(36);
      // The operation is the third byte of the raster op, so 0x00CC0020 gives 0xCC.
      const uint32_t rop = r.U32(40) >> 16 & 0xFF;
      const double sx = r.S32(44), sy = r.S32(48);
      // The bitmap header and bits offsets are at 84 to 96. Only StretchBlt carries a source width
      // and height, at 100 and 104; BitBlt uses the destination size.
      const uint64_t infoAt = r.U32(84), infoBytes = r.U32(88), bitsAt = r.U32(92), bitsBytes = r.U32(96);
      double sw = dw, sh = dh;
      if (type == kStretchBlt) sw = r.S32(100), sh = r.S32(104);
      if (r.Bad()) return false;
      // With no bitmap, the rectangle is painted through PatternBlit with the raster op.
      if (infoBytes == 0) {
        PatternBlit(dx, dy, dw, dh, rop);
        return true;
      }
      if (!r.Fits(infoAt, infoBytes) || !r.Fits(bitsAt, bitsBytes)) return false;
      // The source transform is taken as the identity: the source DC is the DIB itself.
      Blit(Dib(r.At(static_cast<size_t>(infoAt)), infoBytes, r.At(static_cast<size_t>(bitsAt)), bitsBytes), dx, dy, dw,
           dh, sx, sy, sw, sh, rop);
      return true;
    }
    case kStretchDiBits:
    case kSetDiBitsToDevice: {
      const double dx = r.S32(24), dy = r.S32(28), sx = r.S32(32), sy = r.S32(36), sw = r.S32(40), sh = r.S32(44);
      const uint64_t infoAt = r.U32(48), infoBytes = r.U32(52), bitsAt = r.U32(56), bitsBytes = r.U32(60);
      uint32_t rop = 0xCC;
      double dw = sw, dh = sh;
      // SetDIBitsToDevice has no raster op in the record and uses 0xCC. StretchDIBits reads its
      // operation and destination size from 68 to 76.
      if (type == kStretchDiBits) rop = r.U32(68) >> 16 & 0xFF, dw = r.S32(72), dh = r.S32(76);
      if (r.Bad() || !r.Fits(infoAt, infoBytes) || !r.Fits(bitsAt, bitsBytes)) return false;
      if (infoBytes == 0) {
        PatternBlit(dx, dy, dw, dh, rop);
        return true;
      }
      auto dib = Dib(r.At(static_cast<size_t>(infoAt)), infoBytes, r.At(static_cast<size_t>(bitsAt)), bitsBytes);
      if (!dib) return false;
      // The source rectangle counts its y from the DIB's bottom row.
      const double top = dib->GetHeight() - sy - sh;
      if (type == kSetDiBitsToDevice) {
        // Device pixels with no stretch.
        Blit(dib, dx, dy, sw, sh, sx, top, sw, sh, 0xCC);
      } else {
        Blit(dib, dx, dy, dw, dh, sx, top, sw, sh, rop);
      }
      return true;
    }
    case kExtTextOutA:
    case kExtTextOutW: {
      // The reference point is at 36. The count, string offset, options, clipping rectangle and
      // spacing offset follow from 44 to 72.
      const double x = r.S32(36), y = r.S32(40);
      const uint64_t count = r.U32(44), stringAt = r.U32(48);
      const uint32_t options = r.U32(52);
      const double rect[4] = {static_cast<double>(r.S32(56)), static_cast<double>(r.S32(60)),
                              static_cast<double>(r.S32(64)), static_cast<double>(r.S32(68))};
      const uint64_t dxAt = r.U32(72);
      const bool wide = type == kExtTextOutW;
      // At most 65536 characters are read. Single-byte text is widened byte by byte, with no code
      // page applied.
      if (r.Bad() || count > 65536 || !r.Fits(stringAt, count * (wide ? 2 : 1))) return false;
      std::u32string text;
      for (uint64_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(stringAt + i * (wide ? 2 : 1));
        text.push_back(wide ? r.U16(at) : r.U8(at));
      }
      std::vector<double> dx;
      // Character spacing is used only when the dx array fits; otherwise dx stays empty.
      if (dxAt != 0 && r.Fits(dxAt, count * 4))
        for (uint64_t i = 0; i < count; ++i) dx.push_back(r.S32(static_cast<size_t>(dxAt + i * 4)));
      // The rectangle is passed only when option bit 2 or bit 4 is set and the rectangle has
      // positive width and height. For example, (10, 10, 10, 20) is dropped.
      const bool hasRect = (options & 6) != 0 && rect[0] < rect[2] && rect[1] < rect[3];
      Text(x, y, text, dx, options, hasRect ? rect : nullptr);
      return true;
    }
    // Unknown types pass over the record and return false.
    default: return false;
  }
}
