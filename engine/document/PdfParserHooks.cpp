#include "engine/document/PdfParserHooks.h"

#include "engine/document/PdfDecryptingStream.h"

// The cross-reference table completes this: it answers with its own services (for instance by deriving from
// PdfParserXref and returning itself).
PdfParserXref* PdfParserXrefOf(PdfXrefTable*) { return nullptr; }

PdfStream* PdfParserDecrypt(PdfStream* stream, const uint8_t* fileKey, int32_t algorithm, int32_t keyLength,
                            int32_t num, int32_t gen) {
  return new PdfDecryptingStream(stream, fileKey, static_cast<PdfCryptAlgorithm>(algorithm), keyLength, num, gen);
}
