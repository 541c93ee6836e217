/*
 * Builds pattern objects from resolved PDF pattern values and makes independent copies of them.
 * Parse reads PatternType and dispatches: type 1 goes to the tiling parser, which needs a stream,
 * and type 2 goes to the shading parser, which needs a plain dictionary; any other value gives
 * null. The tiling parser reports each missing or malformed entry but keeps the default value and
 * still returns a pattern. The shading parser returns null whenever its shading cannot be built.
 * Clone copies a tiling pattern's values, while shading pattern copies share one shading object.
 */
#include "engine/content/PdfPattern.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/content/PdfObjectReading.h"
#include "engine/content/PdfShading.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"

namespace {

constexpr int32_t kErrSyntax = 1;

// The Matrix entry: an array of exactly 6 elements replaces the values at its numeric positions.
void ReadMatrix(const PdfDictionary* dict, double m[6]) {
  PdfValue entry;
  dict->Lookup("Matrix", &entry, 0);
  // When Matrix is absent or is not a 6-element array, m is left untouched, so the class's
  // identity default stays.
  if (entry.IsArray() && entry.GetArray()->GetLength() == 6) ReadPdfNumbers(entry.GetArray(), 6, m);
}

}  // namespace

PdfPattern* PdfPattern::Parse(const PdfValue* object, int64_t* meshBudget) {
  const PdfDictionary* dict = nullptr;
  if (object->IsDictionary()) {
    dict = object->GetDictionary();
  } else if (object->IsStream()) {
    dict = object->GetStream()->GetDictionary();
  }
  // Values that are neither dictionaries nor streams give null without any error report.
  if (!dict) return nullptr;
  PdfValue type;
  dict->Lookup("PatternType", &type, 0);
  // A missing or non-integer PatternType is rejected silently, like an unknown type number.
  if (!type.IsInt()) return nullptr;
  if (type.GetInt() == 1) return PdfTilingPattern::Parse(object);
  if (type.GetInt() == 2) return PdfShadingPattern::Parse(object, meshBudget);
  return nullptr;
}

PdfTilingPattern::~PdfTilingPattern() = default;

PdfPattern* PdfTilingPattern::Clone() const {
  auto p = std::make_unique<PdfTilingPattern>();
  p->paintType = paintType;
  p->tilingType = tilingType;
  std::copy(bbox, bbox + 4, p->bbox);
  p->xStep = xStep;
  p->yStep = yStep;
  resources.Copy(&p->resources);
  std::copy(matrix, matrix + 6, p->matrix);
  cellContent.Copy(&p->cellContent);
  // The reference is copied as it stands; the cloned pattern names the same source object.
  p->object = object;
  return p.release();
}

PdfPattern* PdfTilingPattern::Parse(const PdfValue* object) {
  // A tiling pattern's cell content is the stream itself, so a plain dictionary cannot be one.
  if (!object->IsStream()) return nullptr;
  const PdfDictionary* dict = object->GetStream()->GetDictionary();
  auto p = std::make_unique<PdfTilingPattern>();
  PdfValue entry;
  // The lambda reuses entry for each lookup. On a non-integer value it reports the key and leaves
  // the field at its default of 1.
  auto readInt = [&](const char* key, int32_t* out) {
    dict->Lookup(key, &entry, 0);
    if (entry.IsInt()) {
      *out = entry.GetInt();
    } else {
      ReportError(kErrSyntax, -1, "tiling pattern has no integer {0:s}", key);
    }
  };
  readInt("PaintType", &p->paintType);
  readInt("TilingType", &p->tilingType);
  dict->Lookup("BBox", &entry, 0);
  // A BBox whose length is not exactly 4 is reported, and the default unit box remains.
  if (entry.IsArray() && entry.GetArray()->GetLength() == 4) {
    ReadPdfNumbers(entry.GetArray(), 4, p->bbox);
  } else {
    ReportError(kErrSyntax, -1, "tiling pattern has no BBox of 4 elements");
  }
  if (!LookupPdfNumber(dict, "XStep", &p->xStep)) ReportError(kErrSyntax, -1, "tiling pattern has no XStep");
  if (!LookupPdfNumber(dict, "YStep", &p->yStep)) ReportError(kErrSyntax, -1, "tiling pattern has no YStep");
  dict->Lookup("Resources", &p->resources, 0);
  // Anything other than a dictionary becomes null, so later users of resources see only a
  // dictionary or null.
  if (!p->resources.IsDictionary()) {
    p->resources.InitNull();
    ReportError(kErrSyntax, -1, "tiling pattern has no resource dictionary");
  }
  ReadMatrix(dict, p->matrix);
  // The whole stream value is stored as the cell content. The object field is not set here and
  // stays {0, 0}.
  object->Copy(&p->cellContent);
  return p.release();
}

PdfPattern* PdfShadingPattern::Clone() const {
  auto p = std::make_unique<PdfShadingPattern>();
  // Copying the shared pointer shares the built shading rather than duplicating it.
  p->shading = shading;
  std::copy(matrix, matrix + 6, p->matrix);
  return p.release();
}

PdfPattern* PdfShadingPattern::Parse(const PdfValue* object, int64_t* meshBudget) {
  if (!object->IsDictionary()) return nullptr;
  const PdfDictionary* dict = object->GetDictionary();
  PdfValue entry;
  dict->Lookup("Shading", &entry, 0);
  // The mesh budget goes straight to PdfShading::Parse. A shading that fails to parse makes the
  // whole pattern null, with no report at this level.
  std::unique_ptr<PdfShading> shading(PdfShading::Parse(&entry, meshBudget));
  if (!shading) return nullptr;
  auto p = std::make_unique<PdfShadingPattern>();
  p->shading = std::move(shading);
  ReadMatrix(dict, p->matrix);
  return p.release();
}
