// PDF functions: m inputs to n outputs, used as tint transforms, shading colour functions and transfer
// functions. A factory builds the sampled, exponential, stitching and calculator types (and the identity);
// functions are immutable after construction apart from a one-entry result cache in some types.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class PdfDictionary;
class PdfValue;

enum class PdfFunctionType : int32_t {
  kIdentity = -1,
  kSampled = 0,
  kExponential = 2,
  kStitching = 3,
  kPostScript = 4,
};

constexpr int kPdfMaxFunctionArity = 32;
// Functions nest (stitching pieces) at depths 0 to this value.
constexpr int kPdfMaxFunctionDepth = 8;

// What one top-level parse may build. Stitching pieces are parsed per array element, so one object listed
// many times at each of nine levels would otherwise multiply into an exponential number of copies.
struct PdfFunctionBudget {
  int32_t functions = 4096;       // function objects built
  int64_t cells = int64_t(1) << 22;  // samples stored plus calculator code entries
};

class PdfFunction {
 public:
  PdfFunction() = default;
  virtual ~PdfFunction() = default;
  PdfFunction(const PdfFunction&) = delete;
  PdfFunction& operator=(const PdfFunction&) = delete;

  // A deep copy owned by the caller.
  virtual PdfFunction* Clone() const = 0;
  virtual PdfFunctionType Kind() const = 0;
  // in holds m values and out receives n values (32 each for the identity function). Never fails.
  virtual void Evaluate(const double* in, double* out) = 0;
  // Whether construction succeeded.
  virtual bool IsValid() const = 0;

  // Builds a function from a stream, a dictionary or the identity name; null when it cannot. Callers pass
  // depth 0; nesting deeper than kPdfMaxFunctionDepth is refused.
  static PdfFunction* Parse(const PdfValue* object, int depth);
  static PdfFunction* Parse(const PdfValue* object, int depth, PdfFunctionBudget* budget);

  // Reads Domain (required) and Range (optional); false when either is unusable.
  bool Init(const PdfDictionary* dict);

  int32_t m = 0;
  int32_t n = 0;
  double domain[kPdfMaxFunctionArity][2] = {};
  double range[kPdfMaxFunctionArity][2] = {};
  bool hasRange = false;

 protected:
  void CopyBase(const PdfFunction* other);
  // out[j] limited to range[j]; below the minimum or NaN gives the minimum.
  void ClipToRange(double* out) const;
  // Reads the entry as `count` number pairs when it is an array of exactly 2 × count entries: 1 when read,
  // 0 when absent or of another shape (pairs untouched), -1 when an element is not a number.
  static int LookupPairs(const PdfDictionary* dict, const char* key, int32_t count,
                         double pairs[kPdfMaxFunctionArity][2]);
};

// A function that keeps its last result (the sampled and calculator types, evaluated once per pixel of a flat
// fill): the same inputs again give the stored outputs without work.
class PdfCachedFunction : public PdfFunction {
 public:
  void Evaluate(const double* in, double* out) final;

  double cacheIn[kPdfMaxFunctionArity] = {};
  double cacheOut[kPdfMaxFunctionArity] = {};

 protected:
  // The outputs for in, bypassing the cache.
  virtual void Compute(const double* in, double* out) = 0;
  // Fills the cache with the evaluation at the domain's lower corner.
  void PrimeCache();
  void CopyCache(const PdfCachedFunction* other);
};

class PdfIdentityFunction : public PdfFunction {
 public:
  PdfIdentityFunction();
  PdfFunction* Clone() const override { return std::make_unique<PdfIdentityFunction>().release(); }
  PdfFunctionType Kind() const override { return PdfFunctionType::kIdentity; }
  void Evaluate(const double* in, double* out) override;
  bool IsValid() const override { return true; }
};

class PdfExponentialFunction : public PdfFunction {
 public:
  PdfExponentialFunction(const PdfValue* object, const PdfDictionary* dict);
  PdfFunction* Clone() const override;
  PdfFunctionType Kind() const override { return PdfFunctionType::kExponential; }
  void Evaluate(const double* in, double* out) override;
  bool IsValid() const override { return ok; }

  double c0[kPdfMaxFunctionArity] = {};
  double c1[kPdfMaxFunctionArity] = {};
  double exponent = 1;
  bool ok = false;

  // An empty, invalid function that Clone fills in.
  PdfExponentialFunction() = default;
};

class PdfStitchingFunction : public PdfFunction {
 public:
  PdfStitchingFunction(const PdfValue* object, const PdfDictionary* dict, int depth,
                       PdfFunctionBudget* budget);
  PdfFunction* Clone() const override;
  PdfFunctionType Kind() const override { return PdfFunctionType::kStitching; }
  void Evaluate(const double* in, double* out) override;
  bool IsValid() const override { return ok; }

  int32_t k = 0;
  std::vector<std::unique_ptr<PdfFunction>> functions;  // k entries
  std::vector<double> bounds;                           // k + 1 entries
  std::vector<double> encode;                           // 2k entries
  std::vector<double> scale;                            // k entries
  bool ok = false;

  // An empty, invalid function that Clone fills in.
  PdfStitchingFunction() = default;

 private:
  void Allocate(int32_t pieces);
};
