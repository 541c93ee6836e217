/*
 * Decodes one JPEG 2000 code-block's coding passes into signed values whose magnitudes carry one
 * fractional bit. Decode walks the segments in order and starts either the arithmetic decoder or
 * the raw bit reader at each segment's offset. It runs each pass through PassState: a cleanup
 * first, then significance, refinement and cleanup for each lower bit-plane. PassState shares one
 * flag byte per coefficient, framed by a one-coefficient border so that neighbour reads need no
 * bounds checks. The passes set and test significance, sign, visited, refined and neighbour bits
 * there, while adding each plane's bits to out; signs are applied to out after the passes.
 */
#include "engine/streams/PdfJpxCodeBlock.h"

#include <cstring>

#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfArithmeticContexts.h"
#include "engine/streams/PdfArithmeticDecoder.h"

namespace {

// Per-coefficient flag bits. kVisit marks a coefficient coded by the current plane's significance
// pass and is cleared at the end of each cleanup pass; kRefined marks one refined at least once.
constexpr uint8_t kSig = 1;
constexpr uint8_t kNeg = 2;
constexpr uint8_t kVisit = 4;
constexpr uint8_t kRefined = 8;
// Some neighbour is significant (kept up to date as coefficients become significant), so that the passes
// skip the many coefficients with quiet neighbourhoods without looking around them.
constexpr uint8_t kNeighbour = 16;

// Contexts 0 to 8 are significance, 9 to 13 sign and 14 to 16 refinement, as the tables and
// RefinementPass use them; the run and uniform contexts follow.
constexpr int kRunContext = 17;
constexpr int kUniformContext = 18;
constexpr int kContextCount = 19;

// Significance context by band kind and by (horizontal, vertical, diagonal) significant-neighbour counts.
struct SignificanceTable {
  uint8_t context[4][3][3][5];
  SignificanceTable() {
    for (int kind = 0; kind < 4; ++kind) {
      for (int h0 = 0; h0 < 3; ++h0) {
        for (int v0 = 0; v0 < 3; ++v0) {
          for (int d = 0; d < 5; ++d) {
            int h = h0, v = v0;
            // For the high-low band the horizontal and vertical counts trade places, so one set of
            // rules below serves both bands with a single high-pass direction.
            if (kind == PdfJpxCodeBlock::kHighLow) std::swap(h, v);
            int cx;
            if (kind == PdfJpxCodeBlock::kHighHigh) {
              const int hv = h + v;
              // The high-high band is ruled mainly by the diagonal count: for example d = 1 with h
              // + v = 1 gives context 4.
              if (d >= 3) cx = 8;
              else if (d == 2) cx = hv >= 1 ? 7 : 6;
              else if (d == 1) cx = hv >= 2 ? 5 : hv == 1 ? 4 : 3;
              else cx = hv >= 2 ? 2 : hv;
            } else if (h == 2) {
              cx = 8;
            } else if (h == 1) {
              cx = v >= 1 ? 7 : d >= 1 ? 6 : 5;
            } else {
              cx = v == 2 ? 4 : v == 1 ? 3 : d >= 2 ? 2 : d;
            }
            context[kind][h0][v0][d] = static_cast<uint8_t>(cx);
          }
        }
      }
    }
  }
};
const SignificanceTable kSignificance;

// Sign context and the bit the decoded symbol is XORed with, by horizontal and vertical contribution + 1.
const uint8_t kSignContext[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
// Example: a positive left neighbour and nothing else gives hc = 1, vc = 0, so index [2][1], which
// is context 12 with XOR bit 0.
const uint8_t kSignXor[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 0}};

// Every context is reset, then three get their own start states; this runs again after each pass
// when the style asks for resets.
void InitialStates(PdfArithmeticContexts* contexts) {
  contexts->Reset();
  contexts->SetEntry(0, 4, 0);
  contexts->SetEntry(kRunContext, 3, 0);
  contexts->SetEntry(kUniformContext, 46, 0);
}

// Raw (bypass) bits: most significant first, 7 bits in a byte after 0xFF, 0xFF past the end.
class RawBits {
 public:
  void Start(const uint8_t* data, int length) {
    data_ = data;
    length_ = length;
    pos_ = 0;
    c_ = 0;
    ct_ = 0;
  }
  int Bit() {
    if (ct_ == 0) {
      if (c_ == 0xFF) {
        const uint32_t next = pos_ < length_ ? data_[pos_] : 0xFF;
        // After 0xFF, a byte above 0x8F is not consumed and reads as 0xFF with 8 bits, so every
        // further bit is 1; otherwise only the byte's low 7 bits are used.
        if (next > 0x8F) {
          c_ = 0xFF;
          ct_ = 8;
        } else {
          c_ = next;
          ++pos_;
          ct_ = 7;
        }
      } else {
        c_ = pos_ < length_ ? data_[pos_++] : 0xFF;
        ct_ = 8;
      }
    }
    --ct_;
    return static_cast<int>((c_ >> ct_) & 1);
  }

