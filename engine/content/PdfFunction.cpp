/*
 * Builds PDF function objects from a stream, a dictionary or the identity name, and evaluates each
 * as a map from m inputs to n outputs. Parse checks nesting depth and a shared PdfFunctionBudget,
 * then picks a constructor by FunctionType. Each constructor reads Domain and Range through Init
 * and sets ok only after all later entries read cleanly, so Parse drops any function whose IsValid
 * is false. Stitching constructors call Parse again for their pieces, with depth + 1 and the same
 * budget. PdfCachedFunction stores the last input and output pair in front of a subclass's
 * Compute.
 */
#include "engine/content/PdfFunction.h"

#include <cmath>
#include <cstring>

#include "base/CheckedAlloc.h"
#include "engine/content/PdfNumbers.h"
#include "engine/content/PdfObjectReading.h"
#include "engine/content/PdfPostScriptFunction.h"
#include "engine/content/PdfSampledFunction.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"

namespace {

constexpr int kErrSyntax = 1;

// Reads an array of number pairs into pairs[][2]; false when it is not an array, holds more than 32 pairs or
// a used element is not a number. An odd trailing element is ignored.
bool ReadPairs(const PdfValue* value, double pairs[kPdfMaxFunctionArity][2], int32_t* count) {
  if (!value->IsArray()) return false;
  const PdfArray* array = value->GetArray();
  // Integer division drops an odd trailing element, so 5 numbers give 2 pairs. An empty array
  // gives 0 pairs, which leaves m or n at 0.
  const int32_t pairCount = array->GetLength() / 2;
  if (pairCount > kPdfMaxFunctionArity) return false;
  double flat[2 * kPdfMaxFunctionArity];
  if (!ReadPdfNumbers(array, 2 * pairCount, flat)) return false;
  for (int32_t i = 0; i < pairCount; ++i) {
    pairs[i][0] = flat[2 * i];
    pairs[i][1] = flat[2 * i + 1];
  }
  *count = pairCount;
  return true;
}

}  // namespace

// ---- base ----

PdfFunction* PdfFunction::Parse(const PdfValue* object, int depth) {
  PdfFunctionBudget budget;
  return Parse(object, depth, &budget);
}

PdfFunction* PdfFunction::Parse(const PdfValue* object, int depth, PdfFunctionBudget* budget) {
  if (depth > kPdfMaxFunctionDepth) {
    ReportError(kErrSyntax, -1, "functions nested too deeply");
    return nullptr;
  }
  if (budget->functions <= 0) {
    ReportError(kErrSyntax, -1, "function tree too large");
    return nullptr;
  }
  // Each call takes one unit, the identity name included. This caps the functions one top-level
  // parse builds, however often a piece object is listed.
  --budget->functions;
  const PdfDictionary* dict = nullptr;
  if (object->IsStream()) {
    dict = object->GetStream()->GetDictionary();
  } else if (object->IsDictionary()) {
    dict = object->GetDictionary();
  } else if (object->IsName() && !std::strcmp(object->GetName(), "Identity")) {
    // The identity name has no dictionary and no Domain, so it returns before the dictionary
    // checks.
    return std::make_unique<PdfIdentityFunction>().release();
  }
  if (!dict) {
    ReportError(kErrSyntax, -1, "function is not a dictionary or stream");
    return nullptr;
  }
  PdfValue type;
  dict->Lookup("FunctionType", &type, 0);
  if (!type.IsInt()) {
    ReportError(kErrSyntax, -1, "function without an integer FunctionType");
    return nullptr;
  }
  std::unique_ptr<PdfFunction> func;
  switch (type.GetInt()) {
    case 0:
      func = std::make_unique<PdfSampledFunction>(object, dict, budget);
      break;
    case 2:
      func = std::make_unique<PdfExponentialFunction>(object, dict);
      break;
    case 3:
      func = std::make_unique<PdfStitchingFunction>(object, dict, depth, budget);
      break;
    case 4:
      func = std::make_unique<PdfPostScriptFunction>(object, dict, budget);
      break;
    default:
      ReportError(kErrSyntax, -1, "unknown FunctionType");
      return nullptr;
  }
  // A constructor that stopped early leaves ok false. The unique_ptr then deletes the half-built
  // function, and the caller gets null.
  if (!func->IsValid()) return nullptr;
  return func.release();
}

