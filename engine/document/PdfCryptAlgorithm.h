// The cipher that decrypts the strings and streams of an encrypted document, chosen by the security handler
// and handed through the cross-reference table and the object parser to the decrypting stream.
#pragma once

#include <cstdint>

enum class PdfCryptAlgorithm : int32_t {
  kRc4 = 0,
  kAes128 = 1,
  kAes256 = 2,
};
