// Decoder for the JBIG2Decode filter: the embedded form of bi-level (JBIG2) coding, optionally preceded by the
// segments of a shared globals stream. Reset decodes the whole page into memory; reads hand it out row by row,
// black as 0 bits.
#pragma once

#include <cstdint>

#include "engine/document/PdfFilterStream.h"
#include "engine/document/PdfValue.h"
#include "engine/streams/PdfArithmeticDecoder.h"
#include "engine/streams/PdfJbig2HuffmanDecoder.h"
#include "engine/streams/PdfJbig2MmrDecoder.h"

class PointerList;
class PdfJbig2Bitmap;
class PdfJbig2Segment;

class PdfJbig2Decoder : public PdfFilterStream {
 public:
  // globals: the JBIG2Globals entry (copied; used only when it is a stream).
  PdfJbig2Decoder(PdfStream* wrapped, PdfValue* globals);
  ~PdfJbig2Decoder() override;

  PdfStreamKind GetKind() override { return kJbig2; }
  void Reset() override;
  void Close() override;
  int ReadChar() override { return output_ < outputEnd_ ? (*output_++ ^ 0xFF) : -1; }
  int PeekChar() override { return output_ < outputEnd_ ? (*output_ ^ 0xFF) : -1; }
  int ReadBlock(uint8_t* buffer, int n) override;
  ByteString* GetPostScriptFilter(int, const char*) override { return nullptr; }
  bool IsBinary(bool) override { return wrapped_->IsBinary(true); }

 private:
  struct GenericParams;
  struct RefinementParams;
  struct TextParams;

  void ReleasePage();
  void ReadSegments(PointerList* list);
  // Counted reads of segment data; false at the end of the current stream.
  bool ReadUByte(uint32_t* v);
  bool ReadByte(int* v);
  bool ReadUWord(uint32_t* v);
  bool ReadULong(uint32_t* v);
  bool ReadLong(int* v);
  void SkipSegmentData(uint32_t length);

  PdfJbig2Segment* FindSegment(uint32_t number);
  void DiscardSegment(uint32_t number);
  void AddSegment(PdfJbig2Segment* segment);
  void ResetGenericStats(int templ, PdfArithmeticContexts* retained);
  void ResetRefinementStats(int templ, PdfArithmeticContexts* retained);
  void ResetIntStats(uint32_t symbolCodeLength);
  // Starts the arithmetic decoder on the rest of the current segment's data.
  void StartArithmetic();

  void ReadPageInfoSegment();
  bool ReadRegionInfo(uint32_t* w, uint32_t* h, int* x, int* y, int* op);
  // Places an immediate region on the page (taking ownership) or keeps it as a segment.
  void PlaceRegion(PdfJbig2Bitmap* region, uint32_t segment, bool immediate, int x, int y, int op);
  void ExpandPageFor(int y, uint32_t h);

  void ReadGenericRegionSegment(uint32_t segment, bool immediate, uint32_t length);
  void ReadRefinementRegionSegment(uint32_t segment, bool immediate, const uint32_t* refs, uint32_t count);
  PdfJbig2Bitmap* ReadGenericBitmap(const GenericParams& p);
  PdfJbig2Bitmap* ReadMmrBitmap(int w, int h, int64_t dataLength);
  PdfJbig2Bitmap* ReadRefinementBitmap(const RefinementParams& p);

  bool ReadSymbolDictionarySegment(uint32_t segment, const uint32_t* refs, uint32_t count);
  void ReadTextRegionSegment(uint32_t segment, bool immediate, const uint32_t* refs, uint32_t count);
  PdfJbig2Bitmap* ReadTextRegion(const TextParams& p);
  void ReadCodeTableSegment(uint32_t segment, uint32_t length);
  void ReadPatternDictionarySegment(uint32_t segment, uint32_t length);
  void ReadHalftoneRegionSegment(uint32_t segment, bool immediate, const uint32_t* refs, uint32_t count);

  PdfValue globals_;
  uint32_t pageWidth_ = 0;
  uint32_t pageHeight_ = 0;
  uint32_t currentPageHeight_ = 0;
  uint64_t regionPixels_ = 0;  // generic-region pixels decoded for the current page
  int pageDefaultPixel_ = 0;
  PdfJbig2Bitmap* page_ = nullptr;
  PointerList* segments_ = nullptr;
  PointerList* globalSegments_ = nullptr;
  PdfStream* current_ = nullptr;
  const uint8_t* output_ = nullptr;
  const uint8_t* outputEnd_ = nullptr;
  uint32_t byteCounter_ = 0;
  uint32_t segmentLength_ = 0xFFFFFFFF;  // data length of the current segment; all ones when not known

  PdfArithmeticDecoder arith_;
  PdfArithmeticContexts* genericContexts_;
  PdfArithmeticContexts* refinementContexts_;
  PdfArithmeticContexts* iadh_;
  PdfArithmeticContexts* iadw_;
  PdfArithmeticContexts* iaex_;
  PdfArithmeticContexts* iaai_;
  PdfArithmeticContexts* iadt_;
  PdfArithmeticContexts* iait_;
  PdfArithmeticContexts* iafs_;
  PdfArithmeticContexts* iads_;
  PdfArithmeticContexts* iardx_;
  PdfArithmeticContexts* iardy_;
  PdfArithmeticContexts* iardw_;
  PdfArithmeticContexts* iardh_;
  PdfArithmeticContexts* iari_;
  PdfArithmeticContexts* iaid_;
  PdfJbig2HuffmanDecoder huffman_;
  PdfJbig2MmrDecoder mmr_;
};
