// Key derivation of the standard security handler: checking a password against the document's O and U keys
// and producing the file key (revisions 2 and 3 with MD5 and RC4, revision 5 with SHA-256 and AES-256), and
// deriving the key of one object from the file key.
#pragma once

#include <cstdint>
#include <span>

#include "engine/document/PdfCryptAlgorithm.h"

using PdfBytes = std::span<const uint8_t>;

// The 32-byte string that pads passwords in revisions 2 to 4.
extern const uint8_t kPdfPasswordPadding[32];

// Room every file key and object key buffer must have.
constexpr int32_t kPdfMaxKeyLength = 32;

// Revisions 2 and 3: derives the n-byte file key from the user password (null: the empty password) and
// checks it against U. On success the key is in fileKey. O and U must hold at least 32 bytes and n must lie in
// 1..16, otherwise the check fails.
bool CheckUserPassword(int32_t r, int32_t n, PdfBytes o, PdfBytes u, int32_t p, PdfBytes fileId,
                       const PdfBytes* userPassword, uint8_t fileKey[kPdfMaxKeyLength], bool encryptMetadata);

// Tries the owner password first (when given), then the user password, and fills the file key (n bytes for
// revisions 2 and 3, 32 bytes for revision 5) and the owner-authorised flag. For revision 5 a null user
// password is not the empty password: with neither password matching, or none given, the result is false.
// OE and UE are only used by revision 5, which needs O and U of at least 48 bytes and OE and UE of 32.
bool ComputeFileKey(int32_t r, int32_t n, PdfBytes o, PdfBytes u, PdfBytes oe, PdfBytes ue, int32_t p,
                    PdfBytes fileId, const PdfBytes* ownerPassword, const PdfBytes* userPassword,
                    uint8_t fileKey[kPdfMaxKeyLength], bool encryptMetadata, bool* ownerAuthorized);

// The key of object (num, gen) from the file key of fileKeyLength bytes (taken as 0..32); returns its length.
// RC4: MD5 of the file key, the object number (3 bytes) and generation (2 bytes), cut to min(n + 5, 16);
// AES-128: the same MD5 input with the AES salt appended, 16 bytes; AES-256: the file key itself, 32 bytes.
int32_t ComputeObjectKey(const uint8_t* fileKey, int32_t fileKeyLength, PdfCryptAlgorithm algorithm, int32_t num,
                         int32_t gen, uint8_t objectKey[kPdfMaxKeyLength]);