 private:
  const uint8_t* data_ = nullptr;
  int length_ = 0;
  int pos_ = 0;
  uint32_t c_ = 0;
  int ct_ = 0;
};

struct PassState {
  // Coefficient (x, y) sits at flags[(y + 1) * stride + x + 1] with stride = w + 2, so f[±1],
  // f[±stride] and the diagonals stay inside the array.
  uint8_t* flags;  // with a border of one on every side
  int stride;
  int w, h;
  int kind;
  bool causal;
  int32_t* out;
  PdfArithmeticDecoder* mq;
  PdfArithmeticContexts* contexts;
  RawBits* raw;
  bool useRaw;

  // In a raw segment every bit comes from the raw reader, whatever context is asked for.
  int Bit(int cx) { return useRaw ? raw->Bit() : mq->DecodeBit(static_cast<uint32_t>(cx), contexts); }

  // The row below a stripe's last row does not count for a vertically causal block.
  bool BelowCounts(int y) const { return !causal || (y & 3) != 3; }

  // kSig is bit 0, so each term is 0 or 1 and the counts reach at most 2, 2 and 4, matching the
  // table's dimensions.
  int SignificanceContext(const uint8_t* f, int y) const {
    const int h = (f[-1] & kSig) + (f[1] & kSig);
    int v = f[-stride] & kSig;
    int d = (f[-stride - 1] & kSig) + (f[-stride + 1] & kSig);
    if (BelowCounts(y)) {
      v += f[stride] & kSig;
      d += (f[stride - 1] & kSig) + (f[stride + 1] & kSig);
    }
    return kSignificance.context[kind][h][v][d];
  }
  bool AnySignificantNeighbour(const uint8_t* f, int) const { return (*f & kNeighbour) != 0; }
  // Marks the 8 neighbours of a coefficient that has just become significant. For a vertically causal block
  // the row above a stripe's first row does not see it (that row's lower neighbours do not count).
  void MarkNeighbours(uint8_t* f, int y) const {
    if (!causal || (y & 3) != 0) {
      f[-stride - 1] |= kNeighbour;
      f[-stride] |= kNeighbour;
      f[-stride + 1] |= kNeighbour;
    }
    f[-1] |= kNeighbour;
    f[1] |= kNeighbour;
    f[stride - 1] |= kNeighbour;
    f[stride] |= kNeighbour;
    f[stride + 1] |= kNeighbour;
  }
  static int Contribution(uint8_t n) { return (n & kSig) ? ((n & kNeg) ? -1 : 1) : 0; }
  // Decodes the sign of a coefficient that has just become significant and records it.
  void DecodeSign(uint8_t* f, int y, int32_t* value, int plane) {
    int hc = Contribution(f[-1]) + Contribution(f[1]);
    int vc = Contribution(f[-stride]) + (BelowCounts(y) ? Contribution(f[stride]) : 0);
    hc = hc < -1 ? -1 : hc > 1 ? 1 : hc;
    vc = vc < -1 ? -1 : vc > 1 ? 1 : vc;
    // A raw segment takes the sign bit as it is. The value then becomes 3 << plane: in out's
    // doubled units, that is the plane's own bit (2 << plane) plus half of it (1 << plane).
    const int negative = useRaw ? raw->Bit() : (Bit(kSignContext[hc + 1][vc + 1]) ^ kSignXor[hc + 1][vc + 1]);
    *f |= static_cast<uint8_t>(kSig | (negative ? kNeg : 0));
    *value = 3 << plane;
    MarkNeighbours(f, y);
  }

