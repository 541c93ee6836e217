/*
 * Decodes a whole bi-level page into memory on Reset. It first reads the segments of the globals
 * stream into their own list, then reads the wrapped stream's segments. ReadSegments parses each
 * segment header, dispatches on the type, and then skips to the end of the length the header
 * declared. It uses per-segment byte counters kept by the segment reader and the three bit
 * decoders. Reads then walk the page bitmap with each byte inverted, because the bitmap stores
 * black as 1. Arithmetic context tables persist across segments and are resized or reset before
 * each use.
 */
#include "engine/streams/PdfJbig2Decoder.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

#include "base/CheckedAlloc.h"
#include "engine/document/ReportError.h"
#include "engine/streams/PdfJbig2Bitmap.h"
#include "engine/streams/PdfJbig2Internal.h"

// These three tables start at 2 entries. The Reset*Stats methods replace them with the size each
// segment needs.
PdfJbig2Decoder::PdfJbig2Decoder(PdfStream* wrapped, PdfValue* globals)
    : PdfFilterStream(wrapped),
      genericContexts_(std::make_unique<PdfArithmeticContexts>(2)),
      refinementContexts_(std::make_unique<PdfArithmeticContexts>(2)),
      iaid_(std::make_unique<PdfArithmeticContexts>(2)) {
  // Reset reads the globals only when this copy holds a stream.
  if (globals && globals->IsStream()) globals->Copy(&globals_);
}

// Close releases the page before the wrapped stream is deleted.
PdfJbig2Decoder::~PdfJbig2Decoder() {
  Close();
  DeleteWrapped();
}

// Emptying the output range makes ReadChar return -1 and ReadBlock return 0 until the next Reset
// decodes a page.
void PdfJbig2Decoder::ReleasePage() {
  page_.reset();
  segments_.clear();
  globalSegments_.clear();
  output_ = outputEnd_ = nullptr;
}

// Globals are read first so that their segments exist when the page's segments refer to them. The
// arithmetic, Huffman and MMR decoders are pointed at each stream in turn, before its segments are
// read.
void PdfJbig2Decoder::Reset() {
  ReleasePage();
  pageWidth_ = pageHeight_ = currentPageHeight_ = 0;
  regionPixels_ = 0;
  pageDefaultPixel_ = 0;
  if (globals_.IsStream()) {
    current_ = globals_.GetStream();
    current_->Reset();
    arith_.SetStream(current_);
    huffman_.SetStream(current_);
    mmr_.SetStream(current_);
    ReadSegments(&globalSegments_);
    current_->Close();
  }
  current_ = wrapped_;
  current_->Reset();
  arith_.SetStream(current_);
  huffman_.SetStream(current_);
  mmr_.SetStream(current_);
  ReadSegments(&segments_);
  // Without a page information segment, page_ stays null, the output stays empty and reads return
  // nothing.
  if (page_) {
    output_ = page_->GetData();
    outputEnd_ = output_ + static_cast<int64_t>(page_->GetHeight()) * page_->GetLineSize();
  }
}

void PdfJbig2Decoder::Close() {
  ReleasePage();
  PdfFilterStream::Close();
}

// Each byte is inverted on the way out: 0x0F in the bitmap is handed out as 0xF0. At the end of
// the page the count returned is less than n.
int PdfJbig2Decoder::ReadBlock(uint8_t* buffer, int n) {
  if (n <= 0 || output_ >= outputEnd_) return 0;
  const int64_t left = outputEnd_ - output_;
  const int count = left < n ? static_cast<int>(left) : n;
  for (int i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(output_[i] ^ 0xFF);
  output_ += count;
  return count;
}

bool PdfJbig2Decoder::ReadUByte(uint32_t* v) {
  const int c = current_->ReadChar();
  if (c < 0) return false;
  // Every byte read counts toward the current segment's consumed length.
  ++byteCounter_;
  *v = static_cast<uint32_t>(c);
  return true;
}

bool PdfJbig2Decoder::ReadByte(int* v) {
  uint32_t u;
  if (!ReadUByte(&u)) return false;
  *v = u & 0x80 ? static_cast<int>(u) - 256 : static_cast<int>(u);
  return true;
}

bool PdfJbig2Decoder::ReadUWord(uint32_t* v) {
  uint32_t a, b;
  // Multi-byte values are big-endian.
  if (!ReadUByte(&a) || !ReadUByte(&b)) return false;
  *v = (a << 8) | b;
  return true;
}

bool PdfJbig2Decoder::ReadULong(uint32_t* v) {
  uint32_t a, b;
  if (!ReadUWord(&a) || !ReadUWord(&b)) return false;
  *v = (a << 16) | b;
  return true;
}

bool PdfJbig2Decoder::ReadLong(int* v) {
  uint32_t u;
  if (!ReadULong(&u)) return false;
  *v = static_cast<int>(u);
  return true;
}

void PdfJbig2Decoder::SkipSegmentData(uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    // Skipping stops at the end of the stream, and only the bytes actually read are counted.
    if (current_->ReadChar() < 0) return;
    ++byteCounter_;
  }
}

