/*
 * Decodes DCTDecode data (8-bit baseline, extended sequential and progressive JPEG) into rows of
 * interleaved samples. Reset reads the headers up to the first scan, lays out one band of sample
 * plane per component, and then takes one of two paths. A sequential scan holding every component
 * streams, decoding one MCU row whenever NextRow runs out of rows. Any other data have every scan
 * decoded at once into stored coefficient rows, which ProduceFrameBand turns into samples band by
 * band. In both cases EmitRow up-samples, colour-converts or interleaves one plane row into row_.
 * Header parsing and entropy decoding share one input; NextMarker drops the bit reader's bits
 * before reading bytes directly.
 */
#include "engine/streams/PdfDctDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/ReportError.h"
#include "engine/streams/PdfDctTransform.h"

namespace {

// Marker codes, each the byte after an 0xFF: start of image, end of image and start of scan.
constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;

// How far past the last MCU the end marker is looked for: only the few bytes an encoder may leave there, so
// that a missing marker never lets the search run into bytes that belong to someone else (inline images).
constexpr int kTrailerSearch = 64;

// Clamps to the int16_t range: 40000 becomes 32767 and -40000 becomes -32768.
int16_t Saturate16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// A zeroed array of count elements through the engine's allocator.
template <typename T>
T* AllocZeroed(int64_t count) {
  // Refuses an empty or negative count and any count whose byte size would pass INT32_MAX; for
  // 8-byte pointers that caps the count at 268435455.
  if (count <= 0 || count > INT32_MAX / static_cast<int64_t>(sizeof(T))) throw AllocException();
  T* p = CheckedAllocArrayOf<T>(static_cast<int32_t>(count));
  std::memset(p, 0, static_cast<size_t>(count) * sizeof(T));
  return p;
}

}  // namespace

// A colourTransform of -1 leaves the choice to DecideColourTransform; an Adobe segment in the data
// replaces whatever was given.
PdfDctDecoder::PdfDctDecoder(PdfStream* wrapped, int colourTransform)
    : PdfRowDecoder(wrapped), colourTransform_(colourTransform) {}

PdfDctDecoder::~PdfDctDecoder() {
  FreeBuffers();
  DeleteWrapped();
}

// Frees the per-frame buffers, nulling each pointer and zeroing rowsAllocated. Coefficient rows
// are freed only up to rowsAllocated, because BlockFor fills them as a prefix. The decoder is left
// ended, so NextRow returns false until a Reset gets through its headers and set-up.
void PdfDctDecoder::FreeBuffers() {
  for (Component& c : components_) {
    if (c.rows) {
      for (int i = 0; i < c.rowsAllocated; ++i) CheckedFree(c.rows[i]);
      CheckedFree(c.rows);
    }
    CheckedFree(c.plane);
    CheckedFree(c.upsampled);
    c.rows = nullptr;
    c.rowsAllocated = 0;
    c.plane = nullptr;
    c.upsampled = nullptr;
  }
  CheckedFree(rowOut_);
  rowOut_ = nullptr;
  ClearRow();
  ended_ = true;
}

void PdfDctDecoder::Close() {
  FreeBuffers();
  wrapped_->Close();
}

// Frees the last frame's buffers and clears all header state before the wrapped stream restarts,
// so tables from an earlier pass cannot carry over into this one.
void PdfDctDecoder::Reset() {
  FreeBuffers();
  wrapped_->Reset();
  entropy_.Start(wrapped_);
  progressive_ = interleaved_ = usable_ = false;
  width_ = height_ = componentCount_ = 0;
  for (Component& c : components_) c.quantLatched = false;
  gotJfif_ = gotAdobe_ = false;
  restartInterval_ = 0;
  for (int i = 0; i < 4; ++i) {
    quantDefined_[i] = false;
    dcTables_[i].defined = acTables_[i].defined = false;
  }
  streaming_ = false;
  band_ = outY_ = 0;
  eobRun_ = 0;

  // A header or set-up failure returns here with the decoder still ended by FreeBuffers, so it
  // yields no rows.
  if (!ReadHeaders(true)) return;
  // Must come before SetUpFrame, which picks the row mode from colourTransform_.
  DecideColourTransform();
  if (!SetUpFrame() || !StartScan()) return;
  // Progressive or component-by-component data need every scan before any row is known, so all
  // scans are decoded into stored coefficients now.
  if (!progressive_ && interleaved_) {
    // The common case: decoded as it is read, one MCU row at a time.
    streaming_ = true;
  } else {
    // Refused when the coefficients would pass kMaxCoefficientBytes; nothing is allocated then.
    if (!SetUpCoefficients()) return;
    int scans = 0;
    do {
      // A failing scan stops where it failed. The loop then looks for the next scan header and
      // ends on EOI, the data end, a bad header, missing tables, or after kMaxScans scans.
      DecodeFrameScan();
    } while (++scans < kMaxScans && ReadHeaders(false) && StartScan());
  }
  usable_ = true;
  ended_ = false;
  // A full band count makes the first NextRow decode band 0.
  bandRow_ = mcuHeight_;
  Validate();
}

// ---------------------------------------------------------------------------------------------------------
// Headers

bool PdfDctDecoder::Read8(int* v) {
  *v = Input().Get();
  // -1 at the data end, also stored in *v.
  return *v >= 0;
}

bool PdfDctDecoder::Read16(int* v) {
  const int high = Input().Get();
  const int low = Input().Get();
  *v = high < 0 || low < 0 ? -1 : (high << 8) | low;
  return *v >= 0;
}

