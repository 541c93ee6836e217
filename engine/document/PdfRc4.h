// RC4 stream cipher state and operations: revisions 2 to 4 of the standard security handler decrypt strings,
// streams and the O and U keys with it. Encryption and decryption are the same operation.
#pragma once

#include <cstdint>

struct PdfRc4State {
  uint8_t s[256];  // the permutation
  uint8_t x;
  uint8_t y;
};

// The standard key schedule with the key repeated cyclically; x and y start at 0. A key of length 0 or less
// has no bytes to repeat: the permutation is left as the identity (callers refuse such keys before this).
void Rc4Init(const uint8_t* key, int32_t keyLength, PdfRc4State* state);

// The next keystream byte of the permutation s with indices x and y (advanced in place).
inline uint8_t Rc4NextKeyByte(uint8_t* s, uint8_t& x, uint8_t& y) {
  x = static_cast<uint8_t>(x + 1);
  uint8_t sx = s[x];
  y = static_cast<uint8_t>(y + sx);
  uint8_t sy = s[y];
  s[x] = sy;
  s[y] = sx;
  return s[static_cast<uint8_t>(sx + sy)];
}

// One byte through the cipher (XOR with the next keystream byte).
inline uint8_t Rc4Crypt(PdfRc4State* state, uint8_t byte) { return byte ^ Rc4NextKeyByte(state->s, state->x, state->y); }

// length bytes through the cipher in place.
void Rc4CryptBlock(PdfRc4State* state, uint8_t* data, int32_t length);
