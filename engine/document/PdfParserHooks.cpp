#include "engine/document/PdfParserHooks.h"

#include "engine/document/PdfXrefTable.h"

PdfParserXref* PdfParserXrefOf(PdfXrefTable* xref) { return xref ? xref->GetParserServices() : nullptr; }

// The decrypting stream completes this: return new PdfDecryptingStream(stream, fileKey, algorithm, keyLength,
// num, gen).
PdfStream* PdfParserDecrypt(PdfStream* stream, const uint8_t*, int32_t, int32_t, int32_t, int32_t) { return stream; }
