// A document's security handler, made from the trailer's encryption dictionary: it checks the passwords a
// document is opened with and hands the cross-reference table what decrypting strings and streams takes (file
// key, its length, the cipher). Only the password-based standard handler exists.
#pragma once

#include <cstdint>

#include "engine/document/PdfCryptAlgorithm.h"

class ByteString;
class PdfDocument;
class PdfValue;

// Passwords for one authorisation attempt; both owned by the record, either may be null.
struct PdfCredentials {
  ~PdfCredentials();
  ByteString* ownerPassword = nullptr;
  ByteString* userPassword = nullptr;
};

class PdfSecurityHandler {
 public:
  explicit PdfSecurityHandler(PdfDocument* document) : document_(document) {}
  virtual ~PdfSecurityHandler() = default;
  PdfSecurityHandler(const PdfSecurityHandler&) = delete;
  PdfSecurityHandler& operator=(const PdfSecurityHandler&) = delete;

  // The handler named by the encryption dictionary's Filter entry, or null when it is not the standard one
  // (the document then fails with open error 4). fileId is the trailer's ID entry (any value; only an array
  // whose first element is a string is used). The values are only read.
  static PdfSecurityHandler* Create(PdfDocument* document, const PdfValue* encryptDictionary,
                                    const PdfValue* fileId);

  // Tries the given passwords (either may be null), then up to three prompted ones; true once one is accepted.
  bool Authenticate(const ByteString* ownerPassword, const ByteString* userPassword);

  // True when the document's crypt filters are the identity: it is read without decryption.
  virtual bool IsPlaintext() { return false; }
  // False when the document leaves its Metadata streams unencrypted.
  virtual bool EncryptsMetadata() { return true; }
  // Credentials holding copies of the given passwords; free them with FreeCredentials.
  virtual PdfCredentials* BuildCredentials(const ByteString* ownerPassword, const ByteString* userPassword) = 0;
  // Passwords asked from the document's host, or null when there is no one to ask.
  virtual PdfCredentials* PromptCredentials() = 0;
  virtual void FreeCredentials(PdfCredentials* credentials) = 0;
  // Checks the passwords (null: none given) and on success fills the file key.
  virtual bool Authorize(PdfCredentials* credentials) = 0;
  virtual int32_t GetPermissions() = 0;
  virtual bool IsOwnerAuthorized() = 0;
  // The key stays owned by the handler: copy it before deleting the handler.
  virtual const uint8_t* GetFileKey() = 0;
  // In bytes.
  virtual int32_t GetFileKeyLength() = 0;
  virtual int32_t GetEncryptionVersion() = 0;
  virtual PdfCryptAlgorithm GetCryptAlgorithm() = 0;
  virtual const ByteString* GetOwnerKey() = 0;
  virtual const ByteString* GetUserKey() = 0;
  virtual const ByteString* GetFileId() = 0;

 protected:
  PdfDocument* document_;
};
