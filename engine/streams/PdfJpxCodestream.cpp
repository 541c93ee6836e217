#include "engine/streams/PdfJpxCodestream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/document/ReportError.h"
#include "engine/streams/PdfJpxCodeBlock.h"
#include "engine/streams/PdfJpxTransform.h"

namespace {

constexpr int kMaxLevels = 32;
constexpr int kMaxSteps = 3 * kMaxLevels + 1;
constexpr size_t kMaxProgressions = 256;
// Bit-planes a coefficient may carry: magnitude, a fractional half and the sign fit in 32 bits.
constexpr int kMaxPlanes = 30;
// Rows of a tile component a banded decode delivers at a time, and how far the inverse filters reach: a
// transformed row depends on the rows up to that many places either side.
constexpr int kBandRows = 128;
constexpr int kFilterReach = 4;
// Set by tests: every tile takes the banded decode.
bool bandedAlways = false;

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }
int64_t CeilDivPow2(int64_t a, int e) { return (a + (int64_t{1} << e) - 1) >> e; }
int FloorLog2(int v) {
  int r = 0;
  while (v > 1) {
    v >>= 1;
    ++r;
  }
  return r;
}

struct CodingStyle {
  int levels = 0;
  int cbw = 6, cbh = 6;  // exponents, already + 2
  int cbStyle = 0;
  int transform = 1;     // 0 irreversible 9-7, 1 reversible 5-3
  bool precincts = false;
  uint8_t precinctExp[kMaxLevels + 1] = {};
};

struct Quantisation {
  int style = 0;
  int guard = 0;
  int count = 0;
  uint16_t steps[kMaxSteps] = {};  // exponent << 11 | mantissa
};

struct ComponentStyle {
  CodingStyle cod;
  Quantisation quant;
  bool codFromComponent = false;
  bool quantFromComponent = false;
  int roiShift = 0;
};

struct Progression {
  int resStart, compStart, layerEnd, resEnd, compEnd, order;
};

struct TileStyle {
  int scod = 0;
  int order = 0;
  int layers = 1;
  int mct = 0;
  JpxVector<ComponentStyle> comps;
  JpxVector<Progression> progressions;
  bool ownProgressions = false;  // the list came from this tile's own segments
};

// Tag tree: leaves first, then each coarser level, up to one root.
struct TagTree {
  JpxVector<int32_t> value;
  JpxVector<int32_t> low;
  JpxVector<int32_t> parent;

  void Build(int across, int down) {
    int total = 0;
    int w = across, h = down;
    for (;;) {
      total += w * h;
      if (w * h <= 1) break;
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    value.assign(total, INT32_MAX);
    low.assign(total, 0);
    parent.assign(total, -1);
    int start = 0;
    w = across;
    h = down;
    while (w * h > 1) {
      const int nw = (w + 1) / 2, nh = (h + 1) / 2;
      const int next = start + w * h;
      for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) parent[start + j * w + i] = next + (j / 2) * nw + i / 2;
      }
      start = next;
      w = nw;
      h = nh;
    }
  }
};

struct CodeBlock {
  int x0, y0, x1, y1;  // band coordinates
  int firstPiece = -1, lastPiece = -1;
  int16_t zeroPlanes = 0;
  int16_t passes = 0;
  int16_t segmentPasses = 0;  // passes in the open codeword segment
  uint8_t lengthBits = 3;
  bool seen = false;
};

// A run of a code-block's data within one packet.
struct Piece {
  int32_t offset;
  int32_t length;
  int32_t next;
  int16_t passes;
  bool newSegment;
};

struct PrecinctBand {
  int across = 0, down = 0;
  int firstBlock = 0;  // index into the tile's block pool
  TagTree inclusion, zeroPlanes;
};

struct Precinct {
  PrecinctBand bands[3];
  int layersDone = 0;
};

struct Band {
  PdfJpxCodeBlock::BandKind kind;
  int x0, y0, x1, y1;
  int offsetX, offsetY;  // position in the tile component's array
  int cbw, cbh;
  int planes;            // magnitude bit-planes, region-of-interest shift included
  float step;
};

struct Resolution {
  int x0, y0, x1, y1;
  int ppx, ppy;
  int precinctX0, precinctY0;  // precinct grid origin (in precincts)
  int across, down;
  int bandCount;
  Band bands[3];
  JpxVector<Precinct> precincts;
};

struct TileComponent {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  JpxVector<Resolution> res;
  bool reversible = true;
  JpxSamples samples;  // ints for the reversible transform, floats for the irreversible one
  JpxSamples final;    // the samples at their component's width, when narrower than 32 bits
  bool blocksCover = false;
  size_t Area() const { return static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0); }
};

// The inverse component transform over n samples of the first three components, in place.
void InverseComponentTransform(bool reversible, int32_t* c0, int32_t* c1, int32_t* c2, size_t n) {
  if (reversible) {
    for (size_t i = 0; i < n; ++i) {
      const int32_t g = jpxtransform::WrapSub(c0[i], jpxtransform::WrapAdd(c2[i], c1[i]) >> 2);
      const int32_t r = jpxtransform::WrapAdd(c2[i], g), b = jpxtransform::WrapAdd(c1[i], g);
      c0[i] = r;
      c1[i] = g;
      c2[i] = b;
    }
  } else {
    float* y0 = reinterpret_cast<float*>(c0);
    float* y1 = reinterpret_cast<float*>(c1);
    float* y2 = reinterpret_cast<float*>(c2);
    for (size_t i = 0; i < n; ++i) {
      const float y = y0[i], cb = y1[i], cr = y2[i];
      y0[i] = y + 1.402f * cr;
      y1[i] = y - 0.34413f * cb - 0.71414f * cr;
      y2[i] = y + 1.772f * cb;
    }
  }
}

// Level shift and clipping of n working samples (ints for the reversible transform, floats for the
// irreversible one) into T samples; out may be src itself (each sample is read before its storage or a later
// one's takes the result).
template <typename T>
void NarrowSpan(bool reversible, const int32_t* src, T* out, size_t n, int64_t shift, int64_t lo, int64_t hi) {
  if (reversible) {
    for (size_t i = 0; i < n; ++i) {
      const T sample = static_cast<T>(std::clamp<int64_t>(int64_t{src[i]} + shift, lo, hi));
      std::memcpy(out + i, &sample, sizeof sample);
    }
  } else {
    const float* floats = reinterpret_cast<const float*>(src);
    const float low = static_cast<float>(lo - shift), high = static_cast<float>(hi - shift);
    for (size_t i = 0; i < n; ++i) {
      float f = floats[i];
      // Clipped first (a NaN fails both tests and becomes the low end), then rounded half away from 0.
      if (!(f >= low)) f = low;
      if (!(f <= high)) f = high;
      const T sample = static_cast<T>(static_cast<int64_t>(f + (f < 0 ? -0.5f : 0.5f)) + shift);
      std::memcpy(out + i, &sample, sizeof sample);
    }
  }
}

// A tile component's working plane into its final plane of T samples: the one allocated with the tile, else
// the working plane itself, narrowed in place and shrunk.
template <typename T>
void Narrow(TileComponent* tc, PdfJpxCodestream::Plane* plane, int64_t shift, int64_t lo, int64_t hi) {
  const bool inPlace = sizeof(T) == sizeof(int32_t) || tc->final.empty();
  T* out = inPlace ? tc->samples.as<T>() : tc->final.as<T>();
  NarrowSpan<T>(tc->reversible, tc->samples.data(), out, tc->samples.size(), shift, lo, hi);
  if (inPlace) {
    tc->samples.Shrink(sizeof(T));
    plane->samples = std::move(tc->samples);
  } else {
    plane->samples = std::move(tc->final);
  }
}

// The level shift of a component and the range its samples are clipped to.
struct SampleRange {
  int64_t shift, lo, hi;
};
SampleRange SampleRangeOf(const PdfJpxCodestream::Component& comp) {
  const int64_t half = int64_t{1} << (comp.precision - 1);
  if (comp.isSigned) return {0, -half, half - 1};
  return {half, 0, (int64_t{1} << comp.precision) - 1};
}

// Calls f with a null pointer of the type a component's final samples have.
template <typename F>
void WithSampleType(const PdfJpxCodestream::Component& comp, F&& f) {
  switch (comp.SampleBytes()) {
    case 1:
      if (comp.isSigned) f(static_cast<int8_t*>(nullptr));
      else f(static_cast<uint8_t*>(nullptr));
      break;
    case 2:
      if (comp.isSigned) f(static_cast<int16_t*>(nullptr));
      else f(static_cast<uint16_t*>(nullptr));
      break;
    default:
      f(static_cast<int32_t*>(nullptr));
  }
}

