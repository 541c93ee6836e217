// A pattern colour as the graphics state holds it for pattern colour spaces: a tiling pattern (a cell of
// content drawn repeatedly) or a shading pattern (a smooth shading under a matrix).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/document/PdfValue.h"

class PdfShading;

class PdfPattern {
 public:
  explicit PdfPattern(int32_t type) : patternType(type) {}
  virtual ~PdfPattern() = default;
  PdfPattern(const PdfPattern&) = delete;
  PdfPattern& operator=(const PdfPattern&) = delete;

  // A new, independent pattern of the same kind and content.
  virtual PdfPattern* Clone() const = 0;

  // Builds a pattern from the resolved pattern object (a stream or a dictionary); null when it cannot.
  // meshBudget is handed to the shading of a shading pattern (PdfShading::Parse).
  static PdfPattern* Parse(const PdfValue* object, int64_t* meshBudget = nullptr);

  int32_t patternType;  // 1 tiling, 2 shading
};

class PdfTilingPattern : public PdfPattern {
 public:
  PdfTilingPattern() : PdfPattern(1) {}
  ~PdfTilingPattern() override;
  PdfPattern* Clone() const override;
  static PdfPattern* Parse(const PdfValue* object);

  int32_t paintType = 1;   // 1 coloured, 2 uncoloured
  int32_t tilingType = 1;
  double bbox[4] = {0, 0, 1, 1};
  double xStep = 1, yStep = 1;
  PdfValue resources;    // the cell's resource dictionary, or null
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  PdfValue cellContent;  // the pattern stream itself
  // The object it was read from when the resource named it by reference; object number 0 otherwise.
  PdfRef object{0, 0};
};

class PdfShadingPattern : public PdfPattern {
 public:
  PdfShadingPattern() : PdfPattern(2) {}
  PdfPattern* Clone() const override;
  static PdfPattern* Parse(const PdfValue* object, int64_t* meshBudget = nullptr);

  // Shadings never change once built, so copies of the pattern (one per saved graphics state) share it.
  std::shared_ptr<PdfShading> shading;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
};
