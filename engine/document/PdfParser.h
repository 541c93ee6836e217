// The object parser: builds arrays, dictionaries, indirect references and streams from a lexer's tokens, with
// the decryption of an encrypted document's strings and streams and the inline-image state the content
// interpreter relies on.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/document/PdfParserHooks.h"
#include "engine/document/PdfValue.h"

class PdfLexer;
class PdfStream;

class PdfParser {
 public:
  // Nesting depth of arrays and dictionaries beyond which "[" and "<<" come back as plain keywords.
  static constexpr int32_t kMaxDepth = 500;

  // Takes the lexer over and reads two tokens ahead. xref may be null.
  PdfParser(PdfXrefTable* xref, PdfLexer* lexer, bool allowStreams);
  ~PdfParser();
  PdfParser(const PdfParser&) = delete;
  PdfParser& operator=(const PdfParser&) = delete;

  // Reads one object into out and returns out. fileKey is null for unencrypted reading; algorithm is a
  // PdfCryptAlgorithm; objNum and objGen name the indirect object being read (its decryption identity);
  // depth is the current nesting depth (0 at the top).
  PdfValue* ReadValue(PdfValue* out, bool simpleOnly, const uint8_t* fileKey, int32_t algorithm, int32_t keyLength,
                      int32_t objNum, int32_t objGen, int32_t depth);
  // Unencrypted reading from the top.
  PdfValue* ReadValue(PdfValue* out, bool simpleOnly = false) {
    return ReadValue(out, simpleOnly, nullptr, 0, 0, 0, 0, 0);
  }
  // The stream whose dictionary has just been read (token1 ">>", token2 the keyword stream); it takes the
  // dictionary value over. Null when the stream cannot be made.
  // Whether the keyword endstream follows position at of stream, after white space; the position is put back.
  static bool EndstreamAt(PdfStream* stream, int32_t at);
  PdfStream* MakeStream(PdfValue* dictionary, const uint8_t* fileKey, int32_t algorithm, int32_t keyLength,
                        int32_t objNum, int32_t objGen, int32_t depth);
  // Moves token2 into token1 and reads the next token2.
  void Shift();

  PdfLexer* GetLexer() { return lexer_.get(); }
  // Replaces the table services taken from the xref at construction (tests plug in a fake).
  void SetXrefServices(PdfParserXref* services) { services_ = services; }
  // Metadata streams of a document whose encryption leaves metadata in the clear are read undecrypted.
  void SetPlainMetadata(bool plain) { plainMetadata_ = plain; }

 private:
  // An entry of a stream dictionary, resolved through the table services when they exist.
  void LookupResolved(PdfDictionary* dict, const char* key, PdfValue* out, int32_t depth);
  // The bytes of an encrypted string, decrypted for object (objNum, objGen).
  ByteString* DecryptString(const ByteString* s, const uint8_t* fileKey, int32_t algorithm, int32_t keyLength,
                            int32_t objNum, int32_t objGen);

  PdfXrefTable* xref_;
  std::unique_ptr<PdfLexer> lexer_;  // owned from the constructor on, so a first read that throws frees it
  bool allowStreams_;
  bool plainMetadata_ = false;
  PdfValue token1_;
  PdfValue token2_;
  // 0 normal; 1 the keyword ID has just become token1 and the byte after it was consumed; 2 ID was handed out
  // and the image data are being read from the lexer's stream.
  int inlineImageState_ = 0;
  PdfParserXref* services_;
};
