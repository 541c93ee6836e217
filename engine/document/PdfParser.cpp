#include "engine/document/PdfParser.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfSourceStream.h"
#include "engine/document/ReportError.h"

namespace {

// Making a stream may fetch other objects (a Length or a filter parameter given by reference), and fetching
// those may make streams again: a Length stored in an object stream needs that object stream built. Files
// nest this one level deep; a Length that refers to its own object, or a cycle of them, would recurse without
// end, and a long chain of streams naming each other would exhaust the stack. So stream creation is refused
// beyond this many nested levels (per thread, since every parser of a document shares the recursion).
constexpr int kMaxStreamNesting = 2;
thread_local int tStreamNesting = 0;

class StreamNestingGuard {
 public:
  StreamNestingGuard() { ++tStreamNesting; }
  ~StreamNestingGuard() { --tStreamNesting; }
  StreamNestingGuard(const StreamNestingGuard&) = delete;
  StreamNestingGuard& operator=(const StreamNestingGuard&) = delete;
};

// Room left after the missing-endstream allowance, so that positions stay within 32 bits.
constexpr int32_t kMissingEndAllowance = 5000;

}  // namespace

PdfParser::PdfParser(PdfXrefTable* xref, PdfLexer* lexer, bool allowStreams)
    : xref_(xref), lexer_(lexer), allowStreams_(allowStreams), services_(PdfParserXrefOf(xref)) {
  lexer_->ReadToken(&token1_);
  lexer_->ReadToken(&token2_);
}

PdfParser::~PdfParser() {
  token1_.Free();
  token2_.Free();
}

void PdfParser::Shift() {
  if (inlineImageState_ > 0) {
    inlineImageState_ = inlineImageState_ == 1 ? 2 : 0;
  } else if (token2_.IsCommand("ID")) {
    // The single white-space byte after ID; the image data start right after it.
    lexer_->ReadChar();
    inlineImageState_ = 1;
  }
  token1_ = std::move(token2_);
  if (inlineImageState_ == 0) {
    lexer_->ReadToken(&token2_);
  } else {
    token2_.InitNull();
  }
}

PdfValue* PdfParser::ReadValue(PdfValue* out, bool simpleOnly, const uint8_t* fileKey, int32_t algorithm,
                               int32_t keyLength, int32_t objNum, int32_t objGen, int32_t depth) {
  if (inlineImageState_ == 2) {
    lexer_->ReadToken(&token1_);
    lexer_->ReadToken(&token2_);
    inlineImageState_ = 0;
  }
  if (!simpleOnly && depth < kMaxDepth) {
    if (token1_.IsCommand("[")) {
      Shift();
      out->InitArray(xref_);
      PdfArray* array = out->GetArray();
      while (!token1_.IsCommand("]")) {
        if (token1_.IsEof()) {
          ReportError(1, -1, "end of data inside an array");
          break;
        }
        PdfValue item;
        ReadValue(&item, false, fileKey, algorithm, keyLength, objNum, objGen, depth + 1);
        array->Add(&item);
      }
      if (token1_.IsCommand("]")) Shift();
      return out;
    }
    if (token1_.IsCommand("<<")) {
      Shift();
      PdfValue dict;
      dict.InitDictionary(xref_);
      for (;;) {
        if (token1_.IsCommand(">>")) break;
        if (token1_.IsEof()) {
          ReportError(1, -1, "end of data inside a dictionary");
          break;
        }
        if (!token1_.IsName()) {
          ReportError(1, -1, "dictionary key is not a name");
          Shift();
          continue;
        }
        char* key = DuplicateCString(token1_.GetName());
        Shift();
        if (token1_.IsEof() || token1_.IsError()) {
          CheckedFree(key);
          break;
        }
        PdfValue value;
        ReadValue(&value, false, fileKey, algorithm, keyLength, objNum, objGen, depth + 1);
        dict.GetDictionary()->Add(key, &value);
      }
      if (allowStreams_ && token2_.IsCommand("stream")) {
        PdfStream* stream = MakeStream(&dict, fileKey, algorithm, keyLength, objNum, objGen, depth);
        if (stream) {
          out->InitStream(stream);
        } else {
          out->InitError();
        }
        return out;
      }
      Shift();
      *out = std::move(dict);
      return out;
    }
  }
  if (token1_.IsInt()) {
    int32_t num = token1_.GetInt();
    Shift();
    if (token1_.IsInt() && token2_.IsCommand("R")) {
      out->InitRef(num, token1_.GetInt());
      Shift();
      Shift();
      return out;
    }
    return out->InitInt(num);
  }
  if (token1_.IsString() && fileKey) {
    out->InitString(DecryptString(token1_.GetString(), fileKey, algorithm, keyLength, objNum, objGen));
    Shift();
    return out;
  }
  *out = std::move(token1_);
  Shift();
  return out;
}

