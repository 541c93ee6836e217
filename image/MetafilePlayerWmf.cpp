// The Windows-metafile records: 16-bit coordinates, parameters mostly in reverse order, and an object table
// whose new objects take the lowest free slot.
#include <algorithm>
#include <cmath>

#include "image/MetafilePlayer.h"
#include "image/MetafileRecordReader.h"

namespace {

enum : uint16_t {
  kSaveDc = 0x001E,
  kRealizePalette = 0x0035,
  kCreatePalette = 0x00F7,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetRop2 = 0x0104,
  kSetPolyFillMode = 0x0106,
  kRestoreDc = 0x0127,
  kSelectClipRegion = 0x012C,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kOffsetWindowOrg = 0x020F,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kCreatePen = 0x02FA,
  kCreateFont = 0x02FB,
  kCreateBrush = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kScaleWindowExt = 0x0410,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kPatBlt = 0x061D,
  kCreateRegion = 0x06FF,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kStretchBlt = 0x0B41,
  kSetDiBitsToDevice = 0x0D33,
  kStretchDib = 0x0F43,
};

// Appends count points, each a signed 16-bit x followed by y, from byte at. The whole span is
// checked before anything is read, so a short record adds no points and returns false. For
// example, count 3 at offset 2 needs bytes 2 to 13.
bool ReadPoints(MetafileRecordReader& r, size_t at, uint64_t count, std::vector<CanvasPoint>& out) {
  if (!r.Fits(at, count * 4)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t p = at + static_cast<size_t>(i * 4);
    out.push_back({static_cast<double>(r.S16(p)), static_cast<double>(r.S16(p + 2))});
  }
  return true;
}

// Single-byte text as Unicode (code page 1252's printable range is Latin-1 apart from 0x80 to 0x9F).
std::u32string Ansi(MetafileRecordReader& r, size_t at, size_t count) {
  static const char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::u32string text;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = r.U8(at + i);
    // Bytes 0x80 to 0x9F are looked up in kHigh at c - 0x80; every other byte keeps its own value
    // as the code point.
    text.push_back(c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
  }
  return text;
}

}  // namespace

// Resets the base matrix and sets the window to the given picture rectangle, then walks the
// records. Each record starts with a 32-bit size in 16-bit words and a 16-bit function, and its
// body follows this 6-byte prefix. Returns false only when the escape flag is set; a malformed
// record, an exhausted canvas or a function of 0 ends the walk with true.
bool MetafilePlayer::PlayWmf(const uint8_t* data, size_t size, double left, double top, double width, double height) {
  wmf_ = true;
  base_ = CanvasMatrix{};
  state_.windowX = left;
  state_.windowY = top;
  state_.windowW = width;
  state_.windowH = height;
  for (size_t at = 0; at + 6 <= size;) {
    if (*escape_) return false;
    if (canvas_.Exhausted()) break;
    const uint64_t words = PixLe32(data + at);
    const uint16_t function = PixLe16(data + at + 4);
    // A size under 3 words cannot even hold the prefix. The upper bound is compared by dividing
    // the bytes left by 2 rather than doubling words, so a huge size cannot overflow: with 20
    // bytes left, at most 10 words pass.
    if (words < 3 || words > (size - at) / 2 || function == 0) break;
    // The body is the record less its prefix: a 5-word record has a 4-byte body. The result is
    // ignored, so short or unknown records are skipped and the walk goes on.
    WmfRecord(function, data + at + 6, static_cast<size_t>(words * 2 - 6));
    at += static_cast<size_t>(words * 2);
  }
  return true;
}

