// What opening a document needs from the security handler, kept behind one function so that the document
// stands on its own until the handler exists.
#pragma once

class ByteString;
class PdfDocument;
class PdfValue;

// Authorises an encrypted document whose trailer's Encrypt entry resolved to the dictionary encrypt: true when
// the handler understands the dictionary and accepts one of the passwords (or the document is not really
// encrypted), after handing the file key to the document's cross-reference table (PdfXrefTable::SetEncryption);
// false otherwise. Completed with the standard security handler; until then every encrypted document is
// refused.
bool PdfDocumentAuthorize(PdfDocument* doc, PdfValue* encrypt, const ByteString* ownerPassword,
                          const ByteString* userPassword);
