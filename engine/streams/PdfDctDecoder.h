// The engine's own decoder for the DCT filter: baseline, extended sequential and progressive Huffman-coded JPEG
// with restart intervals, delivered as 8-bit samples with the components of a pixel together, converted from
// YCbCr to RGB or from YCCK to CMYK when the data ask for it.
#pragma once

#include <cstdint>

#include "engine/streams/PdfBitReader.h"
#include "engine/streams/PdfRowDecoder.h"

// The bytes of entropy-coded data: a stuffed 0xFF 0x00 pair is one 0xFF data byte; the data stop at a marker,
// kept for the header reader, or at the end of the input.
class PdfDctEntropyBytes {
 public:
  void Restart() {
    stopped_ = false;
    pendingMarker_ = -1;
  }
  // Goes on after the marker the data stopped at has been dealt with.
  void Resume() { stopped_ = false; }
  bool Stopped() const { return stopped_; }
  // Eight bytes go into the window as they are when none of them is 0xFF.
  static bool Accepts(uint64_t v) {
    const uint64_t x = ~v;  // 0xFF bytes become zero bytes
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0;
  }
  int Next(PdfDecoderInput& input) {
    int c = input.Get();
    if (c < 0) {
      stopped_ = true;
      return -1;
    }
    if (c != 0xFF) return c;
    do {
      c = input.Get();
    } while (c == 0xFF);
    if (c == 0) return 0xFF;
    stopped_ = true;
    if (c > 0) pendingMarker_ = c;
    return -1;
  }
  // The marker the data stopped at, or -1; taken once.
  int TakeMarker() {
    const int m = pendingMarker_;
    pendingMarker_ = -1;
    return m;
  }

 private:
  bool stopped_ = false;
  int pendingMarker_ = -1;
};

class PdfDctDecoder : public PdfRowDecoder<PdfDctDecoder> {
 public:
  // colourTransform: the ColorTransform decode parameter, -1 when absent (the data then decide).
  PdfDctDecoder(PdfStream* wrapped, int colourTransform);
  ~PdfDctDecoder() override;

  PdfStreamKind GetKind() override { return kDct; }
  // Reads the headers; a sequential image with one interleaved scan is then decoded an MCU row at a time as it
  // is read, any other image is decoded here in full into coefficients.
  void Reset() override;
  void Close() override;
  ByteString* GetPostScriptFilter(int level, const char* indent) override;
  bool IsBinary(bool last) override;

  // The frame found by the last Reset; all 0 when there was no usable one (the stream is then empty).
  int GetWidth() const { return usable_ ? width_ : 0; }
  int GetHeight() const { return usable_ ? height_ : 0; }
  int GetComponentCount() const { return usable_ ? componentCount_ : 0; }
  // 0 when samples are delivered as coded; otherwise three components are converted from YCbCr and four from
  // YCCK. Decided by the first Reset from the parameter, an Adobe segment or the data, and kept after it.
  int GetColourTransform() const { return colourTransform_; }

  // Scans after this many are ignored: each one may walk every block of its components, so a flood of tiny
  // scans would otherwise cost time far beyond what their bytes are worth.
  static constexpr int kMaxScans = 500;
  // Images that must be held as coefficients (progressive and separate-component ones) are refused above this
  // size of coefficient storage.
  static constexpr int64_t kMaxCoefficientBytes = (int64_t{1} << 31) - 1;

  // Checks the geometry, bit-reader and storage invariants; aborts when one fails (only with VELLUMOR_VALIDATE).
  void Validate() const;

 private:
  friend class PdfRowDecoder<PdfDctDecoder>;
  static constexpr int kFastBits = 9;

  // A canonical Huffman code: codes up to kFastBits bits from one lookup, longer ones by length.
  struct HuffmanTable {
    uint16_t fast[1 << kFastBits];  // (length << 8) | symbol, 0 for longer or unassigned codes
    // For AC coefficients whose code and amplitude together fit in kFastBits bits: (value << 16) | (run << 8) |
    // bits used; 0 otherwise.
    int32_t coefficient[1 << kFastBits];
    int32_t firstCode[17];
    int32_t codeCount[17];
    int32_t firstSymbol[17];
    uint8_t symbols[256];
    bool defined;
  };

  struct Component {
    int id;
    int h, v;           // sampling factors
    int hFactor, vFactor;  // replication in x and y up to full resolution
    int quantTable;
    int previousDc;
    int blocksWide, blocksHigh;          // blocks of the MCU-padded component
    int scanBlocksWide, scanBlocksHigh;  // blocks a scan of this component alone covers
    bool quantLatched;
    uint16_t quant[64];  // zig-zag order, taken when the component's first scan starts
    // Coefficients (zig-zag order, 64 per block, then a mask per block) by block row, for images held whole;
    // rows are allocated as the first scan that carries DC values reaches them, so that storage grows only
    // with decoded data.
    int16_t** rows;
    int rowsAllocated;
    // One MCU row of samples at the component's own resolution, and a row up-sampled to full width.
    uint8_t* plane;
    int planeStride;
    uint8_t* upsampled;
  };