bool PdfDctDecoder::Skip(int n) {
  for (; n > 0; --n) {
    if (Input().Get() < 0) return false;
  }
  return true;
}

// A segment length counts its own two bytes, so 2 is an empty segment and anything less is
// refused.
bool PdfDctDecoder::SkipSegment() {
  int length;
  return Read16(&length) && length >= 2 && Skip(length - 2);
}

// The next marker code: the one the bit reader stopped at, or the next one in the input after skipping other
// bytes, 0xFF fill bytes and stuffed 0xFF 0x00 pairs; -1 at the data end or after searchLimit bytes (< 0: no
// limit). Whatever the bit reader held is dropped.
int PdfDctDecoder::NextMarker(int searchLimit) {
  // The buffered bits belong to the entropy data just ended, so they are thrown away before bytes
  // are read directly.
  entropy_.Drop();
  entropy_.ByteSource().Resume();
  const int pending = entropy_.ByteSource().TakeMarker();
  if (pending >= 0) return pending;
  // Each pass takes one byte, plus the fill bytes and code that follow an 0xFF. So FF FF D9 yields
  // 0xD9, and FF 00 is skipped as stuffed data. searchLimit caps the number of passes.
  for (int skipped = 0; searchLimit < 0 || skipped < searchLimit; ++skipped) {
    int c = Input().Get();
    if (c < 0) return -1;
    if (c != 0xFF) continue;
    do {
      c = Input().Get();
    } while (c == 0xFF);
    if (c < 0) return -1;
    if (c != 0) return c;
  }
  return -1;
}

// Reads segments until a start of scan, whose header decides the result. A later table, interval
// or JFIF segment replaces the earlier state. frameAllowed is true only on the call from Reset's
// first read.
bool PdfDctDecoder::ReadHeaders(bool frameAllowed) {
  for (;;) {
    const int m = NextMarker(-1);
    bool ok;
    switch (m) {
      case kSoi:
        ok = true;
        break;
      // The 0xC2 marker selects progressive decoding; 0xC0 and 0xC1 are sequential.
      case 0xC0:
      case 0xC1:
      case 0xC2:
        // Once decoding has started the buffers are laid out for the first frame: another one is refused.
        ok = frameAllowed && ReadFrameHeader(m == 0xC2);
        break;
      case 0xC4:
        ok = ReadHuffmanTables();
        break;
      case 0xDB:
        ok = ReadQuantTables();
        break;
      case 0xDD:
        ok = ReadRestartInterval();
        break;
      case 0xE0:
        ok = ReadJfif();
        break;
      case 0xEE:
        ok = ReadAdobe();
        break;
      case kSos:
        return ReadScanHeader();
      default:
        // Other application segments, comments and extensions are skipped; EOI, the data end and every other
        // marker (other coding processes among them) end the headers with a failure.
        ok = m >= 0xE0 && SkipSegment();
        break;
    }
    if (!ok) return false;
  }
}

// Components are parsed into a local copy first, so a header that fails part way leaves
// components_ as it was. Only a bad count also clears componentCount_, which makes every later
// scan header fail.
bool PdfDctDecoder::ReadFrameHeader(bool progressive) {
  int length, precision, height, width, count;
  if (!Read16(&length) || !Read8(&precision) || !Read16(&height) || !Read16(&width) || !Read8(&count)) return false;
  if (count < 1 || count > 4) {
    componentCount_ = 0;
    return false;
  }
  if (precision != 8) return false;
  Component read[4] = {};
  for (int i = 0; i < count; ++i) {
    int id, sampling, quant;
    if (!Read8(&id) || !Read8(&sampling) || !Read8(&quant)) return false;
    // Horizontal factor in the high nibble, vertical in the low: 0x21 gives h 2, v 1.
    const int h = sampling >> 4;
    const int v = sampling & 15;
    if (h < 1 || h > 4 || v < 1 || v > 4 || quant > 3) return false;
    read[i].id = id;
    read[i].h = h;
    read[i].v = v;
    read[i].quantTable = quant;
  }
  for (int i = 0; i < count; ++i) {
    components_[i].id = read[i].id;
    components_[i].h = read[i].h;
    components_[i].v = read[i].v;
    components_[i].quantTable = read[i].quantTable;
  }
  componentCount_ = count;
  progressive_ = progressive;
  width_ = width;
  height_ = height;
  return true;
}

bool PdfDctDecoder::ReadScanHeader() {
  int length, count;
  if (!Read16(&length) || !Read8(&count)) return false;
  // The length must match the count exactly: three components need 6 + 2 * 3 = 12. A scan before
  // any frame is refused.
  if (count < 1 || count > 4 || length != 6 + 2 * count || componentCount_ == 0) return false;
  Scan scan = {};
  scan.count = count;
  for (int i = 0; i < count; ++i) {
    int id, tables;
    if (!Read8(&id) || !Read8(&tables)) return false;
    int index = -1;
    // Scan components usually come in frame order, so the same position is tried before a search
    // by identifier.
    if (i < componentCount_ && components_[i].id == id) {
      index = i;
    } else {
      for (int j = 0; j < componentCount_ && index < 0; ++j) {
        if (components_[j].id == id) index = j;
      }
    }
    if (index < 0) return false;
    // A component named twice in one scan is refused.
    for (int j = 0; j < i; ++j) {
      if (scan.components[j] == index) return false;
    }
    scan.components[i] = index;
    scan.dcTable[i] = tables >> 4;
    scan.acTable[i] = tables & 15;
    // Only four tables of each class exist.
    if (scan.dcTable[i] > 3 || scan.acTable[i] > 3) return false;
  }
  int approximation;
  // ss and se bound the spectral band in zig-zag positions; ah and al are the
  // successive-approximation bit positions.
  if (!Read8(&scan.ss) || !Read8(&scan.se) || !Read8(&approximation)) return false;
  if (scan.ss > scan.se || scan.se > 63) return false;
  scan.ah = approximation >> 4;
  scan.al = approximation & 15;
  // Sequential scans ignore the approximation; progressive ones shift coefficients by it, which must stay
  // within 16 bits.
  if (progressive_ && (scan.ah > 13 || scan.al > 13)) return false;
  scan_ = scan;
  // Every frame component is in the scan; Reset streams only such a scan.
  interleaved_ = count == componentCount_;
  return true;
}

