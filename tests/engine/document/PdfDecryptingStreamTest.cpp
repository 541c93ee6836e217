// The decrypting stage: RC4 and AES-CBC over a memory source, the AES padding and truncation rules, mixed
// reading styles. Real encrypted files are read through it in PdfEncryptedDocumentTest.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SecurityTestSupport.h"
#include "SyntaxTestSupport.h"
#include "engine/document/PdfAes.h"
#include "engine/document/PdfDecryptingStream.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfRc4.h"

using securitytest::Pattern;
using securitytest::ToHex;

namespace {

const std::vector<uint8_t> kFileKey16 = Pattern(16, 11);
const std::vector<uint8_t> kFileKey32 = Pattern(32, 12);

// The stage over a memory stream on data (which must outlive it), reset and ready.
std::unique_ptr<PdfDecryptingStream> Open(const std::vector<uint8_t>& data, PdfCryptAlgorithm algorithm,
                                          int32_t num = 7, int32_t gen = 0) {
  const std::vector<uint8_t>& fileKey = algorithm == PdfCryptAlgorithm::kAes256 ? kFileKey32 : kFileKey16;
  auto* source = new PdfMemoryStream(data.data(), 0, static_cast<int>(data.size()), nullptr);
  auto stage = std::make_unique<PdfDecryptingStream>(source, fileKey.data(), algorithm,
                                                     static_cast<int32_t>(fileKey.size()), num, gen);
  stage->Reset();
  return stage;
}

std::vector<uint8_t> ReadAllByChar(PdfStream* s) {
  std::vector<uint8_t> out;
  for (int c; (c = s->ReadChar()) >= 0;) out.push_back(static_cast<uint8_t>(c));
  return out;
}

// CBC encryption computed backwards through the inverse cipher: the last ciphertext block is arbitrary, each
// earlier block (and finally the IV) is what makes the following block decrypt to the wanted plaintext.
// Returns IV followed by the ciphertext; plain must be whole blocks.
std::vector<uint8_t> AesEncrypt(PdfCryptAlgorithm algorithm, int32_t num, const std::vector<uint8_t>& plain) {
  uint8_t key[kPdfMaxKeyLength];
  const std::vector<uint8_t>& fileKey = algorithm == PdfCryptAlgorithm::kAes256 ? kFileKey32 : kFileKey16;
  ComputeObjectKey(fileKey.data(), static_cast<int32_t>(fileKey.size()), algorithm, num, 0, key);
  PdfAesState aes;
  if (algorithm == PdfCryptAlgorithm::kAes128) Aes128InitDecrypt(&aes, key);
  else Aes256InitDecrypt(&aes, key);
  size_t blocks = plain.size() / 16;
  std::vector<uint8_t> out(16 * (blocks + 1));
  std::vector<uint8_t> last = Pattern(16, 77);
  std::memcpy(out.data() + 16 * blocks, last.data(), 16);
  for (size_t b = blocks; b > 0; --b) {
    uint8_t decrypted[16];
    AesInverseCipher(&aes, out.data() + 16 * b, decrypted);
    for (int i = 0; i < 16; ++i) out[16 * (b - 1) + i] = decrypted[i] ^ plain[16 * (b - 1) + i];
  }
  return out;
}

// Plaintext with the standard padding: 1 to 16 bytes, each holding the count.
std::vector<uint8_t> Padded(std::vector<uint8_t> data) {
  size_t pad = 16 - data.size() % 16;
  data.insert(data.end(), pad, static_cast<uint8_t>(pad));
  return data;
}

}  // namespace

TEST(PdfDecryptingStreamTest, Rc4UsesTheObjectKeyAndRestartsOnReset) {
  std::vector<uint8_t> data = Pattern(1000, 3);
  auto stage = Open(data, PdfCryptAlgorithm::kRc4, 12, 1);
  EXPECT_EQ(stage->GetObjectKeyLength(), 16);  // 16-byte file key + 5, cut to 16
  std::vector<uint8_t> expected = data;
  PdfRc4State rc4;
  Rc4Init(stage->GetObjectKey(), 16, &rc4);
  Rc4CryptBlock(&rc4, expected.data(), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(syntaxtest::ReadToEnd(stage.get()), expected);
  stage->Reset();
  EXPECT_EQ(ReadAllByChar(stage.get()), expected);

  // A 5-byte file key gives 10-byte object keys.
  auto* source = new PdfMemoryStream(data.data(), 0, 10, nullptr);
  PdfDecryptingStream short5(source, kFileKey16.data(), PdfCryptAlgorithm::kRc4, 5, 12, 1);
  EXPECT_EQ(short5.GetObjectKeyLength(), 10);
}

TEST(PdfDecryptingStreamTest, AesRoundTripsPaddedData) {
  for (PdfCryptAlgorithm algorithm : {PdfCryptAlgorithm::kAes128, PdfCryptAlgorithm::kAes256}) {
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 300u}) {
      std::vector<uint8_t> plain = Pattern(n, static_cast<uint32_t>(n));
      std::vector<uint8_t> cipher = AesEncrypt(algorithm, 5, Padded(plain));
      auto stage = Open(cipher, algorithm, 5);
      EXPECT_EQ(ToHex(syntaxtest::ReadToEnd(stage.get())), ToHex(plain)) << n;
      stage->Reset();
      EXPECT_EQ(ToHex(ReadAllByChar(stage.get())), ToHex(plain)) << n;
    }
  }
}

