/*
 * Turns bits into integers through Huffman tables whose lines each give a base value, a prefix
 * length and a count of extra bits. BuildTable sorts a table's lines by prefix length and gives
 * each a canonical prefix code; the fifteen standard tables are built in place through it on the
 * first call to Jbig2StandardTable, and user tables go through it before use. DecodeInt then reads
 * bits via ReadBit, which pulls bytes from the stream most significant bit first, and stops at the
 * first line whose prefix matches.
 */
#include "engine/streams/PdfJbig2HuffmanDecoder.h"

#include <algorithm>
#include <cstddef>

#include "engine/document/PdfStream.h"

namespace {

// Short names for the three rangeLength markers keep the table lines below compact.
constexpr int32_t L = kJbig2HuffmanLower;
constexpr int32_t O = kJbig2HuffmanOob;
constexpr int32_t E = kJbig2HuffmanEnd;

// Lines in the standard's order (lower-range, upper-range and out-of-band lines last); codes are assigned once.
PdfJbig2HuffmanTableEntry kB1[] = {{0, 1, 4, 0}, {16, 2, 8, 0}, {272, 3, 16, 0}, {65808, 3, 32, 0}, {0, 0, E, 0}};
// Fields are value, prefix length, range length and prefix, the prefix being filled in by
// BuildTable; here 0, 1 and 2 each have a code of their own, and the line with prefix length 6 is
// the out-of-band one.
PdfJbig2HuffmanTableEntry kB2[] = {{0, 1, 0, 0},  {1, 2, 0, 0},  {2, 3, 0, 0}, {3, 4, 3, 0},
                                   {11, 5, 6, 0}, {75, 6, 32, 0}, {0, 6, O, 0}, {0, 0, E, 0}};
// Sorted, the lengths 1, 2, 3, 4, 5, 6, 7, 8, 8 get codes 0, 10, 110, 1110, 11110, 111110,
// 1111110, 11111110 and 11111111, so the lower-range line, listed after the line for -256, gets
// all ones.
PdfJbig2HuffmanTableEntry kB3[] = {{-256, 8, 8, 0}, {0, 1, 0, 0},    {1, 2, 0, 0},   {2, 3, 0, 0}, {3, 4, 3, 0},
                                   {11, 5, 6, 0},   {-257, 8, L, 0}, {75, 7, 32, 0}, {0, 6, O, 0}, {0, 0, E, 0}};
PdfJbig2HuffmanTableEntry kB4[] = {{1, 1, 0, 0},  {2, 2, 0, 0},   {3, 3, 0, 0},
                                   {4, 4, 3, 0},  {12, 5, 6, 0},  {76, 5, 32, 0}, {0, 0, E, 0}};
PdfJbig2HuffmanTableEntry kB5[] = {{-255, 7, 8, 0}, {1, 1, 0, 0},  {2, 2, 0, 0},    {3, 3, 0, 0}, {4, 4, 3, 0},
                                   {12, 5, 6, 0},   {-256, 7, L, 0}, {76, 6, 32, 0}, {0, 0, E, 0}};
PdfJbig2HuffmanTableEntry kB6[] = {{-2048, 5, 10, 0}, {-1024, 4, 9, 0}, {-512, 4, 8, 0}, {-256, 4, 7, 0},
                                   {-128, 5, 6, 0},   {-64, 5, 5, 0},   {-32, 4, 5, 0},  {0, 2, 7, 0},
                                   {128, 3, 7, 0},    {256, 3, 8, 0},   {512, 4, 9, 0},  {1024, 4, 10, 0},
                                   {-2049, 6, L, 0},  {2048, 6, 32, 0}, {0, 0, E, 0}};
PdfJbig2HuffmanTableEntry kB7[] = {{-1024, 4, 9, 0}, {-512, 3, 8, 0},  {-256, 4, 7, 0}, {-128, 5, 6, 0},
                                   {-64, 5, 5, 0},   {-32, 4, 5, 0},   {0, 4, 5, 0},    {32, 5, 5, 0},
                                   {64, 5, 6, 0},    {128, 4, 7, 0},   {256, 3, 8, 0},  {512, 3, 9, 0},
                                   {1024, 3, 10, 0}, {-1025, 5, L, 0}, {2048, 5, 32, 0}, {0, 0, E, 0}};
PdfJbig2HuffmanTableEntry kB8[] = {{-15, 8, 3, 0},  {-7, 9, 1, 0},   {-5, 8, 1, 0},   {-3, 9, 0, 0},  {-2, 7, 0, 0},
                                   {-1, 4, 0, 0},   {0, 2, 1, 0},    {2, 5, 0, 0},    {3, 6, 0, 0},   {4, 3, 4, 0},
                                   {20, 6, 1, 0},   {22, 4, 4, 0},   {38, 4, 5, 0},   {70, 5, 6, 0},  {134, 5, 7, 0},
                                   {262, 6, 7, 0},  {390, 7, 8, 0},  {646, 6, 10, 0}, {-16, 9, L, 0}, {1670, 9, 32, 0},
                                   {0, 2, O, 0},    {0, 0, E, 0}};
PdfJbig2HuffmanTableEntry kB9[] = {
    {-31, 8, 4, 0},  {-15, 9, 2, 0},  {-11, 8, 2, 0},  {-7, 9, 1, 0},   {-5, 7, 1, 0},   {-3, 4, 1, 0},
    {-1, 3, 1, 0},   {1, 3, 1, 0},    {3, 5, 1, 0},    {5, 6, 1, 0},    {7, 3, 5, 0},    {39, 6, 2, 0},
    {43, 4, 5, 0},   {75, 4, 6, 0},   {139, 5, 7, 0},  {267, 5, 8, 0},  {523, 6, 8, 0},  {779, 7, 9, 0},
    {1291, 6, 11, 0}, {-32, 9, L, 0}, {3339, 9, 32, 0}, {0, 2, O, 0},   {0, 0, E, 0}};
PdfJbig2HuffmanTableEntry kB10[] = {
    {-21, 7, 4, 0},  {-5, 8, 0, 0},   {-4, 7, 0, 0},    {-3, 5, 0, 0},    {-2, 2, 2, 0},   {2, 5, 0, 0},
    {3, 6, 0, 0},    {4, 7, 0, 0},    {5, 8, 0, 0},     {6, 2, 6, 0},     {70, 5, 5, 0},   {102, 6, 5, 0},
    {134, 6, 6, 0},  {198, 6, 7, 0},  {326, 6, 8, 0},   {582, 6, 9, 0},   {1094, 6, 10, 0}, {2118, 7, 11, 0},
    {-22, 8, L, 0},  {4166, 8, 32, 0}, {0, 2, O, 0},    {0, 0, E, 0}};
PdfJbig2HuffmanTableEntry kB11[] = {{1, 1, 0, 0},  {2, 2, 1, 0},  {4, 4, 0, 0},  {5, 4, 1, 0},   {7, 5, 1, 0},
                                    {9, 5, 2, 0},  {13, 6, 2, 0}, {17, 7, 2, 0}, {21, 7, 3, 0},  {29, 7, 4, 0},
                                    {45, 7, 5, 0}, {77, 7, 6, 0}, {141, 7, 32, 0}, {0, 0, E, 0}};
PdfJbig2HuffmanTableEntry kB12[] = {{1, 1, 0, 0},  {2, 2, 0, 0},  {3, 3, 1, 0},  {5, 5, 0, 0},  {6, 5, 1, 0},
                                    {8, 6, 1, 0},  {10, 7, 0, 0}, {11, 7, 1, 0}, {13, 7, 2, 0}, {17, 7, 3, 0},
                                    {25, 7, 4, 0}, {41, 8, 5, 0}, {73, 8, 32, 0}, {0, 0, E, 0}};
PdfJbig2HuffmanTableEntry kB13[] = {{1, 1, 0, 0},  {2, 3, 0, 0},  {3, 4, 0, 0},  {4, 5, 0, 0},   {5, 4, 1, 0},
                                    {7, 3, 3, 0},  {15, 6, 1, 0}, {17, 6, 2, 0}, {21, 6, 3, 0},  {29, 6, 4, 0},
                                    {45, 6, 5, 0}, {77, 7, 6, 0}, {141, 7, 32, 0}, {0, 0, E, 0}};
// Every line has range 0, so each of the five codes stands for one exact value.
PdfJbig2HuffmanTableEntry kB14[] = {{-2, 3, 0, 0}, {-1, 3, 0, 0}, {0, 1, 0, 0}, {1, 3, 0, 0}, {2, 3, 0, 0}, {0, 0, E, 0}};
PdfJbig2HuffmanTableEntry kB15[] = {{-24, 7, 4, 0}, {-8, 6, 2, 0}, {-4, 5, 1, 0}, {-2, 4, 0, 0},  {-1, 3, 0, 0},
                                    {0, 1, 0, 0},   {1, 3, 0, 0},  {2, 4, 0, 0},  {3, 5, 1, 0},   {5, 6, 2, 0},
                                    {9, 7, 4, 0},   {-25, 7, L, 0}, {25, 7, 32, 0}, {0, 0, E, 0}};

// Assigns codes to a standard table in place and returns it; N - 1 leaves the end line out of the
// count, and BuildTable rewrites that last slot as the end line.
template <size_t N>
PdfJbig2HuffmanTableEntry* Built(PdfJbig2HuffmanTableEntry (&table)[N]) {
  PdfJbig2HuffmanDecoder::BuildTable(table, static_cast<int>(N) - 1);
  return table;
}

// Slot 0 stays null so that tables[n] is table B.n.
struct StandardTables {
  const PdfJbig2HuffmanTableEntry* tables[16];
  StandardTables()
      : tables{nullptr,     Built(kB1),  Built(kB2),  Built(kB3),  Built(kB4),  Built(kB5),
               Built(kB6),  Built(kB7),  Built(kB8),  Built(kB9),  Built(kB10), Built(kB11),
               Built(kB12), Built(kB13), Built(kB14), Built(kB15)} {}
};

}  // namespace

