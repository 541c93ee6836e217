// What the object parser needs from the cross-reference table and from the security handler, kept behind a
// small interface so that the parser stands on its own and can be tested with a fake table.
#pragma once

#include <cstdint>

class PdfStream;
class PdfValue;
class PdfXrefTable;

// The cross-reference table's side of stream creation.
class PdfParserXref {
 public:
  // The object (num, gen) read at the given nesting depth into out; kNull when there is none.
  virtual void Fetch(int32_t num, int32_t gen, PdfValue* out, int32_t depth) = 0;
  // The smallest position at or after pos of a line that begins with the keyword endstream, from the list a
  // rebuilt table keeps; false when there is none.
  virtual bool FindStreamEnd(int32_t pos, int32_t* end) = 0;
  // For a stream whose Length is missing or wrong: where its data end, found by searching the file from pos
  // for the keyword endstream (the end of line before it is not data); false when there is none.
  virtual bool SearchStreamEnd(int32_t /*pos*/, int32_t* /*end*/) { return false; }

 protected:
  ~PdfParserXref() = default;
};

// The services of a table, or null when it offers none (then Length references resolve through the values'
// own lookup and no stream-end list is used). Completed with the cross-reference table.
PdfParserXref* PdfParserXrefOf(PdfXrefTable* xref);

// Wraps stream in the decrypting stage for object (num, gen) and returns the stage; it takes the stream over.
// Completed with the decrypting stream; until then the data pass through unchanged.
PdfStream* PdfParserDecrypt(PdfStream* stream, const uint8_t* fileKey, int32_t algorithm, int32_t keyLength,
                            int32_t num, int32_t gen);

// Wraps stream in the decoders its dictionary names (PdfStream::AddFilters) and returns the chain; it takes the
// stream over. The decoders and the filter factory belong to the stream-decoding layer, which installs the
// factory here when it is linked in; until then a stream that names a filter reads as empty.
PdfStream* PdfParserAddFilters(PdfStream* stream, PdfValue* dictionary);
using PdfFilterChainBuilder = PdfStream* (*)(PdfStream* stream, PdfValue* dictionary);
void PdfParserInstallFilters(PdfFilterChainBuilder builder);
