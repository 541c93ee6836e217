/*
 * Implements the value's lifecycle. Every Init releases the old payload through Free before
 * installing a new one. Copy duplicates texts and adds a reference to shared arrays, dictionaries
 * and streams, and Resolve fetches a reference through the cross-reference table. The helpers at
 * the top forward stream reference counting and fetching to the stream base class and the table.
 * KindName and Print serve diagnostics.
 */
#include "engine/document/PdfValue.h"

#include <cstring>
#include <utility>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfXrefTable.h"

// ---- Operations completed with the stream base classes and the cross-reference table --------------------
// The stream base class keeps the reference count; the table completes the fetch.

// Adds one reference to a stream.
void PdfStreamAddRef(PdfStream* stream) { stream->AddRef(); }

// Drops one reference; the last deletes the stream through its virtual destructor.
void PdfStreamRelease(PdfStream* stream) { stream->Release(); }

// The object through the table, or kNull when there is none.
void FetchFromXref(PdfXrefTable* xref, int32_t num, int32_t gen, PdfValue* out, int32_t depth) {
  xref->Fetch(num, gen, out, depth);
}

// -----------------------------------------------------------------------------------------------------------

PdfValue::PdfValue(PdfValue&& other) noexcept : kind_(other.kind_), shortCommand_(other.shortCommand_), u_(other.u_) {
  // Only the kind is reset: with kNone, the source's Free and destructor release nothing, so the
  // payload copied bit for bit has exactly one owner.
  other.kind_ = PdfValueKind::kNone;
}

PdfValue& PdfValue::operator=(PdfValue&& other) noexcept {
  // Without this test, Free would release the payload that is about to be copied back, leaving
  // this value pointing at freed memory.
  if (this != &other) {
    Free();
    kind_ = other.kind_;
    shortCommand_ = other.shortCommand_;
    u_ = other.u_;
    other.kind_ = PdfValueKind::kNone;
  }
  return *this;
}

void PdfValue::Free() {
  PdfValueKind kind = kind_;
  Payload u = u_;
  // The value is none before anything is released, so a release that reaches this value again finds it empty.
  kind_ = PdfValueKind::kNone;
  switch (kind) {
    case PdfValueKind::kString: delete u.string; break;
    case PdfValueKind::kName: CheckedFree(u.text); break;
    case PdfValueKind::kCommand:
      // A short command lives inside the union and owns nothing on the heap.
      if (!shortCommand_) CheckedFree(u.text);
      break;
    case PdfValueKind::kArray: u.array->Release(); break;
    case PdfValueKind::kDictionary: u.dict->Release(); break;
    case PdfValueKind::kStream: PdfStreamRelease(u.stream); break;
    default: break;
  }
}

PdfValue* PdfValue::InitBool(bool b) {
  Free();
  kind_ = PdfValueKind::kBool;
  u_.i = b ? 1 : 0;
  return this;
}

PdfValue* PdfValue::InitInt(int32_t i) {
  Free();
  kind_ = PdfValueKind::kInt;
  u_.i = i;
  return this;
}

PdfValue* PdfValue::InitReal(double r) {
  Free();
  kind_ = PdfValueKind::kReal;
  u_.r = r;
  return this;
}

PdfValue* PdfValue::InitString(ByteString* s) {
  Free();
  kind_ = PdfValueKind::kString;
  u_.string = s;
  return this;
}

PdfValue* PdfValue::InitName(const char* name) {
  // The copy is made before Free, so if allocation throws, the value keeps its old payload. A name
  // that points into this value's own text is also copied before that text is released.
  char* copy = DuplicateCString(name);
  Free();
  kind_ = PdfValueKind::kName;
  u_.text = copy;
  return this;
}

PdfValue* PdfValue::InitCommand(const char* command) {
  const size_t length = std::strlen(command);
  // shortText holds 8 bytes, so up to seven characters plus the NUL fit in place: "BT" is stored
  // here, while "endstream" (9 characters) goes to the heap.
  if (length < sizeof u_.shortText) {
    Free();
    kind_ = PdfValueKind::kCommand;
    // Free leaves shortCommand_ as it was, so both paths set it explicitly for the new text.
    shortCommand_ = true;
    std::memcpy(u_.shortText, command, length + 1);
    return this;
  }
  char* copy = DuplicateCString(command);
  Free();
  kind_ = PdfValueKind::kCommand;
  shortCommand_ = false;
  u_.text = copy;
  return this;
}

PdfValue* PdfValue::InitNull() {
  Free();
  kind_ = PdfValueKind::kNull;
  return this;
}

PdfValue* PdfValue::InitRef(int32_t num, int32_t gen) {
  Free();
  kind_ = PdfValueKind::kRef;
  u_.ref = PdfRef{num, gen};
  return this;
}

PdfValue* PdfValue::InitError() {
  Free();
  kind_ = PdfValueKind::kError;
  return this;
}

PdfValue* PdfValue::InitEof() {
  Free();
  kind_ = PdfValueKind::kEof;
  return this;
}

PdfValue* PdfValue::InitArray(PdfXrefTable* xref) {
  // The array is created before Free for the same reason as in InitName: a failed allocation
  // leaves the old payload in place.
  PdfArray* array = new PdfArray(xref);
  Free();
  kind_ = PdfValueKind::kArray;
  u_.array = array;
  return this;
}

PdfValue* PdfValue::InitDictionary(PdfXrefTable* xref) {
  PdfDictionary* dict = new PdfDictionary(xref);
  Free();
  kind_ = PdfValueKind::kDictionary;
  u_.dict = dict;
  return this;
}

