// RC4 against RFC 6229's keystream vectors, and the degenerate key the handler refuses.
#include <gtest/gtest.h>

#include <vector>

#include "SecurityTestSupport.h"
#include "engine/document/PdfRc4.h"

using securitytest::FromHex;
using securitytest::ToHex;

namespace {

// The keystream of key at the given offsets: encrypting zero bytes gives the keystream itself.
void ExpectKeystream(const std::string& keyHex, const std::vector<std::pair<int, std::string>>& expected) {
  std::vector<uint8_t> key = FromHex(keyHex);
  PdfRc4State state;
  Rc4Init(key.data(), static_cast<int32_t>(key.size()), &state);
  std::vector<uint8_t> stream(4112, 0);
  // The first 100 bytes byte by byte, the rest in one block: both paths must continue one keystream.
  for (int i = 0; i < 100; ++i) stream[i] = Rc4Crypt(&state, 0);
  Rc4CryptBlock(&state, stream.data() + 100, static_cast<int32_t>(stream.size() - 100));
  for (const auto& [offset, hex] : expected) {
    EXPECT_EQ(ToHex(stream.data() + offset, 16), hex) << "key " << keyHex << " offset " << offset;
  }
}

}  // namespace

TEST(PdfRc4Test, Rfc6229Keystreams) {
  ExpectKeystream("0102030405", {{0, "b2396305f03dc027ccc3524a0a1118a8"},
                                 {16, "6982944f18fc82d589c403a47a0d0919"},
                                 {240, "28cb1132c96ce286421dcaadb8b69eae"},
                                 {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
                                 {4096, "ff25b58995996707e51fbdf08b34d875"}});
  ExpectKeystream("0102030405060708090a0b0c0d0e0f10", {{0, "9ac7cc9a609d1ef7b2932899cde41b97"},
                                                       {16, "5248c4959014126a6e8a84f11d1a9e1c"},
                                                       {240, "065902e4b620f6cc36c8589f66432f2b"},
                                                       {256, "d39d566bc6bce3010768151549f3873f"},
                                                       {4096, "a36a4c301ae8ac13610ccbc12256cacc"}});
}

TEST(PdfRc4Test, DecryptingTwiceRestoresTheData) {
  std::vector<uint8_t> key = FromHex("0011223344");
  std::vector<uint8_t> data = securitytest::Pattern(1000);
  std::vector<uint8_t> work = data;
  PdfRc4State state;
  Rc4Init(key.data(), 5, &state);
  Rc4CryptBlock(&state, work.data(), 1000);
  EXPECT_NE(work, data);
  Rc4Init(key.data(), 5, &state);
  Rc4CryptBlock(&state, work.data(), 1000);
  EXPECT_EQ(work, data);
}

// A zero-length key has nothing to repeat through the schedule; it must not divide by zero or read the key.
TEST(PdfRc4Test, EmptyKeyLeavesTheIdentityPermutation) {
  PdfRc4State state;
  Rc4Init(nullptr, 0, &state);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(state.s[i], i);
  EXPECT_EQ(state.x, 0);
  EXPECT_EQ(state.y, 0);
}