template <typename ReadTable>
bool PdfDctDecoder::ReadTables(ReadTable readTable) {
  int length;
  if (!Read16(&length)) return false;
  for (int remaining = length - 2; remaining > 0;) {
    int selector;
    // Only four tables of each kind exist.
    if (!Read8(&selector) || (selector & 15) > 3) return false;
    const int size = readTable(selector >> 4, selector & 15, remaining - 1);
    if (size < 0) return false;
    remaining -= 1 + size;
  }
  return true;
}

bool PdfDctDecoder::ReadHuffmanTables() {
  return ReadTables([this](int tableClass, int index, int remaining) {
    // The high selector nibble is the class: odd means AC, even means DC.
    HuffmanTable* t = (tableClass & 1) ? &acTables_[index] : &dcTables_[index];
    int counts[17] = {};
    int total = 0;
    for (int l = 1; l <= 16; ++l) {
      if (!Read8(&counts[l])) return -1;
      total += counts[l];
    }
    // A table holds at most 256 symbols; the segment must hold all of them.
    if (total > 256 || remaining < 16 + total) return -1;
    for (int i = 0; i < total; ++i) {
      int s;
      if (!Read8(&s)) return -1;
      t->symbols[i] = static_cast<uint8_t>(s);
    }
    BuildHuffmanTable(t, counts);
    return 16 + total;
  });
}

// Assigns canonical codes: each code is one more than the last, and the counter doubles between
// lengths, so counts of 0, 2 and 1 at lengths 1 to 3 give 00, 01 and 100. Codes up to kFastBits
// fill every fast index that begins with them, each with (length << 8) | symbol. Longer codes are
// kept as firstCode, firstSymbol and codeCount.
void PdfDctDecoder::BuildHuffmanTable(HuffmanTable* t, const int* counts) {
  std::memset(t->fast, 0, sizeof t->fast);
  int code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    t->firstSymbol[l] = k;
    t->firstCode[l] = code;
    t->codeCount[l] = counts[l];
    for (int i = 0; i < counts[l]; ++i, ++code, ++k) {
      // Codes beyond the code space of their length (an over-full table) can never be read.
      if (l <= kFastBits && code < (1 << l)) {
        const int shift = kFastBits - l;
        const uint16_t entry = static_cast<uint16_t>((l << 8) | t->symbols[k]);
        for (int j = 0; j < (1 << shift); ++j) t->fast[(code << shift) + j] = entry;
      }
    }
    code <<= 1;
  }
  // Joins an AC symbol with its amplitude bits wherever the code and amplitude together fit in
  // kFastBits. Entries for EOB and ZRL (size 0) stay 0, which sends DecodeAc to the slow path.
  for (int i = 0; i < (1 << kFastBits); ++i) {
    t->coefficient[i] = 0;
    const int length = t->fast[i] >> 8;
    const int run = (t->fast[i] >> 4) & 15;
    const int size = t->fast[i] & 15;
    if (length == 0 || size == 0 || length + size > kFastBits) continue;
    int value = (i >> (kFastBits - length - size)) & ((1 << size) - 1);
    // Amplitudes below half their range are negative: size 3 with bits 010 gives 2 + 1 - 8 = -5.
    if (value < (1 << (size - 1))) value += 1 - (1 << size);
    // Amplitude in the top 16 bits, run in bits 8 to 11, total bits to consume in the low bits. A
    // filled entry is never 0, since its length is at least 1.
    t->coefficient[i] = static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | (run << 8) | (length + size);
  }
  t->defined = true;
}

bool PdfDctDecoder::ReadQuantTables() {
  return ReadTables([this](int precision, int index, int remaining) {
    // Precision 0 means 8-bit entries (64 bytes) and 1 means 16-bit entries (128 bytes). Entries
    // stay in zig-zag order, matching the coefficient index k used later.
    const int size = precision ? 128 : 64;
    if (precision > 1 || remaining < size) return -1;
    for (int k = 0; k < 64; ++k) {
      int v;
      if (!(precision ? Read16(&v) : Read8(&v))) return -1;
      quantTables_[index][k] = static_cast<uint16_t>(v);
    }
    quantDefined_[index] = true;
    return size;
  });
}

bool PdfDctDecoder::ReadRestartInterval() {
  int length, interval;
  // An interval of 0 turns restarts off, since RestartCheck acts only on a positive interval.
  if (!Read16(&length) || length != 4 || !Read16(&interval)) return false;
  restartInterval_ = interval;
  return true;
}

