// Symbol dictionaries, text regions and code tables of the bi-level decoder.
#include "engine/document/CheckedAlloc.h"
#include "engine/document/ReportError.h"
#include "engine/streams/PdfJbig2Bitmap.h"
#include "engine/streams/PdfJbig2Internal.h"

bool PdfJbig2Decoder::ReadSymbolDictionarySegment(uint32_t, const uint32_t*, uint32_t) { return true; }
void PdfJbig2Decoder::ReadTextRegionSegment(uint32_t, bool, const uint32_t*, uint32_t) {}
PdfJbig2Bitmap* PdfJbig2Decoder::ReadTextRegion(const TextParams&) { return nullptr; }
void PdfJbig2Decoder::ReadCodeTableSegment(uint32_t) {}
void PdfJbig2Decoder::ReadPatternDictionarySegment(uint32_t, uint32_t) {}
void PdfJbig2Decoder::ReadHalftoneRegionSegment(uint32_t, bool, const uint32_t*, uint32_t) {}