const PdfJbig2HuffmanTableEntry* Jbig2StandardTable(int n) {
  // A function-local static: the tables are built on the first call only, and the language makes
  // that first initialization happen once even across threads.
  static const StandardTables standard;
  return n >= 1 && n <= 15 ? standard.tables[n] : nullptr;
}

// A used-up byte is replaced by the next one; past the end of the data, or with no stream, the
// byte reads as 0xFF. byteCounter_ counts every fetched byte, padding ones included.
int PdfJbig2HuffmanDecoder::ReadBit() {
  if (bitsLeft_ == 0) {
    const int c = stream_ ? stream_->ReadChar() : -1;
    buffer_ = c < 0 ? 0xFF : c;
    ++byteCounter_;
    bitsLeft_ = 8;
  }
  --bitsLeft_;
  return (buffer_ >> bitsLeft_) & 1;
}

// Accumulates bits most significant first; an n of 0 or less gives 0.
uint32_t PdfJbig2HuffmanDecoder::ReadBits(int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | static_cast<uint32_t>(ReadBit());
  return v;
}

// Relies on BuildTable's order: lines come by nondecreasing prefix length, so the code grows one
// bit at a time only when a longer line is reached, and each line is compared with exactly as many
// bits as its prefix has. Bits read for a code that matches nothing are not given back.
bool PdfJbig2HuffmanDecoder::DecodeInt(int* out, const PdfJbig2HuffmanTableEntry* table) {
  uint32_t code = 0;
  uint32_t length = 0;
  for (int i = 0; table[i].rangeLength != kJbig2HuffmanEnd; ++i) {
    while (length < table[i].prefixLength) {
      code = (code << 1) | static_cast<uint32_t>(ReadBit());
      ++length;
    }
    if (code != table[i].prefix) continue;
    // With B.1, bits 10 then 00000101 match the line for 16 and give 16 + 5 = 21.
    const int32_t range = table[i].rangeLength;
    // An out-of-band match returns false and leaves *out untouched, as does reaching the end line.
    if (range == kJbig2HuffmanOob) return false;
    // Unsigned arithmetic makes overflow wrap; in B.3, the lower-range value -257 with extra bits
    // 3 gives -260.
    if (range == kJbig2HuffmanLower) {
      *out = static_cast<int>(static_cast<uint32_t>(table[i].value) - ReadBits(32));
    } else if (range > 0) {
      *out = static_cast<int>(static_cast<uint32_t>(table[i].value) + ReadBits(range > 32 ? 32 : range));
    } else {
      *out = table[i].value;
    }
    return true;
  }
  return false;
}

