// Key derivation on malformed input and the per-object keys. Derivation from real passwords is checked
// against qpdf's file keys through the security handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SecurityTestSupport.h"
#include "engine/document/PdfFileKey.h"
#include "engine/document/PdfMd5.h"

using securitytest::ToHex;

// Out-of-range inputs fail quietly instead of reading past the keys or keying RC4 with nothing.
TEST(PdfFileKeyTest, MalformedInputsFail) {
  std::vector<uint8_t> key32(32, 0x11), key48(48, 0x22), shortKey(31, 0x33);
  uint8_t fileKey[kPdfMaxKeyLength];
  bool owner = true;
  PdfBytes none;
  EXPECT_FALSE(ComputeFileKey(3, 0, key32, key32, none, none, -4, none, nullptr, nullptr, fileKey, true, &owner));
  EXPECT_FALSE(owner);  // cleared before anything is tried
  EXPECT_FALSE(ComputeFileKey(3, 17, key32, key32, none, none, -4, none, nullptr, nullptr, fileKey, true, &owner));
  EXPECT_FALSE(ComputeFileKey(3, 16, shortKey, key32, none, none, -4, none, nullptr, nullptr, fileKey, true, &owner));
  EXPECT_FALSE(ComputeFileKey(3, 16, key32, shortKey, none, none, -4, none, nullptr, nullptr, fileKey, true, &owner));
  EXPECT_FALSE(ComputeFileKey(4, 16, key32, key32, none, none, -4, none, nullptr, nullptr, fileKey, true, &owner));
  EXPECT_FALSE(ComputeFileKey(6, 32, key48, key48, key32, key32, -4, none, nullptr, nullptr, fileKey, true, &owner));
  PdfBytes empty;
  EXPECT_FALSE(ComputeFileKey(5, 32, key32, key48, key32, key32, -4, none, &empty, &empty, fileKey, true, &owner));
  EXPECT_FALSE(ComputeFileKey(5, 32, key48, key48, shortKey, key32, -4, none, &empty, &empty, fileKey, true, &owner));
}

TEST(PdfFileKeyTest, ObjectKeys) {
  const std::vector<uint8_t> fileKey = securitytest::Pattern(32, 5);
  uint8_t key[kPdfMaxKeyLength];
  // RC4: MD5 over the file key, 3 bytes of object number and 2 of generation, low-order first; n + 5 bytes
  // up to 16.
  for (int32_t n : {5, 10, 11, 16}) {
    std::vector<uint8_t> input(fileKey.begin(), fileKey.begin() + n);
    for (uint8_t b : {0x34, 0x12, 0x00, 0x07, 0x00}) input.push_back(b);
    uint8_t expected[16];
    Md5Digest(input.data(), static_cast<int32_t>(input.size()), expected);
    ASSERT_EQ(ComputeObjectKey(fileKey.data(), n, PdfCryptAlgorithm::kRc4, 0x1234, 7, key), std::min(n + 5, 16));
    EXPECT_EQ(ToHex(key, static_cast<size_t>(std::min(n + 5, 16))), ToHex(expected, static_cast<size_t>(std::min(n + 5, 16))));
  }
  // AES-128 appends the salt "sAlT" and keeps all 16 bytes; computed independently with hashlib:
  // md5(bytes(range(16)) + bytes([1, 0, 0, 0, 0]) + b"sAlT").
  std::vector<uint8_t> counting(16);
  for (int i = 0; i < 16; ++i) counting[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  ASSERT_EQ(ComputeObjectKey(counting.data(), 16, PdfCryptAlgorithm::kAes128, 1, 0, key), 16);
  EXPECT_EQ(ToHex(key, 16), "5f05543ad47ead8d1c367163b6716ddd");
  // AES-256 uses the file key itself for every object.
  ASSERT_EQ(ComputeObjectKey(fileKey.data(), 32, PdfCryptAlgorithm::kAes256, 99, 3, key), 32);
  EXPECT_EQ(ToHex(key, 32), ToHex(fileKey));
}