// n working samples into a final plane at sample index at.
void NarrowInto(const PdfJpxCodestream::Component& comp, bool reversible, const int32_t* src, JpxSamples* plane,
                size_t at, size_t n) {
  const SampleRange range = SampleRangeOf(comp);
  WithSampleType(comp, [&](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    NarrowSpan(reversible, src, plane->as<T>() + at, n, range.shift, range.lo, range.hi);
  });
}

// A tile component decoded in bands of rows, for pictures whose 32-bit working planes would not fit the
// budget: code-blocks are decoded a row of blocks at a time as the bands need them, and each inverse level
// transforms a window of its rows that reaches past the rows asked for by what its filters reach, so that
// those rows come out exactly as the whole-plane transform makes them.
struct BandRows {
  const Band* band = nullptr;
  int width = 0, height = 0;
  JpxVector<int> blocks;  // the band's code-blocks by first row
  size_t next = 0;        // the next block to decode
  JpxSamples rows;        // capacity rows of width coefficients
  int capacity = 0;
  int first = 0, end = 0;  // the band rows held
};

struct LevelRows {
  int width = 0, height = 0, lowWidth = 0, lowHeight = 0;
  bool xEven = true, yEven = true;
  JpxSamples window;  // the rows transformed by the last request
  int capacity = 0;
  BandRows bands[3];  // the low-pass band alone at the lowest level
};

struct BandedComponent {
  JpxVector<LevelRows> levels;
};

struct Tile {
  bool seen = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int nextPart = 0;
  TileStyle style;
  JpxVector<TileComponent> comps;
  JpxVector<uint8_t> data;
  // Packet headers packed into the main or the tile-part headers, when the codestream uses them.
  bool packedHeaders = false;
  JpxVector<uint8_t> headers;
  int64_t headerPos = 0;
  JpxVector<CodeBlock> blocks;
  JpxVector<Piece> pieces;
  // Decoded in bands of rows rather than whole planes.
  bool banded = false;
};

class Reader {
 public:
  Reader(const uint8_t* p, int64_t n) : p_(p), n_(n) {}
  bool Has(int64_t k) const { return pos_ + k <= n_; }
  int U8() { return Has(1) ? p_[pos_++] : (ok_ = false, 0); }
  int U16() {
    if (!Has(2)) return ok_ = false, 0;
    const int v = (p_[pos_] << 8) | p_[pos_ + 1];
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (!Has(4)) return ok_ = false, 0;
    const uint32_t v = (uint32_t{p_[pos_]} << 24) | (uint32_t{p_[pos_ + 1]} << 16) | (uint32_t{p_[pos_ + 2]} << 8) |
                       p_[pos_ + 3];
    pos_ += 4;
    return v;
  }
  int64_t pos_ = 0;
  bool ok_ = true;
  const uint8_t* p_;
  int64_t n_;
};

// Packet-header bits: most significant first, 7 bits in the byte after 0xFF.
class HeaderBits {
 public:
  HeaderBits(const uint8_t* p, int64_t pos, int64_t end) : p_(p), pos_(pos), end_(end) {}
  int Bit() {
    if (bits_ == 0) {
      if (pos_ >= end_) {
        ok_ = false;
        return 0;
      }
      buf_ = p_[pos_++];
      bits_ = lastFF_ ? 7 : 8;
      lastFF_ = buf_ == 0xFF;
    }
    --bits_;
    return (buf_ >> bits_) & 1;
  }
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | static_cast<uint32_t>(Bit());
    return v;
  }
  // Ends the header: a final 0xFF is followed by one more byte.
  int64_t Align() {
    bits_ = 0;
    if (lastFF_) {
      ++pos_;
      lastFF_ = false;
    }
    return pos_;
  }
  bool ok() const { return ok_ && pos_ <= end_; }

 private:
  const uint8_t* p_;
  int64_t pos_;
  int64_t end_;
  int buf_ = 0;
  int bits_ = 0;
  bool lastFF_ = false;
  bool ok_ = true;
};

// Whether the leaf's value is below threshold, reading the bits that decide it.
bool TagDecode(TagTree* t, int leaf, int threshold, HeaderBits* bits) {
  int path[40];
  int depth = 0;
  for (int n = leaf; n >= 0 && depth < 40; n = t->parent[n]) path[depth++] = n;
  int low = 0;
  for (int k = depth - 1; k >= 0; --k) {
    const int n = path[k];
    if (low > t->low[n]) t->low[n] = low;
    else low = t->low[n];
    while (low < threshold && low < t->value[n]) {
      if (bits->Bit()) {
        t->value[n] = low;
      } else {
        ++low;
      }
      if (!bits->ok()) return false;
    }
    t->low[n] = low;
  }
  return t->value[leaf] < threshold;
}

}  // namespace

struct PdfJpxCodestream::Impl {
  Impl(PdfJpxCodestream* o, const uint8_t* d, int64_t n) : out(o), data(d), length(n) {}
  PdfJpxCodestream* out;
  const uint8_t* data;
  int64_t length;
  bool haveSiz = false, haveCod = false, haveQcd = false;
  TileStyle main;
  // Packed packet headers of the main header, and where the next tile part's share starts.
  JpxVector<uint8_t> packed;
  bool havePacked = false;
  size_t packedPos = 0;
  JpxVector<Tile> tiles;
  PdfJpxCodeBlock blockDecoder;
  JpxVector<int32_t> blockValues;
  JpxVector<uint8_t> blockData;
  JpxVector<PdfJpxCodeBlock::Segment> segments;
  JpxVector<int32_t> line53;
  JpxVector<float> line97;

  int ComponentCount() const { return static_cast<int>(out->components.size()); }

  bool ReadSiz(Reader* r, int64_t end);
  bool ReadCod(Reader* r, int64_t end, TileStyle* style, bool tileLevel);
  bool ReadCoc(Reader* r, int64_t end, TileStyle* style, bool tileLevel);
  bool ReadQcd(Reader* r, int64_t end, TileStyle* style, bool tileLevel);
  bool ReadQcc(Reader* r, int64_t end, TileStyle* style, bool tileLevel);
  bool ReadRgn(Reader* r, int64_t end, TileStyle* style);
  bool ReadPoc(Reader* r, int64_t end, TileStyle* style, bool tileLevel);
  bool ReadCodingStyle(Reader* r, int64_t end, bool precincts, CodingStyle* cs);
  bool ReadQuantisation(Reader* r, int64_t end, Quantisation* q);
  bool Run(bool headerOnly);
  bool ReadTilePart(Reader* r, int64_t sotStart);
  bool SetUpTile(int index);
  bool DecodeTile(Tile* t);
  bool DecodePacket(Tile* t, int c, int r, int p, int layer, int64_t* pos);
  void DecodeBlocks(Tile* t);
  void DecodeBlockInto(Tile* t, int c, const Band& band, const CodeBlock& cb, int32_t* dst, size_t stride);
  bool ComponentTransformFits(const Tile* t) const;
  // Tile index's plane of component c, its geometry set.
  Plane& PlaneOf(const Tile* t, int index, int c);
  bool FinishTile(Tile* t, int index);
  // The banded decode: the bytes it holds for a tile component, its set-up, the rows of one band and of one
  // level, and the whole tile.
  static int64_t BandedBytes(const TileComponent& tc);
  void SetUpBanded(Tile* t, int c, BandedComponent* bc);
  int32_t* BandRowsFor(Tile* t, int c, BandRows* br, int from, int to);
  int32_t* LevelRowsFor(Tile* t, int c, BandedComponent* bc, int r, int from, int to);
  bool FinishBandedTile(Tile* t, int index);
  // Bytes of every final plane at its own width.
  int64_t finalBytes = 0;
};

namespace {

// Next marker code at r (skipping fill bytes), or -1 at the data end.
int NextMarker(Reader* r) {
  while (r->Has(1)) {
    if (r->p_[r->pos_] != 0xFF) {
      ++r->pos_;
      continue;
    }
    while (r->Has(1) && r->p_[r->pos_] == 0xFF) ++r->pos_;
    if (!r->Has(1)) return -1;
    const int code = r->p_[r->pos_++];
    if (code != 0) return code;
  }
  return -1;
}

bool HasSegment(int code) {
  return !((code >= 0x30 && code <= 0x3F) || code == 0x4F || code == 0x92 || code == 0x93 || code == 0xD9);
}

}  // namespace

