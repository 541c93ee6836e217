/*
 * Connects the object parser to the cross-reference table, the decrypting stream and a
 * filter-chain factory that the decoding layer installs at run time. A stream passes through
 * PdfParserDecrypt first, then PdfParserAddFilters; until a builder is installed, a stream whose
 * dictionary names any Filter reads as empty.
 */
#include "engine/document/PdfParserHooks.h"

#include "engine/document/PdfDecryptingStream.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfEmptyStream.h"
#include "engine/document/PdfValue.h"
#include "engine/document/PdfXrefTable.h"

namespace {

// Null until PdfParserInstallFilters runs; there is one builder per process, and each later call
// replaces it.
PdfFilterChainBuilder gFilterChainBuilder = nullptr;

}  // namespace

PdfParserXref* PdfParserXrefOf(PdfXrefTable* xref) { return xref ? xref->GetParserServices() : nullptr; }

PdfStream* PdfParserDecrypt(PdfStream* stream, const uint8_t* fileKey, int32_t algorithm, int32_t keyLength,
                            int32_t num, int32_t gen) {
  return new PdfDecryptingStream(stream, fileKey, static_cast<PdfCryptAlgorithm>(algorithm), keyLength, num, gen);
}

PdfStream* PdfParserAddFilters(PdfStream* stream, PdfValue* dictionary) {
  if (gFilterChainBuilder) return gFilterChainBuilder(stream, dictionary);
  if (!dictionary || !dictionary->IsDictionary()) return stream;
  PdfValue filter;
  dictionary->GetDictionary()->Lookup("Filter", &filter, 0);
  return filter.IsNull() ? stream : new PdfEmptyStream(stream);
}

void PdfParserInstallFilters(PdfFilterChainBuilder builder) { gFilterChainBuilder = builder; }
