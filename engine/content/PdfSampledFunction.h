// Type 0 PDF function: a table of samples over an m-dimensional grid, interpolated multilinearly. Samples are
// stored pre-scaled as doubles and shared (read-only) between a function and its clones, so saving a
// graphics state that carries a large tint table costs no copy.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/content/PdfFunction.h"

class PdfStream;

// Inputs of a sampled function; 2^m hypercube corners are visited per output.
constexpr int kPdfMaxSampledInputs = 16;

class PdfSampledFunction : public PdfCachedFunction {
 public:
  PdfSampledFunction(const PdfValue* object, const PdfDictionary* dict, PdfFunctionBudget* budget);
  // An empty, invalid function that Clone fills in.
  PdfSampledFunction() = default;
  ~PdfSampledFunction() override;
  PdfFunction* Clone() const override;
  PdfFunctionType Kind() const override { return PdfFunctionType::kSampled; }
  bool IsValid() const override { return ok; }

  int32_t size[kPdfMaxFunctionArity] = {};
  double encode[kPdfMaxFunctionArity][2] = {};
  double decode[kPdfMaxFunctionArity][2] = {};
  double inputScale[kPdfMaxFunctionArity] = {};
  int32_t* cornerOffset = nullptr;  // 2^m entries
  const double* samples = nullptr;  // nSamples entries, already scaled to 0..1
  int32_t nSamples = 0;
  double* scratch = nullptr;  // 2^m entries
  bool ok = false;

  // Reads `count` unsigned samples of `bits` (1 to 32) bits each, most significant bit first, scaling each by
  // 1 / (2^bits - 1). Samples past the end of the data are 1.0 (all bits set). Exposed for tests.
  static void ReadSamples(PdfStream* stream, int32_t bits, int32_t count, double* out);

 protected:
  void Compute(const double* in, double* out) override;

 private:
  std::shared_ptr<const double> sampleTable_;
};