PdfValue* PdfValue::InitDictionary(PdfDictionary* dict) {
  dict->AddRef();  // before Free, in case this value held the last reference
  Free();
  kind_ = PdfValueKind::kDictionary;
  u_.dict = dict;
  return this;
}

PdfValue* PdfValue::InitStream(PdfStream* stream) {
  Free();
  kind_ = PdfValueKind::kStream;
  u_.stream = stream;
  return this;
}

PdfValue* PdfValue::Copy(PdfValue* out) const {
  // Copying into itself would free the very payload being copied; returning early leaves it as it
  // is.
  if (out == this) return out;
  // The copy is built in a local value and moved into out only at the end, so if duplicating text
  // throws, out is untouched.
  PdfValue copy;
  copy.kind_ = kind_;
  copy.u_ = u_;
  switch (kind_) {
    case PdfValueKind::kString:
      copy.kind_ = PdfValueKind::kNone;  // nothing owned until the copy exists
      copy.u_.string = new ByteString(u_.string);
      copy.kind_ = kind_;
      break;
    case PdfValueKind::kCommand:
      if (shortCommand_) {
        // copy.shortCommand_ starts false, so it must be set for the in-place text that the union
        // copy already carried.
        copy.shortCommand_ = true;
        break;
      }
      // A long command's heap text is duplicated just like a name's.
      [[fallthrough]];
    case PdfValueKind::kName:
      copy.kind_ = PdfValueKind::kNone;
      copy.u_.text = DuplicateCString(u_.text);
      copy.kind_ = kind_;
      break;
    // Arrays, dictionaries and streams are shared, not duplicated: both values point at the same
    // object afterwards, so a change made through one is seen through the other.
    case PdfValueKind::kArray: u_.array->AddRef(); break;
    case PdfValueKind::kDictionary: u_.dict->AddRef(); break;
    case PdfValueKind::kStream: PdfStreamAddRef(u_.stream); break;
    default: break;
  }
  *out = std::move(copy);
  return out;
}

PdfValue* PdfValue::Resolve(PdfXrefTable* xref, PdfValue* out, int32_t depth) const {
  if (kind_ == PdfValueKind::kRef && xref) {
    PdfRef ref = u_.ref;  // out may be this value
    out->Free();
    FetchFromXref(xref, ref.num, ref.gen, out, depth);
    return out;
  }
  // A kRef with a null xref is copied as the reference itself.
  return Copy(out);
}

bool PdfValue::IsName(const char* name) const {
  // The kind is tested first so that strcmp reads the union's text only when it holds a name.
  return kind_ == PdfValueKind::kName && std::strcmp(u_.text, name) == 0;
}

bool PdfValue::IsCommand(const char* command) const {
  return kind_ == PdfValueKind::kCommand && std::strcmp(GetCommand(), command) == 0;
}

const char* PdfValue::KindName() const {
  static const char* const kNames[] = {"boolean", "integer", "real",  "string",  "name", "null", "array",
                                       "dictionary", "stream", "ref", "command", "error", "eof", "none"};
  // The names follow the enum's order from 0 to 13; a kind outside that range, reachable only by a
  // cast, gives "unknown".
  auto k = static_cast<int32_t>(kind_);
  return k >= 0 && k < 14 ? kNames[k] : "unknown";
}

void PdfValue::Print(FILE* file) const {
  switch (kind_) {
    case PdfValueKind::kBool: std::fputs(u_.i ? "true" : "false", file); break;
    case PdfValueKind::kInt: std::fprintf(file, "%d", u_.i); break;
    case PdfValueKind::kReal: std::fprintf(file, "%g", u_.r); break;
    case PdfValueKind::kString:
      std::fputc('(', file);
      // The bytes are written as they are, without escaping parentheses or backslashes, so the
      // output is meant for reading, not for parsing again.
      std::fwrite(u_.string->GetData(), 1, static_cast<size_t>(u_.string->GetLength()), file);
      std::fputc(')', file);
      break;
    case PdfValueKind::kName: std::fprintf(file, "/%s", u_.text); break;
    case PdfValueKind::kNull: std::fputs("null", file); break;
    case PdfValueKind::kArray: {
      std::fputc('[', file);
      for (int32_t i = 0; i < u_.array->GetLength(); ++i) {
        if (i > 0) std::fputc(' ', file);
        PdfValue item;
        // Items are printed unresolved, so a reference prints as "num gen R" and is not followed.
        u_.array->GetUnresolved(i, &item)->Print(file);
      }
      std::fputc(']', file);
      break;
    }
    case PdfValueKind::kDictionary: {
      std::fputs("<<", file);
      for (int32_t i = 0; i < u_.dict->GetLength(); ++i) {
        std::fprintf(file, " /%s ", u_.dict->KeyAt(i));
        PdfValue item;
        u_.dict->ValueAtUnresolved(i, &item)->Print(file);
      }
      std::fputs(" >>", file);
      break;
    }
    case PdfValueKind::kStream: std::fputs("<stream>", file); break;
    case PdfValueKind::kRef: std::fprintf(file, "%d %d R", u_.ref.num, u_.ref.gen); break;
    case PdfValueKind::kCommand: std::fprintf(file, "%s", GetCommand()); break;
    case PdfValueKind::kError: std::fputs("<error>", file); break;
    case PdfValueKind::kEof: std::fputs("<EOF>", file); break;
    case PdfValueKind::kNone: std::fputs("<none>", file); break;
  }
}
