/*
 * Picks the handler for an encryption dictionary and runs the password loop shared by every
 * handler: the given passwords first, then prompts, with each credential record freed through the
 * handler.
 */
#include "engine/document/PdfSecurityHandler.h"

#include <memory>

#include "base/ByteString.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfStandardSecurityHandler.h"
#include "engine/document/PdfValue.h"

PdfCredentials::~PdfCredentials() {
  delete ownerPassword;
  delete userPassword;
}

PdfSecurityHandler* PdfSecurityHandler::Create(PdfDocument* document, const PdfValue* encryptDictionary,
                                               const PdfValue* fileId) {
  if (!encryptDictionary || !encryptDictionary->IsDictionary()) return nullptr;
  PdfValue filter;
  encryptDictionary->GetDictionary()->Lookup("Filter", &filter, 0);
  if (!filter.IsName("Standard")) return nullptr;
  return new PdfStandardSecurityHandler(document, encryptDictionary, fileId);
}

bool PdfSecurityHandler::Authenticate(const ByteString* ownerPassword, const ByteString* userPassword) {
  // Credentials are freed on every path, an allocation failure during the attempt included.
  auto attempt = [this](PdfCredentials* credentials) {
    auto free = [this](PdfCredentials* c) { FreeCredentials(c); };
    std::unique_ptr<PdfCredentials, decltype(free)> held(credentials, free);
    return Authorize(credentials);
  };
  // With neither password given, Authorize is called with null credentials, meaning no passwords
  // at all.
  bool accepted =
      attempt(ownerPassword || userPassword ? BuildCredentials(ownerPassword, userPassword) : nullptr);
  // At most three prompts follow a failed first attempt; a null answer ends the loop at once.
  for (int prompt = 0; !accepted && prompt < 3; ++prompt) {
    PdfCredentials* answer = PromptCredentials();
    if (!answer) break;
    accepted = attempt(answer);
  }
  return accepted;
}
