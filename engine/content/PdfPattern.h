// A pattern colour (tiling cell or shading) as the graphics state holds it for pattern colour spaces.
// The two kinds and the parser derive from this base; the graphics state only clones and deletes.
#pragma once

#include <cstdint>

class PdfPattern {
 public:
  explicit PdfPattern(int32_t type) : patternType(type) {}
  virtual ~PdfPattern() = default;
  PdfPattern(const PdfPattern&) = delete;
  PdfPattern& operator=(const PdfPattern&) = delete;

  // A new, independent pattern of the same kind and content.
  virtual PdfPattern* Clone() const = 0;

  int32_t patternType;  // 1 tiling, 2 shading
};