bool PdfJpxCodestream::Impl::ReadSiz(Reader* r, int64_t end) {
  if (haveSiz) return false;
  r->U16();
  out->xSize = r->U32();
  out->ySize = r->U32();
  out->xOffset = r->U32();
  out->yOffset = r->U32();
  out->tileWidth = r->U32();
  out->tileHeight = r->U32();
  out->tileXOffset = r->U32();
  out->tileYOffset = r->U32();
  const int count = r->U16();
  if (!r->ok_ || count < 1 || r->pos_ + 3 * count > end) return false;
  const auto& o = *out;
  if (!(o.xSize > 0 && o.ySize > 0 && o.xOffset < o.xSize && o.yOffset < o.ySize && o.tileWidth > 0 &&
        o.tileHeight > 0 && o.tileXOffset <= o.xOffset && o.tileYOffset <= o.yOffset &&
        int64_t{o.tileXOffset} + o.tileWidth > o.xOffset && int64_t{o.tileYOffset} + o.tileHeight > o.yOffset)) {
    return false;
  }
  const int64_t across = CeilDiv(int64_t{o.xSize} - o.tileXOffset, o.tileWidth);
  const int64_t down = CeilDiv(int64_t{o.ySize} - o.tileYOffset, o.tileHeight);
  if (across == 0 || down == 0 || across >= (INT32_MAX - 1) / down) return false;
  // Every tile costs at least a tile-part header: more tiles than the data could hold is damage.
  if (across * down > length / 14 + 1) return false;
  // Every final plane at its own width: the least any decode holds. What a tile's decode holds besides is
  // checked when the tile is set up.
  out->components.resize(count);
  for (int c = 0; c < count; ++c) {
    const int ssiz = r->U8();
    Component& comp = out->components[c];
    comp.isSigned = (ssiz & 0x80) != 0;
    comp.precision = (ssiz & 0x7F) + 1;
    comp.dx = r->U8();
    comp.dy = r->U8();
    if (comp.dx < 1 || comp.dy < 1 || comp.precision > 31) return false;
    // Each side is checked before the product, which could pass 64 bits.
    const int64_t columns = CeilDiv(int64_t{o.xSize} - o.xOffset, comp.dx);
    const int64_t rows = CeilDiv(int64_t{o.ySize} - o.yOffset, comp.dy);
    if (columns > kMaxBytes || rows > kMaxBytes) return false;
    finalBytes += columns * rows * comp.SampleBytes();
    if (finalBytes > kMaxBytes) return false;
  }
  // Tile components cost structures even when they hold no samples (sub-sampled away).
  if (across * down * count > kMaxTileComponents) return false;
  out->tilesAcross = static_cast<uint32_t>(across);
  out->tilesDown = static_cast<uint32_t>(down);
  main.comps.resize(count);
  haveSiz = true;
  return r->ok_;
}

bool PdfJpxCodestream::Impl::ReadCodingStyle(Reader* r, int64_t end, bool precincts, CodingStyle* cs) {
  cs->levels = r->U8();
  const int w = r->U8(), h = r->U8();
  cs->cbStyle = r->U8();
  cs->transform = r->U8() & 1 ? 1 : 0;
  if (!r->ok_ || cs->levels > kMaxLevels || w > 8 || h > 8) return false;
  cs->cbw = w + 2;
  cs->cbh = h + 2;
  if (cs->cbw + cs->cbh > 12) return false;
  cs->precincts = precincts;
  for (int i = 0; i <= cs->levels; ++i) {
    if (precincts) {
      if (r->pos_ >= end) return false;
      cs->precinctExp[i] = static_cast<uint8_t>(r->U8());
      // Above the lowest level a precinct holds at least one sample of each band.
      if (i > 0 && ((cs->precinctExp[i] & 0x0F) == 0 || (cs->precinctExp[i] >> 4) == 0)) return false;
    } else {
      cs->precinctExp[i] = 0xFF;
    }
  }
  return r->ok_ && r->pos_ <= end;
}

bool PdfJpxCodestream::Impl::ReadCod(Reader* r, int64_t end, TileStyle* style, bool tileLevel) {
  if (!haveSiz) return false;
  style->scod = r->U8();
  style->order = r->U8();
  style->layers = r->U16();
  style->mct = r->U8();
  if (!r->ok_ || style->layers < 1) return false;
  CodingStyle cs;
  if (!ReadCodingStyle(r, end, (style->scod & 1) != 0, &cs)) return false;
  for (auto& comp : style->comps) {
    if (!comp.codFromComponent || !tileLevel) comp.cod = cs;
    if (tileLevel) comp.codFromComponent = false;
  }
  haveCod = true;
  return true;
}

bool PdfJpxCodestream::Impl::ReadCoc(Reader* r, int64_t end, TileStyle* style, bool) {
  if (!haveCod) return false;
  const int c = ComponentCount() > 256 ? r->U16() : r->U8();
  const int scoc = r->U8();
  if (!r->ok_ || c >= ComponentCount()) return false;
  CodingStyle cs;
  if (!ReadCodingStyle(r, end, (scoc & 1) != 0, &cs)) return false;
  style->comps[c].cod = cs;
  style->comps[c].codFromComponent = true;
  return true;
}

bool PdfJpxCodestream::Impl::ReadQuantisation(Reader* r, int64_t end, Quantisation* q) {
  const int sq = r->U8();
  q->style = sq & 0x1F;
  q->guard = sq >> 5;
  const int64_t left = end - r->pos_;
  if (q->style == 0) {
    if (left < 1) return false;
    q->count = static_cast<int>(std::min<int64_t>(left, kMaxSteps));
    for (int i = 0; i < q->count; ++i) q->steps[i] = static_cast<uint16_t>((r->U8() >> 3) << 11);
  } else if (q->style == 1 || q->style == 2) {
    if (left < 2) return false;
    q->count = q->style == 1 ? 1 : static_cast<int>(std::min<int64_t>(left / 2, kMaxSteps));
    for (int i = 0; i < q->count; ++i) q->steps[i] = static_cast<uint16_t>(r->U16());
  } else {
    return false;
  }
  return r->ok_;
}

bool PdfJpxCodestream::Impl::ReadQcd(Reader* r, int64_t end, TileStyle* style, bool tileLevel) {
  if (!haveSiz) return false;
  Quantisation q;
  if (!ReadQuantisation(r, end, &q)) return false;
  for (auto& comp : style->comps) {
    if (!comp.quantFromComponent || !tileLevel) comp.quant = q;
    if (tileLevel) comp.quantFromComponent = false;
  }
  haveQcd = true;
  return true;
}

bool PdfJpxCodestream::Impl::ReadQcc(Reader* r, int64_t end, TileStyle* style, bool) {
  if (!haveQcd) return false;
  const int c = ComponentCount() > 256 ? r->U16() : r->U8();
  if (!r->ok_ || c >= ComponentCount()) return false;
  Quantisation q;
  if (!ReadQuantisation(r, end, &q)) return false;
  style->comps[c].quant = q;
  style->comps[c].quantFromComponent = true;
  return true;
}

bool PdfJpxCodestream::Impl::ReadRgn(Reader* r, int64_t, TileStyle* style) {
  if (!haveSiz) return false;
  const int c = ComponentCount() > 256 ? r->U16() : r->U8();
  const int kind = r->U8();
  const int shift = r->U8();
  if (!r->ok_ || c >= ComponentCount()) return false;
  if (kind != 0) {
    ReportError(-1, -1, "Unsupported region-of-interest style %d", kind);
    return true;
  }
  style->comps[c].roiShift = shift;
  return true;
}

bool PdfJpxCodestream::Impl::ReadPoc(Reader* r, int64_t end, TileStyle* style, bool tileLevel) {
  if (!haveSiz) return false;
  const bool wide = ComponentCount() > 256;
  const int entry = wide ? 9 : 7;
  // The main header's list, or a tile's first: later tile parts' segments go on with the tile's list.
  if (!style->ownProgressions) style->progressions.clear();
  style->ownProgressions = tileLevel;
  while (end - r->pos_ >= entry) {
    Progression p;
    p.resStart = r->U8();
    p.compStart = wide ? r->U16() : r->U8();
    p.layerEnd = r->U16();
    p.resEnd = r->U8();
    p.compEnd = wide ? r->U16() : r->U8();
    if (p.compEnd == 0) p.compEnd = 256;
    p.order = r->U8();
    // Real files change progression a handful of times; each change costs a walk over the tile's
    // components and resolutions, so a flood of them is damage.
    if (style->progressions.size() >= kMaxProgressions) return false;
    style->progressions.push_back(p);
  }
  return r->ok_;
}

