/*
 * Reads the standard handler's encryption dictionary into revision, key length, cipher,
 * permissions and the O, U, OE and UE keys. The constructor sets ok_ only when every check passes.
 * Authorize refuses everything until then; otherwise it hands the stored values to ComputeFileKey,
 * which fills fileKey_ and ownerAuthorized_. ReadCryptFilters can overwrite version, revision,
 * cipher and key length before the version branches run.
 */
#include "engine/document/PdfStandardSecurityHandler.h"

#include <cstring>

#include "base/ByteString.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfValue.h"
#include "engine/document/ReportError.h"

namespace {

// A null string becomes a default PdfBytes, so an absent key such as OE under revisions up to 4 is
// passed as no bytes.
PdfBytes BytesOf(const ByteString* s) {
  if (!s) return {};
  return PdfBytes(reinterpret_cast<const uint8_t*>(s->GetData()), static_cast<size_t>(s->GetLength()));
}

bool IsStringOfLength(const PdfValue& v, int32_t length) {
  return v.IsString() && v.GetString()->GetLength() == length;
}

}  // namespace

PdfStandardSecurityHandler::PdfStandardSecurityHandler(PdfDocument* document, const PdfValue* encryptDictionary,
                                                       const PdfValue* fileId)
    : PdfSecurityHandler(document) {
  if (!encryptDictionary || !encryptDictionary->IsDictionary()) return;
  const PdfDictionary* dict = encryptDictionary->GetDictionary();
  PdfValue v, r, length, o, u, oe, ue, p;
  dict->Lookup("V", &v, 0);
  dict->Lookup("R", &r, 0);
  dict->Lookup("Length", &length, 0);
  dict->Lookup("O", &o, 0);
  dict->Lookup("U", &u, 0);
  dict->Lookup("OE", &oe, 0);
  dict->Lookup("UE", &ue, 0);
  dict->Lookup("P", &p, 0);
  // All five entries must be present with the right types; otherwise ok_ stays false and every
  // Authorize fails.
  if (!v.IsInt() || !r.IsInt() || !p.IsInt() || !o.IsString() || !u.IsString()) {
    ReportError(1, -1, "Malformed encryption dictionary");
    return;
  }
  const int32_t dictRevision = r.GetInt();
  // Revision 5 needs O and U of at least 48 bytes and OE and UE of exactly 32; revisions up to 4
  // need O and U of exactly 32.
  const bool revision5Keys = dictRevision == 5 && o.GetString()->GetLength() >= 48 &&
                             u.GetString()->GetLength() >= 48 && IsStringOfLength(oe, 32) &&
                             IsStringOfLength(ue, 32);
  if (!(dictRevision <= 4 && IsStringOfLength(o, 32) && IsStringOfLength(u, 32)) && !revision5Keys) {
    ReportError(1, -1, "Unsupported encryption revision {0:d} or key sizes", dictRevision);
    return;
  }
  version_ = v.GetInt();
  revision_ = dictRevision;
  algorithm_ = PdfCryptAlgorithm::kRc4;
  // Length counts bits, so 128 gives 16 bytes; revision 2, or no integer Length, means 5 bytes.
  fileKeyLength_ = (revision_ == 2 || !length.IsInt()) ? 5 : length.GetInt() / 8;
  encryptMetadata_ = true;
  // Only V 4 or 5 with R 4 or 5 read crypt filters, which can turn version_ and revision_ into the
  // 2/3 or 5/5 pairs that the branches below test.
  if ((version_ == 4 || version_ == 5) && (revision_ == 4 || revision_ == 5)) ReadCryptFilters(*encryptDictionary);

  permissions_ = p.GetInt();
  ownerKey_ = new ByteString(o.GetString());
  userKey_ = new ByteString(u.GetString());
  if (IsPlaintext()) return;  // read without decryption; never authorised

  if ((version_ == 1 || version_ == 2) && (revision_ == 2 || revision_ == 3)) {
    fileId_ = new ByteString();
    // Only the first element of an ID array is used, and only when it is a string; otherwise the
    // ID stays empty.
    if (fileId && fileId->IsArray()) {
      PdfValue first;
      fileId->GetArray()->Get(0, &first);
      if (first.IsString()) fileId_->Append(first.GetString());
    }
    // A key length above 16 bytes, or a negative one, becomes 16: a Length of 256 gives 32, then
    // 16.
    if (fileKeyLength_ > 16 || fileKeyLength_ < 0) fileKeyLength_ = 16;
  } else if (version_ == 5 && revision_ == 5 && revision5Keys) {
    fileId_ = new ByteString();
    ownerEncryptionKey_ = new ByteString(oe.GetString());
    userEncryptionKey_ = new ByteString(ue.GetString());
    if (fileKeyLength_ > 32 || fileKeyLength_ < 0) fileKeyLength_ = 32;
    // AES-256 decrypts with the whole 32-byte file key; a crypt filter Length in other units, or none, must
    // not cut it short.
    if (algorithm_ == PdfCryptAlgorithm::kAes256) fileKeyLength_ = 32;
  } else {
    // Every other pairing ends here with ok_ false, for instance V 4 R 4 with an unknown CFM.
    ReportError(1, -1, "Unsupported encryption version {0:d} revision {1:d}", version_, revision_);
    return;
  }
  // A Length below 8 bits leaves no key bytes: RC4 could not be keyed and no password could match.
  if (fileKeyLength_ == 0) {
    ReportError(1, -1, "Encryption key length of 0 bytes");
    return;
  }
  ok_ = true;
}