void PdfParser::LookupResolved(PdfDictionary* dict, const char* key, PdfValue* out, int32_t depth) {
  dict->LookupUnresolved(key, out);
  if (!out->IsRef()) return;
  if (services_) {
    PdfRef ref = out->GetRef();
    out->Free();
    services_->Fetch(ref.num, ref.gen, out, depth);
  } else {
    dict->Lookup(key, out, depth);
  }
}

bool PdfParser::EndstreamAt(PdfStream* stream, int32_t at) {
  // Read straight from the stream: the lexer would move on to its next stream at the end of this one.
  stream->SetPosition(at, 0);
  int c = stream->ReadChar();
  for (int skipped = 0; c >= 0 && PdfLexer::IsWhiteSpace(c) && skipped < 1024; ++skipped) c = stream->ReadChar();
  bool found = c == 'e';
  for (const char* k = "ndstream"; found && *k; ++k) found = stream->ReadChar() == *k;
  stream->SetPosition(at, 0);
  return found;
}

PdfStream* PdfParser::MakeStream(PdfValue* dictionary, const uint8_t* fileKey, int32_t algorithm, int32_t keyLength,
                                 int32_t objNum, int32_t objGen, int32_t depth) {
  // The data begin after the end of line that follows the keyword stream.
  lexer_->SkipToNextLine();
  PdfStream* current = lexer_->GetCurrentStream();
  if (!current) {
    ReportError(1, -1, "stream data without an underlying stream");
    return nullptr;
  }
  const int32_t pos = current->GetPosition();
  if (tStreamNesting >= kMaxStreamNesting) {
    ReportError(1, pos, "streams nested too deeply through their Length or filters");
    return nullptr;
  }
  StreamNestingGuard guard;
  PdfValue lengthValue;
  LookupResolved(dictionary->GetDictionary(), "Length", &lengthValue, depth);
  int32_t end;
  bool searched = false;
  int64_t length = 0;
  if (lengthValue.IsInt()) {
    // Negative Lengths count as empty.
    length = lengthValue.GetInt() < 0 ? 0 : lengthValue.GetInt();
  } else if (services_ && services_->SearchStreamEnd(pos, &end)) {
    ReportError(1, pos, "stream without a usable Length: data taken up to endstream");
    length = static_cast<int64_t>(end) - pos;
    searched = true;
  } else {
    ReportError(1, pos, "stream without a usable Length");
    return nullptr;
  }
  const bool rebuiltEnd = services_ && services_->FindStreamEnd(pos, &end);
  if (rebuiltEnd) length = static_cast<int64_t>(end) - pos;
  // Huge Lengths are cut so that positions stay in range (and the sub-stream itself never reaches past the data
  // that exist).
  const int64_t room = static_cast<int64_t>(INT32_MAX) - kMissingEndAllowance - (pos < 0 ? 0 : pos);
  if (length > room) length = room < 0 ? 0 : room;
  if (!searched && !rebuiltEnd && services_ && !EndstreamAt(current, static_cast<int32_t>(pos + length)) &&
      services_->SearchStreamEnd(pos, &end)) {
    // A wrong Length: the data run to the keyword endstream, as a rebuilt table would have them.
    ReportError(1, pos, "stream Length does not reach endstream: data taken up to it");
    length = std::min<int64_t>(static_cast<int64_t>(end) - pos, room < 0 ? 0 : room);
  }
  current->SetPosition(static_cast<int32_t>(pos + length), 0);
  Shift();
  Shift();
  if (token1_.IsCommand("endstream")) {
    Shift();
  } else {
    // Decoders can then run past a Length that is too short; each stops at its own end of data.
    ReportError(1, pos, "missing endstream");
    length += kMissingEndAllowance;
  }
  PdfSourceStream* source = current->GetSourceStream();
  if (!source) return nullptr;
  PdfValue filters;
  dictionary->Copy(&filters);
  const bool plain = plainMetadata_ && filters.IsDictionary() && filters.GetDictionary()->IsType("Metadata");
  PdfStream* stream = source->CreateSubStream(pos, true, static_cast<int32_t>(length), dictionary);
  if (!stream) return nullptr;
  if (fileKey && !plain) stream = PdfParserDecrypt(stream, fileKey, algorithm, keyLength, objNum, objGen);
  return PdfParserAddFilters(stream, &filters);
}

ByteString* PdfParser::DecryptString(const ByteString* s, const uint8_t* fileKey, int32_t algorithm,
                                     int32_t keyLength, int32_t objNum, int32_t objGen) {
  std::unique_ptr<PdfStream> stage(PdfParserDecrypt(
      new PdfMemoryStream(reinterpret_cast<const uint8_t*>(s->GetData()), 0, s->GetLength(), nullptr), fileKey,
      algorithm, keyLength, objNum, objGen));
  auto result = std::make_unique<ByteString>();
  stage->Reset();
  uint8_t chunk[1024];
  for (int got; (got = stage->ReadBlock(chunk, sizeof chunk)) > 0;) {
    result->AppendBytes(reinterpret_cast<const char*>(chunk), got);
  }
  stage->Close();
  return result.release();
}