bool PdfDctDecoder::ReadJfif() {
  static const uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
  int length;
  if (!Read16(&length) || length < 2) return false;
  int rest = length - 2;
  // The identifier is compared only when the segment holds more than four bytes; any one matching
  // segment sets gotJfif_.
  if (rest > 4) {
    bool match = true;
    for (int i = 0; i < 5; ++i) {
      int c;
      if (!Read8(&c)) return false;
      match = match && c == kJfif[i];
    }
    gotJfif_ = gotJfif_ || match;
    rest -= 5;
  }
  return Skip(rest);
}

bool PdfDctDecoder::ReadAdobe() {
  static const uint8_t kAdobe[5] = {'A', 'd', 'o', 'b', 'e'};
  int length;
  // Needs 12 data bytes: the identifier, the fixed fields and the transform code in the last byte.
  if (!Read16(&length) || length < 14) return false;
  int data[12];
  for (int& d : data) {
    if (!Read8(&d)) return false;
  }
  for (int i = 0; i < 5; ++i) {
    if (data[i] != kAdobe[i]) return false;
  }
  // Read as signed: a code byte of 255 becomes -1, which leaves the choice to
  // DecideColourTransform.
  colourTransform_ = static_cast<int8_t>(data[11]);
  gotAdobe_ = true;
  return Skip(length - 14);
}

void PdfDctDecoder::DecideColourTransform() {
  // -1 means neither the filter nor an Adobe segment chose.
  if (colourTransform_ != -1) return;
  if (componentCount_ == 3) {
    // Three components are YCbCr unless an Adobe segment or the filter says otherwise, whatever the
    // component identifiers: writers label YCbCr data 'R', 'G', 'B' too, and readers convert them.
    colourTransform_ = 1;
  } else {
    colourTransform_ = 0;
  }
}

bool PdfDctDecoder::SetUpFrame() {
  // A single component is coded block by block, so its MCU is one 8 by 8 block whatever the header
  // says.
  if (componentCount_ == 1) components_[0].h = components_[0].v = 1;
  int hMax = 1, vMax = 1;
  for (int i = 0; i < componentCount_; ++i) {
    hMax = std::max(hMax, components_[i].h);
    vMax = std::max(vMax, components_[i].v);
  }
  // Up-sampling replicates samples a whole number of times.
  for (int i = 0; i < componentCount_; ++i) {
    if (hMax % components_[i].h || vMax % components_[i].v) return false;
  }
  if (width_ <= 0 || height_ <= 0) return false;
  // With luma at 2x2 and chroma at 1x1 the MCU is 16 by 16. A width of 100 then gives 7 MCUs per
  // row and 13 luma scan blocks of the 14 stored. Chroma gets hFactor 2, a width of 50 and 7
  // blocks.
  mcuWidth_ = 8 * hMax;
  mcuHeight_ = 8 * vMax;
  mcusPerRow_ = (width_ + mcuWidth_ - 1) / mcuWidth_;
  mcuRows_ = (height_ + mcuHeight_ - 1) / mcuHeight_;
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    c.hFactor = hMax / c.h;
    c.vFactor = vMax / c.v;
    c.blocksWide = mcusPerRow_ * c.h;
    c.blocksHigh = mcuRows_ * c.v;
    const int w = (width_ * c.h + hMax - 1) / hMax;
    const int h = (height_ * c.v + vMax - 1) / vMax;
    c.scanBlocksWide = (w + 7) / 8;
    c.scanBlocksHigh = (h + 7) / 8;
    // Each plane holds one band: v block rows of 8 sample rows, each blocksWide * 8 samples wide.
    c.planeStride = c.blocksWide * 8;
    c.plane = AllocZeroed<uint8_t>(int64_t{c.planeStride} * c.v * 8);
    if (c.hFactor > 1) c.upsampled = AllocZeroed<uint8_t>(width_);
  }
  const bool transform = colourTransform_ != 0;
  if (componentCount_ == 1) {
    rowMode_ = RowMode::kDirect;
  } else if (transform && componentCount_ == 3) {
    // kYccHalf needs chroma halved horizontally only; vertical factors are handled by EmitRow's
    // choice of plane row.
    const bool half = components_[0].hFactor == 1 && components_[1].hFactor == 2 && components_[2].hFactor == 2;
    rowMode_ = half ? RowMode::kYccHalf : RowMode::kYcc;
  } else if (transform && componentCount_ == 4) {
    rowMode_ = RowMode::kYcck;
  } else {
    rowMode_ = RowMode::kInterleave;
  }
  // Direct mode hands out the plane itself, so only the other modes need a row buffer of width *
  // components bytes.
  if (rowMode_ != RowMode::kDirect) rowOut_ = AllocZeroed<uint8_t>(int64_t{width_} * componentCount_);
  return true;
}

bool PdfDctDecoder::SetUpCoefficients() {
  int64_t bytes = 0;
  for (int i = 0; i < componentCount_; ++i) {
    // Each block takes 64 coefficients plus a 64-bit mask, 68 int16 values. The total is checked
    // before anything is allocated, and only the row pointer arrays are allocated here.
    bytes += int64_t{components_[i].blocksWide} * components_[i].blocksHigh * (64 + 4) * sizeof(int16_t);
  }
  if (bytes > kMaxCoefficientBytes) return false;
  for (int i = 0; i < componentCount_; ++i) {
    components_[i].rows = AllocZeroed<int16_t*>(components_[i].blocksHigh);
    components_[i].rowsAllocated = 0;
  }
  return true;
}