bool PdfJpxCodestream::Impl::Run(bool headerOnly) {
  Reader r(data, length);
  // Main header.
  for (;;) {
    const int code = NextMarker(&r);
    if (code < 0) return false;
    if (code == 0x4F) continue;
    if (code == 0x90) {
      if (!haveSiz || !haveCod || !haveQcd) return false;
      if (headerOnly) return true;
      r.pos_ -= 2;
      break;
    }
    if (!HasSegment(code)) continue;
    const int64_t start = r.pos_;
    const int lseg = r.U16();
    if (!r.ok_ || lseg < 2 || start + lseg > length) return false;
    const int64_t end = start + lseg;
    bool ok = true;
    switch (code) {
      case 0x51:
        ok = ReadSiz(&r, end);
        if (ok && headerOnly) return true;
        break;
      case 0x52:
        ok = ReadCod(&r, end, &main, false);
        break;
      case 0x53:
        ok = ReadCoc(&r, end, &main, false);
        break;
      case 0x5C:
        ok = ReadQcd(&r, end, &main, false);
        break;
      case 0x5D:
        ok = ReadQcc(&r, end, &main, false);
        break;
      case 0x5E:
        ok = ReadRgn(&r, end, &main);
        break;
      case 0x5F:
        ok = ReadPoc(&r, end, &main, false);
        break;
      case 0x60:
        // Zppm, then the headers of tile parts in codestream order, each led by its 32-bit length.
        if (end - r.pos_ < 1) return false;
        r.pos_ += 1;
        packed.insert(packed.end(), data + r.pos_, data + end);
        havePacked = true;
        r.pos_ = end;
        break;
      default:
        break;
    }
    if (!ok || !r.ok_ || r.pos_ > end) return false;
    r.pos_ = end;
  }
  tiles.resize(static_cast<size_t>(out->tilesAcross) * out->tilesDown);
  // Tile parts.
  for (;;) {
    const int64_t at = r.pos_;
    if (!r.Has(2) || r.p_[at] != 0xFF) return false;
    const int code = r.p_[at + 1];
    if (code == 0xD9) break;
    if (code != 0x90) return false;
    r.pos_ += 2;
    if (!ReadTilePart(&r, at)) return false;
  }
  for (size_t i = 0; i < tiles.size(); ++i) {
    if (!tiles[i].seen) return false;
  }
  out->planes.resize(tiles.size() * out->components.size());
  for (size_t i = 0; i < tiles.size(); ++i) {
    if (!DecodeTile(&tiles[i]) || !FinishTile(&tiles[i], static_cast<int>(i))) return false;
    // Each tile's working state goes once its samples are out.
    tiles[i] = Tile();
  }
  return true;
}

bool PdfJpxCodestream::Impl::ReadTilePart(Reader* r, int64_t sotStart) {
  const int lsot = r->U16();
  const int index = r->U16();
  const uint32_t psot = r->U32();
  const int part = r->U8();
  r->U8();
  if (!r->ok_ || lsot != 10 || index >= static_cast<int>(tiles.size())) return false;
  Tile* t = &tiles[index];
  if (part > 0 && !t->seen) return false;
  if (!t->seen) {
    t->seen = true;
    t->style = main;
    // Tile-level COD and QCD override the main header's component segments, tile-level COC and QCC override them.
    for (auto& comp : t->style.comps) comp.codFromComponent = comp.quantFromComponent = false;
  }
  int64_t end = psot == 0 ? length : sotStart + psot;
  if (psot == 0) {
    // Runs to the end of the codestream, whose last two bytes are then EOC.
    if (length >= 2 && data[length - 2] == 0xFF && data[length - 1] == 0xD9) end = length - 2;
  }
  if (end > length || end < r->pos_) return false;
  for (;;) {
    const int code = NextMarker(r);
    if (code < 0 || r->pos_ > end) return false;
    if (code == 0x93) break;
    if (!HasSegment(code)) continue;
    const int64_t start = r->pos_;
    const int lseg = r->U16();
    if (!r->ok_ || lseg < 2 || start + lseg > end) return false;
    const int64_t segEnd = start + lseg;
    bool ok = true;
    const bool first = part == 0 && t->nextPart == 0;
    switch (code) {
      case 0x52:
        ok = first && ReadCod(r, segEnd, &t->style, true);
        break;
      case 0x53:
        ok = first && ReadCoc(r, segEnd, &t->style, true);
        break;
      case 0x5C:
        ok = first && ReadQcd(r, segEnd, &t->style, true);
        break;
      case 0x5D:
        ok = first && ReadQcc(r, segEnd, &t->style, true);
        break;
      case 0x5E:
        ok = first && ReadRgn(r, segEnd, &t->style);
        break;
      case 0x5F:
        ok = ReadPoc(r, segEnd, &t->style, true);
        break;
      case 0x61:
        // Zppt, then packet headers of this tile, in order.
        if (segEnd - r->pos_ < 1) return false;
        r->pos_ += 1;
        if (static_cast<int64_t>(t->headers.size()) + (segEnd - r->pos_) > INT32_MAX) return false;
        t->headers.insert(t->headers.end(), data + r->pos_, data + segEnd);
        t->packedHeaders = true;
        r->pos_ = segEnd;
        break;
      default:
        break;
    }
    if (!ok || !r->ok_ || r->pos_ > segEnd) return false;
    r->pos_ = segEnd;
  }
  ++t->nextPart;
  if (havePacked) {
    // This tile part's share of the main header's packed packet headers.
    if (packed.size() - packedPos < 4) return false;
    const uint8_t* q = packed.data() + packedPos;
    const uint32_t n = (uint32_t{q[0]} << 24) | (uint32_t{q[1]} << 16) | (uint32_t{q[2]} << 8) | q[3];
    packedPos += 4;
    if (n > packed.size() - packedPos || t->headers.size() + n > static_cast<size_t>(INT32_MAX)) return false;
    t->headers.insert(t->headers.end(), packed.data() + packedPos, packed.data() + packedPos + n);
    packedPos += n;
    t->packedHeaders = true;
  }
  const int64_t bodyLength = end - r->pos_;
  if (int64_t{static_cast<int64_t>(t->data.size())} + bodyLength > INT32_MAX) return false;
  t->data.insert(t->data.end(), data + r->pos_, data + end);
  r->pos_ = end;
  return true;
}