bool PdfFunction::Init(const PdfDictionary* dict) {
  PdfValue domainValue;
  dict->Lookup("Domain", &domainValue, 0);
  // Domain is required: a missing entry is not an array, so ReadPairs fails. m becomes the pair
  // count.
  if (!ReadPairs(&domainValue, domain, &m)) {
    ReportError(kErrSyntax, -1, "function with a bad Domain");
    return false;
  }
  PdfValue rangeValue;
  dict->Lookup("Range", &rangeValue, 0);
  // Without a Range, n stays 0 here and each subclass sets n from its own entries.
  if (rangeValue.IsArray()) {
    hasRange = true;
    if (!ReadPairs(&rangeValue, range, &n)) {
      ReportError(kErrSyntax, -1, "function with a bad Range");
      return false;
    }
  } else {
    hasRange = false;
    n = 0;
  }
  return true;
}

void PdfFunction::CopyBase(const PdfFunction* other) {
  m = other->m;
  n = other->n;
  std::memcpy(domain, other->domain, sizeof domain);
  std::memcpy(range, other->range, sizeof range);
  hasRange = other->hasRange;
}

void PdfFunction::ClipToRange(double* out) const {
  for (int32_t j = 0; j < n; ++j) out[j] = ClampDouble(out[j], range[j][0], range[j][1]);
}

int PdfFunction::LookupPairs(const PdfDictionary* dict, const char* key, int32_t count,
                             double pairs[kPdfMaxFunctionArity][2]) {
  PdfValue value;
  dict->Lookup(key, &value, 0);
  if (!value.IsArray() || value.GetArray()->GetLength() != 2 * count) return 0;
  // count must be at most kPdfMaxFunctionArity, since flat holds only that many pairs.
  double flat[2 * kPdfMaxFunctionArity];
  if (!ReadPdfNumbers(value.GetArray(), 2 * count, flat)) return -1;
  for (int32_t i = 0; i < count; ++i) {
    pairs[i][0] = flat[2 * i];
    pairs[i][1] = flat[2 * i + 1];
  }
  return 1;
}

// ---- cached ----

void PdfCachedFunction::Evaluate(const double* in, double* out) {
  bool same = true;
  // Only the first m inputs are compared. NaN never equals itself, so a NaN input always misses
  // and recomputes.
  for (int32_t i = 0; i < m && same; ++i) same = in[i] == cacheIn[i];
  if (same) {
    std::memcpy(out, cacheOut, sizeof(double) * n);
    return;
  }
  // A miss replaces the stored pair, so two alternating inputs recompute every time.
  Compute(in, out);
  std::memcpy(cacheIn, in, sizeof(double) * m);
  std::memcpy(cacheOut, out, sizeof(double) * n);
}

void PdfCachedFunction::PrimeCache() {
  // Evaluating the Domain's lower corner makes the stored pair a real result, so a later call with
  // those inputs is served from it.
  for (int32_t i = 0; i < m; ++i) cacheIn[i] = domain[i][0];
  Compute(cacheIn, cacheOut);
}

void PdfCachedFunction::CopyCache(const PdfCachedFunction* other) {
  std::memcpy(cacheIn, other->cacheIn, sizeof cacheIn);
  std::memcpy(cacheOut, other->cacheOut, sizeof cacheOut);
}

// ---- identity ----

PdfIdentityFunction::PdfIdentityFunction() {
  // Domain [0, 1] is set for all 32 channels, but Evaluate never clamps to it, and hasRange stays
  // false.
  m = n = kPdfMaxFunctionArity;
  for (auto& d : domain) {
    d[0] = 0;
    d[1] = 1;
  }
}

void PdfIdentityFunction::Evaluate(const double* in, double* out) {
  std::memcpy(out, in, sizeof(double) * kPdfMaxFunctionArity);
}