// Checks that the scan's tables exist, takes each component's quantisation table at its first scan and sets
// the restart state.
bool PdfDctDecoder::StartScan() {
  // Sequential scans need both tables. A progressive DC refinement reads raw bits, and a DC-only
  // band has no AC codes.
  const bool needDc = !progressive_ || (scan_.ss == 0 && scan_.ah == 0);
  const bool needAc = !progressive_ || scan_.se > 0;
  for (int s = 0; s < scan_.count; ++s) {
    if (needDc && !dcTables_[scan_.dcTable[s]].defined) return false;
    if (needAc && !acTables_[scan_.acTable[s]].defined) return false;
    Component& c = components_[scan_.components[s]];
    // Each component takes its quantisation table at its first scan, so a DQT segment between
    // later scans cannot change it.
    if (!c.quantLatched) {
      if (!quantDefined_[c.quantTable]) return false;
      std::memcpy(c.quant, quantTables_[c.quantTable], sizeof c.quant);
      c.quantLatched = true;
    }
  }
  // Restart markers count from RST0 (0xD0) in every scan.
  nextRestartMarker_ = 0xD0;
  SetRestartState();
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Entropy-coded data

int PdfDctDecoder::DecodeLongSymbol(const HuffmanTable& t) {
  // Codes of each length run from firstCode for codeCount values. A code below the first of its
  // length is also below the first of every longer length, since each length begins at twice the
  // end of the one before, so the search stops there.
  for (int l = kFastBits + 1; l <= 16; ++l) {
    const int code = static_cast<int>(PeekBits(l));
    if (code < t.firstCode[l]) return -1;
    if (code < t.firstCode[l] + t.codeCount[l]) {
      Consume(l);
      return t.symbols[t.firstSymbol[l] + code - t.firstCode[l]];
    }
  }
  return -1;
}

// Runs at each scan start and each restart marker: DC predictions, the EOB run and the bit window
// start afresh, and the counter counts down the units until the next marker.
void PdfDctDecoder::SetRestartState() {
  restartCounter_ = restartInterval_;
  entropy_.Drop();
  for (Component& c : components_) c.previousDc = 0;
  eobRun_ = 0;
}

bool PdfDctDecoder::RestartCheck() {
  // With restarts on and the counter used up, the next marker must be the expected RSTn, and any
  // other ends the scan. After 0xD7 comes 0xD0, as (0xD7 + 1) & 7 is 0.
  if (restartInterval_ <= 0 || restartCounter_ > 0) return true;
  if (NextMarker(-1) != nextRestartMarker_) return false;
  nextRestartMarker_ = 0xD0 + ((nextRestartMarker_ + 1) & 7);
  SetRestartState();
  return true;
}

template <typename Store>
bool PdfDctDecoder::DecodeSequential(Component* c, const HuffmanTable& dc, const HuffmanTable& ac, Store store) {
  EnsureBits(32);
  const int size = DecodeSymbol(dc);
  if (size < 0 || size > 15) return false;
  // The DC code gives a difference from the component's previous block, kept within 16 bits.
  c->previousDc = std::clamp(c->previousDc + Receive(size), -32768, 32767);
  store(0, c->previousDc);
  // No EOB run pointer: in sequential data an EOB just ends the block.
  return DecodeAc(ac, 1, 63, store, nullptr);
}

template <typename Store>
bool PdfDctDecoder::DecodeAc(const HuffmanTable& ac, int k, int end, Store store, int* eobRun) {
  while (k <= end) {
    EnsureBits(32);
    const int32_t fast = ac.coefficient[PeekBits(kFastBits)];
    if (fast) {
      // Most coefficients: code and amplitude from one lookup.
      Consume(fast & 31);
      k += (fast >> 8) & 15;
      if (k > end) break;
      store(k, fast >> 16);
      ++k;
      continue;
    }
    const int rs = DecodeSymbol(ac);
    if (rs < 0) return false;
    const int r = rs >> 4;
    const int s = rs & 15;
    if (s) {
      k += r;
      // The amplitude bits are read before the band check, so the bit position stays right even
      // when the value is dropped.
      const int value = Receive(s);
      if (k > end) break;
      store(k, value);
      ++k;
    } else if (r == 15) {
      // ZRL: sixteen zero coefficients.
      k += 16;
    } else {
      // EOBn covers 2^r plus r extra bits blocks, this one among them, so the stored count is what
      // remains: r 2 with bits 01 leaves 4 + 1 - 1 = 4 blocks.
      if (eobRun) *eobRun = (1 << r) + (r ? GetBits(r) : 0) - 1;
      break;
    }
  }
  return BitsOk();
}

// Decodes one MCU row straight into the component planes. block_ stays all zero between blocks:
// only positions listed in touched_ are written, and they are cleared again afterwards, on failure
// too.
bool PdfDctDecoder::DecodeStreamingBand() {
  for (int mx = 0; mx < mcusPerRow_; ++mx) {
    if (!RestartCheck()) return false;
    for (int s = 0; s < scan_.count; ++s) {
      Component* c = &components_[scan_.components[s]];
      const HuffmanTable& dc = dcTables_[scan_.dcTable[s]];
      const HuffmanTable& ac = acTables_[scan_.acTable[s]];
      const uint16_t* q = c->quant;
      for (int v = 0; v < c->v; ++v) {
        for (int h = 0; h < c->h; ++h) {
          int touched = 0;
          const bool ok = DecodeSequential(c, dc, ac, [&](int k, int value) {
            const int position = PdfDctTransform::kZigZag[k];
            // Dequantised with the zig-zag index k, stored at the coefficient's natural position.
            block_[position] = PdfDctTransform::ClampCoefficient(value * q[k]);
            touched_[touched++] = static_cast<uint8_t>(position);
          });
          uint8_t* out = c->plane + v * 8 * c->planeStride + (mx * c->h + h) * 8;
          if (ok && touched > 1) {
            PdfDctTransform::InverseDct(block_, out, c->planeStride);
          } else if (ok) {
            const uint8_t sample = PdfDctTransform::DcOnlySample(block_[0]);
            for (int y = 0; y < 8; ++y) std::memset(out + y * c->planeStride, sample, 8);
          }
          for (int i = 0; i < touched; ++i) block_[touched_[i]] = 0;
          if (!ok) return false;
        }
      }
    }
    // restartCounter_ counts MCUs for RestartCheck.
    --restartCounter_;
  }
  return true;
}

void PdfDctDecoder::ReadTrailer() {
  // Only kTrailerSearch bytes are searched; a missing EOI is reported, and the rows already
  // decoded stand.
  if (NextMarker(kTrailerSearch) != kEoi) ReportError(1, -1, "DCT data do not end with an EOI marker");
}

// A coefficient row holds blocksWide blocks of 64 coefficients, then one mask per block with bit k set when
// its AC coefficient k is non-zero.
PdfDctDecoder::Block PdfDctDecoder::BlockFor(Component* c, int bx, int by, bool allocating) {
  if (by >= c->rowsAllocated) {
    // Without allocating, a row no DC scan reached gives an empty Block, which stops the refining
    // scan.
    if (!allocating) return {};
    // Rows are taken in order, so the allocated ones are always a prefix.
    while (c->rowsAllocated <= by) {
      // 14 blocks wide takes 14 * 68 = 952 zeroed int16 values.
      c->rows[c->rowsAllocated] = AllocZeroed<int16_t>(int64_t{c->blocksWide} * (64 + 4));
      ++c->rowsAllocated;
    }
  }
  int16_t* row = c->rows[by];
  // Masks start after all the row's coefficients; bx selects both the block and its mask.
  return {row + bx * 64, reinterpret_cast<uint64_t*>(row + c->blocksWide * 64) + bx};
}

void PdfDctDecoder::DecodeFrameScan() {
  // Only a scan that codes DC values may extend the storage; later scans refine what it reached and stop
  // where it stopped.
  const bool allocating = !progressive_ || (scan_.ss == 0 && scan_.ah == 0);
  const bool acOnly = progressive_ && scan_.ss > 0;
  // A single-component scan walks the component's own blocks in raster order, scanBlocksWide by
  // scanBlocksHigh, not the padded MCU grid.
  if (scan_.count == 1) {
    Component* c = &components_[scan_.components[0]];
    const int wide = c->scanBlocksWide;
    const int64_t total = int64_t{wide} * c->scanBlocksHigh;
    // The band's positions, for refinements inside end-of-band runs.
    const uint64_t band = (~uint64_t{0} >> (63 - scan_.se)) & (~uint64_t{0} << scan_.ss);
    int bx = 0, by = 0;
    for (int64_t i = 0; i < total;) {
      if (!RestartCheck()) return;
      if (acOnly && scan_.ah == 0 && eobRun_ > 0) {
        // Blocks inside an end-of-band run of a first scan get nothing: step over the whole run at once.
        int64_t n = std::min<int64_t>(eobRun_, total - i);
        // Capped at the restart counter, so the skip stops at the block where the next marker is
        // due.
        if (restartInterval_ > 0) n = std::min<int64_t>(n, restartCounter_);
        eobRun_ -= static_cast<int>(n);
        restartCounter_ -= static_cast<int>(n);
        i += n;
        // Position recomputed from the linear index: with wide 7, i 15 is bx 1, by 2.
        bx = static_cast<int>(i % wide);
        by = static_cast<int>(i / wide);
        continue;
      }
      const Block b = BlockFor(c, bx, by, allocating);
      if (!b.zz) return;
      if (acOnly && eobRun_ > 0 && (*b.mask & band) == 0) {
        // A refinement run over a block with nothing to refine in the band reads no bits.
        --eobRun_;
      } else if (!DecodeUnit(c, 0, b)) {
        return;
      }
      ++i;
      if (++bx == wide) {
        bx = 0;
        ++by;
      }
      --restartCounter_;
    }
    return;
  }
  // Interleaved scans walk MCUs, decoding each scan component's h by v blocks in row order.
  for (int my = 0; my < mcuRows_; ++my) {
    for (int mx = 0; mx < mcusPerRow_; ++mx) {
      if (!RestartCheck()) return;
      for (int s = 0; s < scan_.count; ++s) {
        Component* c = &components_[scan_.components[s]];
        for (int v = 0; v < c->v; ++v) {
          for (int h = 0; h < c->h; ++h) {
            const Block b = BlockFor(c, mx * c->h + h, my * c->v + v, allocating);
            if (!b.zz || !DecodeUnit(c, s, b)) return;
          }
        }
      }
      --restartCounter_;
    }
  }
}

// A unit that fails leaves its block as it was: the scan ends before it.
bool PdfDctDecoder::DecodeUnit(Component* c, int scanIndex, const Block& b) {
  // Saved before decoding, so a unit that fails part way is put back to what earlier scans left.
  int16_t saved[64];
  std::memcpy(saved, b.zz, sizeof saved);
  const uint64_t savedMask = *b.mask;
  bool ok;
  if (progressive_) {
    ok = DecodeProgressive(c, scanIndex, b);
  } else {
    // Sequential data replace the block outright, so it is cleared first; the mask gets a bit for
    // each AC position stored (k > 0).
    std::memset(b.zz, 0, sizeof saved);
    *b.mask = 0;
    ok = DecodeSequential(c, dcTables_[scan_.dcTable[scanIndex]], acTables_[scan_.acTable[scanIndex]],
                          [&b](int k, int value) {
                            b.zz[k] = Saturate16(value);
                            *b.mask |= uint64_t{k > 0} << k;
                          });
  }
  if (!ok) {
    std::memcpy(b.zz, saved, sizeof saved);
    *b.mask = savedMask;
  }
  return ok;
}

bool PdfDctDecoder::DecodeProgressive(Component* c, int scanIndex, const Block& b) {
  int16_t* zz = b.zz;
  if (scan_.ss == 0) {
    if (scan_.ah == 0) {
      EnsureBits(32);
      const int size = DecodeSymbol(dcTables_[scan_.dcTable[scanIndex]]);
      if (size < 0 || size > 15) return false;
      // First DC scan: the difference from the previous block, scaled by 2^al, added to the
      // block's value.
      c->previousDc = std::clamp(c->previousDc + Receive(size), -32768, 32767);
      zz[0] = Saturate16(zz[0] + c->previousDc * (1 << scan_.al));
    } else if (GetBit()) {
      zz[0] = Saturate16(zz[0] + (1 << scan_.al));
    }
    if (scan_.se == 0) return BitsOk();
  }
  // The AC part starts at position 1 even when the band starts at DC.
  const int start = std::max(scan_.ss, 1);
  const HuffmanTable& ac = acTables_[scan_.acTable[scanIndex]];
  return scan_.ah == 0 ? DecodeAcFirst(ac, b, start) : DecodeAcRefine(ac, b, start);
}

bool PdfDctDecoder::DecodeAcFirst(const HuffmanTable& ac, const Block& b, int start) {
  // Inside an EOB run a block gets nothing in a first AC scan.
  if (eobRun_ > 0) {
    --eobRun_;
    return true;
  }
  const int al = scan_.al;
  return DecodeAc(
      ac, start, scan_.se,
      [&b, al](int k, int value) {
        // Values are scaled by 2^al, leaving the low bits to later refinements.
        b.zz[k] = Saturate16(value * (1 << al));
        *b.mask |= uint64_t{1} << k;
      },
      &eobRun_);
}

// Correction bits move a coefficient away from zero: they extend its magnitude, whatever its sign.
bool PdfDctDecoder::DecodeAcRefine(const HuffmanTable& ac, const Block& b, int start) {
  int16_t* zz = b.zz;
  const int bit = 1 << scan_.al;
  auto refine = [&](int16_t* coefficient) {
    if (GetBit()) *coefficient = Saturate16(*coefficient + (*coefficient > 0 ? bit : -bit));
  };
  int k = start;
  if (eobRun_ == 0) {
    for (; k <= scan_.se; ++k) {
      EnsureBits(32);
      const int rs = DecodeSymbol(ac);
      if (rs < 0) return false;
      int r = rs >> 4;
      const int s = rs & 15;
      int value = 0;
      if (s) {
        // A new coefficient has magnitude bit, with the sign Receive gives.
        value = Receive(s) * bit;
      } else if (r != 15) {
        // Unlike DecodeAc, this count includes this block. The tail below refines its remaining
        // non-zero positions and then takes one off.
        eobRun_ = (1 << r) + (r ? GetBits(r) : 0);
        break;
      }
      // Pass r zero-valued positions, refining the non-zero ones on the way; the new value takes the next zero.
      for (; k <= scan_.se; ++k) {
        if (zz[k] != 0) {
          refine(&zz[k]);
        } else {
          if (r == 0) break;
          --r;
        }
      }
      // A new value whose place would lie past se is dropped.
      if (value && k <= scan_.se) {
        zz[k] = Saturate16(value);
        *b.mask |= uint64_t{1} << k;
      }
    }
  }
  if (eobRun_ > 0) {
    // The rest of the band: only its non-zero coefficients take a correction bit.
    for (uint64_t rest = *b.mask & (~uint64_t{0} << k) & (~uint64_t{0} >> (63 - scan_.se)); rest; rest &= rest - 1) {
      refine(&zz[std::countr_zero(rest)]);
    }
    --eobRun_;
  }
  return BitsOk();
}

// ---------------------------------------------------------------------------------------------------------
// Output

void PdfDctDecoder::ProduceFrameBand() {
  // Coefficients in natural order for the inverse DCT.
  alignas(32) int32_t block[64];
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    for (int v = 0; v < c.v; ++v) {
      const int by = band_ * c.v + v;
      // Rows past rowsAllocated were never reached by a DC scan.
      const int16_t* row = by < c.rowsAllocated ? c.rows[by] : nullptr;
      uint8_t* out = c.plane + v * 8 * c.planeStride;
      if (!row) {
        // Never reached by the data: every coefficient is 0.
        for (int y = 0; y < 8; ++y) std::memset(out + y * c.planeStride, 128, c.planeStride);
        continue;
      }
      const uint64_t* masks = reinterpret_cast<const uint64_t*>(row + c.blocksWide * 64);
      for (int bx = 0; bx < c.blocksWide; ++bx) {
        const int16_t* zz = row + bx * 64;
        // An empty mask means only DC may be non-zero, so the block is one uniform sample.
        if (masks[bx] == 0) {
          const uint8_t sample = PdfDctTransform::DcOnlySample(PdfDctTransform::ClampCoefficient(zz[0] * c.quant[0]));
          for (int y = 0; y < 8; ++y) std::memset(out + y * c.planeStride + bx * 8, sample, 8);
          continue;
        }
        for (int k = 0; k < 64; ++k) {
          block[PdfDctTransform::kZigZag[k]] = PdfDctTransform::ClampCoefficient(zz[k] * c.quant[k]);
        }
        PdfDctTransform::InverseDct(block, out + bx * 8, c.planeStride);
      }
    }
  }
}

