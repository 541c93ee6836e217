// MD5 and SHA-256 against the published vectors and against Python's hashlib over many lengths.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "SecurityTestSupport.h"
#include "support/TestSupport.h"
#include "engine/document/PdfMd5.h"
#include "engine/document/PdfSha256.h"

using securitytest::Bytes;
using securitytest::Pattern;
using securitytest::ToHex;

namespace {

// Hashes the whole buffer in one call and returns the 16-byte digest as hex; the size is narrowed
// to int32_t, so inputs must stay under 2^31 bytes (the largest here is 1,000,000).
std::string Md5Hex(const std::vector<uint8_t>& data) {
  uint8_t digest[16];
  Md5Digest(data.data(), static_cast<int32_t>(data.size()), digest);
  return ToHex(digest, 16);
}

// Same one-shot path for SHA-256, with a 32-byte digest.
std::string Sha256Hex(const std::vector<uint8_t>& data) {
  uint8_t digest[32];
  Sha256Digest(data.data(), static_cast<int32_t>(data.size()), digest);
  return ToHex(digest, 32);
}

struct DigestCase {
  std::string input;
  std::string expected;
};

}  // namespace

TEST(PdfMd5Test, Rfc1321TestSuite) {
  const DigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The failure message quotes the input, so the empty case shows as "" rather than as nothing.
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(Bytes(c.input)), c.expected) << '"' << c.input << '"';
}

TEST(PdfSha256Test, Fips180Vectors) {
  const DigestCase cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The size is printed instead of the text because one input is a million bytes long.
  for (const auto& c : cases) EXPECT_EQ(Sha256Hex(Bytes(c.input)), c.expected) << c.input.size() << " bytes";
}

// Feeding the data in pieces gives the digest of the whole, wherever the pieces break the 64-byte blocks.
TEST(PdfDigestTest, IncrementalUpdatesMatchOneShot) {
  std::vector<uint8_t> data = Pattern(300);
  const std::string md5 = Md5Hex(data);
  const std::string sha = Sha256Hex(data);
  // 55 and 56 straddle the point where the 8-byte length no longer fits after the 0x80 marker in a
  // 64-byte block (55 + 1 + 8 = 64), and 63, 64 and 65 straddle a block edge; 1 and 3 split every
  // block.
  for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u}) {
    PdfMd5 m;
    PdfSha256 s;
    for (size_t i = 0; i < data.size(); i += piece) {
      // The last piece is whatever remains, e.g. with pieces of 64 over 300 bytes: 4 full pieces
      // reach 256, then min(64, 44) = 44.
      size_t n = std::min(piece, data.size() - i);
      m.Update(data.data() + i, n);
      s.Update(data.data() + i, n);
    }
    uint8_t md[16], sd[32];
    m.Finish(md);
    s.Finish(sd);
    EXPECT_EQ(ToHex(md, 16), md5) << "pieces of " << piece;
    EXPECT_EQ(ToHex(sd, 32), sha) << "pieces of " << piece;
  }
}

// Every length from 0 to 200 (each padding case of both block sizes) against Python's hashlib.
TEST(PdfDigestTest, MatchesHashlibOverAllShortLengths) {
  // A missing interpreter fails the test rather than skipping it.
  if (!testsupport::HaveProgram("/usr/bin/python3")) GTEST_FAIL() << "no /usr/bin/python3";
  const int kMax = 200;
  std::vector<uint8_t> data = Pattern(kMax, 7);
  // The script holds the 200 bytes as hex and prints one line per prefix length 0 to 200, MD5 then
  // SHA-256, separated by a space.
  std::string script =
      "import hashlib,sys\n"
      "d=bytes.fromhex('" +
      ToHex(data) +
      "')\n"
      "for n in range(" +
      std::to_string(kMax + 1) + "): print(hashlib.md5(d[:n]).hexdigest(), hashlib.sha256(d[:n]).hexdigest())\n";
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("digests.py"), script.data(), script.size());
  std::string out;
  ASSERT_EQ(testsupport::RunCommand("/usr/bin/python3 " + dir.File("digests.py"), &out), 0);
  std::istringstream lines(out);
  for (int n = 0; n <= kMax; ++n) {
    std::string md5, sha;
    // The test stops at the first missing pair, since every later pair would be compared against
    // the wrong length.
    ASSERT_TRUE(lines >> md5 >> sha) << "short output at " << n;
    // Prefix of the first n bytes; n = 0 gives an empty input.
    std::vector<uint8_t> prefix(data.begin(), data.begin() + n);
    EXPECT_EQ(Md5Hex(prefix), md5) << n;
    EXPECT_EQ(Sha256Hex(prefix), sha) << n;
  }
}