// The array needs count + 1 slots, since the end line is written right after the kept lines.
void PdfJbig2HuffmanDecoder::BuildTable(PdfJbig2HuffmanTableEntry* table, int count) {
  // A stable sort by prefix length; the lines of length 0 go last and are dropped. A sort in n log n steps:
  // a code table segment may hold tens of thousands of lines.
  std::stable_sort(table, table + count, [](const PdfJbig2HuffmanTableEntry& a, const PdfJbig2HuffmanTableEntry& b) {
    // Puts nonzero lengths before zero ones and shorter before longer; being stable, it keeps
    // lines of equal length in their listed order, which decides their codes.
    return a.prefixLength != 0 && (b.prefixLength == 0 || a.prefixLength < b.prefixLength);
  });
  while (count > 0 && table[count - 1].prefixLength == 0) --count;
  // If every line had length 0, the end line lands in slot 0 and DecodeInt matches nothing.
  table[count] = PdfJbig2HuffmanTableEntry{0, 0, kJbig2HuffmanEnd, 0};
  // Canonical codes: the first line gets 0, each next one the previous code plus one, shifted left
  // by the growth in length; for B.1 this gives 0, 10, 110 and 111.
  uint32_t code = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      const uint32_t shift = table[i].prefixLength - table[i - 1].prefixLength;
      code = shift < 32 ? (code + 1) << shift : 0;  // codes longer than 32 bits cannot be told apart anyway
    }
    table[i].prefix = code;
  }
}
