// Decoder for the JBIG2Decode filter: the embedded form of bi-level (JBIG2) coding, optionally preceded by the
// segments of a shared globals stream. Reset decodes the whole page into memory; reads hand it out row by row,
// black as 0 bits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/PdfFilterStream.h"
#include "engine/document/PdfValue.h"
#include "engine/streams/PdfArithmeticContexts.h"
#include "engine/streams/PdfArithmeticDecoder.h"
#include "engine/streams/PdfJbig2Bitmap.h"
#include "engine/streams/PdfJbig2HuffmanDecoder.h"
#include "engine/streams/PdfJbig2MmrDecoder.h"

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
  using SegmentList = std::vector<std::unique_ptr<PdfJbig2Segment>>;

  void ReleasePage();
  void ReadSegments(SegmentList* list);
  // Counted reads of segment data; false at the end of the current stream.
  bool ReadUByte(uint32_t* v);
  bool ReadByte(int* v);
  bool ReadUWord(uint32_t* v);
  bool ReadULong(uint32_t* v);
  bool ReadLong(int* v);
  void SkipSegmentData(uint32_t length);
  // Bytes of the current segment's data read so far, by the segment reader and the three bit decoders.
  uint64_t SegmentBytesConsumed() const {
    return static_cast<uint64_t>(byteCounter_) + arith_.GetByteCounter() + huffman_.GetByteCounter() +
           mmr_.GetByteCounter();
  }
  // True once reads have gone beyond the current segment's data (when its length is known).
  bool PastSegmentData() const { return segmentLength_ != 0xFFFFFFFF && SegmentBytesConsumed() > segmentLength_; }

  PdfJbig2Segment* FindSegment(uint32_t number);
  void DiscardSegment(uint32_t number);
  void AddSegment(std::unique_ptr<PdfJbig2Segment> segment);
  void ResetGenericStats(int templ, PdfArithmeticContexts* retained);
  void ResetRefinementStats(int templ, PdfArithmeticContexts* retained);
  void ResetIntStats(uint32_t symbolCodeLength);
  // Starts the arithmetic decoder on the rest of the current segment's data.
  void StartArithmetic();

  void ReadPageInfoSegment();
  bool ReadRegionInfo(uint32_t* w, uint32_t* h, int* x, int* y, int* op);
  // Places an immediate region on the page or keeps it as a segment.
  void PlaceRegion(std::unique_ptr<PdfJbig2Bitmap> region, uint32_t segment, bool immediate, int x, int y, int op);
  void ExpandPageFor(int y, uint32_t h);

  void ReadGenericRegionSegment(uint32_t segment, bool immediate, uint32_t length);
  void ReadRefinementRegionSegment(uint32_t segment, bool immediate, const uint32_t* refs, uint32_t count);
  std::unique_ptr<PdfJbig2Bitmap> ReadGenericBitmap(const GenericParams& p);
  std::unique_ptr<PdfJbig2Bitmap> ReadMmrBitmap(int w, int h, int64_t dataLength);
  std::unique_ptr<PdfJbig2Bitmap> ReadRefinementBitmap(const RefinementParams& p);

  bool ReadSymbolDictionarySegment(uint32_t segment, const uint32_t* refs, uint32_t count);
  void ReadTextRegionSegment(uint32_t segment, bool immediate, const uint32_t* refs, uint32_t count);
  std::unique_ptr<PdfJbig2Bitmap> ReadTextRegion(const TextParams& p);
  void ReadCodeTableSegment(uint32_t segment, uint32_t length);
  void ReadPatternDictionarySegment(uint32_t segment, uint32_t length);
  void ReadHalftoneRegionSegment(uint32_t segment, bool immediate, const uint32_t* refs, uint32_t count);

  PdfValue globals_;
  uint32_t pageWidth_ = 0;
  uint32_t pageHeight_ = 0;
  uint32_t currentPageHeight_ = 0;
  uint64_t regionPixels_ = 0;  // generic-region pixels decoded for the current page
  int pageDefaultPixel_ = 0;
  std::unique_ptr<PdfJbig2Bitmap> page_;
  SegmentList segments_;
  SegmentList globalSegments_;
  SegmentList* reading_ = &segments_;  // the list the segments being read go to
  PdfStream* current_ = nullptr;
  const uint8_t* output_ = nullptr;
  const uint8_t* outputEnd_ = nullptr;
  uint32_t byteCounter_ = 0;
  uint32_t segmentLength_ = 0xFFFFFFFF;  // data length of the current segment; all ones when not known

  PdfArithmeticDecoder arith_;
  // Tables whose size follows the data are replaced as it changes; the integer tables keep theirs.
  std::unique_ptr<PdfArithmeticContexts> genericContexts_;
  std::unique_ptr<PdfArithmeticContexts> refinementContexts_;
  std::unique_ptr<PdfArithmeticContexts> iaid_;
  PdfArithmeticContexts iadh_{512};
  PdfArithmeticContexts iadw_{512};
  PdfArithmeticContexts iaex_{512};
  PdfArithmeticContexts iaai_{512};
  PdfArithmeticContexts iadt_{512};
  PdfArithmeticContexts iait_{512};
  PdfArithmeticContexts iafs_{512};
  PdfArithmeticContexts iads_{512};
  PdfArithmeticContexts iardx_{512};
  PdfArithmeticContexts iardy_{512};
  PdfArithmeticContexts iardw_{512};
  PdfArithmeticContexts iardh_{512};
  PdfArithmeticContexts iari_{512};
  PdfJbig2HuffmanDecoder huffman_;
  PdfJbig2MmrDecoder mmr_;
};
