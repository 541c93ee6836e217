// PdfValue: the engine's one representation of a PDF object, a kind and a payload. A value owns its string,
// name or keyword text and holds one reference to its array, dictionary or stream; the destructor frees it,
// so a value is released exactly once on every path, exceptions included.
#pragma once

#include <cstdint>
#include <cstdio>

class ByteString;
class PdfArray;
class PdfDictionary;
class PdfStream;
class PdfXrefTable;

enum class PdfValueKind : int32_t {
  kBool = 0,
  kInt = 1,
  kReal = 2,
  kString = 3,
  kName = 4,
  kNull = 5,
  kArray = 6,
  kDictionary = 7,
  kStream = 8,
  kRef = 9,
  kCommand = 10,  // a bare keyword from the lexer: operators, R, obj, stream, brackets
  kError = 11,    // a malformed token or object
  kEof = 12,      // end of input
  kNone = 13,     // unset
};

// An object number and generation.
struct PdfRef {
  int32_t num;
  int32_t gen;
};

inline bool operator==(const PdfRef& a, const PdfRef& b) { return a.num == b.num && a.gen == b.gen; }

class PdfValue {
 public:
  PdfValue() = default;
  ~PdfValue() { Free(); }
  // Values are duplicated only through Copy; moving hands the payload over and leaves the source kNone.
  PdfValue(const PdfValue&) = delete;
  PdfValue& operator=(const PdfValue&) = delete;
  PdfValue(PdfValue&& other) noexcept;
  PdfValue& operator=(PdfValue&& other) noexcept;

  // Every Init first frees what the value held and returns the value itself.
  PdfValue* InitBool(bool b);
  PdfValue* InitInt(int32_t i);
  PdfValue* InitReal(double r);
  // Takes s over; it must come from new.
  PdfValue* InitString(ByteString* s);
  // Copies the text (a name without its slash, or a keyword).
  PdfValue* InitName(const char* name);
  PdfValue* InitCommand(const char* command);
  PdfValue* InitNull();
  PdfValue* InitRef(int32_t num, int32_t gen);
  PdfValue* InitError();
  PdfValue* InitEof();
  // A new empty array or dictionary bound to xref (may be null).
  PdfValue* InitArray(PdfXrefTable* xref);
  PdfValue* InitDictionary(PdfXrefTable* xref);
  // An existing dictionary, adding one reference to it.
  PdfValue* InitDictionary(PdfDictionary* dict);
  // Takes over the caller's reference to stream (a new stream starts with count 1).
  PdfValue* InitStream(PdfStream* stream);

  // Copies into out (freeing what out held): texts are duplicated, arrays, dictionaries and streams gain a
  // reference. Returns out.
  PdfValue* Copy(PdfValue* out) const;
  // A kRef with a non-null xref is fetched through it at the given nesting depth (one level: an object that
  // is itself a reference comes back as that reference); anything else is copied. Returns out.
  PdfValue* Resolve(PdfXrefTable* xref, PdfValue* out, int32_t depth) const;
  // Releases the payload and leaves the value kNone; freeing again does nothing.
  void Free();

  // The kind's name, for diagnostics.
  const char* KindName() const;
  // A readable text form for the operator trace; references are printed, not followed.
  void Print(FILE* file) const;

  PdfValueKind GetKind() const { return kind_; }
  bool IsBool() const { return kind_ == PdfValueKind::kBool; }
  bool IsInt() const { return kind_ == PdfValueKind::kInt; }
  bool IsReal() const { return kind_ == PdfValueKind::kReal; }
  bool IsNumber() const { return kind_ == PdfValueKind::kInt || kind_ == PdfValueKind::kReal; }
  bool IsString() const { return kind_ == PdfValueKind::kString; }
  bool IsName() const { return kind_ == PdfValueKind::kName; }
  bool IsName(const char* name) const;
  bool IsNull() const { return kind_ == PdfValueKind::kNull; }
  bool IsArray() const { return kind_ == PdfValueKind::kArray; }
  bool IsDictionary() const { return kind_ == PdfValueKind::kDictionary; }
  bool IsStream() const { return kind_ == PdfValueKind::kStream; }
  bool IsRef() const { return kind_ == PdfValueKind::kRef; }
  bool IsCommand() const { return kind_ == PdfValueKind::kCommand; }
  bool IsCommand(const char* command) const;
  bool IsError() const { return kind_ == PdfValueKind::kError; }
  bool IsEof() const { return kind_ == PdfValueKind::kEof; }
  bool IsNone() const { return kind_ == PdfValueKind::kNone; }

  // Accessors read the payload of the kind they name; the kind test is the caller's.
  bool GetBool() const { return u_.i != 0; }
  int32_t GetInt() const { return u_.i; }
  double GetReal() const { return u_.r; }
  // An integer or a real as a double.
  double GetNumber() const { return kind_ == PdfValueKind::kInt ? static_cast<double>(u_.i) : u_.r; }
  ByteString* GetString() const { return u_.string; }
  const char* GetName() const { return u_.text; }
  const char* GetCommand() const { return shortCommand_ ? u_.shortText : u_.text; }
  PdfArray* GetArray() const { return u_.array; }
  PdfDictionary* GetDictionary() const { return u_.dict; }
  PdfStream* GetStream() const { return u_.stream; }
  PdfRef GetRef() const { return u_.ref; }
  int32_t GetRefNum() const { return u_.ref.num; }
  int32_t GetRefGen() const { return u_.ref.gen; }

 private:
  PdfValueKind kind_ = PdfValueKind::kNone;
  // A kCommand in shortText rather than text: operators come by the hundred thousand, and a copy each on the
  // heap cost more than reading them.
  bool shortCommand_ = false;
  union Payload {
    int32_t i;  // kBool (0 or 1) and kInt
    double r;
    ByteString* string;
    char* text;  // kName and kCommand, from CheckedAlloc
    char shortText[8];  // a kCommand of up to seven characters (every operator), held in place
    PdfArray* array;
    PdfDictionary* dict;
    PdfStream* stream;
    PdfRef ref;
  } u_{};
};

