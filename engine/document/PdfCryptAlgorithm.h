// The cipher an encrypted document's strings and streams are decrypted with, handed from the security handler
// through the cross-reference table and the object parser to the decrypting stream.
#pragma once

#include <cstdint>

enum class PdfCryptAlgorithm : int32_t {
  kRc4 = 0,
  kAes128 = 1,
  kAes256 = 2,
};