bool PdfJpxCodestream::Impl::SetUpTile(int index) {
  Tile* t = &tiles[index];
  const auto& o = *out;
  const int p = index % static_cast<int>(o.tilesAcross), q = index / static_cast<int>(o.tilesAcross);
  t->x0 = static_cast<int>(std::max<int64_t>(o.tileXOffset + int64_t{p} * o.tileWidth, o.xOffset));
  t->y0 = static_cast<int>(std::max<int64_t>(o.tileYOffset + int64_t{q} * o.tileHeight, o.yOffset));
  t->x1 = static_cast<int>(std::min<int64_t>(o.tileXOffset + int64_t{p + 1} * o.tileWidth, o.xSize));
  t->y1 = static_cast<int>(std::min<int64_t>(o.tileYOffset + int64_t{q + 1} * o.tileHeight, o.ySize));
  const int count = ComponentCount();
  t->comps.resize(count);
  int64_t precinctTotal = 0;
  int64_t blockTotal = 0;
  for (int c = 0; c < count; ++c) {
    const Component& comp = o.components[c];
    const ComponentStyle& cs = t->style.comps[c];
    TileComponent& tc = t->comps[c];
    tc.x0 = static_cast<int>(CeilDiv(t->x0, comp.dx));
    tc.y0 = static_cast<int>(CeilDiv(t->y0, comp.dy));
    tc.x1 = static_cast<int>(CeilDiv(t->x1, comp.dx));
    tc.y1 = static_cast<int>(CeilDiv(t->y1, comp.dy));
    const int levels = cs.cod.levels;
    int64_t blockArea = 0;
    tc.res.resize(levels + 1);
    for (int r = 0; r <= levels; ++r) {
      Resolution& res = tc.res[r];
      const int k = levels - r;
      res.x0 = static_cast<int>(CeilDivPow2(tc.x0, k));
      res.y0 = static_cast<int>(CeilDivPow2(tc.y0, k));
      res.x1 = static_cast<int>(CeilDivPow2(tc.x1, k));
      res.y1 = static_cast<int>(CeilDivPow2(tc.y1, k));
      res.ppx = cs.cod.precinctExp[r] & 0x0F;
      res.ppy = cs.cod.precinctExp[r] >> 4;
      res.precinctX0 = res.x0 >> res.ppx;
      res.precinctY0 = res.y0 >> res.ppy;
      res.across = res.x1 > res.x0 ? static_cast<int>(CeilDivPow2(res.x1, res.ppx) - res.precinctX0) : 0;
      res.down = res.y1 > res.y0 ? static_cast<int>(CeilDivPow2(res.y1, res.ppy) - res.precinctY0) : 0;
      precinctTotal += int64_t{res.across} * res.down;
      if (precinctTotal > static_cast<int64_t>(t->data.size()) + 64) return false;
      res.bandCount = r == 0 ? 1 : 3;
      const int shiftX = r == 0 ? res.ppx : res.ppx - 1;
      const int shiftY = r == 0 ? res.ppy : res.ppy - 1;
      for (int b = 0; b < res.bandCount; ++b) {
        Band& band = res.bands[b];
        const int orient = r == 0 ? 0 : b + 1;
        band.kind = static_cast<PdfJpxCodeBlock::BandKind>(orient);
        const int xo = orient & 1, yo = orient >> 1;
        const int nb = r == 0 ? levels : levels - r + 1;
        const int64_t hx = nb > 0 ? (int64_t{xo} << (nb - 1)) : 0;
        const int64_t hy = nb > 0 ? (int64_t{yo} << (nb - 1)) : 0;
        band.x0 = static_cast<int>(CeilDivPow2(tc.x0 - hx, nb));
        band.y0 = static_cast<int>(CeilDivPow2(tc.y0 - hy, nb));
        band.x1 = static_cast<int>(CeilDivPow2(tc.x1 - hx, nb));
        band.y1 = static_cast<int>(CeilDivPow2(tc.y1 - hy, nb));
        band.offsetX = xo ? tc.res[r - 1].x1 - tc.res[r - 1].x0 : 0;
        band.offsetY = yo ? tc.res[r - 1].y1 - tc.res[r - 1].y0 : 0;
        band.cbw = std::max(0, std::min(cs.cod.cbw, shiftX));
        band.cbh = std::max(0, std::min(cs.cod.cbh, shiftY));
        // Quantisation.
        const Quantisation& qz = cs.quant;
        int stepIndex = r == 0 ? 0 : 3 * (r - 1) + 1 + b;
        int exponent, mantissa;
        if (qz.style == 1) {
          exponent = (qz.steps[0] >> 11) - levels + nb;
          mantissa = qz.steps[0] & 0x7FF;
        } else {
          stepIndex = std::min(stepIndex, qz.count - 1);
          exponent = qz.steps[stepIndex] >> 11;
          mantissa = qz.steps[stepIndex] & 0x7FF;
        }
        band.planes = qz.guard + exponent - 1 + cs.roiShift;
        const int gain = orient == 0 ? 0 : orient == 3 ? 2 : 1;
        band.step = static_cast<float>(std::ldexp(1.0 + mantissa / 2048.0, comp.precision + gain - exponent));
      }
      res.precincts.resize(static_cast<size_t>(res.across) * res.down);
      for (int py = 0; py < res.down; ++py) {
        for (int px = 0; px < res.across; ++px) {
          Precinct& prec = res.precincts[py * res.across + px];
          for (int b = 0; b < res.bandCount; ++b) {
            const Band& band = res.bands[b];
            PrecinctBand& pb = prec.bands[b];
            const int64_t wx0 = std::max<int64_t>(int64_t{res.precinctX0 + px} << shiftX, band.x0);
            const int64_t wy0 = std::max<int64_t>(int64_t{res.precinctY0 + py} << shiftY, band.y0);
            const int64_t wx1 = std::min<int64_t>(int64_t{res.precinctX0 + px + 1} << shiftX, band.x1);
            const int64_t wy1 = std::min<int64_t>(int64_t{res.precinctY0 + py + 1} << shiftY, band.y1);
            if (wx1 <= wx0 || wy1 <= wy0) continue;
            const int64_t bx0 = wx0 >> band.cbw, by0 = wy0 >> band.cbh;
            pb.across = static_cast<int>(CeilDivPow2(wx1, band.cbw) - bx0);
            pb.down = static_cast<int>(CeilDivPow2(wy1, band.cbh) - by0);
            blockTotal += int64_t{pb.across} * pb.down;
            // Every code-block holds a sample of the working planes, four bytes each.
            if (blockTotal > PdfJpxCodestream::kMaxBytes / 4) return false;
            pb.firstBlock = static_cast<int>(t->blocks.size());
            pb.inclusion.Build(pb.across, pb.down);
            pb.zeroPlanes.Build(pb.across, pb.down);
            for (int j = 0; j < pb.down; ++j) {
              for (int i = 0; i < pb.across; ++i) {
                CodeBlock cb;
                blockArea += (std::min<int64_t>((bx0 + i + 1) << band.cbw, wx1) - std::max<int64_t>((bx0 + i) << band.cbw, wx0)) *
                             (std::min<int64_t>((by0 + j + 1) << band.cbh, wy1) - std::max<int64_t>((by0 + j) << band.cbh, wy0));
                cb.x0 = static_cast<int>(std::max<int64_t>((bx0 + i) << band.cbw, wx0));
                cb.y0 = static_cast<int>(std::max<int64_t>((by0 + j) << band.cbh, wy0));
                cb.x1 = static_cast<int>(std::min<int64_t>((bx0 + i + 1) << band.cbw, wx1));
                cb.y1 = static_cast<int>(std::min<int64_t>((by0 + j + 1) << band.cbh, wy1));
                t->blocks.push_back(cb);
              }
            }
          }
        }
      }
    }
    tc.reversible = cs.cod.transform == 1;
    tc.blocksCover = static_cast<size_t>(blockArea) == tc.Area();
  }
  // The whole-plane decode holds a tile's 32-bit working planes (and, with several tiles, every final plane);
  // when they do not fit, the tile is decoded in bands of rows straight into its final planes.
  int64_t wholeBytes = tiles.size() > 1 ? finalBytes : 0;
  for (const TileComponent& tc : t->comps) wholeBytes += static_cast<int64_t>(tc.Area()) * 4;
  bool banded = bandedAlways || wholeBytes > PdfJpxCodestream::kMaxBytes;
#ifdef VELLUMOR_FUZZ_BUILD
  // Both decodes meet the fuzzer, within the time and memory the whole-plane one takes.
  if (wholeBytes > PdfJpxCodestream::kMaxBytes) return false;
  banded = banded || ((t->x1 - t->x0) & 1) != 0;
#endif
  if (banded) {
    int64_t bytes = finalBytes;
    for (const TileComponent& tc : t->comps) bytes += BandedBytes(tc);
    if (bytes > PdfJpxCodestream::kMaxBytes) return false;
    t->banded = true;
    return true;
  }
  // With several tiles, the final planes first and the working planes above them: the working planes, freed
  // when the tile is done, then leave the top of the heap to the next tile instead of holes between final
  // planes. A single tile's working planes become its final ones.
  for (int c = 0; c < count && tiles.size() > 1; ++c) {
    TileComponent& tc = t->comps[c];
    const int width = o.components[c].SampleBytes();
    if (width < 4) tc.final.Allocate(tc.Area(), width);
  }
  for (TileComponent& tc : t->comps) {
    tc.samples.Allocate(tc.Area());
    // Code-blocks cover the component, each written whole; anything else starts cleared.
    if (!tc.blocksCover) std::memset(tc.samples.data(), 0, tc.Area() * sizeof(int32_t));
  }
  return true;
}

