// The password-based standard security handler: RC4 with 40- to 128-bit keys (revisions 2 and 3, and
// revision 4 with the V2 crypt filter), AES-128 (revision 4, AESV2) and AES-256 (revision 5, AESV3).
// Revision 6 and other handlers and methods are refused.
#pragma once

#include <cstdint>

#include "engine/document/PdfFileKey.h"
#include "engine/document/PdfSecurityHandler.h"

class PdfStandardSecurityHandler : public PdfSecurityHandler {
 public:
  // Reads the encryption dictionary (resolving its entries) and the trailer's ID; the result is in IsOk.
  PdfStandardSecurityHandler(PdfDocument* document, const PdfValue* encryptDictionary, const PdfValue* fileId);
  ~PdfStandardSecurityHandler() override;

  // The dictionary was understood and is supported.
  bool IsOk() const { return ok_; }
  int32_t GetRevision() const { return revision_; }
  bool GetEncryptMetadata() const { return encryptMetadata_; }
  bool EncryptsMetadata() override { return encryptMetadata_; }

  bool IsPlaintext() override { return version_ == -1 && revision_ == -1; }
  PdfCredentials* BuildCredentials(const ByteString* ownerPassword, const ByteString* userPassword) override;
  // This system gives documents no host to ask, so there is never an answer.
  PdfCredentials* PromptCredentials() override { return nullptr; }
  void FreeCredentials(PdfCredentials* credentials) override;
  bool Authorize(PdfCredentials* credentials) override;
  int32_t GetPermissions() override { return permissions_; }
  bool IsOwnerAuthorized() override { return ownerAuthorized_; }
  const uint8_t* GetFileKey() override { return fileKey_; }
  int32_t GetFileKeyLength() override { return fileKeyLength_; }
  int32_t GetEncryptionVersion() override { return version_; }
  PdfCryptAlgorithm GetCryptAlgorithm() override { return algorithm_; }
  const ByteString* GetOwnerKey() override { return ownerKey_; }
  const ByteString* GetUserKey() override { return userKey_; }
  const ByteString* GetFileId() override { return fileId_; }

 private:
  // Reads CF, StmF, StrF and EncryptMetadata of a V 4 or 5 dictionary.
  void ReadCryptFilters(const PdfValue& dictionary);

  int32_t permissions_ = 0;
  bool ownerAuthorized_ = false;
  uint8_t fileKey_[kPdfMaxKeyLength] = {};
  int32_t fileKeyLength_ = 0;
  // V and R, or what the crypt filter stands for: (2, 3) for V2 and AESV2, (5, 5) for AESV3, (-1, -1) for the
  // identity filter.
  int32_t version_ = 0;
  int32_t revision_ = 0;
  PdfCryptAlgorithm algorithm_ = PdfCryptAlgorithm::kRc4;
  bool encryptMetadata_ = false;
  ByteString* ownerKey_ = nullptr;
  ByteString* userKey_ = nullptr;
  ByteString* ownerEncryptionKey_ = nullptr;
  ByteString* userEncryptionKey_ = nullptr;
  ByteString* fileId_ = nullptr;
  bool ok_ = false;
};