// Points row_ at one output row of the current band. Each component reads plane row rowInBand /
// vFactor: with vFactor 2, row 5 reads plane row 2.
void PdfDctDecoder::EmitRow(int rowInBand) {
  const uint8_t* src[4];
  for (int i = 0; i < componentCount_; ++i) {
    const Component& c = components_[i];
    src[i] = c.plane + (rowInBand / c.vFactor) * c.planeStride;
  }
  const int width = width_;
  if (rowMode_ == RowMode::kYccHalf) {
    // Takes the half-width chroma directly, with no separate up-sampling.
    PdfDctTransform::YccHalfToRgbRow(src[0], src[1], src[2], rowOut_, width);
    row_ = rowOut_;
  } else {
    for (int i = 0; i < componentCount_; ++i) {
      const Component& c = components_[i];
      if (c.hFactor > 1) {
        // Up-samples horizontally into a one-row buffer per component, reused for every row.
        PdfDctTransform::UpsampleRow(src[i], c.upsampled, width, c.hFactor);
        src[i] = c.upsampled;
      }
    }
    switch (rowMode_) {
      case RowMode::kDirect:
        // No copy: the row is read from the plane and stays valid until the next band overwrites
        // it.
        row_ = src[0];
        break;
      case RowMode::kYcc:
        PdfDctTransform::YccToRgbRow(src[0], src[1], src[2], rowOut_, width);
        row_ = rowOut_;
        break;
      case RowMode::kYcck:
        PdfDctTransform::YcckToCmykRow(src[0], src[1], src[2], src[3], rowOut_, width);
        row_ = rowOut_;
        break;
      default:
        PdfDctTransform::InterleaveRow(src, componentCount_, rowOut_, width);
        row_ = rowOut_;
        break;
    }
  }
  rowPos_ = 0;
  // Bytes per row: width samples of each component, interleaved.
  rowLength_ = width * componentCount_;
}