bool PdfJpxCodestream::Impl::DecodePacket(Tile* t, int c, int r, int p, int layer, int64_t* pos) {
  TileComponent& tc = t->comps[c];
  Resolution& res = tc.res[r];
  Precinct& prec = res.precincts[p];
  const CodingStyle& cod = t->style.comps[c].cod;
  const int64_t end = static_cast<int64_t>(t->data.size());
  const uint8_t* d = t->data.data();
  if ((t->style.scod & 2) && *pos + 6 <= end && d[*pos] == 0xFF && d[*pos + 1] == 0x91) *pos += 6;
  // The header comes from the packed headers when there are any, else it leads the packet.
  const uint8_t* hd = t->packedHeaders ? t->headers.data() : d;
  const int64_t hend = t->packedHeaders ? static_cast<int64_t>(t->headers.size()) : end;
  int64_t* hpos = t->packedHeaders ? &t->headerPos : pos;
  HeaderBits bits(hd, *hpos, hend);
  const int firstNewPiece = static_cast<int>(t->pieces.size());
  if (bits.Bit()) {
    for (int b = 0; b < res.bandCount; ++b) {
      PrecinctBand& pb = prec.bands[b];
      const int count = pb.across * pb.down;
      for (int k = 0; k < count; ++k) {
        CodeBlock& cb = t->blocks[pb.firstBlock + k];
        bool included;
        if (cb.seen) {
          included = bits.Bit() != 0;
        } else {
          included = TagDecode(&pb.inclusion, k, layer + 1, &bits);
        }
        if (!bits.ok()) return false;
        if (!included) continue;
        if (!cb.seen) {
          int i = 1;
          while (!TagDecode(&pb.zeroPlanes, k, i, &bits)) {
            if (!bits.ok() || ++i > 74) return false;
          }
          cb.zeroPlanes = static_cast<int16_t>(i - 1);
          cb.seen = true;
        }
        int passes;
        if (!bits.Bit()) passes = 1;
        else if (!bits.Bit()) passes = 2;
        else {
          passes = static_cast<int>(bits.Bits(2));
          if (passes < 3) passes += 3;
          else {
            passes = static_cast<int>(bits.Bits(5));
            passes = passes < 31 ? passes + 6 : 37 + static_cast<int>(bits.Bits(7));
          }
        }
        while (bits.Bit()) {
          if (++cb.lengthBits > 28 || !bits.ok()) return false;
        }
        if (cb.passes + passes > 32 * 3 + 1) return false;
        while (passes > 0) {
          int capacity = 1 << 30;
          if (cod.cbStyle & PdfJpxCodeBlock::kTerminateAll) {
            capacity = 1;
          } else if (cod.cbStyle & PdfJpxCodeBlock::kBypass) {
            const int first = cb.passes - cb.segmentPasses;  // first pass of the open segment
            capacity = first < 10 ? 10 : ((first - 10) % 3 == 0 ? 2 : 1);
          }
          bool fresh = false;
          if (cb.lastPiece < 0 || cb.segmentPasses >= capacity) {
            cb.segmentPasses = 0;
            fresh = true;
            if (cod.cbStyle & PdfJpxCodeBlock::kBypass && !(cod.cbStyle & PdfJpxCodeBlock::kTerminateAll)) {
              const int first = cb.passes;
              capacity = first < 10 ? 10 : ((first - 10) % 3 == 0 ? 2 : 1);
            }
          }
          const int take = std::min(passes, capacity - cb.segmentPasses);
          const int lengthBits = cb.lengthBits + FloorLog2(take);
          // A length no tile could hold is damage (and would not fit the counters).
          if (lengthBits > 30) return false;
          Piece piece;
          piece.length = static_cast<int32_t>(bits.Bits(lengthBits));
          piece.offset = 0;
          piece.next = -1;
          piece.passes = static_cast<int16_t>(take);
          piece.newSegment = fresh;
          if (!bits.ok()) return false;
          const int index = static_cast<int>(t->pieces.size());
          t->pieces.push_back(piece);
          if (cb.lastPiece >= 0) t->pieces[cb.lastPiece].next = index;
          else cb.firstPiece = index;
          cb.lastPiece = index;
          cb.segmentPasses = static_cast<int16_t>(cb.segmentPasses + take);
          cb.passes = static_cast<int16_t>(cb.passes + take);
          passes -= take;
        }
      }
    }
  }
  if (!bits.ok()) return false;
  *hpos = bits.Align();
  if ((t->style.scod & 4) && *hpos + 2 <= hend && hd[*hpos] == 0xFF && hd[*hpos + 1] == 0x92) *hpos += 2;
  for (size_t i = firstNewPiece; i < t->pieces.size(); ++i) {
    Piece& piece = t->pieces[i];
    if (piece.length < 0 || piece.length > end - *pos) return false;
    piece.offset = static_cast<int32_t>(*pos);
    *pos += piece.length;
  }
  return true;
}

bool PdfJpxCodestream::Impl::DecodeTile(Tile* t) {
  const int index = static_cast<int>(t - tiles.data());
  if (!SetUpTile(index)) return false;
  const int count = ComponentCount();
  int maxRes = 0;
  for (const auto& tc : t->comps) maxRes = std::max(maxRes, static_cast<int>(tc.res.size()));
  JpxVector<Progression> volumes = t->style.progressions;
  if (volumes.empty()) volumes.push_back({0, 0, t->style.layers, maxRes, count, t->style.order});
  int64_t pos = 0;
  const int64_t end = static_cast<int64_t>(t->data.size());
  bool failed = false;
  // Handles one packet position; false stops the whole walk.
  auto visit = [&](int c, int r, int p, int l) {
    if (pos >= end) return false;
    TileComponent& tc = t->comps[c];
    if (r >= static_cast<int>(tc.res.size())) return true;
    Resolution& res = tc.res[r];
    if (p >= static_cast<int>(res.precincts.size())) return true;
    Precinct& prec = res.precincts[p];
    if (prec.layersDone != l) return true;
    if (!DecodePacket(t, c, r, p, l, &pos)) {
      failed = true;
      return false;
    }
    ++prec.layersDone;
    return true;
  };
  struct Position {
    int64_t y, x;
    int c, r, p;
  };
  for (const Progression& v : volumes) {
    const int layerEnd = std::min(v.layerEnd, t->style.layers);
    const int resEnd = std::min(v.resEnd, maxRes);
    const int compEnd = std::min(v.compEnd, count);
    bool go = true;
    if (v.order == 0 || v.order == 1) {
      // Layer-resolution-component-position and resolution-layer-component-position.
      const int outerEnd = v.order == 0 ? layerEnd : resEnd;
      const int innerEnd = v.order == 0 ? resEnd : layerEnd;
      const int outerStart = v.order == 0 ? 0 : v.resStart;
      const int innerStart = v.order == 0 ? v.resStart : 0;
      // Per resolution, the components that have precincts there: empty pairs cost no iterations, so a
      // layer count or component count the data cannot back does not make the walk long.
      JpxVector<int> pairStart(static_cast<size_t>(std::max(resEnd, 0)) + 1, 0);
      JpxVector<int> pairs;
      for (int r = 0; r < resEnd; ++r) {
        pairStart[r] = static_cast<int>(pairs.size());
        for (int c = v.compStart; c < compEnd; ++c) {
          if (r < static_cast<int>(t->comps[c].res.size()) && !t->comps[c].res[r].precincts.empty()) pairs.push_back(c);
        }
      }
      if (resEnd > 0) pairStart[resEnd] = static_cast<int>(pairs.size());
      for (int a = outerStart; a < outerEnd && go && !pairs.empty(); ++a) {
        for (int b = innerStart; b < innerEnd && go; ++b) {
          const int l = v.order == 0 ? a : b, r = v.order == 0 ? b : a;
          for (int k = pairStart[r]; k < pairStart[r + 1] && go; ++k) {
            const int c = pairs[k];
            const int n = static_cast<int>(t->comps[c].res[r].precincts.size());
            for (int p = 0; p < n && go; ++p) go = visit(c, r, p, l);
          }
        }
      }
    } else if (v.order >= 2 && v.order <= 4) {
      // Position-driven orders: every precinct gets its position on the reference grid, then the packets run
      // sorted by the order's keys with layers innermost.
      JpxVector<Position> list;
      for (int c = v.compStart; c < compEnd; ++c) {
        const Component& comp = out->components[c];
        const TileComponent& tc = t->comps[c];
        const int levels = static_cast<int>(tc.res.size()) - 1;
        for (int r = v.resStart; r < std::min(resEnd, levels + 1); ++r) {
          const Resolution& res = tc.res[r];
          const int k = levels - r;
          for (int py = 0; py < res.down; ++py) {
            for (int px = 0; px < res.across; ++px) {
              const int64_t gx = ((int64_t{res.precinctX0 + px} << res.ppx) << k) * comp.dx;
              const int64_t gy = ((int64_t{res.precinctY0 + py} << res.ppy) << k) * comp.dy;
              list.push_back({std::max<int64_t>(gy, t->y0), std::max<int64_t>(gx, t->x0), c, r,
                              py * res.across + px});
            }
          }
        }
      }
      auto key = [&](const Position& a) {
        struct K {
          int64_t k[4];
        } kk;
        if (v.order == 2) kk = {{a.r, a.y, a.x, a.c}};
        else if (v.order == 3) kk = {{a.y, a.x, a.c, a.r}};
        else kk = {{a.c, a.y, a.x, a.r}};
        return kk;
      };
      std::stable_sort(list.begin(), list.end(), [&](const Position& a, const Position& b) {
        const auto ka = key(a), kb = key(b);
        return std::lexicographical_compare(ka.k, ka.k + 4, kb.k, kb.k + 4);
      });
      for (const Position& e : list) {
        for (int l = 0; l < layerEnd && go; ++l) go = visit(e.c, e.r, e.p, l);
        if (!go) break;
      }
    }
    if (failed) return false;
    if (!go) break;
  }
  // A banded decode decodes its code-blocks as the rows need them.
  if (!t->banded) DecodeBlocks(t);
  return true;
}

