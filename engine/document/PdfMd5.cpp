/*
 * Computes MD5 digests. Start loads the four state words, and the PdfBlockDigest base collects
 * Update's bytes into 64-byte blocks, handing each one to Compress. Finish has the base complete
 * the last blocks, then writes the state out as 16 bytes. Md5Digest runs that whole sequence over
 * one buffer.
 */
#include "engine/document/PdfMd5.h"


namespace {

// n is always a kShift value between 4 and 23, so neither shift is by 0 or 32.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Message words and digest bytes are little-endian, whatever the host's byte order.
inline uint32_t LoadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreLittle32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The sine-derived constants of the 64 steps and the per-round rotations.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Row r holds the rotations of round r; step i uses row i >> 4 and column i & 3, so each round
// repeats its four rotations.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void PdfMd5::Start() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  StartBlocks();
}

void PdfMd5::Compress(const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = LoadLittle32(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each group of 16 steps has its own mixing function and order of message words: i = 17 takes
    // word (5*17+1)&15 = 6, i = 33 takes (3*33+5)&15 = 8, and i = 49 takes (7*49)&15 = 7.
    switch (i >> 4) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        g = (5 * i + 1) & 15;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) & 15;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) & 15;
        break;
    }
    uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i >> 4][i & 3]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding to the old state, modulo 2^32, chains this block onto all earlier ones.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void PdfMd5::Finish(uint8_t digest[16]) {
  FinishBlocks(false);
  for (int i = 0; i < 4; ++i) StoreLittle32(digest + 4 * i, state_[i]);
}

void Md5Digest(const uint8_t* data, int32_t length, uint8_t digest[16]) {
  PdfMd5 md5;
  // A zero or negative length skips Update, so data may then be null, and the result is the digest
  // of no bytes.
  if (length > 0) md5.Update(data, static_cast<size_t>(length));
  md5.Finish(digest);
}
