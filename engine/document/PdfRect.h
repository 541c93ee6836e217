// A rectangle in default user space (1/72 inch), kept ordered so that x1 <= x2 and y1 <= y2.
#pragma once

struct PdfRect {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
};
