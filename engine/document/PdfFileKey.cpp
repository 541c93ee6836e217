/*
 * Derives the standard security handler's keys. Revisions 2 and 3 hash the padded password, O, the
 * permissions and the file ID with MD5 into a file key that must turn U back into a known value
 * under RC4. Revision 5 compares salted SHA-256 hashes against U or O and decrypts UE or OE into a
 * 32-byte file key. The owner path of revisions 2 and 3 recovers the user password from O and runs
 * the user check with it. ComputeObjectKey then turns the file key into a per-object key.
 */
#include "engine/document/PdfFileKey.h"

#include <cstring>

#include "engine/document/PdfAes.h"
#include "engine/document/PdfMd5.h"
#include "engine/document/PdfRc4.h"
#include "engine/document/PdfSha256.h"

const uint8_t kPdfPasswordPadding[32] = {0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e,
                                         0x56, 0xff, 0xfa, 0x01, 0x08, 0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68,
                                         0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

namespace {

constexpr uint8_t kAesSalt[4] = {0x73, 0x41, 0x6c, 0x54};

// Revision 5 uses at most this many bytes of a password.
constexpr size_t kMaxRevision5Password = 127;

// The password's first 32 bytes, completed from the padding string; null is the padding itself.
void PadPassword(const PdfBytes* password, uint8_t padded[32]) {
  // A 40-byte password contributes its first 32 bytes and no padding; a 5-byte one is followed by
  // the first 27 padding bytes.
  size_t used = password ? (password->size() < 32 ? password->size() : 32) : 0;
  if (used > 0) std::memcpy(padded, password->data(), used);
  std::memcpy(padded + used, kPdfPasswordPadding, 32 - used);
}

// RC4 over 32 bytes in place, once under key (revision 2) or in 20 passes under key XOR 19 down to 0
// (revision 3).
void Rc4Passes(int32_t r, const uint8_t* key, int32_t n, uint8_t data[32]) {
  PdfRc4State rc4;
  if (r == 2) {
    Rc4Init(key, n, &rc4);
    Rc4CryptBlock(&rc4, data, 32);
    return;
  }
  uint8_t passKey[16];
  for (int i = 19; i >= 0; --i) {
    // Pass i XORs each of the n key bytes with i, so the first pass uses the key XOR 19 and the
    // last uses the key itself.
    for (int32_t j = 0; j < n; ++j) passKey[j] = static_cast<uint8_t>(key[j] ^ i);
    Rc4Init(passKey, n, &rc4);
    Rc4CryptBlock(&rc4, data, 32);
  }
}

// Revision 3 strengthens an MD5 result by hashing its first n bytes 50 more times.
void Md5Rounds(int32_t r, int32_t n, uint8_t digest[16]) {
  if (r != 3) return;
  // Each round hashes only the first n bytes of the previous digest; with n 5, just those 5 bytes
  // feed the next round.
  for (int i = 0; i < 50; ++i) Md5Digest(digest, n, digest);
}

void Revision5Hash(PdfBytes password, const uint8_t* salt, const uint8_t* userKey, uint8_t digest[32]) {
  PdfSha256 sha;
  size_t used = password.size() < kMaxRevision5Password ? password.size() : kMaxRevision5Password;
  sha.Update(password.data(), used);
  sha.Update(salt, 8);
  if (userKey) sha.Update(userKey, 48);
  sha.Finish(digest);
}

// Unwraps OE or UE: AES-256 CBC under the intermediate key, zero IV, no padding removal.
void UnwrapFileKey(const uint8_t key[32], PdfBytes wrapped, uint8_t fileKey[32]) {
  PdfAesState aes;
  Aes256InitDecrypt(&aes, key);
  std::memset(aes.previous, 0, 16);
  for (int block = 0; block < 2; ++block) {
    Aes256DecryptBlock(&aes, wrapped.data() + 16 * block, false);
    std::memcpy(fileKey + 16 * block, aes.plain, 16);
  }
}

// One password of revision 5 against its key: hash = key[0..32), validation salt key[32..40), key salt
// key[40..48); the owner's hashes also cover U[0..48).
bool CheckRevision5(PdfBytes password, PdfBytes key, const uint8_t* userKey, PdfBytes wrapped, uint8_t fileKey[32]) {
  uint8_t digest[32];
  Revision5Hash(password, key.data() + 32, userKey, digest);
  // A wrong password returns before the key-salt hash, so fileKey is left untouched.
  if (std::memcmp(digest, key.data(), 32) != 0) return false;
  Revision5Hash(password, key.data() + 40, userKey, digest);
  UnwrapFileKey(digest, wrapped, fileKey);
  return true;
}

bool ComputeRevision5Key(PdfBytes o, PdfBytes u, PdfBytes oe, PdfBytes ue, const PdfBytes* ownerPassword,
                         const PdfBytes* userPassword, uint8_t fileKey[32], bool* ownerAuthorized) {
  if (o.size() < 48 || u.size() < 48 || oe.size() < 32 || ue.size() < 32) return false;
  // The owner is tried first, so a password that matches both marks the owner as authorised.
  if (ownerPassword && CheckRevision5(*ownerPassword, o, u.data(), oe, fileKey)) {
    *ownerAuthorized = true;
    return true;
  }
  if (!userPassword) return false;
  return CheckRevision5(*userPassword, u, nullptr, ue, fileKey);
}

}  // namespace

bool CheckUserPassword(int32_t r, int32_t n, PdfBytes o, PdfBytes u, int32_t p, PdfBytes fileId,
                       const PdfBytes* userPassword, uint8_t fileKey[kPdfMaxKeyLength], bool encryptMetadata) {
  if ((r != 2 && r != 3) || n < 1 || n > 16 || o.size() < 32 || u.size() < 32) return false;
  uint8_t padded[32];
  PadPassword(userPassword, padded);
  uint8_t permissions[4];
  // P goes in low byte first: -4 (0xFFFFFFFC) becomes FC FF FF FF.
  for (int i = 0; i < 4; ++i) permissions[i] = static_cast<uint8_t>(static_cast<uint32_t>(p) >> (8 * i));
  static const uint8_t kAllOnes[4] = {0xff, 0xff, 0xff, 0xff};
  PdfMd5 md5;
  md5.Update(padded, 32);
  md5.Update(o.data(), 32);
  md5.Update(permissions, 4);
  md5.Update(fileId.data(), fileId.size());
  // When metadata stays unencrypted, four extra bytes enter the hash, so the same password yields
  // a different key.
  if (!encryptMetadata) md5.Update(kAllOnes, 4);
  uint8_t key[16];
  md5.Finish(key);
  Md5Rounds(r, n, key);
  // Only n bytes of the 16-byte digest become the file key; n 5 gives a 40-bit key.
  std::memcpy(fileKey, key, static_cast<size_t>(n));

  uint8_t test[32];
  std::memcpy(test, u.data(), 32);
  Rc4Passes(r, fileKey, n, test);
  // In revision 2, U holds the encrypted padding, so decrypting it must give the padding back
  // exactly.
  if (r == 2) return std::memcmp(test, kPdfPasswordPadding, 32) == 0;
  md5.Start();
  md5.Update(kPdfPasswordPadding, 32);
  md5.Update(fileId.data(), fileId.size());
  uint8_t expected[16];
  md5.Finish(expected);
  // Revision 3 compares only the first 16 bytes of the decrypted U with MD5 of the padding and
  // file ID; the rest of U is not checked.
  return std::memcmp(test, expected, 16) == 0;
}

bool ComputeFileKey(int32_t r, int32_t n, PdfBytes o, PdfBytes u, PdfBytes oe, PdfBytes ue, int32_t p,
                    PdfBytes fileId, const PdfBytes* ownerPassword, const PdfBytes* userPassword,
                    uint8_t fileKey[kPdfMaxKeyLength], bool encryptMetadata, bool* ownerAuthorized) {
  *ownerAuthorized = false;
  if (r == 5) return ComputeRevision5Key(o, u, oe, ue, ownerPassword, userPassword, fileKey, ownerAuthorized);
  if ((r != 2 && r != 3) || n < 1 || n > 16 || o.size() < 32) return false;
  if (ownerPassword) {
    // The owner password's key decrypts O back into the padded user password.
    uint8_t padded[32];
    PadPassword(ownerPassword, padded);
    uint8_t h[16];
    Md5Digest(padded, 32, h);
    Md5Rounds(r, n, h);
    uint8_t user[32];
    std::memcpy(user, o.data(), 32);
    Rc4Passes(r, h, n, user);
    PdfBytes recovered(user, 32);
    // The recovered bytes are already 32 long, so PadPassword copies them unchanged and the user
    // check derives the file key from them.
    if (CheckUserPassword(r, n, o, u, p, fileId, &recovered, fileKey, encryptMetadata)) {
      *ownerAuthorized = true;
      return true;
    }
  }
  // A failed owner check falls through to the user password, leaving ownerAuthorized false.
  return CheckUserPassword(r, n, o, u, p, fileId, userPassword, fileKey, encryptMetadata);
}

int32_t ComputeObjectKey(const uint8_t* fileKey, int32_t fileKeyLength, PdfCryptAlgorithm algorithm, int32_t num,
                         int32_t gen, uint8_t objectKey[kPdfMaxKeyLength]) {
  // A length of 40 is taken as 32, and -1 as 0.
  int32_t n = fileKeyLength < 0 ? 0 : (fileKeyLength > kPdfMaxKeyLength ? kPdfMaxKeyLength : fileKeyLength);
  if (algorithm == PdfCryptAlgorithm::kAes256) {
    // The file key is used as it stands; a shorter one (which the handler never hands out) is zero-filled.
    std::memset(objectKey, 0, kPdfMaxKeyLength);
    if (n > 0) std::memcpy(objectKey, fileKey, static_cast<size_t>(n));
    return kPdfMaxKeyLength;
  }
  uint32_t number = static_cast<uint32_t>(num);
  uint32_t generation = static_cast<uint32_t>(gen);
  // Object 10, generation 0 gives 0A 00 00 00 00: three bytes of the number, low byte first, then
  // two bytes of the generation.
  uint8_t id[5] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number >> 16),
                   static_cast<uint8_t>(generation), static_cast<uint8_t>(generation >> 8)};
  PdfMd5 md5;
  if (n > 0) md5.Update(fileKey, static_cast<size_t>(n));
  md5.Update(id, 5);
  if (algorithm == PdfCryptAlgorithm::kAes128) md5.Update(kAesSalt, 4);
  md5.Finish(objectKey);
  if (algorithm == PdfCryptAlgorithm::kAes128) return 16;
  // A 5-byte file key gives a 10-byte RC4 key; any file key of 11 bytes or more gives 16.
  return n + 5 < 16 ? n + 5 : 16;
}
