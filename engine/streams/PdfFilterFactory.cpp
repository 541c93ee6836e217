// The filter factory: PdfStream::AddFilters and PdfStream::MakeFilter wrap a source in the decoders a stream
// dictionary names. They live beside the decoders and are handed to the object parser below when this layer is
// linked in (its library is linked whole).
#include <cstring>

#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfEmptyStream.h"
#include "engine/document/PdfParserHooks.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfValue.h"
#include "engine/streams/PdfAscii85Decoder.h"
#include "engine/streams/PdfAsciiHexDecoder.h"
#include "engine/streams/PdfCcittFaxDecoder.h"
#include "engine/streams/PdfDctDecoder.h"
#include "engine/streams/PdfFlateDecoder.h"
#include "engine/streams/PdfJbig2Decoder.h"
#include "engine/streams/PdfJpxDecoder.h"
#include "engine/streams/PdfLzwDecoder.h"
#include "engine/streams/PdfRunLengthDecoder.h"

namespace {

[[maybe_unused]] const bool kFiltersInstalled = (PdfParserInstallFilters(&PdfStream::AddFilters), true);

// Real filter lists have a handful of stages; a longer one (hostile data) ends in an empty stage, so that a
// chain never grows deep enough for its recursive Reset and Close to run out of stack.
constexpr int kMaxStages = 32;

// An entry of a parameter dictionary when it is an integer, else the default.
int IntParameter(PdfDictionary* parameters, const char* key, int fallback) {
  if (!parameters) return fallback;
  PdfValue v;
  parameters->Lookup(key, &v, 0);
  return v.IsInt() ? v.GetInt() : fallback;
}

// An entry of a parameter dictionary when it is a boolean, else the default.
bool BoolParameter(PdfDictionary* parameters, const char* key, bool fallback) {
  if (!parameters) return fallback;
  PdfValue v;
  parameters->Lookup(key, &v, 0);
  return v.IsBool() ? v.GetBool() : fallback;
}

bool Is(const char* name, const char* full, const char* abbreviation) {
  return std::strcmp(name, full) == 0 || (abbreviation && std::strcmp(name, abbreviation) == 0);
}

// Looks up key, or when it is absent (null) its abbreviation.
void LookupEither(PdfDictionary* dict, const char* key, const char* abbreviation, PdfValue* out) {
  dict->Lookup(key, out, 0);
  if (out->IsNull()) dict->Lookup(abbreviation, out, 0);
}

}  // namespace

PdfStream* PdfStream::MakeFilter(const char* name, PdfStream* stream, PdfValue* parameters) {
  PdfDictionary* p = parameters && parameters->IsDictionary() ? parameters->GetDictionary() : nullptr;
  if (Is(name, "ASCIIHexDecode", "AHx")) return new PdfAsciiHexDecoder(stream);
  if (Is(name, "ASCII85Decode", "A85")) return new PdfAscii85Decoder(stream);
  if (Is(name, "LZWDecode", "LZW")) {
    return new PdfLzwDecoder(stream, IntParameter(p, "Predictor", 1), IntParameter(p, "Columns", 1),
                             IntParameter(p, "Colors", 1), IntParameter(p, "BitsPerComponent", 8),
                             IntParameter(p, "EarlyChange", 1));
  }
  if (Is(name, "RunLengthDecode", "RL")) return new PdfRunLengthDecoder(stream);
  if (Is(name, "CCITTFaxDecode", "CCF")) {
    return new PdfCcittFaxDecoder(stream, IntParameter(p, "K", 0), BoolParameter(p, "EndOfLine", false),
                                  BoolParameter(p, "EncodedByteAlign", false), IntParameter(p, "Columns", 1728),
                                  IntParameter(p, "Rows", 0), BoolParameter(p, "EndOfBlock", true),
                                  BoolParameter(p, "BlackIs1", false));
  }
  if (Is(name, "FlateDecode", "Fl")) {
    return new PdfFlateDecoder(stream, IntParameter(p, "Predictor", 1), IntParameter(p, "Columns", 1),
                               IntParameter(p, "Colors", 1), IntParameter(p, "BitsPerComponent", 8));
  }
  if (Is(name, "DCTDecode", "DCT")) return new PdfDctDecoder(stream, IntParameter(p, "ColorTransform", -1));
  if (Is(name, "JPXDecode", nullptr)) return new PdfJpxDecoder(stream);
  if (std::strcmp(name, "JBIG2Decode") == 0) {
    PdfValue globals;
    if (p) p->Lookup("JBIG2Globals", &globals, 0);
    return new PdfJbig2Decoder(stream, &globals);
  }
  // Every other name, crypt filters included, gives an empty stage.
  return new PdfEmptyStream(stream);
}

PdfStream* PdfStream::AddFilters(PdfStream* stream, PdfValue* dictionary) {
  if (!dictionary || !dictionary->IsDictionary()) return stream;
  PdfDictionary* dict = dictionary->GetDictionary();
  PdfValue filter;
  PdfValue parameters;
  LookupEither(dict, "Filter", "F", &filter);
  LookupEither(dict, "DecodeParms", "DP", &parameters);
  if (filter.IsName()) return MakeFilter(filter.GetName(), stream, &parameters);
  if (!filter.IsArray()) return stream;
  PdfArray* names = filter.GetArray();
  // A single parameter dictionary given with a filter array is not used.
  PdfArray* parameterList = parameters.IsArray() ? parameters.GetArray() : nullptr;
  const int count = names->GetLength();
  for (int i = 0; i < count; ++i) {
    if (i == kMaxStages) return new PdfEmptyStream(stream);
    PdfValue name;
    PdfValue stageParameters;
    names->Get(i, &name);
    if (parameterList) parameterList->Get(i, &stageParameters);
    stream = name.IsName() ? MakeFilter(name.GetName(), stream, &stageParameters) : new PdfEmptyStream(stream);
  }
  return stream;
}
