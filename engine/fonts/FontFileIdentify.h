// Identification of font programs (Type 1, CFF, TrueType, OpenType, collections) from their first bytes and,
// for CFF data, the opening of the Top DICT, without building a parser.
#pragma once

#include "engine/fonts/FontFileProbeReader.h"

enum class FontFileFormat : int {
  kType1Pfa = 0,             // Type 1 program in text form
  kType1Pfb = 1,             // Type 1 program in PFB segments
  kCff8Bit = 2,              // bare CFF, not CID-keyed
  kCffCid = 3,               // bare CFF, CID-keyed
  kTrueType = 4,             // TrueType (or OpenType with TrueType outlines)
  kTrueTypeCollection = 5,   // collection of TrueType-outline fonts
  kOpenTypeCff8Bit = 6,      // OpenType (or a collection of them) whose CFF table is not CID-keyed
  kOpenTypeCffCid = 7,       // OpenType (or a collection of them) whose CFF table is CID-keyed
  kUnknown = 8,
  kError = 9,                // the file could not be opened
};

// kError when the file does not open; otherwise the identification of its bytes.
FontFileFormat IdentifyFontFile(const char* path);
// The same over a byte callback (the next byte, or negative at the end), read forward only.
FontFileFormat IdentifyFontStream(FontFileProbeStreamReader::ByteCallback callback, void* data);
// The same over an embedded font-file stream, read forward through ReadChar; the caller resets the stream
// before and closes it after.
FontFileFormat IdentifyFontStream(PdfStream* stream);
// The rules shared by all of them, over any probe reader.
FontFileFormat IdentifyFontProbe(FontFileProbeReader* reader);
