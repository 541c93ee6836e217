// A rectangle in default user space (1/72 inch), ordered so that x1 <= x2 and y1 <= y2.
#pragma once

struct PdfRect {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
