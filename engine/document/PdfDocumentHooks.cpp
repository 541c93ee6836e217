#include "engine/document/PdfDocumentHooks.h"

// The standard security handler completes this:
//
//   std::unique_ptr<PdfSecurityHandler> handler(PdfSecurityHandler::Create(doc, encrypt));
//   if (!handler) return false;                       // another handler than the standard one
//   if (handler->IsPlaintext()) return true;          // the identity crypt filter
//   if (!handler->Authenticate(ownerPassword, userPassword)) return false;
//   doc->GetXref()->SetEncryption(handler->GetPermissions(), handler->IsOwnerAuthorized(), handler->GetFileKey(),
//                                 handler->GetFileKeyLength(), handler->GetEncryptionVersion(),
//                                 handler->GetCryptAlgorithm(), handler->GetOwnerKey(), handler->GetUserKey(),
//                                 handler->GetFileId());
//   return true;
bool PdfDocumentAuthorize(PdfDocument*, PdfValue*, const ByteString*, const ByteString*) { return false; }
