// Shading dictionaries: the dispatcher, the entries every type shares, the function lists and the function,
// axial and radial types. The mesh types live in PdfMeshShading.cpp.
#include "engine/content/PdfShading.h"

#include <algorithm>
#include <memory>

#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/PdfObjectReading.h"
#include "engine/content/PdfPostScriptFunction.h"
#include "engine/content/PdfSampledFunction.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"

namespace {

constexpr int32_t kErrSyntax = 1;

// When the entry is an array of exactly count elements, its numbers replace the values at their positions
// (other elements keep what was there) and true is returned.
bool ReadNumbersInPlace(const PdfDictionary* dict, const char* key, int32_t count, double* out) {
  PdfValue entry;
  dict->Lookup(key, &entry, 0);
  if (!entry.IsArray() || entry.GetArray()->GetLength() != count) return false;
  ReadPdfNumbers(entry.GetArray(), count, out);
  return true;
}

// Domain, Function and Extend of the axial and radial types.
template <typename T>
bool ParseAxialOrRadialCommon(const PdfDictionary* dict, T* shading) {
  double domain[2] = {0, 1};
  // A missing or wrong-sized Domain keeps 0 to 1.
  ReadNumbersInPlace(dict, "Domain", 2, domain);
  shading->t0 = domain[0];
  shading->t1 = domain[1];
  // Function is required here: its absence fails the shading.
  if (!shading->functions.Parse(dict, false)) return false;
  PdfValue extend;
  dict->Lookup("Extend", &extend, 0);
  // Extend counts only with two elements; a non-boolean element reads as false, and without the
  // array both stay 0.
  if (extend.IsArray() && extend.GetArray()->GetLength() == 2) {
    PdfValue e;
    extend.GetArray()->Get(0, &e);
    shading->extend0 = e.IsBool() && e.GetBool();
    extend.GetArray()->Get(1, &e);
    shading->extend1 = e.IsBool() && e.GetBool();
  }
  return true;
}

}  // namespace

bool PdfShadingFunctions::Parse(const PdfDictionary* dict, bool optional) {
  PdfValue entry;
  dict->Lookup("Function", &entry, 0);
  // With optional, a missing Function leaves count at 0 and succeeds.
  if (optional && entry.IsNull()) return true;
  if (entry.IsArray()) {
    const PdfArray* array = entry.GetArray();
    // More than 32 functions fail, which keeps every index within the 32 slots.
    if (array->GetLength() > kPdfMaxColorComponents) {
      ReportError(kErrSyntax, -1, "shading has more than 32 functions");
      return false;
    }
    for (int32_t i = 0; i < array->GetLength(); ++i) {
      PdfValue item;
      array->Get(i, &item);
      functions[count].reset(PdfFunction::Parse(&item, 0));
      // One unusable element fails the whole list; those already parsed stay in their slots.
      if (!functions[count]) return false;
      ++count;
    }
    return true;
  }
  // Anything not an array is parsed as a single function.
  functions[count].reset(PdfFunction::Parse(&entry, 0));
  if (!functions[count]) return false;
  ++count;
  return true;
}

void PdfShadingFunctions::CopyFrom(const PdfShadingFunctions& other) {
  // Appends after any functions already present; clones start with none.
  for (int32_t i = 0; i < other.count; ++i) functions[count++].reset(other.functions[i]->Clone());
}

void PdfShadingFunctions::Evaluate(const double* in, PdfColor* out) const {
  // Slots no function writes stay 0.
  double slots[kPdfMaxColorComponents] = {};
  for (int32_t i = 0; i < count; ++i) {
    // The identity gives 32 outputs whatever its inputs: those beyond the last slot are dropped.
    double result[kPdfMaxColorComponents + 1] = {};
    functions[i]->Evaluate(in, result);
    // Clamped so function i writes no further than slot 31; a later function overwrites any slot
    // an earlier one filled: function 0 with three outputs fills 0 to 2, then function 1 replaces
    // slot 1.
    const int32_t n = std::min<int32_t>(functions[i]->n, kPdfMaxColorComponents - i);
    for (int32_t k = 0; k < n; ++k) slots[i + k] = result[k];
  }
  for (int32_t k = 0; k < kPdfMaxColorComponents; ++k) out->c[k] = PdfColorComponentFromDouble(slots[k]);
}