void PdfJbig2Decoder::ReadSegments(SegmentList* list) {
  // The segments being read go to list (the globals' own list, or the stream's).
  reading_ = list;
  uint32_t number;
  // The loop ends when no further segment number can be read.
  while (ReadULong(&number)) {
    uint32_t flags, refByte;
    if (!ReadUByte(&flags) || !ReadUByte(&refByte)) {
      ReportError(1, -1, "truncated segment header");
      break;
    }
    // The low 6 bits give the type, and bit 0x40 selects a four-byte page association. The top 3
    // bits of refByte give the reference count, and 7 selects the long form.
    const uint32_t type = flags & 0x3F;
    uint32_t refCount = refByte >> 5;
    bool ok = true;
    if (refCount == 7) {
      uint32_t b1 = 0, b2 = 0, b3 = 0;
      ok = ReadUByte(&b1) && ReadUByte(&b2) && ReadUByte(&b3);
      // The long form takes a 29-bit count. It then has refCount + 1 retention bits rounded up to
      // bytes: a count of 9 takes (9 + 8) / 8 = 2 bytes.
      refCount = ((refByte << 24) | (b1 << 16) | (b2 << 8) | b3) & 0x1FFFFFFF;
      // The retention flags: one bit per referred-to segment and one for this segment.
      for (uint64_t i = 0; ok && i < (static_cast<uint64_t>(refCount) + 8) / 8; ++i) ok = ReadUByte(&b1);
    } else if (refCount > 4) {
      ok = false;  // counts 5 and 6 do not exist
    }
    // Every referred-to number takes at least one byte of the data: a count the data cannot hold is refused
    // before anything is allocated for it.
    CheckedUniquePtr<uint32_t> refHolder;
    if (ok && refCount > 0) {
      // The cap also keeps the array at 4 MiB at most.
      if (refCount > 0x100000) {
        ok = false;
      } else {
        refHolder.reset(CheckedAllocArrayOf<uint32_t>(static_cast<int32_t>(refCount)));
      }
    }
    uint32_t* const refs = refHolder.get();
    for (uint32_t i = 0; ok && i < refCount; ++i) {
      uint32_t v = 0;
      // The width of each referred-to number follows this segment's number: one byte up to 256,
      // two bytes up to 65536, otherwise four.
      if (number <= 256) {
        ok = ReadUByte(&v);
      } else if (number <= 65536) {
        ok = ReadUWord(&v);
      } else {
        ok = ReadULong(&v);
      }
      refs[i] = v;
    }
    uint32_t page = 0, length = 0;
    if (ok) ok = (flags & 0x40) ? ReadULong(&page) : ReadUByte(&page);
    if (ok) ok = ReadULong(&length);
    if (!ok) {
      ReportError(1, -1, "truncated segment header");
      break;
    }
    const bool isRegion = (type >= 4 && type <= 7) || (type >= 20 && type <= 43);
    // Region segments draw onto the page, so reading stops when no page exists yet.
    if (isRegion && !page_) {
      ReportError(1, -1, "region segment before the page information");
      break;
    }
    // The counters start from zero so that SegmentBytesConsumed measures this segment's data
    // alone.
    arith_.ResetByteCounter();
    huffman_.ResetByteCounter();
    mmr_.ResetByteCounter();
    byteCounter_ = 0;
    segmentLength_ = length;
    bool stop = false;
    switch (type) {
      case 0:
        // Only a symbol dictionary that fails to decode ends the reading. The other readers report
        // their problems and return.
        stop = !ReadSymbolDictionarySegment(number, refs, refCount);
        break;
      case 4:
      case 6:
      case 7:
        ReadTextRegionSegment(number, type != 4, refs, refCount);
        break;
      case 16:
        ReadPatternDictionarySegment(number, length);
        break;
      case 20:
      case 22:
      case 23:
        ReadHalftoneRegionSegment(number, type != 20, refs, refCount);
        break;
      case 36:
      case 38:
      case 39:
        ReadGenericRegionSegment(number, type != 36, length);
        break;
      case 40:
      case 42:
      case 43:
        ReadRefinementRegionSegment(number, type != 40, refs, refCount);
        break;
      case 48:
        ReadPageInfoSegment();
        break;
      case 50:
      case 52:
      case 62:
        SkipSegmentData(length);
        break;
      case 53:
        ReadCodeTableSegment(number, length);
        break;
      default: {
        ReportError(1, -1, "unsupported segment type %d", static_cast<int>(type));
        const uint32_t before = byteCounter_;
        SkipSegmentData(length);
        // Fewer bytes skipped than the declared length means the stream has ended.
        if (byteCounter_ - before < length) stop = true;
        break;
      }
    }
    // The reference array is freed before the next header is read.
    refHolder.reset();
    if (stop) break;
    // A type 38 segment whose length is all ones has no declared end to check against.
    if (!(type == 38 && length == 0xFFFFFFFF)) {
      const uint64_t consumed = SegmentBytesConsumed();
      // Reading past the declared length, or leaving more than 64 KiB unread, stops the reading.
      // Otherwise the rest is skipped: a length of 100 with 40 consumed skips 60 bytes.
      if (consumed > length || length - consumed > 65536) {
        ReportError(1, -1, "segment data length mismatch");
        break;
      }
      SkipSegmentData(static_cast<uint32_t>(length - consumed));
    }
  }
  // Later AddSegment calls go to the stream's own list again.
  reading_ = &segments_;
}

