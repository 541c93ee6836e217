#include "engine/document/PdfParserHooks.h"

#include "engine/document/PdfDecryptingStream.h"
#include "engine/document/PdfXrefTable.h"

PdfParserXref* PdfParserXrefOf(PdfXrefTable* xref) { return xref ? xref->GetParserServices() : nullptr; }

PdfStream* PdfParserDecrypt(PdfStream* stream, const uint8_t* fileKey, int32_t algorithm, int32_t keyLength,
                            int32_t num, int32_t gen) {
  return new PdfDecryptingStream(stream, fileKey, static_cast<PdfCryptAlgorithm>(algorithm), keyLength, num, gen);
}