// ---- exponential ----

PdfExponentialFunction::PdfExponentialFunction(const PdfValue*, const PdfDictionary* dict) {
  if (!Init(dict)) return;
  if (m != 1) {
    ReportError(kErrSyntax, -1, "exponential function needs one input");
    return;
  }
  PdfValue c0Value;
  dict->Lookup("C0", &c0Value, 0);
  if (c0Value.IsArray()) {
    const int32_t length = c0Value.GetArray()->GetLength();
    // With a Range, C0 needs one entry per Range pair. Without one, C0's length alone sets n, up
    // to 32.
    if ((hasRange && length != n) || length > kPdfMaxFunctionArity ||
        !ReadPdfNumbers(c0Value.GetArray(), length, c0)) {
      ReportError(kErrSyntax, -1, "exponential function with a bad C0");
      return;
    }
    n = length;
  } else {
    if (hasRange && n != 1) {
      ReportError(kErrSyntax, -1, "exponential function without C0 needs one output");
      return;
    }
    // Without C0 the output starts at 0 and there is one output, so a Range of another size is
    // refused.
    c0[0] = 0;
    n = 1;
  }
  PdfValue c1Value;
  dict->Lookup("C1", &c1Value, 0);
  if (c1Value.IsArray()) {
    // C1 must match the n fixed by C0 or by the default, so c0 and c1 both hold n used entries.
    if (c1Value.GetArray()->GetLength() != n || !ReadPdfNumbers(c1Value.GetArray(), n, c1)) {
      ReportError(kErrSyntax, -1, "exponential function with a bad C1");
      return;
    }
  } else {
    if (n != 1) {
      ReportError(kErrSyntax, -1, "exponential function without C1 needs one output");
      return;
    }
    c1[0] = 1;
  }
  PdfValue nValue;
  dict->Lookup("N", &nValue, 0);
  if (!ReadPdfNumber(&nValue, &exponent)) {
    ReportError(kErrSyntax, -1, "exponential function without N");
    return;
  }
  // Reached only after Domain, C0, C1 and N all read cleanly; every earlier return leaves the
  // function invalid.
  ok = true;
}

PdfFunction* PdfExponentialFunction::Clone() const {
  auto f = std::make_unique<PdfExponentialFunction>();
  f->CopyBase(this);
  std::memcpy(f->c0, c0, sizeof c0);
  std::memcpy(f->c1, c1, sizeof c1);
  f->exponent = exponent;
  f->ok = ok;
  return f.release();
}

void PdfExponentialFunction::Evaluate(const double* in, double* out) {
  const double x = ClampDouble(in[0], domain[0][0], domain[0][1]);
  // Example: C0 [0], C1 [1], N 2 and input 0.5 give t 0.25 and output 0.25. std::pow gives NaN for
  // a negative x with a non-integer exponent.
  const double t = std::pow(x, exponent);
  for (int32_t j = 0; j < n; ++j) out[j] = c0[j] + t * (c1[j] - c0[j]);
  if (hasRange) ClipToRange(out);
}

// ---- stitching ----

void PdfStitchingFunction::Allocate(int32_t pieces) {
  k = pieces;
  functions.resize(k);
  bounds.resize(k + 1);
  encode.resize(2 * k);
  scale.resize(k);
}

