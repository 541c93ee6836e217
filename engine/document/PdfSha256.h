// SHA-256 message digest (FIPS 180-2). Revision 5 of the standard security handler checks passwords and
// derives the key that unwraps the AES-256 file key with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/document/PdfBlockDigest.h"

class PdfSha256 : public PdfBlockDigest<PdfSha256> {
 public:
  PdfSha256() { Start(); }
  // Starts a new digest.
  void Start();
  void Update(const uint8_t* data, size_t length) { UpdateBlocks(data, length); }
  // Writes the 32-byte digest; the object must be started again before further use.
  void Finish(uint8_t digest[32]);

 private:
  friend class PdfBlockDigest<PdfSha256>;
  void Compress(const uint8_t block[64]);

  uint32_t state_[8];
};

// SHA-256 of length bytes (a negative length hashes nothing).
void Sha256Digest(const uint8_t* data, int32_t length, uint8_t digest[32]);
