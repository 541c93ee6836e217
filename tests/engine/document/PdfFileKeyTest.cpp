// File-key derivation and password checks against files encrypted by qpdf (whose own file key is the
// reference), and the per-object keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SecurityTestSupport.h"
#include "engine/document/PdfFileKey.h"
#include "engine/document/PdfMd5.h"

using securitytest::FromHex;
using securitytest::QpdfEncrypted;
using securitytest::ToHex;

namespace {

struct KeyResult {
  bool ok = false;
  bool owner = false;
  std::string key;
};

// Runs ComputeFileKey on the fixture's dictionary values; null strings stand for absent passwords.
KeyResult Derive(const QpdfEncrypted& e, int32_t n, const char* ownerPassword, const char* userPassword,
                 bool encryptMetadata = true) {
  std::string ownerText = ownerPassword ? ownerPassword : "";
  std::string userText = userPassword ? userPassword : "";
  PdfBytes owner(reinterpret_cast<const uint8_t*>(ownerText.data()), ownerText.size());
  PdfBytes user(reinterpret_cast<const uint8_t*>(userText.data()), userText.size());
  uint8_t key[kPdfMaxKeyLength] = {};
  KeyResult r;
  r.ok = ComputeFileKey(e.r == 4 ? 3 : e.r, n, e.o, e.u, e.oe, e.ue, e.p, e.id, ownerPassword ? &owner : nullptr,
                        userPassword ? &user : nullptr, key, encryptMetadata, &r.owner);
  if (r.ok) r.key = ToHex(key, e.r == 5 ? 32 : static_cast<size_t>(n));
  return r;
}

struct Config {
  const char* name;
  const char* args;  // qpdf's key size and options
  int32_t keyLength;
  bool encryptMetadata;
};

const Config kConfigs[] = {
    {"rc4-40", "40", 5, true},
    {"rc4-128", "128 --use-aes=n", 16, true},
    {"aes-128", "128 --use-aes=y", 16, true},
    {"aes-128-clear-metadata", "128 --use-aes=y --cleartext-metadata", 16, false},
    {"rc4-128-clear-metadata", "128 --use-aes=n --cleartext-metadata", 16, false},
    {"aes-256-r5", "256 --force-R5", 32, true},
};

}  // namespace

TEST(PdfFileKeyTest, OwnerAndUserPasswordsGiveQpdfsFileKey) {
  if (!testsupport::HaveProgram("qpdf")) GTEST_SKIP() << "no qpdf";
  testsupport::ScratchDir dir;
  for (const Config& c : kConfigs) {
    SCOPED_TRACE(c.name);
    QpdfEncrypted e = securitytest::MakeQpdfEncrypted(dir, securitytest::CorpusPlainFile(), std::string(c.name) + ".pdf",
                                                      "user pw", "owner pw", c.args);
    ASSERT_TRUE(e.ok) << e.encryptText;
    const std::string expected = ToHex(e.fileKey);

    KeyResult byOwner = Derive(e, c.keyLength, "owner pw", nullptr, c.encryptMetadata);
    EXPECT_TRUE(byOwner.ok);
    EXPECT_TRUE(byOwner.owner);
    EXPECT_EQ(byOwner.key, expected);

    KeyResult byUser = Derive(e, c.keyLength, nullptr, "user pw", c.encryptMetadata);
    EXPECT_TRUE(byUser.ok);
    EXPECT_FALSE(byUser.owner);
    EXPECT_EQ(byUser.key, expected);

    // Both given: the owner password is tried first.
    EXPECT_TRUE(Derive(e, c.keyLength, "owner pw", "user pw", c.encryptMetadata).owner);
    // The user password offered as owner password does not make the opener the owner.
    KeyResult swapped = Derive(e, c.keyLength, "user pw", "user pw", c.encryptMetadata);
    EXPECT_TRUE(swapped.ok);
    EXPECT_FALSE(swapped.owner);

    EXPECT_FALSE(Derive(e, c.keyLength, "wrong", "wrong", c.encryptMetadata).ok);
    EXPECT_FALSE(Derive(e, c.keyLength, nullptr, nullptr, c.encryptMetadata).ok);
    EXPECT_FALSE(Derive(e, c.keyLength, nullptr, "", c.encryptMetadata).ok);
    if (e.r != 5) {
      // The metadata flag is part of the key: the wrong one finds no password.
      EXPECT_FALSE(Derive(e, c.keyLength, "owner pw", "user pw", !c.encryptMetadata).ok);
    }
  }
}

// An empty user password: revisions 2 to 4 open with no password at all; revision 5 needs the empty password
// given explicitly, because there a missing password is not the empty one.
TEST(PdfFileKeyTest, EmptyUserPassword) {
  if (!testsupport::HaveProgram("qpdf")) GTEST_SKIP() << "no qpdf";
  testsupport::ScratchDir dir;
  for (const Config& c : kConfigs) {
    SCOPED_TRACE(c.name);
    QpdfEncrypted e = securitytest::MakeQpdfEncrypted(dir, securitytest::CorpusPlainFile(), std::string(c.name) + ".pdf",
                                                      "", "owner pw", c.args);
    ASSERT_TRUE(e.ok);
    KeyResult none = Derive(e, c.keyLength, nullptr, nullptr, c.encryptMetadata);
    KeyResult empty = Derive(e, c.keyLength, nullptr, "", c.encryptMetadata);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.key, ToHex(e.fileKey));
    EXPECT_EQ(none.ok, e.r != 5);
    if (none.ok) {
      EXPECT_EQ(none.key, ToHex(e.fileKey));
    }
  }
}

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