  void SignificancePass(int plane) {
    for (int y0 = 0; y0 < h; y0 += 4) {
      const int y1 = y0 + 4 < h ? y0 + 4 : h;
      for (int x = 0; x < w; ++x) {
        for (int y = y0; y < y1; ++y) {
          uint8_t* f = flags + (y + 1) * stride + x + 1;
          // Only insignificant coefficients with a significant neighbour are coded here; each gets
          // kVisit, so that this plane's refinement and cleanup passes skip it.
          if ((*f & (kSig | kNeighbour)) != kNeighbour) continue;
          const int cx = SignificanceContext(f, y);
          if (Bit(cx)) DecodeSign(f, y, out + y * w + x, plane);
          *f |= kVisit;
        }
      }
    }
  }

  void RefinementPass(int plane) {
    for (int y0 = 0; y0 < h; y0 += 4) {
      const int y1 = y0 + 4 < h ? y0 + 4 : h;
      for (int x = 0; x < w; ++x) {
        for (int y = y0; y < y1; ++y) {
          uint8_t* f = flags + (y + 1) * stride + x + 1;
          if ((*f & (kSig | kVisit)) != kSig) continue;
          // Refinement splits the interval: a coefficient made significant at plane p + 1 holds 6
          // << p, and bit 1 gives 7 << p while bit 0 gives 5 << p.
          const int cx = (*f & kRefined) ? 16 : AnySignificantNeighbour(f, y) ? 15 : 14;
          int32_t* v = out + y * w + x;
          *v += Bit(cx) ? (1 << plane) : -(1 << plane);
          *f |= kRefined;
        }
      }
    }
  }

  void CleanupPass(int plane) {
    for (int y0 = 0; y0 < h; y0 += 4) {
      const int y1 = y0 + 4 < h ? y0 + 4 : h;
      for (int x = 0; x < w; ++x) {
        int y = y0;
        // Run mode needs a full stripe of four rows that are all insignificant, unvisited and
        // without a significant neighbour; a shorter last stripe is coded row by row.
        if (y1 - y0 == 4) {
          bool run = true;
          for (int k = 0; k < 4 && run; ++k) {
            const uint8_t* f = flags + (y0 + k + 1) * stride + x + 1;
            run = (*f & (kSig | kVisit | kNeighbour)) == 0;
          }
          if (run) {
            // A 0 run bit leaves all four rows insignificant at this plane. Otherwise two uniform
            // bits give the first significant row (bits 1 then 0 give r = 2); its significance is
            // implied, so only its sign is decoded, and coding resumes at the row after it.
            if (!mq->DecodeBit(kRunContext, contexts)) continue;
            int r = mq->DecodeBit(kUniformContext, contexts) << 1;
            r |= mq->DecodeBit(kUniformContext, contexts);
            y = y0 + r;
            uint8_t* f = flags + (y + 1) * stride + x + 1;
            DecodeSign(f, y, out + y * w + x, plane);
            ++y;
          }
        }
        for (; y < y1; ++y) {
          uint8_t* f = flags + (y + 1) * stride + x + 1;
          if (*f & (kSig | kVisit)) continue;
          if (Bit(SignificanceContext(f, y))) DecodeSign(f, y, out + y * w + x, plane);
        }
      }
    }
    // kVisit is cleared here so that the next plane's significance pass starts fresh.
    for (int y = 0; y < h; ++y) {
      uint8_t* row = flags + (y + 1) * stride + 1;
      for (int x = 0; x < w; ++x) row[x] &= static_cast<uint8_t>(~kVisit);
    }
  }
};

}  // namespace