// Fields are read through r, which yields 0 past the body and marks the record bad. Each case
// reads all its fields first and checks Bad before changing any state. Returns false for short or
// unknown records and true otherwise.
bool MetafilePlayer::WmfRecord(uint16_t function, const uint8_t* data, size_t bytes) {
  MetafileRecordReader r(data, bytes);
  State& s = state_;
  // The lowest free slot of the object table.
  auto newObject = [&](ObjectKind kind) -> Object* {
    // With no free slot, the table grows by one at its end.
    const uint32_t slot = freeSlots_.empty() ? static_cast<uint32_t>(objects_.size()) : *freeSlots_.begin();
    Object* o = NewObject(slot);
    if (o) o->kind = kind;
    return o;
  };
  switch (function) {
    case kSaveDc: SaveState(); return true;
    case kRestoreDc: {
      const int16_t which = r.S16(0);
      if (r.Bad()) return false;
      RestoreState(which);
      return true;
    }
    case kSetBkMode:
    case kSetMapMode:
    case kSetRop2:
    case kSetPolyFillMode:
    case kSetTextAlign: {
      const uint16_t v = r.U16(0);
      if (r.Bad()) return false;
      if (function == kSetBkMode) s.backMode = v;
      // A mapping mode outside 1 to 8 or a raster op outside 1 to 16 leaves the old value;
      // background mode and text alignment are stored as given.
      if (function == kSetMapMode && v >= 1 && v <= 8) s.mapMode = v;
      if (function == kSetRop2 && v >= 1 && v <= 16) s.rop2 = v;
      // Only 2 selects winding fill; any other value, such as 1, clears it.
      if (function == kSetPolyFillMode) s.winding = v == 2;
      if (function == kSetTextAlign) s.textAlign = v;
      return true;
    }
    case kSetBkColor:
    case kSetTextColor: {
      const uint32_t v = r.U32(0);
      if (r.Bad()) return false;
      (function == kSetBkColor ? s.backColor : s.textColor) = MetafileRgb(v);
      return true;
    }
    case kSetWindowOrg:
    case kSetWindowExt:
    case kOffsetWindowOrg:
    case kSetViewportOrg:
    case kSetViewportExt: {
      // The parameters are stored y first, so y is at offset 0 and x at offset 2.
      const double y = r.S16(0), x = r.S16(2);
      if (r.Bad()) return false;
      // The window is stretched over the whole picture; the viewport is the picture's own.
      if (function == kSetWindowOrg) s.windowX = x, s.windowY = y;
      if (function == kOffsetWindowOrg) s.windowX += x, s.windowY += y;
      // A zero width or height is ignored and keeps the previous extent; negative extents are
      // stored as given.
      if (function == kSetWindowExt && x != 0 && y != 0) s.windowW = x, s.windowH = y;
      return true;
    }
    case kScaleWindowExt: {
      const double yd = r.S16(0), yn = r.S16(2), xd = r.S16(4), xn = r.S16(6);
      // A zero in any term drops the whole record. For example, a window width of 1000 with xn 1
      // and xd 2 becomes 500.
      if (r.Bad() || xd == 0 || yd == 0 || xn == 0 || yn == 0) return false;
      s.windowW = s.windowW * xn / xd;
      s.windowH = s.windowH * yn / yd;
      return true;
    }
    case kMoveTo:
    case kLineTo: {
      const double y = r.S16(0), x = r.S16(2);
      if (r.Bad()) return false;
      // LineTo draws a single-point polyline, which runs from the current position.
      if (function == kMoveTo)
        MoveTo(x, y);
      else
        Polyline({{x, y}}, false, true, false);
      return true;
    }
    case kSetPixel: {
      const uint32_t color = r.U32(0);
      const double y = r.S16(4), x = r.S16(6);
      if (r.Bad()) return false;
      SetPixel(x, y, MetafileRgb(color));
      return true;
    }
    case kExcludeClipRect:
    case kIntersectClipRect: {
      // The edges come in reverse order: bottom, right, top, left.
      const double b = r.S16(0), rr = r.S16(2), t = r.S16(4), l = r.S16(6);
      if (r.Bad()) return false;
      ClipRect(l, t, rr, b, function == kExcludeClipRect);
      return true;
    }
    case kSelectClipRegion: {
      // Only the reset to no clip: region objects are not kept.
      const uint16_t index = r.U16(0);
      if (r.Bad()) return false;
      // The clip is cleared only when the index names no live object. Selecting a live object
      // leaves the clip as it is.
      if (index >= objects_.size() || objects_[index].kind == ObjectKind::kFree) {
        s.clip = nullptr;
        canvas_.SetClip(nullptr);
      }
      return true;
    }
    case kSelectObject:
    case kDeleteObject: {
      const uint16_t index = r.U16(0);
      if (r.Bad()) return false;
      if (function == kSelectObject)
        Select(index);
      else
        Delete(index);
      return true;
    }
    case kCreatePen: {
      const uint16_t style = r.U16(0);
      const int16_t width = r.S16(2);
      // The bytes at offsets 4 and 5 are skipped and the colour is read at offset 6. A negative
      // width is made positive.
      const uint32_t color = r.U32(6);
      if (r.Bad()) return false;
      if (Object* o = newObject(ObjectKind::kPen))
        o->pen = Pen{style, std::fabs(static_cast<double>(width)), MetafileRgb(color), {}};
      return true;
    }
    case kCreateBrush: {
      const uint16_t style = r.U16(0);
      const uint32_t color = r.U32(2);
      const uint16_t hatch = r.U16(6);
      if (r.Bad()) return false;
      if (Object* o = newObject(ObjectKind::kBrush))
        o->brush =
            Brush{style == 1 || style == 2 ? style : 0u, MetafileRgb(color), std::min<int32_t>(hatch, 5), nullptr};
      return true;
    }
    case kDibCreatePatternBrush: {
      // The slot is taken before the body is looked at, so even an empty record uses one. A body
      // of 4 bytes or less gives a style-1 brush with no pattern.
      Object* o = newObject(ObjectKind::kBrush);
      if (!o) return false;
      o->brush = bytes > 4 ? PatternBrush(Dib(r.At(4), bytes - 4, r.At(bytes), 0)) : Brush{1, 0, 0, nullptr};
      return true;
    }
    case kCreatePalette:
    case kCreatePatternBrush:
    case kCreateRegion:
      // Slots are taken even by objects that are not drawn with.
      newObject(ObjectKind::kOther);
      return true;
    case kCreateFont: {
      MetafileFont font;
      font.height = r.S16(0);
      font.width = r.S16(2);
      font.escapement = r.S16(4);
      font.weight = r.S16(8);
      font.italic = r.U8(10) != 0;
      font.underline = r.U8(11) != 0;
      font.strikeout = r.U8(12) != 0;
      if (r.Bad()) return false;
      // The face name is read from offset 18, up to 32 bytes, stopping at a zero byte or the
      // body's end. Each byte becomes one char16_t unchanged, without the kHigh mapping that Ansi
      // applies.
      for (size_t i = 18; i < bytes && i < 18 + 32 && r.U8(i) != 0; ++i)
        font.face.push_back(static_cast<char16_t>(r.U8(i)));
      if (Object* o = newObject(ObjectKind::kFont)) o->font = std::move(font);
      return true;
    }
    case kPolygon:
    case kPolyline: {
      const uint16_t count = r.U16(0);
      std::vector<CanvasPoint> pts;
      // A record with no points, or whose points run past the body, is dropped.
      if (r.Bad() || !ReadPoints(r, 2, count, pts) || pts.empty()) return false;
      if (function == kPolygon) {
        Polyline(pts, true, false, false);
      } else {
        // The first point becomes the start, and the rest are drawn from it. The saved position is
        // then put back, so a Polyline record leaves the current position unchanged.
        const CanvasPoint keep = s.position;
        s.position = pts[0];
        pts.erase(pts.begin());
        figureOpen_ = false;
        Polyline(pts, false, true, false);
        s.position = keep;
      }
      return true;
    }
    case kPolyPolygon: {
      const uint16_t polys = r.U16(0);
      // A table of polys 16-bit point counts starts at offset 2, and the points follow it. With
      // counts 4 and 3, the first group starts at 6 and the second at 22, ending at 34. Any group
      // that overruns the body drops the whole record.
      if (r.Bad() || !r.Fits(2, uint64_t{polys} * 2)) return false;
      std::vector<std::vector<CanvasPoint>> groups;
      size_t at = 2 + size_t{polys} * 2;
      for (uint16_t i = 0; i < polys; ++i) {
        groups.emplace_back();
        if (!ReadPoints(r, at, r.U16(2 + size_t{i} * 2), groups.back())) return false;
        at += groups.back().size() * 4;
      }
      PolyPolygon(groups);
      return true;
    }
    case kRectangle:
    case kEllipse: {
      const double b = r.S16(0), rr = r.S16(2), t = r.S16(4), l = r.S16(6);
      if (r.Bad()) return false;
      // The shape kinds passed to BoxShape are 0 rectangle, 1 ellipse, 2 round rectangle, 3 arc, 4
      // chord and 5 pie.
      BoxShape(function == kRectangle ? 0 : 1, l, t, rr, b);
      return true;
    }
    case kRoundRect: {
      const double h = r.S16(0), w = r.S16(2), b = r.S16(4), rr = r.S16(6), t = r.S16(8), l = r.S16(10);
      if (r.Bad()) return false;
      BoxShape(2, l, t, rr, b, w, h);
      return true;
    }
    case kArc:
    case kPie:
    case kChord: {
      // The end point comes first, then the start point, then the box, each with y before x.
      const double ye = r.S16(0), xe = r.S16(2), ys = r.S16(4), xs = r.S16(6);
      const double b = r.S16(8), rr = r.S16(10), t = r.S16(12), l = r.S16(14);
      if (r.Bad()) return false;
      BoxShape(function == kArc ? 3 : function == kChord ? 4 : 5, l, t, rr, b, xs, ys, xe, ye);
      return true;
    }
    case kPatBlt: {
      // Only bits 16 to 23 of the raster operation are kept: 0x00AB1234 gives 0xAB.
      const uint32_t rop = r.U32(0) >> 16 & 0xFF;
      const double h = r.S16(4), w = r.S16(6), y = r.S16(8), x = r.S16(10);
      if (r.Bad()) return false;
      PatternBlit(x, y, w, h, rop);
      return true;
    }
    case kBitBlt:
    case kStretchBlt:
    case kStretchDib:
    case kSetDiBitsToDevice: {
      // Parameter layouts: the records without a bitmap carry one more reserved word.
      const bool stretch = function == kStretchBlt;
      const uint32_t rop = function == kSetDiBitsToDevice ? 0xCC : r.U32(0) >> 16 & 0xFF;
      size_t at = function == kSetDiBitsToDevice ? 6 : 4;  // usage, scans, start scan precede the source there
      if (function == kStretchDib) at = 6;
      double sh = 0, sw = 0;
      // StretchBlt and StretchDib carry the source height and width before the source origin.
      if (stretch || function == kStretchDib) sh = r.S16(at), sw = r.S16(at + 2), at += 4;
      const double sy = r.S16(at), sx = r.S16(at + 2);
      at += 4;
      const bool noBitmap =
          (function == kBitBlt || function == kStretchBlt) && bytes == size_t{(function >> 8) + 3u} * 2 - 6;
      if (noBitmap) at += 2;
      const double dh = r.S16(at), dw = r.S16(at + 2), dy = r.S16(at + 4), dx = r.S16(at + 6);
      at += 8;
      if (r.Bad()) return false;
      // BitBlt and SetDIBitsToDevice copy a source area the size of the destination.
      if (!stretch && function != kStretchDib) sw = dw, sh = dh;
      if (noBitmap) {
        PatternBlit(dx, dy, dw, dh, rop);
        return true;
      }
      auto dib = Dib(r.At(at), bytes - at, r.At(bytes), 0);
      if (!dib) return false;
      // Device-independent bitmaps count their source y from the bottom row.
      const double top = (function == kStretchDib || function == kSetDiBitsToDevice) ? dib->GetHeight() - sy - sh : sy;
      // With a 100-row DIB, sy 10 and sh 20 give a source top of 70.
      Blit(dib, dx, dy, dw, dh, sx, top, sw, sh, rop);
      return true;
    }
    case kTextOut: {
      const uint16_t count = r.U16(0);
      // The string is padded to an even length, so a count of 5 puts y at 8 and x at 10. Reading
      // past the body is caught by the Bad check that follows.
      const size_t at = 2 + ((size_t{count} + 1) & ~size_t{1});
      const double y = r.S16(at), x = r.S16(at + 2);
      if (r.Bad() || !r.Fits(2, count)) return false;
      Text(x, y, Ansi(r, 2, count), {}, 0, nullptr);
      return true;
    }
    case kExtTextOut: {
      const double y = r.S16(0), x = r.S16(2);
      const uint16_t count = r.U16(4), options = r.U16(6);
      size_t at = 8;
      double rect[4] = {0, 0, 0, 0};
      // Either option bit in mask 6 means a 4-value rectangle (left, top, right, bottom) follows
      // the fixed fields. It is read only when the body also has room for the text after it.
      const bool hasRect = (options & 6) != 0 && r.Fits(8, 8 + uint64_t{count});
      if (hasRect) {
        for (int i = 0; i < 4; ++i) rect[i] = r.S16(8 + 2 * static_cast<size_t>(i));
        at += 8;
      }
      if (r.Bad() || !r.Fits(at, count)) return false;
      const std::u32string text = Ansi(r, at, count);
      // The spacing array follows the padded text: a count of 3 skips 4 bytes. A missing or short
      // array gives no spacing, but the text is still drawn.
      at += (size_t{count} + 1) & ~size_t{1};
      std::vector<double> dx;
      if (r.Fits(at, uint64_t{count} * 2))
        for (size_t i = 0; i < count; ++i) dx.push_back(r.S16(at + 2 * i));
      // An empty or inverted rectangle is passed as no rectangle.
      Text(x, y, text, dx, options, hasRect && rect[0] < rect[2] && rect[1] < rect[3] ? rect : nullptr);
      return true;
    }
    default: return false;
  }
}
