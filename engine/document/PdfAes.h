// AES decryption (FIPS-197) with 128- and 256-bit keys in CBC mode, as the standard security handler uses it
// for AES-128 and AES-256 documents. The state carries the CBC chaining block and one plaintext block, so a
// stream can hand out decrypted bytes one block at a time. The engine never encrypts.
#pragma once

#include <cstdint>

struct PdfAesState {
  uint32_t roundKeys[60];  // decryption round keys, first round first (4 words per round)
  int32_t rounds;          // 10 for 128-bit keys, 14 for 256-bit keys
  uint8_t previous[16];    // the previous ciphertext block: the CBC chaining value (the IV at the start)
  uint8_t plain[16];       // the last decrypted block
  int32_t position;        // read position in plain: 0 to 16, 16 meaning nothing left
};

// Key expansion for decryption. The chaining block is left alone (the caller sets the IV) and the plaintext
// block is empty.
void Aes128InitDecrypt(PdfAesState* state, const uint8_t key[16]);
void Aes256InitDecrypt(PdfAesState* state, const uint8_t key[32]);

// Decrypts one CBC block into state->plain and makes input the next chaining block; position becomes 0.
// With last set, the final byte is a padding count c (0 or above 16 taken as 16) and only the first 16 - c
// bytes remain to be read: they are moved to the end of the block and position becomes c.
void AesDecryptBlock(PdfAesState* state, const uint8_t input[16], bool last);
inline void Aes128DecryptBlock(PdfAesState* state, const uint8_t input[16], bool last) {
  AesDecryptBlock(state, input, last);
}
inline void Aes256DecryptBlock(PdfAesState* state, const uint8_t input[16], bool last) {
  AesDecryptBlock(state, input, last);
}

// The bare inverse cipher of one block (no chaining), for known-answer checks.
void AesInverseCipher(const PdfAesState* state, const uint8_t input[16], uint8_t output[16]);