  struct Scan {
    int count;
    int components[4];  // frame component indices, in scan order
    int dcTable[4], acTable[4];
    int ss, se, ah, al;
  };

  enum class RowMode { kDirect, kInterleave, kYcc, kYccHalf, kYcck };

  void FreeBuffers();
  bool NextRow();
  void EmitRow(int rowInBand);

  // Headers.
  bool ReadHeaders(bool frameAllowed);
  int NextMarker(int searchLimit);
  bool Read8(int* v);
  bool Read16(int* v);
  bool Skip(int n);
  bool ReadFrameHeader(bool progressive);
  bool ReadScanHeader();
  // Walks a segment of tables, each led by a byte with a class or precision (high nibble) and an index (low
  // nibble); readTable(high, index, bytes left) reads the rest of one table and returns its size, -1 on failure.
  template <typename ReadTable>
  bool ReadTables(ReadTable readTable);
  bool ReadHuffmanTables();
  static void BuildHuffmanTable(HuffmanTable* t, const int* counts);
  bool ReadQuantTables();
  bool ReadRestartInterval();
  bool ReadJfif();
  bool ReadAdobe();
  bool SkipSegment();
  void DecideColourTransform();
  bool SetUpFrame();
  bool SetUpCoefficients();
  bool StartScan();

  // Decoding.
  void SetRestartState();
  bool RestartCheck();
  bool DecodeStreamingBand();
  void ReadTrailer();
  void DecodeFrameScan();
  // A block of held coefficients (zig-zag order) and the mask of its non-zero AC positions.
  struct Block {
    int16_t* zz = nullptr;
    uint64_t* mask = nullptr;
  };
  Block BlockFor(Component* c, int bx, int by, bool allocating);
  bool DecodeUnit(Component* c, int scanIndex, const Block& b);
  bool DecodeProgressive(Component* c, int scanIndex, const Block& b);
  bool DecodeAcFirst(const HuffmanTable& ac, const Block& b, int start);
  bool DecodeAcRefine(const HuffmanTable& ac, const Block& b, int start);
  template <typename Store>
  bool DecodeSequential(Component* c, const HuffmanTable& dc, const HuffmanTable& ac, Store store);
  // AC coefficients from zig-zag position k to end, each handed to store(k, value). An end-of-band symbol ends
  // the block; in progressive scans (eobRun given) it also starts a run over the blocks that follow.
  template <typename Store>
  bool DecodeAc(const HuffmanTable& ac, int k, int end, Store store, int* eobRun);
  void ProduceFrameBand();

  // Entropy-coded bits, most significant first. At a marker or the data end the reader goes on with zero bits:
  // a block that used any of them has failed.
  void EnsureBits(int n) { entropy_.Ensure(n); }
  uint32_t PeekBits(int n) const { return entropy_.Peek(n); }
  void Consume(int n) { entropy_.Consume(n); }
  int GetBits(int n) { return static_cast<int>(entropy_.Take(n)); }
  int GetBit() {
    EnsureBits(1);
    return GetBits(1);
  }
  // The signed value of an s-bit amplitude (s <= 15; the bits must be buffered).
  int Receive(int s) {
    if (s == 0) return 0;
    const int v = GetBits(s);
    return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
  }
  int DecodeSymbol(const HuffmanTable& t) {
    const uint32_t e = t.fast[PeekBits(kFastBits)];
    if (e) {
      Consume(static_cast<int>(e >> 8));
      return static_cast<int>(e & 0xFF);
    }
    return DecodeLongSymbol(t);
  }
  int DecodeLongSymbol(const HuffmanTable& t);
  bool BitsOk() const { return !entropy_.PassedEnd(); }
  PdfDecoderInput& Input() { return entropy_.Input(); }

  int colourTransform_;
  PdfBitReaderOf<PdfBitOrder::kMsbFirst, PdfDctEntropyBytes> entropy_;

  // Frame and tables.
  bool progressive_ = false;
  bool interleaved_ = false;
  bool usable_ = false;
  int width_ = 0;
  int height_ = 0;
  int componentCount_ = 0;
  Component components_[4] = {};
  Scan scan_ = {};
  bool gotJfif_ = false;
  bool gotAdobe_ = false;
  int restartInterval_ = 0;
  uint16_t quantTables_[4][64] = {};  // zig-zag order
  bool quantDefined_[4] = {};
  HuffmanTable dcTables_[4] = {};
  HuffmanTable acTables_[4] = {};

  // Geometry.
  int mcuWidth_ = 8;
  int mcuHeight_ = 8;
  int mcusPerRow_ = 0;
  int mcuRows_ = 0;
  RowMode rowMode_ = RowMode::kDirect;

  // Decoding state.
  bool streaming_ = false;
  // The block being decoded as it is read, kept zero between blocks by clearing what each block set.
  int32_t block_[64] = {};
  uint8_t touched_[64] = {};
  int restartCounter_ = 0;
  int nextRestartMarker_ = 0xD0;
  int eobRun_ = 0;

  // Output.
  bool ended_ = true;
  int band_ = 0;      // MCU rows produced
  int bandRow_ = 0;   // next row within the current band
  int outY_ = 0;      // rows delivered
  uint8_t* rowOut_ = nullptr;
};