PdfStandardSecurityHandler::~PdfStandardSecurityHandler() {
  delete ownerKey_;
  delete userKey_;
  delete ownerEncryptionKey_;
  delete userEncryptionKey_;
  delete fileId_;
}

// StmF and StrF must name the same filter; when they differ, or CF is not a dictionary, the
// dictionary's own V, R and Length stay in force.
void PdfStandardSecurityHandler::ReadCryptFilters(const PdfValue& encryptDictionary) {
  const PdfDictionary* dict = encryptDictionary.GetDictionary();
  PdfValue filters, streamFilter, stringFilter, encryptMetadata;
  dict->Lookup("CF", &filters, 0);
  dict->Lookup("StmF", &streamFilter, 0);
  dict->Lookup("StrF", &stringFilter, 0);
  if (filters.IsDictionary() && streamFilter.IsName() && stringFilter.IsName() &&
      std::strcmp(streamFilter.GetName(), stringFilter.GetName()) == 0) {
    if (streamFilter.IsName("Identity")) {
      version_ = -1;
      revision_ = -1;
    } else {
      PdfValue filter;
      filters.GetDictionary()->Lookup(streamFilter.GetName(), &filter, 0);
      if (filter.IsDictionary()) {
        PdfValue method, filterLength;
        filter.GetDictionary()->Lookup("CFM", &method, 0);
        filter.GetDictionary()->Lookup("Length", &filterLength, 0);
        bool known = true;
        // CFM chooses the cipher and the version/revision pair that the constructor's branches
        // expect: V2 gives RC4 and AESV2 gives AES-128 under 2/3, while AESV3 gives AES-256 under
        // 5/5.
        if (method.IsName("V2")) {
          version_ = 2;
          revision_ = 3;
          algorithm_ = PdfCryptAlgorithm::kRc4;
        } else if (method.IsName("AESV2")) {
          version_ = 2;
          revision_ = 3;
          algorithm_ = PdfCryptAlgorithm::kAes128;
        } else if (method.IsName("AESV3")) {
          version_ = 5;
          revision_ = 5;
          algorithm_ = PdfCryptAlgorithm::kAes256;
        } else {
          known = false;
        }
        // A crypt filter's Length is taken as it stands; the clamps that follow make bits into bytes.
        if (known && filterLength.IsInt()) fileKeyLength_ = filterLength.GetInt();
      }
    }
  }
  // EncryptMetadata is read whatever the crypt filters held; a non-boolean value leaves the true
  // set by the constructor.
  dict->Lookup("EncryptMetadata", &encryptMetadata, 0);
  if (encryptMetadata.IsBool()) encryptMetadata_ = encryptMetadata.GetBool();
}

PdfCredentials* PdfStandardSecurityHandler::BuildCredentials(const ByteString* ownerPassword,
                                                             const ByteString* userPassword) {
  auto* credentials = new PdfCredentials();
  // If copying the user password throws, the record is deleted before the rethrow, together with
  // any owner copy already in it.
  try {
    if (ownerPassword) credentials->ownerPassword = new ByteString(ownerPassword);
    if (userPassword) credentials->userPassword = new ByteString(userPassword);
  } catch (...) {
    delete credentials;
    throw;
  }
  return credentials;
}

// Deleting the record also deletes both of its passwords through its destructor.
void PdfStandardSecurityHandler::FreeCredentials(PdfCredentials* credentials) { delete credentials; }

bool PdfStandardSecurityHandler::Authorize(PdfCredentials* credentials) {
  if (!ok_) return false;
  // An absent password reaches ComputeFileKey as a null pointer, while an empty one arrives as
  // zero-length bytes.
  const ByteString* owner = credentials ? credentials->ownerPassword : nullptr;
  const ByteString* user = credentials ? credentials->userPassword : nullptr;
  PdfBytes ownerBytes = BytesOf(owner), userBytes = BytesOf(user);
  return ComputeFileKey(revision_, fileKeyLength_, BytesOf(ownerKey_), BytesOf(userKey_),
                        BytesOf(ownerEncryptionKey_), BytesOf(userEncryptionKey_), permissions_, BytesOf(fileId_),
                        owner ? &ownerBytes : nullptr, user ? &userBytes : nullptr, fileKey_, encryptMetadata_,
                        &ownerAuthorized_);
}
