// MD5 message digest (RFC 1321). The standard security handler derives RC4 and AES-128 keys with it; it is
// never used to protect anything, only to reproduce the keys a PDF writer made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/document/PdfBlockDigest.h"

class PdfMd5 : public PdfBlockDigest<PdfMd5> {
 public:
  PdfMd5() { Start(); }
  // Starts a new digest.
  void Start();
  void Update(const uint8_t* data, size_t length) { UpdateBlocks(data, length); }
  // Writes the 16-byte digest; the object must be started again before further use.
  void Finish(uint8_t digest[16]);

 private:
  friend class PdfBlockDigest<PdfMd5>;
  void Compress(const uint8_t block[64]);

  uint32_t state_[4];
};

// MD5 of length bytes (a negative length hashes nothing).
void Md5Digest(const uint8_t* data, int32_t length, uint8_t digest[16]);
