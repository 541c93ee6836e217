#include "engine/streams/PdfFlateDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"

static_assert(std::endian::native == std::endian::little, "the bit reader loads input words little-endian");

namespace {

// The window holds 32 KB of history followed by a decoding area; when the area is used up and delivered, the
// last 32 KB slide to the front. The tail leaves room for one longest match plus the 8-byte copy overrun.
constexpr int kHistory = 32768;
constexpr int kDecodeEnd = kHistory + 32768;
constexpr int kWindowSize = kDecodeEnd + 258 + 16;

constexpr int kRootBits = 10;

using Table = PdfFlateDecoder::HuffmanTable;
constexpr uint32_t kInvalid = Table::kInvalid;
constexpr uint32_t kSymbol = Table::kSymbol;
constexpr uint32_t kLink = Table::kLink;

struct LengthCode {
  uint8_t extra;
  uint16_t base;
};

// Literal/length symbols 257 to 287; 286 and 287, which only the fixed code can express, count as 258.
constexpr LengthCode kLengthCodes[31] = {
    {0, 3},   {0, 4},   {0, 5},   {0, 6},   {0, 7},   {0, 8},   {0, 9},   {0, 10},  {1, 11},  {1, 13},  {1, 15},
    {1, 17},  {2, 19},  {2, 23},  {2, 27},  {2, 31},  {3, 35},  {3, 43},  {3, 51},  {3, 59},  {4, 67},  {4, 83},
    {4, 99},  {4, 115}, {5, 131}, {5, 163}, {5, 195}, {5, 227}, {0, 258}, {0, 258}, {0, 258}};

constexpr LengthCode kDistanceCodes[30] = {
    {0, 1},     {0, 2},     {0, 3},     {0, 4},     {1, 5},     {1, 7},      {2, 9},      {2, 13},
    {3, 17},    {3, 25},    {4, 33},    {4, 49},    {5, 65},    {5, 97},     {6, 129},    {6, 193},
    {7, 257},   {7, 385},   {8, 513},   {8, 769},   {9, 1025},  {9, 1537},   {10, 2049},  {10, 3073},
    {11, 4097}, {11, 6145}, {12, 8193}, {12, 12289}, {13, 16385}, {13, 24577}};

constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr uint32_t Entry(uint32_t kind, uint32_t bits, uint32_t value) { return (kind << 24) | (bits << 16) | value; }

uint32_t Reverse(uint32_t code, int length) {
  uint32_t r = 0;
  for (int i = 0; i < length; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

void EnsureCapacity(PdfFlateDecoder::HuffmanTable* table, int size) {
  if (table->capacity >= size) return;
  table->entries = CheckedReallocArrayOf<uint32_t>(table->entries, size);
  table->capacity = size;
}

// The fixed codes never change, so they are built once into static storage.
struct FixedTables {
  uint32_t literalEntries[512];
  uint32_t distanceEntries[32];
  PdfFlateDecoder::HuffmanTable literal;
  PdfFlateDecoder::HuffmanTable distance;
  FixedTables() {
    uint8_t lengths[288];
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    literal.entries = literalEntries;
    literal.capacity = 512;
    PdfFlateDecoder::BuildHuffmanTable(&literal, lengths, 288);
    // Only 30 of the 32 five-bit distance codes exist; the codes of symbols 30 and 31 stay invalid.
    for (int i = 0; i < 30; ++i) lengths[i] = 5;
    distance.entries = distanceEntries;
    distance.capacity = 32;
    PdfFlateDecoder::BuildHuffmanTable(&distance, lengths, 30);
  }
};

const FixedTables& Fixed() {
  static const FixedTables tables;
  return tables;
}

}  // namespace

void PdfFlateDecoder::BuildHuffmanTable(HuffmanTable* table, const uint8_t* lengths, int n) {
  int count[16] = {0};
  for (int i = 0; i < n; ++i) count[lengths[i] & 15]++;
  count[0] = 0;
  int maxLength = 0;
  for (int l = 1; l < 16; ++l) {
    if (count[l]) maxLength = l;
  }
  table->maxLength = maxLength;
  if (maxLength == 0) {
    // Nothing to match: a single invalid entry.
    EnsureCapacity(table, 1);
    table->entries[0] = kInvalid;
    table->rootBits = 0;
    return;
  }
  int left = 1;
  bool overSubscribed = false;
  for (int l = 1; l < 16 && !overSubscribed; ++l) {
    left = (left << 1) - count[l];
    overSubscribed = left < 0;
  }
  uint32_t firstCode[16] = {0};
  uint32_t code = 0;
  for (int l = 1; l < 16; ++l) {
    code = (code + count[l - 1]) << 1;
    firstCode[l] = code;
  }

  if (overSubscribed) {
    // Damaged data: one flat level, later codes overwriting earlier ones, so that such a code decodes the
    // same way whatever its shape.
    const int size = 1 << maxLength;
    EnsureCapacity(table, size);
    table->rootBits = maxLength;
    std::fill(table->entries, table->entries + size, kInvalid);
    uint32_t next[16];
    std::memcpy(next, firstCode, sizeof next);
    for (int l = 1; l <= maxLength; ++l) {
      for (int s = 0; s < n; ++s) {
        if (lengths[s] != l) continue;
        uint32_t rev = Reverse(next[l]++ & ((1u << l) - 1), l);
        for (uint32_t i = rev; i < static_cast<uint32_t>(size); i += 1u << l) table->entries[i] = Entry(kSymbol, l, s);
      }
    }
    return;
  }

  const int rootBits = maxLength < kRootBits ? maxLength : kRootBits;
  const int rootSize = 1 << rootBits;
  const int subBits = maxLength - rootBits;
  const int subSize = 1 << subBits;
  const uint32_t rootMask = rootSize - 1;
  // First pass: which root entries lead to a second level.
  int16_t linkOf[1 << kRootBits];
  std::fill(linkOf, linkOf + rootSize, int16_t{-1});
  int links = 0;
  uint32_t next[16];
  if (subBits > 0) {
    std::memcpy(next, firstCode, sizeof next);
    for (int s = 0; s < n; ++s) {
      int l = lengths[s];
      if (l <= rootBits) {
        if (l) next[l]++;
        continue;
      }
      uint32_t root = Reverse(next[l]++, l) & rootMask;
      if (linkOf[root] < 0) linkOf[root] = static_cast<int16_t>(links++);
    }
  }
  const int size = rootSize + links * subSize;
  EnsureCapacity(table, size);
  table->rootBits = rootBits;
  uint32_t* e = table->entries;
  std::fill(e, e + size, kInvalid);
  for (int r = 0; r < rootSize; ++r) {
    if (linkOf[r] >= 0) e[r] = Entry(kLink, subBits, rootSize + linkOf[r] * subSize);
  }
  std::memcpy(next, firstCode, sizeof next);
  for (int s = 0; s < n; ++s) {
    int l = lengths[s];
    if (l == 0) continue;
    uint32_t rev = Reverse(next[l]++, l);
    if (l <= rootBits) {
      for (uint32_t i = rev; i < static_cast<uint32_t>(rootSize); i += 1u << l) e[i] = Entry(kSymbol, l, s);
    } else {
      uint32_t* sub = e + rootSize + linkOf[rev & rootMask] * subSize;
      for (uint32_t i = rev >> rootBits; i < static_cast<uint32_t>(subSize); i += 1u << (l - rootBits)) {
        sub[i] = Entry(kSymbol, l, s);
      }
    }
  }
}

void PdfFlateDecoder::FreeHuffmanTable(HuffmanTable* table) {
  CheckedFree(table->entries);
  *table = HuffmanTable();
}

PdfFlateDecoder::PdfFlateDecoder(PdfStream* wrapped, int predictor, int columns, int colours, int bits)
    : PdfPredictedDecoder(wrapped, predictor, columns, colours, bits) {
  window_.reset(static_cast<uint8_t*>(CheckedAlloc(kWindowSize)));
  // Only the history is ever read before it is written; the decoding area fills ahead of every read.
  std::memset(window_.get(), 0, kHistory);
  historyZero_ = true;
}

PdfFlateDecoder::~PdfFlateDecoder() {
  FreeHuffmanTable(&literalTable_);
  FreeHuffmanTable(&distanceTable_);
  DeleteWrapped();
}

void PdfFlateDecoder::Reset() {
  // Back-references before the first byte read zeros, on every pass alike. The history holds anything else
  // only once the window has slid.
  if (!historyZero_) std::memset(window_.get(), 0, kHistory);
  historyZero_ = true;
  readPos_ = writePos_ = kHistory;
  compressedBlock_ = false;
  storedRemaining_ = 0;
  endOfBlock_ = true;
  endOfData_ = true;
  wrapped_->Reset();
  input_.Start(wrapped_);
  RestartPredictor();
  int cmf = input_.Input().Get();
  int flg = input_.Input().Get();
  if (cmf >= 0 && flg >= 0 && (cmf & 0x0f) == 8 && (cmf * 256 + flg) % 31 == 0 && !(flg & 0x20)) endOfData_ = false;
}

int PdfFlateDecoder::RawBlock(uint8_t* buffer, int n) {
  int done = 0;
  while (done < n) {
    if (readPos_ == writePos_ && !Produce()) break;
    int k = writePos_ - readPos_;
    if (k > n - done) k = n - done;
    std::memcpy(buffer + done, window_.get() + readPos_, k);
    readPos_ += k;
    done += k;
  }
  return done;
}

ByteString* PdfFlateDecoder::GetPostScriptFilter(int level, const char* indent) {
  if (level < 3 || HasPredictor()) return nullptr;
  return AppendPostScriptFilter(level, indent, "<< >> /FlateDecode filter");
}

bool PdfFlateDecoder::IsBinary(bool) { return wrapped_->IsBinary(true); }

void PdfFlateDecoder::Fail() {
  endOfBlock_ = true;
  endOfData_ = true;
}

void PdfFlateDecoder::Validate() const {
#ifdef VELLUMOR_VALIDATE
  // Delivered bytes never overtake decoded ones, a back-reference always has 32 KB of history behind it, and
  // the bit buffer holds nothing above its valid bits (new bytes are ORed in there).
  if (readPos_ < kHistory || readPos_ > writePos_ || writePos_ > kDecodeEnd + 258 || !input_.Consistent() ||
      storedRemaining_ < 0) {
    std::abort();
  }
#endif
}

bool PdfFlateDecoder::Produce() {
  while (readPos_ == writePos_) {
    if (endOfBlock_) {
      if (endOfData_) return false;
      if (!StartBlock()) {
        Fail();
        return false;
      }
      continue;
    }
    if (writePos_ >= kDecodeEnd) {
      std::memmove(window_.get(), window_.get() + writePos_ - kHistory, kHistory);
      historyZero_ = false;
      readPos_ = writePos_ = kHistory;
    }
    if (compressedBlock_) {
      DecodeCompressed();
    } else {
      CopyStored();
    }
    Validate();
  }
  return true;
}

int PdfFlateDecoder::DecodeSymbol(const HuffmanTable& table) {
  NeedBits(table.maxLength);
  const int available = input_.DataBits();
  if (available <= 0) return -1;
  const uint64_t bits = input_.Window();
  uint32_t e = table.entries[bits & ((1u << table.rootBits) - 1)];
  if ((e >> 24) == kLink) {
    uint32_t subBits = (e >> 16) & 0xff;
    e = table.entries[(e & 0xffff) + ((bits >> table.rootBits) & ((1u << subBits) - 1))];
  }
  int length = (e >> 16) & 0xff;
  if ((e >> 24) != kSymbol || length > available) return -1;
  input_.Consume(length);
  return static_cast<int>(e & 0xffff);
}

bool PdfFlateDecoder::StartBlock() {
  if (!NeedBits(3)) return false;
  uint32_t header = TakeBits(3);
  if (header & 1) endOfData_ = true;
  switch (header >> 1) {
    case 0: {
      // Stored: only the bits up to the byte boundary are dropped; whole bytes already in the bit buffer are
      // the block's first bytes.
      input_.AlignToByte();
      uint8_t head[4];
      for (uint8_t& b : head) {
        int c = input_.DataBits() >= 8 ? static_cast<int>(TakeBits(8)) : input_.Input().Get();
        if (c < 0) return false;
        b = static_cast<uint8_t>(c);
      }
      storedRemaining_ = head[0] | (head[1] << 8);
      compressedBlock_ = false;
      break;
    }
    case 1:
      literal_ = &Fixed().literal;
      distance_ = &Fixed().distance;
      compressedBlock_ = true;
      break;
    case 2:
      if (!ReadDynamicTables()) return false;
      literal_ = &literalTable_;
      distance_ = &distanceTable_;
      compressedBlock_ = true;
      break;
    default:
      return false;
  }
  endOfBlock_ = false;
  return true;
}

bool PdfFlateDecoder::ReadDynamicTables() {
  if (!NeedBits(14)) return false;
  int literals = static_cast<int>(TakeBits(5)) + 257;
  int distances = static_cast<int>(TakeBits(5)) + 1;
  int codeLengthCodes = static_cast<int>(TakeBits(4)) + 4;
  if (literals > 288 || distances > 30) return false;
  uint8_t lengths[288 + 30];
  std::memset(lengths, 0, 19);
  for (int i = 0; i < codeLengthCodes; ++i) {
    if (!NeedBits(3)) return false;
    lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(TakeBits(3));
  }
  // Code-length codes are at most 7 bits long: their table fits in local storage.
  uint32_t codeLengthEntries[128];
  HuffmanTable codeLengths;
  codeLengths.entries = codeLengthEntries;
  codeLengths.capacity = 128;
  BuildHuffmanTable(&codeLengths, lengths, 19);
  const int total = literals + distances;
  int previous = 0;
  for (int i = 0; i < total;) {
    int symbol = DecodeSymbol(codeLengths);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      previous = symbol;
      continue;
    }
    int repeat;
    int value = 0;
    if (symbol == 16) {
      if (!NeedBits(2)) return false;
      repeat = 3 + static_cast<int>(TakeBits(2));
      value = previous;
    } else if (symbol == 17) {
      if (!NeedBits(3)) return false;
      repeat = 3 + static_cast<int>(TakeBits(3));
    } else {
      if (!NeedBits(7)) return false;
      repeat = 11 + static_cast<int>(TakeBits(7));
    }
    if (i + repeat > total) return false;
    std::memset(lengths + i, value, repeat);
    i += repeat;
    previous = value;
  }
  BuildHuffmanTable(&literalTable_, lengths, literals);
  BuildHuffmanTable(&distanceTable_, lengths + literals, distances);
  return true;
}

void PdfFlateDecoder::DecodeCompressed() {
  uint8_t* const w = window_.get();
  int pos = writePos_;
  while (pos < kDecodeEnd) {
    int symbol = DecodeSymbol(*literal_);
    if (symbol < 256) {
      if (symbol < 0) {
        Fail();
        break;
      }
      w[pos++] = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == 256) {
      endOfBlock_ = true;
      break;
    }
    const LengthCode& lc = kLengthCodes[symbol - 257];
    int length = lc.base;
    if (lc.extra) {
      if (!NeedBits(lc.extra)) {
        Fail();
        break;
      }
      length += static_cast<int>(TakeBits(lc.extra));
    }
    int d = DecodeSymbol(*distance_);
    if (d < 0 || d >= 30) {
      Fail();
      break;
    }
    const LengthCode& dc = kDistanceCodes[d];
    int distance = dc.base;
    if (dc.extra) {
      if (!NeedBits(dc.extra)) {
        Fail();
        break;
      }
      distance += static_cast<int>(TakeBits(dc.extra));
    }
    // pos never falls below the 32 KB of history, so the source stays inside the window.
    uint8_t* dst = w + pos;
    const uint8_t* src = dst - distance;
    if (distance >= 8) {
      // Eight bytes at a time; each piece reads bytes already written, and the overrun lands in the slack.
      for (int i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
    } else if (distance == 1) {
      std::memset(dst, *src, length);
    } else {
      for (int i = 0; i < length; ++i) dst[i] = src[i];
    }
    pos += length;
  }
  writePos_ = pos;
}

void PdfFlateDecoder::CopyStored() {
  int want = kDecodeEnd - writePos_;
  if (want > storedRemaining_) want = storedRemaining_;
  int copied = 0;
  while (copied < want && input_.DataBits() >= 8) {
    window_[writePos_ + copied++] = static_cast<uint8_t>(TakeBits(8));
  }
  PdfDecoderInput& raw = input_.Input();
  while (copied < want) {
    int available = raw.Available();
    if (available == 0) available = raw.Fill();
    if (available == 0) break;
    int k = want - copied < available ? want - copied : available;
    std::memcpy(window_.get() + writePos_ + copied, raw.Cursor(), k);
    raw.Advance(k);
    copied += k;
  }
  writePos_ += copied;
  storedRemaining_ -= copied;
  if (copied < want) {
    // The data end inside a stored block: what was read stands, then the stream ends.
    Fail();
  } else if (storedRemaining_ == 0) {
    endOfBlock_ = true;
  }
}
