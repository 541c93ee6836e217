#include "engine/document/PdfAes.h"

#include <cstring>

namespace {

// The tables are computed at compile time from the field arithmetic rather than typed in, so a mistyped
// entry cannot hide in them; the known-answer tests check the result.
constexpr uint8_t GfDouble(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

constexpr uint8_t GfMultiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b; b >>= 1, a = GfDouble(a)) {
    if (b & 1) product ^= a;
  }
  return product;
}

constexpr uint8_t RotateByteLeft(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

struct AesTables {
  uint8_t sbox[256];
  uint8_t inverseSbox[256];
  // InvSubBytes and InvMixColumns of one byte in each of the four row positions, one word each.
  uint32_t decrypt[4][256];
};

constexpr AesTables MakeTables() {
  AesTables t{};
  // Walk the multiplicative group with generator 3 and its inverse together: q is always 1/p.
  uint8_t p = 1, q = 1;
  do {
    p = static_cast<uint8_t>(p ^ GfDouble(p));  // p * 3
    q = static_cast<uint8_t>(q ^ (q << 1));     // q / 3
    q = static_cast<uint8_t>(q ^ (q << 2));
    q = static_cast<uint8_t>(q ^ (q << 4));
    if (q & 0x80) q ^= 0x09;
    uint8_t s = static_cast<uint8_t>(q ^ RotateByteLeft(q, 1) ^ RotateByteLeft(q, 2) ^ RotateByteLeft(q, 3) ^
                                     RotateByteLeft(q, 4) ^ 0x63);
    t.sbox[p] = s;
  } while (p != 1);
  t.sbox[0] = 0x63;
  for (int i = 0; i < 256; ++i) t.inverseSbox[t.sbox[i]] = static_cast<uint8_t>(i);
  for (int i = 0; i < 256; ++i) {
    uint8_t si = t.inverseSbox[i];
    uint32_t word = static_cast<uint32_t>(GfMultiply(si, 0x0e)) << 24 |
                    static_cast<uint32_t>(GfMultiply(si, 0x09)) << 16 |
                    static_cast<uint32_t>(GfMultiply(si, 0x0d)) << 8 | GfMultiply(si, 0x0b);
    for (int r = 0; r < 4; ++r) {
      t.decrypt[r][i] = word;
      word = (word >> 8) | (word << 24);
    }
  }
  return t;
}

constexpr AesTables kTables = MakeTables();

inline uint32_t LoadBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

inline void StoreBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline uint32_t SubWord(uint32_t w) {
  return static_cast<uint32_t>(kTables.sbox[w >> 24]) << 24 | static_cast<uint32_t>(kTables.sbox[(w >> 16) & 255]) << 16 |
         static_cast<uint32_t>(kTables.sbox[(w >> 8) & 255]) << 8 | kTables.sbox[w & 255];
}

// InvMixColumns of one round-key word: the decryption tables undo the S-box, so apply it first.
inline uint32_t InverseMixWord(uint32_t w) {
  return kTables.decrypt[0][kTables.sbox[w >> 24]] ^ kTables.decrypt[1][kTables.sbox[(w >> 16) & 255]] ^
         kTables.decrypt[2][kTables.sbox[(w >> 8) & 255]] ^ kTables.decrypt[3][kTables.sbox[w & 255]];
}

// The encryption key schedule, then rearranged for the equivalent inverse cipher: round keys in reverse
// order, the inner ones passed through InvMixColumns.
void ExpandKey(PdfAesState* state, const uint8_t* key, int keyWords) {
  int rounds = keyWords + 6;
  int total = 4 * (rounds + 1);
  uint32_t w[60];
  for (int i = 0; i < keyWords; ++i) w[i] = LoadBig32(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = keyWords; i < total; ++i) {
    uint32_t temp = w[i - 1];
    if (i % keyWords == 0) {
      temp = SubWord((temp << 8) | (temp >> 24)) ^ (static_cast<uint32_t>(rcon) << 24);
      rcon = GfDouble(rcon);
    } else if (keyWords > 6 && i % keyWords == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - keyWords] ^ temp;
  }
  for (int round = 0; round <= rounds; ++round) {
    for (int j = 0; j < 4; ++j) {
      uint32_t word = w[4 * (rounds - round) + j];
      state->roundKeys[4 * round + j] = (round == 0 || round == rounds) ? word : InverseMixWord(word);
    }
  }
  state->rounds = rounds;
  state->position = 16;
}

}  // namespace

void Aes128InitDecrypt(PdfAesState* state, const uint8_t key[16]) { ExpandKey(state, key, 4); }

void Aes256InitDecrypt(PdfAesState* state, const uint8_t key[32]) { ExpandKey(state, key, 8); }

void AesInverseCipher(const PdfAesState* state, const uint8_t input[16], uint8_t output[16]) {
  const uint32_t* k = state->roundKeys;
  const auto& d = kTables.decrypt;
  uint32_t s0 = LoadBig32(input) ^ k[0];
  uint32_t s1 = LoadBig32(input + 4) ^ k[1];
  uint32_t s2 = LoadBig32(input + 8) ^ k[2];
  uint32_t s3 = LoadBig32(input + 12) ^ k[3];
  for (int round = 1; round < state->rounds; ++round) {
    k += 4;
    uint32_t t0 = d[0][s0 >> 24] ^ d[1][(s3 >> 16) & 255] ^ d[2][(s2 >> 8) & 255] ^ d[3][s1 & 255] ^ k[0];
    uint32_t t1 = d[0][s1 >> 24] ^ d[1][(s0 >> 16) & 255] ^ d[2][(s3 >> 8) & 255] ^ d[3][s2 & 255] ^ k[1];
    uint32_t t2 = d[0][s2 >> 24] ^ d[1][(s1 >> 16) & 255] ^ d[2][(s0 >> 8) & 255] ^ d[3][s3 & 255] ^ k[2];
    uint32_t t3 = d[0][s3 >> 24] ^ d[1][(s2 >> 16) & 255] ^ d[2][(s1 >> 8) & 255] ^ d[3][s0 & 255] ^ k[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  k += 4;
  const uint8_t* inv = kTables.inverseSbox;
  auto last = [inv](uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
    return static_cast<uint32_t>(inv[a >> 24]) << 24 | static_cast<uint32_t>(inv[(b >> 16) & 255]) << 16 |
           static_cast<uint32_t>(inv[(c >> 8) & 255]) << 8 | inv[e & 255];
  };
  StoreBig32(output, last(s0, s3, s2, s1) ^ k[0]);
  StoreBig32(output + 4, last(s1, s0, s3, s2) ^ k[1]);
  StoreBig32(output + 8, last(s2, s1, s0, s3) ^ k[2]);
  StoreBig32(output + 12, last(s3, s2, s1, s0) ^ k[3]);
}

void AesDecryptBlock(PdfAesState* state, const uint8_t input[16], bool last) {
  uint8_t block[16];
  AesInverseCipher(state, input, block);
  for (int i = 0; i < 16; ++i) state->plain[i] = block[i] ^ state->previous[i];
  std::memmove(state->previous, input, 16);
  state->position = 0;
  if (last) {
    int count = state->plain[15];
    if (count == 0 || count > 16) count = 16;
    // Keep the first 16 - count bytes, placed so that reading from position count yields exactly them.
    std::memmove(state->plain + count, state->plain, static_cast<size_t>(16 - count));
    state->position = count;
  }
}
