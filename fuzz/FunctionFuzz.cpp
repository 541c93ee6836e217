// Fuzz target: PDF functions (sampled, exponential, stitching, calculator) built from one object written as
// PDF text (streams carry a direct Length) and evaluated over a few inputs.
#include <memory>

#include "FuzzSupport.h"
#include "engine/content/PdfFunction.h"
#include "engine/document/PdfValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PdfValue object;
  fuzz::ParseFirstObject(data, size, &object);
  std::unique_ptr<PdfFunction> function(PdfFunction::Parse(&object, 0));
  if (!function) return 0;
  std::unique_ptr<PdfFunction> copy(function->Clone());
  double in[kPdfMaxFunctionArity] = {};
  double out[64] = {};
  for (double x : {0.0, 0.25, 0.5, 1.0, -3.0, 1e9}) {
    for (double& v : in) v = x;
    function->Evaluate(in, out);
    copy->Evaluate(in, out);
  }
  return 0;
}