PdfStitchingFunction::PdfStitchingFunction(const PdfValue*, const PdfDictionary* dict, int depth,
                                           PdfFunctionBudget* budget) {
  if (!Init(dict)) return;
  if (m != 1) {
    ReportError(kErrSyntax, -1, "stitching function needs one input");
    return;
  }
  PdfValue funcsValue;
  dict->Lookup("Functions", &funcsValue, 0);
  if (!funcsValue.IsArray()) {
    ReportError(kErrSyntax, -1, "stitching function without Functions");
    return;
  }
  const PdfArray* funcs = funcsValue.GetArray();
  const int32_t pieces = funcs->GetLength();
  // Checking before Allocate stops a huge Functions array from reserving more slots than the
  // remaining budget could ever fill.
  if (pieces > budget->functions) {
    ReportError(kErrSyntax, -1, "stitching function with too many pieces");
    return;
  }
  Allocate(pieces);
  int32_t pieceOutputs = 0;
  for (int32_t i = 0; i < k; ++i) {
    PdfValue item;
    funcs->Get(i, &item);
    functions[i].reset(PdfFunction::Parse(&item, depth + 1, budget));
    // Every piece must take one input and give as many outputs as the first piece, which sets
    // pieceOutputs.
    if (!functions[i] || functions[i]->m != 1 || (i > 0 && functions[i]->n != pieceOutputs)) {
      ReportError(kErrSyntax, -1, "bad stitching function piece");
      return;
    }
    pieceOutputs = functions[i]->n;
  }
  PdfValue boundsValue;
  dict->Lookup("Bounds", &boundsValue, 0);
  // The k - 1 inner bounds go into bounds[1] to bounds[k - 1]; the two ends come from the Domain
  // just after.
  if (!boundsValue.IsArray() || boundsValue.GetArray()->GetLength() != k - 1 ||
      !ReadPdfNumbers(boundsValue.GetArray(), k - 1, bounds.data() + 1)) {
    ReportError(kErrSyntax, -1, "stitching function with bad Bounds");
    return;
  }
  bounds[0] = domain[0][0];
  bounds[k] = domain[0][1];
  PdfValue encodeValue;
  dict->Lookup("Encode", &encodeValue, 0);
  if (!encodeValue.IsArray() || encodeValue.GetArray()->GetLength() != 2 * k ||
      !ReadPdfNumbers(encodeValue.GetArray(), 2 * k, encode.data())) {
    ReportError(kErrSyntax, -1, "stitching function with bad Encode");
    return;
  }
  for (int32_t i = 0; i < k; ++i) {
    // Example: Domain [0 1], Bounds [0.5] and Encode [0 1 0 1] give scale 2 for each piece, so x
    // 0.25 reaches piece 0 as 0.5. A zero-width interval gets scale 0, which maps every x to its
    // Encode start.
    scale[i] = bounds[i + 1] == bounds[i] ? 0.0 : (encode[2 * i + 1] - encode[2 * i]) / (bounds[i + 1] - bounds[i]);
  }
  // Without a Range the outputs are those of the pieces.
  if (!hasRange) n = pieceOutputs;
  ok = true;
}

PdfFunction* PdfStitchingFunction::Clone() const {
  auto f = std::make_unique<PdfStitchingFunction>();
  f->CopyBase(this);
  f->Allocate(k);
  // Pieces are cloned deeply, so the copy owns its own tree; a null piece stays null.
  for (int32_t i = 0; i < k; ++i) f->functions[i].reset(functions[i] ? functions[i]->Clone() : nullptr);
  f->bounds = bounds;
  f->encode = encode;
  f->scale = scale;
  f->ok = ok;
  return f.release();
}

void PdfStitchingFunction::Evaluate(const double* in, double* out) {
  if (k <= 0) return;
  const double x = ClampDouble(in[0], domain[0][0], domain[0][1]);
  // Picks the first piece whose upper bound exceeds x. A value equal to an inner bound goes to the
  // later piece, and the Domain maximum goes to the last: bounds [0 0.5 1] with x 0.5 pick piece
  // 1.
  int32_t i = 0;
  while (i < k - 1 && !(x < bounds[i + 1])) ++i;
  // The piece writes into a full-size buffer so that a piece with more outputs than this function's Range
  // declares cannot write past the caller's n values.
  double pieceIn[kPdfMaxFunctionArity] = {};
  double pieceOut[kPdfMaxFunctionArity] = {};
  pieceIn[0] = (x - bounds[i]) * scale[i] + encode[2 * i];
  functions[i]->Evaluate(pieceIn, pieceOut);
  // Only this function's n outputs are copied out of the piece's buffer.
  std::memcpy(out, pieceOut, sizeof(double) * n);
}