void PdfJbig2Decoder::StartArithmetic() {
  // Data that lack the end-of-data marker must not run on into the next segment's header.
  if (segmentLength_ == 0xFFFFFFFF) {
    arith_.SetStream(current_);
  } else {
    // For example, a segment of 500 bytes with 18 already read limits the arithmetic decoder to
    // 482 bytes.
    arith_.LimitTo(static_cast<int64_t>(segmentLength_) - static_cast<int64_t>(SegmentBytesConsumed()));
  }
  arith_.Start();
}

PdfJbig2Segment* PdfJbig2Decoder::FindSegment(uint32_t number) {
  // The globals are searched first, and the first segment with a matching number is returned.
  for (SegmentList* list : {&globalSegments_, &segments_}) {
    for (const std::unique_ptr<PdfJbig2Segment>& s : *list) {
      if (s->GetNumber() == number) return s.get();
    }
  }
  return nullptr;
}

void PdfJbig2Decoder::DiscardSegment(uint32_t number) {
  // Only the first match is removed, searching the globals first, the same order FindSegment uses.
  for (SegmentList* list : {&globalSegments_, &segments_}) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if ((*it)->GetNumber() == number) {
        list->erase(it);
        return;
      }
    }
  }
}

// A segment joins whichever list ReadSegments is filling at the moment.
void PdfJbig2Decoder::AddSegment(std::unique_ptr<PdfJbig2Segment> segment) { reading_->push_back(std::move(segment)); }

namespace {

void ResetTable(std::unique_ptr<PdfArithmeticContexts>& table, int size, const PdfArithmeticContexts* retained) {
  // A retained table is used only when its size matches. Otherwise the current table is reset, or
  // reallocated if its size differs.
  if (retained && retained->GetSize() == size) {
    if (table->GetSize() == size) {
      table->CopyFrom(retained);
    } else {
      table = retained->Copy();
    }
    return;
  }
  if (table->GetSize() == size) {
    table->Reset();
  } else {
    table = std::make_unique<PdfArithmeticContexts>(size);
  }
}

}  // namespace

