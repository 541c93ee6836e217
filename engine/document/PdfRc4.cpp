/*
 * Keys an RC4 permutation and runs bytes through it; s, x and y persist between calls, so blocks
 * must pass through in stream order.
 */
#include "engine/document/PdfRc4.h"

void Rc4Init(const uint8_t* key, int32_t keyLength, PdfRc4State* state) {
  for (int i = 0; i < 256; ++i) state->s[i] = static_cast<uint8_t>(i);
  state->x = 0;
  state->y = 0;
  if (keyLength <= 0) return;
  uint8_t j = 0;
  int32_t k = 0;
  for (int i = 0; i < 256; ++i) {
    uint8_t si = state->s[i];
    j = static_cast<uint8_t>(j + si + key[k]);
    state->s[i] = state->s[j];
    state->s[j] = si;
    // Repeats the key cyclically: with keyLength 5, key bytes 0 to 4 serve i = 0 to 4, then 5 to
    // 9, and so on.
    if (++k == keyLength) k = 0;
  }
}

void Rc4CryptBlock(PdfRc4State* state, uint8_t* data, int32_t length) {
  // Work on locals so the compiler keeps the indices in registers.
  uint8_t* s = state->s;
  uint8_t x = state->x;
  uint8_t y = state->y;
  for (int32_t i = 0; i < length; ++i) data[i] ^= Rc4NextKeyByte(s, x, y);
  state->x = x;
  state->y = y;
}
