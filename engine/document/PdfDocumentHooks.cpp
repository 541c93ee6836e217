/*
 * Builds the security handler for an Encrypt dictionary, using the trailer's ID entry as file ID
 * (kNull when absent). When a password is accepted, it copies the handler's keys, permissions and
 * metadata choice into the cross-reference table before the handler is destroyed.
 */
#include "engine/document/PdfDocumentHooks.h"

#include <memory>

#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfSecurityHandler.h"
#include "engine/document/PdfValue.h"
#include "engine/document/PdfXrefTable.h"

bool PdfDocumentAuthorize(PdfDocument* doc, PdfValue* encrypt, const ByteString* ownerPassword,
                          const ByteString* userPassword) {
  PdfXrefTable* xref = doc->GetXref();
  PdfValue fileId;
  if (PdfDictionary* trailer = xref->GetTrailer()) trailer->Lookup("ID", &fileId, 0);
  std::unique_ptr<PdfSecurityHandler> handler(PdfSecurityHandler::Create(doc, encrypt, &fileId));
  if (!handler) return false;  // another handler than the standard one
  // A handler that reports plaintext leaves the table without any encryption settings.
  if (handler->IsPlaintext()) return true;
  if (!handler->Authenticate(ownerPassword, userPassword)) return false;
  xref->SetEncryption(handler->GetPermissions(), handler->IsOwnerAuthorized(), handler->GetFileKey(),
                      handler->GetFileKeyLength(), handler->GetEncryptionVersion(), handler->GetCryptAlgorithm(),
                      handler->GetOwnerKey(), handler->GetUserKey(), handler->GetFileId());
  xref->SetPlainMetadata(!handler->EncryptsMetadata());
  return true;
}