namespace {

// Steps of one evaluation: the code length of a calculator program, the corners a sampled function
// interpolates between, the pieces of a stitching function (one of which runs), one per output otherwise.
int64_t FunctionCost(const PdfFunction* f) {
  switch (f->Kind()) {
    case PdfFunctionType::kPostScript: {
      const auto* ps = static_cast<const PdfPostScriptFunction*>(f);
      // A program that is absent costs 1.
      return 1 + (ps->program ? ps->program->length : 0);
    }
    case PdfFunctionType::kSampled:
      // m is capped at 20 so the shift stays small.
      return int64_t(1) << std::min(f->m, 20);
    case PdfFunctionType::kStitching: {
      const auto* st = static_cast<const PdfStitchingFunction*>(f);
      int64_t worst = 1;
      // Takes the costliest piece, recursively through nested stitching functions.
      for (int32_t i = 0; i < st->k; ++i) worst = std::max(worst, FunctionCost(st->functions[i].get()));
      return 1 + worst;
    }
    default:
      return 1 + f->n;
  }
}

}  // namespace

int64_t PdfShadingFunctions::EvaluationCost() const {
  int64_t cost = 1;
  // One plus each function's cost: a sampled function of one input (2) and a 10-step program (11)
  // give 14.
  for (int32_t i = 0; i < count; ++i) cost += FunctionCost(functions[i].get());
  return cost;
}

// Only the colour space is deleted here; the functions are owned by their unique pointers.
PdfShading::~PdfShading() { delete colorSpace; }

void PdfShading::CopyCommon(const PdfShading* other) {
  // The colour space is cloned because each shading's destructor deletes its own.
  colorSpace = other->colorSpace ? other->colorSpace->Clone() : nullptr;
  background = other->background;
  backgroundSet = other->backgroundSet;
  std::copy(other->bbox, other->bbox + 4, bbox);
  bboxSet = other->bboxSet;
}

PdfShading* PdfShading::Parse(const PdfValue* object, int64_t* meshBudget) {
  const PdfDictionary* dict = nullptr;
  PdfStream* stream = nullptr;
  // Mesh types read their data from the stream, so only a stream sets it.
  if (object->IsDictionary()) {
    dict = object->GetDictionary();
  } else if (object->IsStream()) {
    stream = object->GetStream();
    dict = stream->GetDictionary();
  }
  // Anything but a dictionary or stream gives null without a report.
  if (!dict) return nullptr;
  PdfValue type;
  dict->Lookup("ShadingType", &type, 0);
  if (!type.IsInt()) {
    ReportError(kErrSyntax, -1, "shading has no integer ShadingType");
    return nullptr;
  }
  const int32_t t = type.GetInt();
  switch (t) {
    case kShadingFunction:
      return PdfFunctionShading::Parse(dict);
    case kShadingAxial:
      return PdfAxialShading::Parse(dict);
    case kShadingRadial:
      return PdfRadialShading::Parse(dict);
    case kShadingFreeTriangles:
    case kShadingLatticeTriangles:
    case kShadingCoons:
    case kShadingTensor:
      // A mesh type given as a plain dictionary has no data to read, so it falls through to the
      // report.
      if (!stream) break;
      // Types 4 and 5 are triangle meshes, 6 and 7 patch meshes.
      if (t <= kShadingLatticeTriangles) return PdfTriangleMeshShading::Parse(dict, stream, t, meshBudget);
      return PdfPatchMeshShading::Parse(dict, stream, t, meshBudget);
    default:
      break;
  }
  ReportError(kErrSyntax, -1, "unusable shading type {0:d}", t);
  return nullptr;
}

bool PdfShading::ParseCommon(const PdfDictionary* dict) {
  PdfValue entry;
  dict->Lookup("ColorSpace", &entry, 0);
  // Only an unusable colour space fails the shading; a bad Background or BBox is reported and
  // dropped.
  colorSpace = PdfColorSpace::Parse(&entry, 0);
  if (!colorSpace) {
    ReportError(kErrSyntax, -1, "shading has no usable colour space");
    return false;
  }
  // Reset first so a dictionary without Background leaves none set.
  background = PdfColor();
  backgroundSet = 0;
  dict->Lookup("Background", &entry, 0);
  if (entry.IsArray()) {
    const PdfArray* array = entry.GetArray();
    // Background needs one number per colour space component.
    if (array->GetLength() == colorSpace->ComponentCount()) {
      for (int32_t i = 0; i < array->GetLength(); ++i) {
        PdfValue item;
        array->Get(i, &item);
        double v = 0;
        ReadPdfNumber(&item, &v);
        background.c[i] = PdfColorComponentFromDouble(v);
      }
      backgroundSet = 1;
    } else {
      ReportError(kErrSyntax, -1, "shading Background of the wrong length");
    }
  }
  // Likewise, BBox counts only with exactly four numbers.
  std::fill(bbox, bbox + 4, 0.0);
  bboxSet = 0;
  dict->Lookup("BBox", &entry, 0);
  if (entry.IsArray()) {
    if (entry.GetArray()->GetLength() == 4) {
      ReadPdfNumbers(entry.GetArray(), 4, bbox);
      bboxSet = 1;
    } else {
      ReportError(kErrSyntax, -1, "shading BBox of the wrong length");
    }
  }
  return true;
}

