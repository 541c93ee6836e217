// Flattening of one cubic Bezier curve into at most 1024 lines, shared by path flattening (user space,
// tested through the transform) and edge-list building (device space). Works in one fixed table on the
// stack: no allocation per curve whatever the flatness.
#pragma once

#include <cstdint>

#include "engine/raster/RasterPath.h"

// Subdivides the curve p0 (start), p1, p2 (controls), p3 (end) at t = 1/2 until the two control points
// of a piece lie within sqrt(flatness2) of the midpoint of its chord, measured after transform m (null:
// no transform), and calls emit(x, y) with the end point of every piece in order. A piece that would be
// split further but for which done(q0, q1, q2, q3) is true is emitted whole (its chord) instead; the
// pieces that are split are cut exactly where they would be without it.
template <typename Emit, typename Done>
void RasterSubdivideCurve(RasterPoint p0, RasterPoint p1, RasterPoint p2, RasterPoint p3, const double* m,
                          double flatness2, Emit&& emit, Done&& done) {
  constexpr int32_t kLast = 1024;
  struct Piece {
    RasterPoint start;
    RasterPoint c1;
    RasterPoint c2;
    int32_t next;
  };
  Piece pieces[kLast + 1];
  pieces[0] = {p0, p1, p2, kLast};
  pieces[kLast].start = p3;

  auto device = [m](double x, double y, double* dx, double* dy) {
    if (m) {
      *dx = m[0] * x + m[2] * y + m[4];
      *dy = m[1] * x + m[3] * y + m[5];
    } else {
      *dx = x;
      *dy = y;
    }
  };

  int32_t a = 0;
  while (a < kLast) {
    Piece& pa = pieces[a];
    const int32_t b = pa.next;
    const RasterPoint q0 = pa.start, q1 = pa.c1, q2 = pa.c2, q3 = pieces[b].start;
    double mx, my, t1x, t1y, t2x, t2y;
    device((q0.x + q3.x) * 0.5, (q0.y + q3.y) * 0.5, &mx, &my);
    device(q1.x, q1.y, &t1x, &t1y);
    device(q2.x, q2.y, &t2x, &t2y);
    const double d1 = (mx - t1x) * (mx - t1x) + (my - t1y) * (my - t1y);
    const double d2 = (mx - t2x) * (mx - t2x) + (my - t2y) * (my - t2y);
    if (b - a == 1 || (d1 <= flatness2 && d2 <= flatness2) || done(q0, q1, q2, q3)) {
      emit(q3.x, q3.y);
      a = b;
      continue;
    }
    const RasterPoint l1{(q0.x + q1.x) * 0.5, (q0.y + q1.y) * 0.5};
    const RasterPoint h{(q1.x + q2.x) * 0.5, (q1.y + q2.y) * 0.5};
    const RasterPoint r2{(q2.x + q3.x) * 0.5, (q2.y + q3.y) * 0.5};
    const RasterPoint l2{(l1.x + h.x) * 0.5, (l1.y + h.y) * 0.5};
    const RasterPoint r1{(h.x + r2.x) * 0.5, (h.y + r2.y) * 0.5};
    const RasterPoint r0{(l2.x + r1.x) * 0.5, (l2.y + r1.y) * 0.5};
    const int32_t c = (a + b) / 2;
    pa.c1 = l1;
    pa.c2 = l2;
    pa.next = c;
    pieces[c] = {r0, r1, r2, b};
  }
}

template <typename Emit>
void RasterSubdivideCurve(RasterPoint p0, RasterPoint p1, RasterPoint p2, RasterPoint p3, const double* m,
                          double flatness2, Emit&& emit) {
  RasterSubdivideCurve(p0, p1, p2, p3, m, flatness2, emit,
                       [](RasterPoint, RasterPoint, RasterPoint, RasterPoint) { return false; });
}
