#include "engine/document/PdfParserHooks.h"

// The cross-reference table completes this: it answers with its own services (for instance by deriving from
// PdfParserXref and returning itself).
PdfParserXref* PdfParserXrefOf(PdfXrefTable*) { return nullptr; }

// The decrypting stream completes this: return new PdfDecryptingStream(stream, fileKey, algorithm, keyLength,
// num, gen).
PdfStream* PdfParserDecrypt(PdfStream* stream, const uint8_t*, int32_t, int32_t, int32_t, int32_t) { return stream; }