void PdfJpxCodestream::Impl::DecodeBlocks(Tile* t) {
  const int count = ComponentCount();
  for (int c = 0; c < count; ++c) {
    TileComponent& tc = t->comps[c];
    const size_t stride = static_cast<size_t>(tc.x1 - tc.x0);
    for (Resolution& res : tc.res) {
      for (Precinct& prec : res.precincts) {
        for (int b = 0; b < res.bandCount; ++b) {
          const Band& band = res.bands[b];
          PrecinctBand& pb = prec.bands[b];
          const int blockCount = pb.across * pb.down;
          for (int k = 0; k < blockCount; ++k) {
            const CodeBlock& cb = t->blocks[pb.firstBlock + k];
            const int x = cb.x0 - band.x0 + band.offsetX;
            const int y = cb.y0 - band.y0 + band.offsetY;
            DecodeBlockInto(t, c, band, cb, tc.samples.data() + static_cast<size_t>(y) * stride + x, stride);
          }
        }
      }
    }
  }
}

void PdfJpxCodestream::Impl::DecodeBlockInto(Tile* t, int c, const Band& band, const CodeBlock& cb, int32_t* dst,
                                             size_t stride) {
  const TileComponent& tc = t->comps[c];
  const ComponentStyle& cs = t->style.comps[c];
  const bool reversible = tc.reversible;
  const int w = cb.x1 - cb.x0, h = cb.y1 - cb.y0;
  if (w <= 0 || h <= 0) return;
  const int firstPlane = band.planes - 1 - cb.zeroPlanes;
  if (cb.firstPiece < 0 || firstPlane < 0 || firstPlane >= kMaxPlanes) {
    // Nothing coded: the block's coefficients are 0 (the same bits as 0.0f).
    for (int j = 0; j < h; ++j) std::memset(dst + static_cast<size_t>(j) * stride, 0, sizeof(int32_t) * w);
    return;
  }
  // Gather the block's data and its codeword segments.
  blockData.clear();
  segments.clear();
  for (int i = cb.firstPiece; i >= 0; i = t->pieces[i].next) {
    const Piece& piece = t->pieces[i];
    blockData.insert(blockData.end(), t->data.data() + piece.offset, t->data.data() + piece.offset + piece.length);
    if (piece.newSegment || segments.empty()) segments.push_back({0, 0});
    segments.back().passes += piece.passes;
    segments.back().length += piece.length;
  }
  blockValues.resize(static_cast<size_t>(w) * h);
  blockDecoder.Decode(blockData.data(), segments.data(), static_cast<int>(segments.size()), w, h, band.kind,
                      cs.cod.cbStyle, firstPlane, blockValues.data());
  const int roi = cs.roiShift;
  const float step = 0.5f * band.step;
  for (int j = 0; j < h; ++j) {
    const int32_t* src = blockValues.data() + j * w;
    int32_t* ints = dst + static_cast<size_t>(j) * stride;
    float* floats = reinterpret_cast<float*>(ints);
    for (int i = 0; i < w; ++i) {
      int32_t v = src[i];
      if (roi > 0 && roi < 31) {
        const int32_t m = v < 0 ? -v : v;
        if ((m >> 1) >= (int32_t{1} << roi)) v = v < 0 ? -(m >> roi) : (m >> roi);
      }
      if (reversible) ints[i] = v < 0 ? -((-v) >> 1) : v >> 1;
      else floats[i] = static_cast<float>(v) * step;
    }
  }
}

PdfJpxCodestream::Plane& PdfJpxCodestream::Impl::PlaneOf(const Tile* t, int index, int c) {
  const TileComponent& tc = t->comps[c];
  Plane& plane = out->planes[static_cast<size_t>(index) * ComponentCount() + c];
  plane.x0 = tc.x0;
  plane.y0 = tc.y0;
  plane.x1 = tc.x1;
  plane.y1 = tc.y1;
  plane.isSigned = out->components[c].isSigned;
  return plane;
}

bool PdfJpxCodestream::Impl::ComponentTransformFits(const Tile* t) const {
  if (ComponentCount() < 3) return false;
  const TileComponent& a = t->comps[0];
  for (int c = 1; c < 3; ++c) {
    const TileComponent& b = t->comps[c];
    if (b.x0 != a.x0 || b.x1 != a.x1 || b.y0 != a.y0 || b.y1 != a.y1) return false;
    if (b.reversible != a.reversible) return false;
  }
  return true;
}

bool PdfJpxCodestream::Impl::FinishTile(Tile* t, int index) {
  if (t->banded) return FinishBandedTile(t, index);
  const int count = ComponentCount();
  // Inverse wavelet, level by level.
  for (int c = 0; c < count; ++c) {
    TileComponent& tc = t->comps[c];
    const int stride = tc.x1 - tc.x0;
    for (size_t r = 1; r < tc.res.size(); ++r) {
      const Resolution& res = tc.res[r];
      const Resolution& lower = tc.res[r - 1];
      const int w = res.x1 - res.x0, h = res.y1 - res.y0;
      const int lw = lower.x1 - lower.x0, lh = lower.y1 - lower.y0;
      if (w <= 0 || h <= 0) continue;
      if (tc.reversible) {
        jpxtransform::InverseLevel53(tc.samples.data(), stride, w, h, lw, lh, (res.x0 & 1) == 0, (res.y0 & 1) == 0,
                                     &line53);
      } else {
        jpxtransform::InverseLevel97(tc.samples.floats(), stride, w, h, lw, lh, (res.x0 & 1) == 0,
                                     (res.y0 & 1) == 0, &line97);
      }
    }
  }
  // Component transform.
  if (t->style.mct == 1) {
    if (!ComponentTransformFits(t)) return false;
    const TileComponent& a = t->comps[0];
    const size_t n = static_cast<size_t>(a.x1 - a.x0) * (a.y1 - a.y0);
    InverseComponentTransform(a.reversible, t->comps[0].samples.data(), t->comps[1].samples.data(),
                              t->comps[2].samples.data(), n);
  }
  // Level shift and clipping into the output planes.
  for (int c = 0; c < count; ++c) {
    TileComponent& tc = t->comps[c];
    const Component& comp = out->components[c];
    Plane& plane = PlaneOf(t, index, c);
    const SampleRange range = SampleRangeOf(comp);
    WithSampleType(comp, [&](auto* type) {
      using T = std::remove_pointer_t<decltype(type)>;
      Narrow<T>(&tc, &plane, range.shift, range.lo, range.hi);
    });
    // The working plane goes at once, so that a tile's planes are not all held in 32 bits at the end.
    tc.samples = JpxSamples();
  }
  return true;
}

namespace {

// Sizes and capacities of a banded decode's levels and bands; false when the bands do not tile the levels.
bool PlanBanded(const TileComponent& tc, BandedComponent* bc) {
  const int top = static_cast<int>(tc.res.size()) - 1;
  bc->levels.resize(top + 1);
  // Rows asked of a level at a time.
  int want = std::min(kBandRows, std::max(0, tc.res[top].y1 - tc.res[top].y0));
  for (int r = top; r >= 0; --r) {
    const Resolution& res = tc.res[r];
    LevelRows& level = bc->levels[r];
    level.width = std::max(0, res.x1 - res.x0);
    level.height = std::max(0, res.y1 - res.y0);
    level.xEven = (res.x0 & 1) == 0;
    level.yEven = (res.y0 & 1) == 0;
    int bandRows = want;
    if (r > 0) {
      const Resolution& lower = tc.res[r - 1];
      level.lowWidth = std::max(0, lower.x1 - lower.x0);
      level.lowHeight = std::max(0, lower.y1 - lower.y0);
      if (level.lowWidth > level.width || level.lowHeight > level.height) return false;
      level.capacity = std::min(level.height, want + 2 * kFilterReach);
      bandRows = level.capacity / 2 + 1;
      want = std::min(level.lowHeight, bandRows);
    }
    for (int b = 0; b < res.bandCount; ++b) {
      BandRows& br = level.bands[b];
      br.band = &res.bands[b];
      br.width = std::max(0, br.band->x1 - br.band->x0);
      br.height = std::max(0, br.band->y1 - br.band->y0);
      const int wantWidth = r == 0 ? level.width : (b == 1 ? level.lowWidth : level.width - level.lowWidth);
      const int wantHeight = r == 0 ? level.height : (b == 0 ? level.lowHeight : level.height - level.lowHeight);
      if (br.width != wantWidth || br.height != wantHeight) return false;
      br.capacity = std::min(br.height, bandRows + (1 << br.band->cbh));
    }
  }
  return true;
}

}  // namespace

int64_t PdfJpxCodestream::Impl::BandedBytes(const TileComponent& tc) {
  BandedComponent bc;
  if (!PlanBanded(tc, &bc)) return 0;
  int64_t samples = 0;
  int longest = 0;
  for (const LevelRows& level : bc.levels) {
    samples += int64_t{level.capacity} * level.width;
    for (const BandRows& br : level.bands) samples += int64_t{br.capacity} * br.width;
    longest = std::max({longest, level.width, level.capacity});
  }
  // The lines the inverse levels work in.
  samples += int64_t{longest + 16} * 8;
  return samples * 4;
}