// A band is decoded or produced once the previous band's rows are used up. Rows past height_ in
// the last band are never emitted: a height of 100 with 16-row MCUs gives 7 bands, and the last
// yields 4 rows.
bool PdfDctDecoder::NextRow() {
  if (ended_ || outY_ >= height_) return false;
  if (bandRow_ >= mcuHeight_) {
    if (streaming_) {
      if (!DecodeStreamingBand()) {
        // A failing block or restart marker ends the image after the rows already delivered.
        ended_ = true;
        rowPos_ = rowLength_ = 0;
        return false;
      }
    } else {
      ProduceFrameBand();
    }
    ++band_;
    bandRow_ = 0;
    if (band_ == mcuRows_) {
      // The trailer is checked once, right after the last band is decoded.
      if (streaming_) ReadTrailer();
      Validate();
    }
  }
  EmitRow(bandRow_++);
  ++outY_;
  return true;
}

ByteString* PdfDctDecoder::GetPostScriptFilter(int level, const char* indent) {
  if (level < 2) return nullptr;
  return AppendPostScriptFilter(level, indent, "<< >> /DCTDecode filter");
}

bool PdfDctDecoder::IsBinary(bool) { return wrapped_->IsBinary(true); }

// Checks the decoder's invariants only in builds that define the validation macro, aborting on any
// breach; otherwise it does nothing.
void PdfDctDecoder::Validate() const {
#ifdef VELLUMOR_VALIDATE
  bool ok = entropy_.Consistent() && rowPos_ >= 0 && rowPos_ <= rowLength_;
  if (usable_) {
    ok = ok && width_ > 0 && height_ > 0 && componentCount_ >= 1 && componentCount_ <= 4 && band_ <= mcuRows_ &&
         bandRow_ <= mcuHeight_ && outY_ <= height_ && mcusPerRow_ * mcuWidth_ >= width_ &&
         mcuRows_ * mcuHeight_ >= height_;
    for (int i = 0; i < componentCount_ && ok; ++i) {
      const Component& c = components_[i];
      ok = c.h * c.hFactor * 8 == mcuWidth_ && c.v * c.vFactor * 8 == mcuHeight_ &&
           c.scanBlocksWide <= c.blocksWide && c.scanBlocksHigh <= c.blocksHigh && c.plane != nullptr &&
           (c.hFactor == 1 || c.upsampled != nullptr) && c.rowsAllocated <= c.blocksHigh;
      // Allocated coefficient rows form a prefix; each block's mask has exactly its non-zero AC positions.
      for (int r = 0; ok && c.rows && r < c.blocksHigh; ++r) {
        // The allocated rows are exactly the first rowsAllocated.
        ok = (c.rows[r] != nullptr) == (r < c.rowsAllocated);
        for (int bx = 0; ok && r < c.rowsAllocated && bx < c.blocksWide; ++bx) {
          const int16_t* zz = c.rows[r] + bx * 64;
          const uint64_t mask = reinterpret_cast<const uint64_t*>(c.rows[r] + c.blocksWide * 64)[bx];
          for (int k = 1; ok && k < 64; ++k) ok = ((mask >> k) & 1) == (zz[k] != 0);
          // Bit 0 of a mask is never set, since DC is not tracked.
          ok = ok && (mask & 1) == 0;
        }
      }
    }
  }
  if (!ok) std::abort();
#endif
}