void PdfJpxCodeBlock::Decode(const uint8_t* data, const Segment* segments, int segmentCount, int w, int h,
                             BandKind band, int style, int firstPlane, int32_t* out) {
  // out is cleared before the checks, so a block with no segments or a negative firstPlane comes
  // back all zero.
  std::memset(out, 0, sizeof(int32_t) * static_cast<size_t>(w) * static_cast<size_t>(h));
  if (w <= 0 || h <= 0 || segmentCount <= 0 || firstPlane < 0) return;
  const int stride = w + 2;
  const size_t flagCount = static_cast<size_t>(stride) * static_cast<size_t>(h + 2);
  // flags_ only grows, so later calls reuse it; the part in use is cleared on every call.
  if (flags_.size() < flagCount) flags_.resize(flagCount);
  std::memset(flags_.data(), 0, flagCount);

  int total = 0;
  for (int i = 0; i < segmentCount; ++i) total += segments[i].length;
  PdfMemoryStream source(data, 0, total, nullptr);
  source.Reset();
  PdfArithmeticDecoder mq;
  PdfArithmeticContexts contexts(kContextCount);
  InitialStates(&contexts);
  RawBits raw;

  PassState s{flags_.data(), stride, w, h, band, (style & kVerticallyCausal) != 0, out, &mq, &contexts, &raw,
              false};
  int pass = 0;  // pass index within the block: 0 is the first cleanup
  int offset = 0;
  for (int seg = 0; seg < segmentCount; ++seg) {
    const int length = segments[seg].length;
    // Raw segments hold the significance and refinement passes after the fourth bit-plane in bypass mode.
    const int kindOfFirst = pass == 0 ? 2 : (pass - 1) % 3;
    // Example: pass 10 is the significance pass of plane firstPlane - 4 and the first raw one;
    // segments led by a cleanup stay arithmetic-coded.
    s.useRaw = (style & kBypass) && pass >= 10 && kindOfFirst != 2;
    if (s.useRaw) {
      raw.Start(data + offset, length);
    } else {
      // Each arithmetic segment restarts the decoder at its offset, bounded by its own length.
      source.SetPosition(offset, 0);
      mq.SetStream(&source, length);
      mq.Start();
    }
    offset += length;
    for (int k = 0; k < segments[seg].passes; ++k, ++pass) {
      // After pass 0 the kinds cycle significance, refinement, cleanup, and (pass + 2) / 3 steps
      // down one plane per cycle: passes 1 to 3 code firstPlane - 1, and passes 4 to 6 code
      // firstPlane - 2.
      const int kind = pass == 0 ? 2 : (pass - 1) % 3;
      const int plane = firstPlane - (pass + 2) / 3;
      if (plane < 0) return;
      if (kind == 0) {
        s.SignificancePass(plane);
      } else if (kind == 1) {
        s.RefinementPass(plane);
      } else {
        // Cleanup passes are always arithmetic-coded, even within a bypass segment, so raw mode is
        // turned off for the pass and then restored.
        const bool wasRaw = s.useRaw;
        s.useRaw = false;
        s.CleanupPass(plane);
        // With segmentation symbols, four uniform-context bits follow each cleanup pass; they are
        // read and discarded.
        if (style & kSegmentationSymbols) {
          for (int b = 0; b < 4; ++b) mq.DecodeBit(kUniformContext, &contexts);
        }
        s.useRaw = wasRaw;
      }
      if (style & kReset) InitialStates(&contexts);
    }
  }
  // Passes build magnitudes as positive values, so the recorded signs are applied here at the end.
  for (int y = 0; y < h; ++y) {
    const uint8_t* f = flags_.data() + (y + 1) * stride + 1;
    int32_t* row = out + y * w;
    for (int x = 0; x < w; ++x) {
      if (f[x] & kNeg) row[x] = -row[x];
    }
  }
}