void PdfJpxCodestream::Impl::SetUpBanded(Tile* t, int c, BandedComponent* bc) {
  const TileComponent& tc = t->comps[c];
  for (size_t r = 0; r < bc->levels.size(); ++r) {
    LevelRows& level = bc->levels[r];
    if (level.capacity > 0 && level.width > 0) level.window.Allocate(static_cast<size_t>(level.capacity) * level.width);
    const Resolution& res = tc.res[r];
    for (int b = 0; b < res.bandCount; ++b) {
      BandRows& br = level.bands[b];
      if (br.capacity > 0 && br.width > 0) br.rows.Allocate(static_cast<size_t>(br.capacity) * br.width);
      for (const Precinct& prec : res.precincts) {
        const PrecinctBand& pb = prec.bands[b];
        for (int k = 0; k < pb.across * pb.down; ++k) br.blocks.push_back(pb.firstBlock + k);
      }
      std::stable_sort(br.blocks.begin(), br.blocks.end(),
                       [&](int x, int y) { return t->blocks[x].y0 < t->blocks[y].y0; });
    }
  }
}

int32_t* PdfJpxCodestream::Impl::BandRowsFor(Tile* t, int c, BandRows* br, int from, int to) {
  // Requests only move down the band: what lies above one is not asked for again.
  if (from < br->first || from > br->end || to > br->height) return nullptr;
  const size_t w = static_cast<size_t>(br->width);
  int32_t* rows = br->rows.data();
  if (from > br->first) {
    if (br->end > from) std::memmove(rows, rows + (from - br->first) * w, (br->end - from) * w * sizeof(int32_t));
    br->first = from;
  }
  while (br->end < to) {
    // The next row of code-blocks: those sharing the first one's top row.
    size_t groupEnd = br->next;
    int rowsEnd = to;
    if (br->next < br->blocks.size()) {
      const int top = t->blocks[br->blocks[br->next]].y0;
      if (top - br->band->y0 < br->end) return nullptr;
      rowsEnd = 0;
      while (groupEnd < br->blocks.size() && t->blocks[br->blocks[groupEnd]].y0 == top) {
        rowsEnd = std::max(rowsEnd, t->blocks[br->blocks[groupEnd]].y1 - br->band->y0);
        ++groupEnd;
      }
    }
    if (rowsEnd - br->first > br->capacity || rowsEnd > br->height) return nullptr;
    // Rows no code-block covers hold 0.
    std::memset(rows + (br->end - br->first) * w, 0, (rowsEnd - br->end) * w * sizeof(int32_t));
    for (size_t i = br->next; i < groupEnd; ++i) {
      const CodeBlock& cb = t->blocks[br->blocks[i]];
      int32_t* dst = rows + (cb.y0 - br->band->y0 - br->first) * w + (cb.x0 - br->band->x0);
      DecodeBlockInto(t, c, *br->band, cb, dst, w);
    }
    br->next = groupEnd;
    br->end = std::max(br->end, rowsEnd);
  }
  return rows;
}

int32_t* PdfJpxCodestream::Impl::LevelRowsFor(Tile* t, int c, BandedComponent* bc, int r, int from, int to) {
  LevelRows& level = bc->levels[r];
  if (r == 0) return BandRowsFor(t, c, &level.bands[0], from, to);
  const int h = level.height, w = level.width, lw = level.lowWidth, hw = w - lw;
  // The window of rows transformed, and the low-pass and high-pass rows it interleaves.
  const int start = std::max(0, from - kFilterReach), end = std::min(h, to + kFilterReach);
  const int lowStart = level.yEven ? 0 : 1;
  const int lo0 = std::max(0, (start - lowStart + 1) >> 1), lo1 = std::min(level.lowHeight, (end - lowStart + 1) >> 1);
  const int hi0 = std::max(0, (start + lowStart) >> 1), hi1 = std::min(h - level.lowHeight, (end + lowStart) >> 1);
  const int lows = std::max(0, lo1 - lo0), highs = std::max(0, hi1 - hi0), n = end - start;
  if (lows + highs != n || n > level.capacity) return nullptr;
  const int32_t *ll = nullptr, *hl = nullptr, *lh = nullptr, *hh = nullptr;
  if (lows > 0 && lw > 0 && !(ll = LevelRowsFor(t, c, bc, r - 1, lo0, lo1))) return nullptr;
  if (lows > 0 && hw > 0 && !(hl = BandRowsFor(t, c, &level.bands[0], lo0, lo1))) return nullptr;
  if (highs > 0 && lw > 0 && !(lh = BandRowsFor(t, c, &level.bands[1], hi0, hi1))) return nullptr;
  if (highs > 0 && hw > 0 && !(hh = BandRowsFor(t, c, &level.bands[2], hi0, hi1))) return nullptr;
  int32_t* window = level.window.data();
  const size_t lowBytes = static_cast<size_t>(lw) * sizeof(int32_t), highBytes = static_cast<size_t>(hw) * sizeof(int32_t);
  for (int j = 0; j < n; ++j) {
    int32_t* row = window + static_cast<size_t>(j) * w;
    const bool low = j < lows;
    const int k = low ? j : j - lows;
    const int32_t* left = low ? ll : lh;
    const int32_t* right = low ? hl : hh;
    if (lw > 0) std::memcpy(row, left + static_cast<size_t>(k) * lw, lowBytes);
    if (hw > 0) std::memcpy(row + lw, right + static_cast<size_t>(k) * hw, highBytes);
  }
  const bool startsLow = ((start - lowStart) & 1) == 0;
  if (t->comps[c].reversible) {
    jpxtransform::InverseLevel53(window, w, w, n, lw, lows, level.xEven, startsLow, &line53);
  } else {
    jpxtransform::InverseLevel97(reinterpret_cast<float*>(window), w, w, n, lw, lows, level.xEven, startsLow,
                                 &line97);
  }
  return window + static_cast<size_t>(from - start) * w;
}

bool PdfJpxCodestream::Impl::FinishBandedTile(Tile* t, int index) {
  const int count = ComponentCount();
  const bool mct = t->style.mct == 1;
  if (mct && !ComponentTransformFits(t)) return false;
  JpxVector<BandedComponent> banded(count);
  int tallest = 0;
  for (int c = 0; c < count; ++c) {
    const TileComponent& tc = t->comps[c];
    const Component& comp = out->components[c];
    if (!PlanBanded(tc, &banded[c])) return false;
    SetUpBanded(t, c, &banded[c]);
    Plane& plane = PlaneOf(t, index, c);
    plane.samples.Allocate(tc.Area(), comp.SampleBytes());
    tallest = std::max(tallest, tc.y1 - tc.y0);
  }
  JpxVector<int32_t*> rows(count);
  for (int from = 0; from < tallest; from += kBandRows) {
    for (int c = 0; c < count; ++c) {
      const TileComponent& tc = t->comps[c];
      rows[c] = nullptr;
      if (from >= tc.y1 - tc.y0 || tc.x1 <= tc.x0) continue;
      const int to = std::min(from + kBandRows, tc.y1 - tc.y0);
      rows[c] = LevelRowsFor(t, c, &banded[c], static_cast<int>(tc.res.size()) - 1, from, to);
      if (!rows[c]) return false;
    }
    const size_t width = static_cast<size_t>(t->comps[0].x1 - t->comps[0].x0);
    if (mct && rows[0]) {
      const int rows0 = std::min(from + kBandRows, t->comps[0].y1 - t->comps[0].y0) - from;
      InverseComponentTransform(t->comps[0].reversible, rows[0], rows[1], rows[2], width * rows0);
    }
    for (int c = 0; c < count; ++c) {
      if (!rows[c]) continue;
      const TileComponent& tc = t->comps[c];
      const size_t w = static_cast<size_t>(tc.x1 - tc.x0);
      const int n = std::min(from + kBandRows, tc.y1 - tc.y0) - from;
      Plane& plane = out->planes[static_cast<size_t>(index) * count + c];
      NarrowInto(out->components[c], tc.reversible, rows[c], &plane.samples, static_cast<size_t>(from) * w,
                 static_cast<size_t>(n) * w);
    }
  }
  return true;
}

void PdfJpxCodestream::DecodeInBandsForTesting(bool always) { bandedAlways = always; }

bool PdfJpxCodestream::ReadHeader(const uint8_t* data, int64_t length) {
  Impl impl(this, data, length);
  components.clear();
  planes.clear();
  return impl.Run(true);
}

bool PdfJpxCodestream::Decode(const uint8_t* data, int64_t length) {
  Impl impl(this, data, length);
  components.clear();
  planes.clear();
  const bool ok = impl.Run(false);
  if (!ok) planes.clear();
  return ok;
}