// The last block's final byte counts the padding; 0 or above 16 drops the whole block.
TEST(PdfDecryptingStreamTest, AesPaddingOfTheLastBlock) {
  std::vector<uint8_t> first = Pattern(16, 1);
  struct {
    uint8_t padByte;
    size_t keptOfLastBlock;
  } cases[] = {{0x04, 12}, {0x01, 15}, {0x10, 0}, {0x00, 0}, {0x11, 0}, {0xff, 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> plain = first;
    std::vector<uint8_t> last = Pattern(16, 2);
    last[15] = c.padByte;
    plain.insert(plain.end(), last.begin(), last.end());
    std::vector<uint8_t> cipher = AesEncrypt(PdfCryptAlgorithm::kAes128, 9, plain);
    auto stage = Open(cipher, PdfCryptAlgorithm::kAes128, 9);
    std::vector<uint8_t> expected(plain.begin(), plain.begin() + 16 + static_cast<long>(c.keptOfLastBlock));
    EXPECT_EQ(ToHex(syntaxtest::ReadToEnd(stage.get())), ToHex(expected)) << int(c.padByte);
  }
}

// Short and ragged data ends the stream early and never reads outside the buffer (ASan watches the heap
// copy of the exact length).
TEST(PdfDecryptingStreamTest, AesTruncatedData) {
  std::vector<uint8_t> plain = Pattern(48, 4);
  std::vector<uint8_t> cipher = AesEncrypt(PdfCryptAlgorithm::kAes128, 3, plain);  // IV + 3 blocks, no padding
  for (size_t length = 0; length <= cipher.size(); ++length) {
    std::vector<uint8_t> data(cipher.begin(), cipher.begin() + static_cast<long>(length));
    auto stage = Open(data, PdfCryptAlgorithm::kAes128, 3);
    std::vector<uint8_t> got = syntaxtest::ReadToEnd(stage.get());
    size_t blocks = length < 16 ? 0 : (length - 16) / 16;
    if (length < 32) {
      EXPECT_TRUE(got.empty()) << length;  // IV only, or less
    } else if ((length - 16) % 16 != 0) {
      // Ends at the last whole block, which is not known to be last and keeps its bytes.
      EXPECT_EQ(ToHex(got), ToHex(std::vector<uint8_t>(plain.begin(), plain.begin() + 16 * static_cast<long>(blocks))))
          << length;
    } else {
      // Whole blocks: the last one is read as padded; its final byte here is arbitrary data.
      uint8_t count = plain[16 * blocks - 1];
      size_t kept = (count == 0 || count > 16) ? 0 : 16 - count;
      EXPECT_EQ(got.size(), 16 * (blocks - 1) + kept) << length;
    }
  }
}

// ReadChar, PeekChar and ReadBlock in any mixture see one sequence of bytes.
TEST(PdfDecryptingStreamTest, MixedReadsAgree) {
  std::vector<uint8_t> rc4Data = Pattern(777, 8);
  std::vector<uint8_t> aesData = AesEncrypt(PdfCryptAlgorithm::kAes256, 2, Padded(Pattern(777, 8)));
  for (auto [data, algorithm] : {std::pair{&rc4Data, PdfCryptAlgorithm::kRc4},
                                 std::pair{&aesData, PdfCryptAlgorithm::kAes256}}) {
    auto whole = Open(*data, algorithm, 2);
    std::vector<uint8_t> expected = syntaxtest::ReadToEnd(whole.get());
    ASSERT_EQ(expected.size(), 777u);
    auto stage = Open(*data, algorithm, 2);
    std::vector<uint8_t> got;
    uint32_t step = 0;
    for (;;) {
      step = step * 1664525u + 1013904223u;
      int choice = static_cast<int>(step >> 28) % 3;
      if (choice == 0) {
        int peeked = stage->PeekChar();
        int c = stage->ReadChar();
        ASSERT_EQ(peeked, c);
        if (c < 0) break;
        got.push_back(static_cast<uint8_t>(c));
      } else {
        uint8_t buffer[40];
        int want = 1 + static_cast<int>((step >> 8) % 40);
        int n = stage->ReadBlock(buffer, want);
        got.insert(got.end(), buffer, buffer + n);
        if (n < want) break;
      }
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(stage->ReadChar(), -1);
    EXPECT_EQ(stage->PeekChar(), -1);
  }
}

TEST(PdfDecryptingStreamTest, ForwardsAndAnswersLikeAFilter) {
  std::vector<uint8_t> data = Pattern(10);
  auto stage = Open(data, PdfCryptAlgorithm::kRc4);
  EXPECT_EQ(stage->GetKind(), kOther);
  EXPECT_EQ(stage->GetUnfilteredStream(), stage.get());
  ASSERT_NE(stage->GetWrappedStream(), nullptr);
  EXPECT_EQ(stage->GetSourceStream(), stage->GetWrappedStream());
  EXPECT_EQ(stage->IsBinary(true), true);
  EXPECT_EQ(stage->IsEncoder(), 0);
  EXPECT_EQ(stage->ReadRawChar(), -1);
  EXPECT_EQ(stage->GetDictionary(), nullptr);
}
