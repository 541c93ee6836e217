// Fuzz target: the cross-reference reader and its repair by scanning, then fetching the objects it lists
// (object streams and stream data included).
#include <algorithm>
#include <memory>

#include "FuzzSupport.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfValue.h"
#include "engine/document/PdfXrefTable.h"

namespace {

void FetchAll(PdfXrefTable* xref) {
  PdfValue root;
  xref->Fetch(xref->GetRootRef().num, xref->GetRootRef().gen, &root, 0);
  const int32_t last = std::min<int32_t>(xref->GetMaxObjectNumber(), 400);
  for (int32_t num = 0; num <= last; ++num) {
    PdfXrefEntry entry;
    if (!xref->GetEntry(num, &entry)) continue;
    PdfValue value;
    xref->Fetch(num, entry.type == 2 ? 0 : entry.gen, &value, 0);
    if (value.IsStream()) fuzz::ReadStream(value.GetStream(), 1 << 20);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As a document opens: the table as written, and the rebuilt one when that fails.
  for (bool rebuild : {false, true}) {
    auto* source = new PdfMemoryStream(data, 0, static_cast<int>(size), nullptr);
    bool ok = false;
    {
      PdfXrefTable xref(source, rebuild);
      ok = xref.IsOk();
      if (ok) FetchAll(&xref);
    }
    source->Release();
    if (ok) break;
  }
  return 0;
}