// ---- Type 1 ----

PdfShading* PdfFunctionShading::Clone() const {
  auto s = std::make_unique<PdfFunctionShading>();
  s->CopyCommon(this);
  s->x0 = x0;
  s->y0 = y0;
  s->x1 = x1;
  s->y1 = y1;
  std::copy(matrix, matrix + 6, s->matrix);
  // s is fresh, so CopyFrom fills its functions from index 0.
  s->functions.CopyFrom(functions);
  return s.release();
}

PdfShading* PdfFunctionShading::Parse(const PdfDictionary* dict) {
  auto s = std::make_unique<PdfFunctionShading>();
  // Domain is x0 x1 y0 y1, 0 to 1 on both axes when absent or of the wrong size; Matrix keeps its
  // identity default in the same cases.
  double domain[4] = {0, 1, 0, 1};
  ReadNumbersInPlace(dict, "Domain", 4, domain);
  s->x0 = domain[0];
  s->x1 = domain[1];
  s->y0 = domain[2];
  s->y1 = domain[3];
  ReadNumbersInPlace(dict, "Matrix", 6, s->matrix);
  // Functions are read before the common entries; on failure the unique pointer frees the partial
  // shading.
  if (!s->functions.Parse(dict, false) || !s->ParseCommon(dict)) return nullptr;
  return s.release();
}

void PdfFunctionShading::ColorAt(double x, double y, PdfColor* out) const {
  const double in[2] = {x, y};
  // The functions take the point as two inputs.
  functions.Evaluate(in, out);
}

// ---- Types 2 and 3 ----

namespace {

// What the axial and radial types share: the parameter domain, the functions and the extends.
template <typename T>
void CopyAxialOrRadial(const T* from, T* to) {
  // Functions are cloned, not shared, since each is owned by a unique pointer.
  to->CopyCommon(from);
  to->t0 = from->t0;
  to->t1 = from->t1;
  to->functions.CopyFrom(from->functions);
  to->extend0 = from->extend0;
  to->extend1 = from->extend1;
}

// Coords of `count` numbers, then the shared entries; null (reported) when the shading fails.
template <typename T, int32_t count>
PdfShading* ParseAxialOrRadial(const PdfDictionary* dict, const char* what) {
  auto s = std::make_unique<T>();
  // Zeroed only as a start: Coords is required, and its absence or wrong length fails the shading.
  double coords[count] = {};
  if (!ReadNumbersInPlace(dict, "Coords", count, coords)) {
    ReportError(kErrSyntax, -1, "{0:s} shading needs Coords of {1:d} numbers", what, count);
    return nullptr;
  }
  // Coords are set before the shared entries, which can still fail the shading.
  s->SetCoords(coords);
  if (!ParseAxialOrRadialCommon(dict, s.get()) || !s->ParseCommon(dict)) return nullptr;
  return s.release();
}

}  // namespace

PdfShading* PdfAxialShading::Clone() const {
  auto s = std::make_unique<PdfAxialShading>();
  CopyAxialOrRadial(this, s.get());
  // Coordinates go through SetCoords in the same order Parse reads them from Coords.
  const double c[4] = {x0, y0, x1, y1};
  s->SetCoords(c);
  return s.release();
}

PdfShading* PdfAxialShading::Parse(const PdfDictionary* dict) {
  return ParseAxialOrRadial<PdfAxialShading, 4>(dict, "axial");
}

void PdfAxialShading::SetCoords(const double* c) {
  x0 = c[0];
  y0 = c[1];
  x1 = c[2];
  y1 = c[3];
}

// t is passed as the single input of the functions.
void PdfAxialShading::ColorAt(double t, PdfColor* out) const { functions.Evaluate(&t, out); }

PdfShading* PdfRadialShading::Clone() const {
  auto s = std::make_unique<PdfRadialShading>();
  CopyAxialOrRadial(this, s.get());
  const double c[6] = {x0, y0, r0, x1, y1, r1};
  s->SetCoords(c);
  return s.release();
}

PdfShading* PdfRadialShading::Parse(const PdfDictionary* dict) {
  return ParseAxialOrRadial<PdfRadialShading, 6>(dict, "radial");
}

void PdfRadialShading::SetCoords(const double* c) {
  x0 = c[0];
  y0 = c[1];
  r0 = c[2];
  x1 = c[3];
  y1 = c[4];
  r1 = c[5];
}

// As for the axial type, t is the functions' only input.
void PdfRadialShading::ColorAt(double t, PdfColor* out) const { functions.Evaluate(&t, out); }
