// The axis-aligned bounds of a box after a transform: the smallest rectangle holding its four mapped corners.
#pragma once

// box is (x0, y0, x1, y1); m is a PDF matrix (a, b, c, d, e, f).
inline void TransformedBoxBounds(const double* m, const double* box, double* xMin, double* yMin, double* xMax,
                                 double* yMax) {
  for (int i = 0; i < 4; ++i) {
    const double u = box[(i & 1) ? 2 : 0], v = box[(i & 2) ? 3 : 1];
    const double x = m[0] * u + m[2] * v + m[4], y = m[1] * u + m[3] * v + m[5];
    if (i == 0 || x < *xMin) *xMin = x;
    if (i == 0 || x > *xMax) *xMax = x;
    if (i == 0 || y < *yMin) *yMin = y;
    if (i == 0 || y > *yMax) *yMax = y;
  }
}