void PdfJbig2Decoder::ResetGenericStats(int templ, PdfArithmeticContexts* retained) {
  // Template 0 needs 65536 entries, template 1 needs 8192, and templates 2 and 3 need 1024;
  // masking with 3 keeps the index inside the array.
  static const int kSizes[] = {1 << 16, 1 << 13, 1 << 10, 1 << 10};
  ResetTable(genericContexts_, kSizes[templ & 3], retained);
}

void PdfJbig2Decoder::ResetRefinementStats(int templ, PdfArithmeticContexts* retained) {
  ResetTable(refinementContexts_, templ ? 1 << 10 : 1 << 13, retained);
}

void PdfJbig2Decoder::ResetIntStats(uint32_t symbolCodeLength) {
  for (PdfArithmeticContexts* t :
       {&iadh_, &iadw_, &iaex_, &iaai_, &iadt_, &iait_, &iafs_, &iads_, &iardx_, &iardy_, &iardw_, &iardh_, &iari_}) {
    t->Reset();
  }
  // The ID table doubles with each code bit: a code length of 3 gives 16 entries.
  ResetTable(iaid_, 1 << (symbolCodeLength + 1), nullptr);
}

void PdfJbig2Decoder::ReadPageInfoSegment() {
  uint32_t width, height, xres, yres, flags, striping;
  if (!ReadULong(&width) || !ReadULong(&height) || !ReadULong(&xres) || !ReadULong(&yres) || !ReadUByte(&flags) ||
      !ReadUWord(&striping)) {
    ReportError(1, -1, "truncated page information");
    return;
  }
  // A height of all ones means the page grows as stripes arrive. It starts at the low 15 bits of
  // the striping word: 0x8040 gives 64 rows.
  const uint32_t current = height == 0xFFFFFFFF ? (striping & 0x7FFF) : height;
  if (!jbig2::BitmapSizeOk(width, current)) {
    ReportError(1, -1, "page size out of range");
    return;
  }
  pageWidth_ = width;
  pageHeight_ = height;
  currentPageHeight_ = current;
  regionPixels_ = 0;
  pageDefaultPixel_ = (flags >> 2) & 1;
  // The old page is freed before the new one is allocated, so the two are never held at once.
  page_.reset();
  page_ = std::make_unique<PdfJbig2Bitmap>(0, static_cast<int>(width), static_cast<int>(current));
  page_->Fill(pageDefaultPixel_);
}

bool PdfJbig2Decoder::ReadRegionInfo(uint32_t* w, uint32_t* h, int* x, int* y, int* op) {
  uint32_t flags;
  if (!ReadULong(w) || !ReadULong(h) || !ReadLong(x) || !ReadLong(y) || !ReadUByte(&flags)) return false;
  *op = static_cast<int>(flags & 7);
  return true;
}

void PdfJbig2Decoder::ExpandPageFor(int y, uint32_t h) {
  // Only a page of unknown height grows.
  if (!page_ || pageHeight_ != 0xFFFFFFFF) return;
  // A negative y becomes a huge unsigned value here, and the 0x7FFFFFFF test then refuses it. For
  // example, y = 100 and h = 50 on a page of 64 rows grows the page to 150 rows.
  const uint64_t bottom = static_cast<uint64_t>(static_cast<uint32_t>(y)) + h;
  if (bottom > currentPageHeight_ && bottom < 0x7FFFFFFF && jbig2::BitmapSizeOk(pageWidth_, bottom)) {
    page_->Expand(static_cast<int>(bottom), pageDefaultPixel_);
    // The height is taken back from the bitmap, because Expand may decline to grow.
    currentPageHeight_ = static_cast<uint32_t>(page_->GetHeight());
  }
}

void PdfJbig2Decoder::PlaceRegion(std::unique_ptr<PdfJbig2Bitmap> region, uint32_t segment, bool immediate, int x,
                                  int y, int op) {
  if (!region) return;
  // A region that is not immediate is kept under its segment number for later segments to refer
  // to.
  if (!immediate) {
    region->SetNumber(segment);
    AddSegment(std::move(region));
    return;
  }
  // An immediate region is dropped when no page exists. Otherwise the page first grows to reach
  // the region's bottom.
  if (page_) {
    ExpandPageFor(y, static_cast<uint32_t>(region->GetHeight()));
    page_->Combine(region.get(), x, y, op);
  }
}
