// Fuzz target: colour spaces built from one object written as PDF text (streams carry a direct Length), with
// their conversions of a few colours.
#include <memory>

#include "FuzzSupport.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/document/PdfValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PdfValue object;
  fuzz::ParseFirstObject(data, size, &object);
  std::unique_ptr<PdfColorSpace> space(PdfColorSpace::Parse(&object, 0));
  if (!space) return 0;
  std::unique_ptr<PdfColorSpace> copy(space->Clone());
  PdfColor color{};
  space->DefaultColor(&color);
  double low[kPdfMaxColorComponents];
  double range[kPdfMaxColorComponents];
  space->DefaultRanges(low, range, 255);
  for (PdfColorComponent value : {0, 1 << 15, 1 << 16, -1, 1 << 30}) {
    PdfColor c{};
    for (auto& component : c.c) component = value;
    PdfColorComponent gray = 0;
    PdfColorComponent rgb[3];
    PdfColorComponent cmyk[4];
    for (const PdfColorSpace* s : {space.get(), copy.get()}) {
      s->ToGray(&c, &gray);
      s->ToRgb(&c, rgb);
      s->ToCmyk(&c, cmyk);
    }
  }
  (void)space->ComponentCount();
  (void)space->IsNonMarking();
  return 0;
}
