// AES decryption against FIPS-197 and SP 800-38A, the CBC chaining and the padding rules of the last block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SecurityTestSupport.h"
#include "support/TestSupport.h"
#include "engine/document/PdfAes.h"

using securitytest::FromHex;
using securitytest::ToHex;

namespace {

void InitFor(PdfAesState* state, const std::vector<uint8_t>& key) {
  ASSERT_TRUE(key.size() == 16 || key.size() == 32);
  if (key.size() == 16) Aes128InitDecrypt(state, key.data());
  else Aes256InitDecrypt(state, key.data());
}

// CBC decryption of whole blocks without padding removal.
std::string CbcDecryptHex(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                          const std::vector<uint8_t>& ciphertext) {
  PdfAesState state;
  InitFor(&state, key);
  // Seeding the chaining value with the IV makes the first block decrypt to the inverse cipher's
  // output XORed with the IV; later blocks chain through state.previous inside AesDecryptBlock.
  std::memcpy(state.previous, iv.data(), 16);
  std::string out;
  // Only whole 16-byte blocks are decrypted, so a trailing partial block is ignored; with the
  // last-block flag false all 16 bytes of state.plain are kept and read before the next call
  // overwrites them.
  for (size_t i = 0; i + 16 <= ciphertext.size(); i += 16) {
    AesDecryptBlock(&state, ciphertext.data() + i, false);
    out += ToHex(state.plain, 16);
  }
  return out;
}

}  // namespace

TEST(PdfAesTest, Fips197InverseCipher) {
  struct {
    const char* key;
    const char* ciphertext;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  // Each case runs the bare inverse cipher on one block, with no chaining, and both key lengths
  // must recover the same plaintext block.
  for (const auto& c : cases) {
    PdfAesState state;
    InitFor(&state, FromHex(c.key));
    std::vector<uint8_t> in = FromHex(c.ciphertext);
    uint8_t out[16];
    AesInverseCipher(&state, in.data(), out);
    EXPECT_EQ(ToHex(out, 16), "00112233445566778899aabbccddeeff") << c.key;
  }
}

TEST(PdfAesTest, Sp80038aCbcDecryption) {
  const std::vector<uint8_t> iv = FromHex("000102030405060708090a0b0c0d0e0f");
  const std::string plaintext =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  // The 128-bit and 256-bit ciphertexts, under the same IV, must both decrypt to the same
  // four-block plaintext.
  EXPECT_EQ(CbcDecryptHex(FromHex("2b7e151628aed2a6abf7158809cf4f3c"), iv,
                          FromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                  "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7")),
            plaintext);
  EXPECT_EQ(CbcDecryptHex(FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"), iv,
                          FromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                  "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b")),
            plaintext);
}

// The last block keeps its first 16 - c bytes for a padding count c of 1 to 16; 0 or above 16 drops it all.
TEST(PdfAesTest, LastBlockPadding) {
  std::vector<uint8_t> key = FromHex("000102030405060708090a0b0c0d0e0f");
  for (int c : {1, 4, 15, 16, 0, 17, 255}) {
    // A zero ciphertext block, with the chaining value chosen so that it decrypts to 100..114 then c.
    PdfAesState state;
    Aes128InitDecrypt(&state, key.data());
    uint8_t cipher[16] = {};
    uint8_t raw[16];
    AesInverseCipher(&state, cipher, raw);
    uint8_t wanted[16];
    for (int i = 0; i < 15; ++i) wanted[i] = static_cast<uint8_t>(i + 100);
    wanted[15] = static_cast<uint8_t>(c);
    // CBC plaintext is the inverse cipher's output XORed with the previous block, so setting
    // previous to raw XOR wanted makes the zero block come out as exactly wanted.
    for (int i = 0; i < 16; ++i) state.previous[i] = raw[i] ^ wanted[i];  // IV that yields wanted
    AesDecryptBlock(&state, cipher, true);
    // The kept bytes end up at the end of plain. For example, c = 4 keeps 12 bytes, so position is
    // 4 and plain[4..16) holds 100 to 111; c = 0 or 17 keeps nothing and position is 16.
    int kept = (c >= 1 && c <= 16) ? 16 - c : 0;
    ASSERT_EQ(state.position, 16 - kept) << "count " << c;
    EXPECT_EQ(std::memcmp(state.plain + state.position, wanted, kept), 0) << "count " << c;
  }
}

// Longer random CBC runs against openssl, when it is installed.
TEST(PdfAesTest, CbcMatchesOpenssl) {
  // When openssl is missing the test fails rather than being skipped.
  if (!testsupport::HaveProgram("openssl")) GTEST_FAIL() << "no openssl";
  testsupport::ScratchDir dir;
  // Thirty-seven whole blocks, because -nopad needs input that is a multiple of 16 bytes and
  // CbcDecryptHex drops any partial block.
  std::vector<uint8_t> plain = securitytest::Pattern(16 * 37, 3);
  testsupport::WriteFileBytes(dir.File("plain"), plain.data(), plain.size());
  for (int bits : {128, 256}) {
    std::vector<uint8_t> key = securitytest::Pattern(bits / 8, static_cast<uint32_t>(bits));
    std::vector<uint8_t> iv = securitytest::Pattern(16, 99);
    std::string cmd = "openssl enc -aes-" + std::to_string(bits) + "-cbc -nopad -K " + ToHex(key) + " -iv " +
                      ToHex(iv) + " -in " + dir.File("plain") + " -out " + dir.File("cipher");
    ASSERT_EQ(testsupport::RunCommand(cmd), 0) << cmd;
    std::vector<uint8_t> cipher = testsupport::ReadFileBytes(dir.File("cipher"));
    // With -nopad the ciphertext is exactly as long as the plaintext; any other length stops the
    // test before the comparison.
    ASSERT_EQ(cipher.size(), plain.size());
    EXPECT_EQ(CbcDecryptHex(key, iv, cipher), ToHex(plain)) << bits;
  }
}
