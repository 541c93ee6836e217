/*
 * Growable byte strings whose length is a 32-bit count and whose buffer keeps a NUL after the last
 * byte, plus a brace-placeholder formatter. Buffers follow one size rule: small ones double, large
 * ones grow in 1 MiB steps. Each method that lengthens the text goes through Grow, which hands
 * back the old buffer so the caller frees it only after copying, letting a string append parts of
 * itself. Bad sizes and exhausted memory throw AllocException from AllocBuffer and CheckedLength.
 * AppendFormat parses placeholders, fetches each argument from the va_list once into an ArgStore
 * on first use, converts numbers into a WorkArea filled from its end, then pads and appends.
 */
#include "base/ByteString.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/CheckedAlloc.h"

namespace {

constexpr int64_t kMaxBufferStep = 1048576;

// Takes the size as 64 bits so that the rule size of the longest allowed length, 2147483646
// rounded up to 2048 × 1048576 = 2147483648, is tested before any narrowing.
char* AllocBuffer(int64_t size) {
  // Lengths are 32-bit: a buffer the length cannot describe is refused like exhausted memory.
  if (size <= 0 || size > static_cast<int64_t>(INT32_MAX) + 1) throw AllocException();
  char* p = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  if (!p) throw AllocException();
  return p;
}

// Refuses lengths above INT32_MAX - 1 so that length + 1, the bytes with the terminator, still
// fits a 32-bit count; negative counts are refused too.
int32_t CheckedLength(int64_t n) {
  if (n < 0 || n > INT32_MAX - 1) throw AllocException();
  return static_cast<int32_t>(n);
}

}  // namespace

// The step doubles from 8 until it reaches the length or the cap, then the length is rounded up to
// the next multiple strictly above it, which leaves room for the NUL: length 8 gives 16, length 20
// gives step 32 and size 32, and length 3,000,000 gives 3 × 1048576 = 3145728.
int64_t ByteString::BufferSizeFor(int64_t length) {
  int64_t step = 8;
  while (step < length && step < kMaxBufferStep) step *= 2;
  return (length / step + 1) * step;
}

void* ByteString::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void ByteString::operator delete(void* p) { CheckedFree(p); }

// Even the empty string owns a buffer of BufferSizeFor(0) = 8 bytes, so data_ is never null and
// data_[0] can hold the terminator.
ByteString::ByteString() {
  bufferSize_ = static_cast<int32_t>(BufferSizeFor(0));
  data_ = AllocBuffer(bufferSize_);
  data_[0] = '\0';
}

ByteString::ByteString(const char* s) : ByteString(s, CheckedLength(static_cast<int64_t>(std::strlen(s)))) {}

// n is checked here again because callers reach this constructor directly; a negative n throws
// before anything is allocated, and the copy is skipped for an empty text.
ByteString::ByteString(const char* s, int32_t n) {
  length_ = CheckedLength(n);
  bufferSize_ = static_cast<int32_t>(BufferSizeFor(length_));
  data_ = AllocBuffer(bufferSize_);
  if (n > 0) std::memcpy(data_, s, static_cast<size_t>(n));
  data_[length_] = '\0';
}

// Goes through the plain constructor, so the source's bytes are copied into a buffer of this
// string's own.
ByteString::ByteString(const ByteString* src, int32_t start, int32_t n) : ByteString(src->data_ + start, n) {}

ByteString::ByteString(const ByteString* src) : ByteString(src->data_, src->length_) {}

ByteString::~ByteString() { std::free(data_); }

// Rule sizes are compared rather than bufferSize_: the current buffer is at least
// BufferSizeFor(length_), so an equal rule size means it already has room. Length 5 to 7 keeps the
// 8-byte buffer and gives null; 7 to 8 needs 16 and allocates. The copy takes length_ + 1 bytes
// with the terminator; length_ itself is left to the caller.
char* ByteString::Grow(int64_t newLength) {
  if (newLength > INT32_MAX - 1) throw AllocException();
  int64_t newSize = BufferSizeFor(newLength);
  if (newSize == BufferSizeFor(length_)) return nullptr;
  char* fresh = AllocBuffer(newSize);
  std::memcpy(fresh, data_, static_cast<size_t>(length_) + 1);
  char* old = data_;
  data_ = fresh;
  bufferSize_ = static_cast<int32_t>(newSize);
  return old;
}

// The buffer is kept whatever its size; only the length and the terminator change.
ByteString* ByteString::Clear() {
  length_ = 0;
  data_[0] = '\0';
  return this;
}

// Grow runs before the write; freeing its null result does nothing, and a replaced buffer is no
// longer needed since c is a value.
ByteString* ByteString::AppendChar(char c) {
  std::free(Grow(static_cast<int64_t>(length_) + 1));
  data_[length_++] = c;
  data_[length_] = '\0';
  return this;
}

ByteString* ByteString::Append(const ByteString* other) { return AppendBytes(other->data_, other->length_); }

ByteString* ByteString::AppendCString(const char* s) {
  return AppendBytes(s, CheckedLength(static_cast<int64_t>(std::strlen(s))));
}

ByteString* ByteString::AppendBytes(const char* s, int32_t n) {
  // A count of 0 or below appends nothing and never reaches Grow.
  if (n <= 0) return this;
  // s may point into this string: the old buffer stays alive until the bytes are copied.
  char* old = Grow(static_cast<int64_t>(length_) + n);
  std::memmove(data_ + length_, s, static_cast<size_t>(n));
  std::free(old);
  length_ += n;
  data_[length_] = '\0';
  return this;
}

// Shifts the tail with its terminator right by n before filling the gap: "abc" with i 1 and "XY"
// moves "bc" and the NUL to index 3, giving "aXYbc".
ByteString* ByteString::InsertBytes(int32_t i, const char* s, int32_t n) {
  if (n <= 0) return this;
  char* old = Grow(static_cast<int64_t>(length_) + n);
  std::memmove(data_ + i + n, data_ + i, static_cast<size_t>(length_ - i) + 1);
  std::memcpy(data_ + i, s, static_cast<size_t>(n));
  std::free(old);
  length_ += n;
  return this;
}

ByteString* ByteString::InsertChar(int32_t i, char c) { return InsertBytes(i, &c, 1); }

ByteString* ByteString::InsertCString(int32_t i, const char* s) {
  int32_t n = CheckedLength(static_cast<int64_t>(std::strlen(s)));
  // The text may come from this string, which the move below would shift: insert a copy.
  if (PointsInto(s)) {
    ByteString copy(s, n);
    return InsertBytes(i, copy.data_, n);
  }
  return InsertBytes(i, s, n);
}

// Example: length 5 and Erase(3, 10) clamp n to 2 and move only the terminator down to index 3,
// leaving length 3; the move count includes the terminator.
ByteString* ByteString::Erase(int32_t i, int32_t n) {
  // A start past the end would give a negative count after clamping: nothing to erase there either.
  if (i < 0 || n <= 0 || i >= length_ || static_cast<int64_t>(i) + n > INT32_MAX) return this;
  if (n > length_ - i) n = length_ - i;
  std::memmove(data_ + i, data_ + i + n, static_cast<size_t>(length_ - i - n) + 1);
  length_ -= n;
  return this;
}

// Only ASCII letters change, here and in ToLower; bytes above 0x7F stay as they are.
ByteString* ByteString::ToUpper() {
  for (int32_t i = 0; i < length_; ++i) {
    if (data_[i] >= 'a' && data_[i] <= 'z') data_[i] = static_cast<char>(data_[i] - 'a' + 'A');
  }
  return this;
}

ByteString* ByteString::ToLower() {
  for (int32_t i = 0; i < length_; ++i) {
    if (data_[i] >= 'A' && data_[i] <= 'Z') data_[i] = static_cast<char>(data_[i] - 'A' + 'a');
  }
  return this;
}

// The first differing byte decides, as the difference of the two signed values, so byte 0xE9 (-23)
// sorts before 'a'; with a shared prefix the length difference decides, "ab" against "abc" giving
// -1.
int32_t ByteString::Compare(const ByteString* other) const {
  int32_t n = length_ < other->length_ ? length_ : other->length_;
  for (int32_t i = 0; i < n; ++i) {
    int32_t a = static_cast<signed char>(data_[i]);
    int32_t b = static_cast<signed char>(other->data_[i]);
    if (a != b) return a - b;
  }
  return length_ - other->length_;
}

// Only the signs of the end cases are fixed: 1 when this string runs longer, -1 when s does, 0
// when both end together.
int32_t ByteString::CompareCString(const char* s) const {
  int32_t i = 0;
  for (; i < length_ && s[i] != '\0'; ++i) {
    int32_t a = static_cast<signed char>(data_[i]);
    int32_t b = static_cast<signed char>(s[i]);
    if (a != b) return a - b;
  }
  if (i < length_) return 1;
  return s[i] != '\0' ? -1 : 0;
}

// Reaching n counts as equal even when either text goes on, so "abcd" against "abx" with n 2 gives
// 0; ending earlier falls back to the CompareCString rule, so "abc" against "ab" with n 3 gives 1.
int32_t ByteString::CompareCStringN(const char* s, int32_t n) const {
  int32_t i = 0;
  for (; i < n && i < length_ && s[i] != '\0'; ++i) {
    int32_t a = static_cast<signed char>(data_[i]);
    int32_t b = static_cast<signed char>(s[i]);
    if (a != b) return a - b;
  }
  if (i == n) return 0;
  if (i < length_) return 1;
  return s[i] != '\0' ? -1 : 0;
}

// Tests the whole buffer rather than just the text, since any byte of it goes away when Grow's old
// buffer is freed.
bool ByteString::PointsInto(const char* p) const {
  auto at = reinterpret_cast<uintptr_t>(p), begin = reinterpret_cast<uintptr_t>(data_);
  return at >= begin && at < begin + static_cast<uintptr_t>(bufferSize_);
}

// memcmp, so NUL bytes inside the text take part.
bool ByteString::Equals(const ByteString* other) const {
  return length_ == other->length_ && std::memcmp(data_, other->data_, static_cast<size_t>(length_)) == 0;
}

// Compiled to nothing unless VELLUMOR_VALIDATE is defined; then it aborts on a negative length, a
// missing buffer, a buffer too small for text and terminator or below the rule size, or a
// terminator out of place.
void ByteString::Validate() const {
#ifdef VELLUMOR_VALIDATE
  if (length_ < 0 || !data_ || bufferSize_ <= length_ || bufferSize_ < BufferSizeFor(length_) ||
      data_[length_] != '\0') {
    std::abort();
  }
#endif
}

// ---- AppendFormat -------------------------------------------------------------------------------------------

namespace {

// The conversions in the order they are matched; the index is the conversion's number.
const char* const kConversionTexts[] = {"d",  "x",  "o",   "b",   "ud",  "ux",  "uo",  "ub", "ld", "lx", "lo",
                                        "lb", "uld", "ulx", "ulo", "ulb", "f",  "g",  "c",  "s",  "t",  "w"};
// 22 entries; a text's index must equal its Conversion value, and ConvertInteger reads the integer
// codes as index % 8.
constexpr int kConversionCount = sizeof(kConversionTexts) / sizeof(kConversionTexts[0]);

// The integer groups start at 0, 4, 8 and 12 with bases in the order 10, 16, 8, 2, so "ulx" is 13:
// kind 5, unsigned, base 16.
enum Conversion {
  kSignedDec = 0, kUnsignedDec = 4, kLongSignedDec = 8, kLongUnsignedDec = 12,
  kFixed = 16, kTrimmed = 17, kCharacter = 18, kCString = 19, kByteString = 20, kSpaces = 21,
};

// How a conversion fetches its argument; a stored argument is only reused by conversions of the same class.
enum ArgClass { kArgInt, kArgDouble, kArgCString, kArgByteString };

// All sixteen integer codes, c and w share the int class, so "{0:d}" and "{0:c}" may show one
// stored argument.
ArgClass ClassOf(int conversion) {
  if (conversion == kFixed || conversion == kTrimmed) return kArgDouble;
  if (conversion == kCString) return kArgCString;
  if (conversion == kByteString) return kArgByteString;
  return kArgInt;
}

// Only the field of argClass is filled; the others stay zero.
struct FormatArg {
  ArgClass argClass;
  uint32_t bits;  // every integer conversion reads 32 bits
  double real;
  const void* pointer;
};

// Work area of the conversions, filled from its end. Three bytes beyond the 65 of the area keep the point,
// one integer digit and the sign of a real inside the buffer whatever the precision.
constexpr int kWorkArea = 65;
constexpr int kWorkSlack = 3;

// Put writes backwards from the end, so Text and Length cover exactly the bytes written so far;
// Free leaves out the slack, which conversions still use for the point and sign.
struct WorkArea {
  char bytes[kWorkArea + kWorkSlack];
  int pos = kWorkArea + kWorkSlack;
  int Free() const { return pos - kWorkSlack; }
  void Put(char c) { bytes[--pos] = c; }
  int Length() const { return kWorkArea + kWorkSlack - pos; }
  const char* Text() const { return bytes + pos; }
};

const char kDigits[] = "0123456789abcdef";

// Example: -5 with zero fill and width 4 in decimal writes '5', adds zeros while digits plus sign
// are under 4, giving "005", then '-' for "-005". The fill target is capped at the 65 bytes of the
// work area.
void ConvertInteger(int conversion, uint32_t bits, bool zeroFill, int32_t width, WorkArea* area) {
  int kind = conversion % 8;  // 0-3 signed, 4-7 unsigned, in base order 10, 16, 8, 2
  static const uint32_t kBases[] = {10, 16, 8, 2};
  uint32_t base = kBases[kind % 4];
  bool negative = kind < 4 && static_cast<int32_t>(bits) < 0;
  // The magnitude in unsigned arithmetic, so the most negative value needs no special case.
  uint32_t magnitude = negative ? 0u - bits : bits;
  do {
    area->Put(kDigits[magnitude % base]);
    magnitude /= base;
  } while (magnitude != 0);
  if (zeroFill) {
    int32_t target = width < kWorkArea ? width : kWorkArea;
    while (area->Length() + (negative ? 1 : 0) < target) area->Put('0');
  }
  if (negative) area->Put('-');
}

// Fixed-point text of x with precision fraction digits, rounded half up on the magnitude.
void ConvertReal(bool trimmed, double x, int32_t precision, WorkArea* area) {
  // Scales by 10^precision and rounds once, then peels decimal digits from the low end; the 0.5
  // inside each floor keeps the division by ten from landing just below a whole number. 1.25 with
  // precision 1 becomes 13, giving "1.3"; trimmed, 1.0 with precision 2 becomes 100, whose two
  // zero digits are dropped, leaving no point and just "1".
  bool negative = x < 0;
  if (negative) x = -x;
  x = std::floor(x * std::pow(10.0, precision) + 0.5);
  // Huge or non-finite values leave digits the double cannot hold; they are written as 0, never as garbage.
  auto digitOf = [](double v) {
    return (v >= 0 && v <= 9) ? kDigits[static_cast<int>(v)] : '0';
  };
  bool wroteFraction = false;
  bool sawNonZero = false;
  for (int32_t k = 0; k < precision && area->Free() > 1; ++k) {
    double x2 = std::floor(0.1 * (x + 0.5));
    double digit = std::floor(x - 10 * x2 + 0.5);
    if (digit != 0) sawNonZero = true;
    if (!trimmed || sawNonZero) {
      area->Put(digitOf(digit));
      wroteFraction = true;
    }
    x = x2;
  }
  if (wroteFraction) area->Put('.');
  do {
    double x2 = std::floor(0.1 * (x + 0.5));
    area->Put(digitOf(std::floor(x - 10 * x2 + 0.5)));
    x = x2;
  } while (x != 0 && area->Free() > 1);
  if (negative) area->Put('-');
}

// Reads a run of decimal digits, saturating instead of overflowing.
int32_t ReadNumber(const char** p) {
  // "99999999999" reads as INT32_MAX; no digit gives 0 and leaves *p where it was.
  int64_t n = 0;
  while (**p >= '0' && **p <= '9') {
    n = n * 10 + (**p - '0');
    if (n > INT32_MAX) n = INT32_MAX;
    ++*p;
  }
  return static_cast<int32_t>(n);
}

// The first table text that is a prefix of *p wins; *p moves only on a match, and -1 makes
// AppendFormat stop.
int MatchConversion(const char** p) {
  for (int i = 0; i < kConversionCount; ++i) {
    size_t n = std::strlen(kConversionTexts[i]);
    if (std::strncmp(*p, kConversionTexts[i], n) == 0) {
      *p += n;
      return i;
    }
  }
  return -1;
}

// A count of 0 or below appends nothing, so a negative w argument adds no spaces.
void AppendSpaces(ByteString* s, int64_t n) {
  for (int64_t i = 0; i < n; ++i) s->AppendChar(' ');
}

// The argument store: starts with room for 8 and doubles, through the checked allocator.
class ArgStore {
 public:
  ~ArgStore() { CheckedFree(args_); }
  int32_t Count() const { return count_; }
  FormatArg& At(int32_t i) { return args_[i]; }
  // Capacity runs 8, 16, 32 and so on; when the reallocation throws, args_ keeps the old block,
  // which the destructor still frees.
  FormatArg& Push() {
    if (count_ == capacity_) {
      capacity_ = capacity_ == 0 ? 8 : capacity_ * 2;
      args_ = CheckedReallocArrayOf<FormatArg>(args_, capacity_);
    }
    return args_[count_++];
  }

 private:
  FormatArg* args_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace

// Arguments are fetched in order of first use and an index may be at most the count stored so far:
// "{0:d}{0:x}" reads one int and shows it twice, while "{1:d}" as the first placeholder stops the
// formatting.
ByteString* ByteString::AppendFormat(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  ArgStore store;
  const char* p = format;
  try {
    while (*p) {
      if (*p != '{' && *p != '}') {
        const char* start = p;
        while (*p && *p != '{' && *p != '}') ++p;
        AppendBytes(start, static_cast<int32_t>(p - start));
        continue;
      }
      if (*p == '}') {
        AppendChar('}');
        // A "}}" pair yields one brace, just as a lone "}" does.
        p += (p[1] == '}') ? 2 : 1;
        continue;
      }
      if (p[1] == '{') {
        AppendChar('{');
        p += 2;
        continue;
      }
      // "{" followed by anything but a digit or a second "{" ends the formatting, as does a
      // missing ":".
      if (p[1] < '0' || p[1] > '9') break;
      ++p;
      int32_t index = ReadNumber(&p);
      if (*p != ':') break;
      ++p;
      bool leftFlag = false, zeroFill = false;
      if (*p == '-') {
        leftFlag = true;
        ++p;
      }
      // The leading 0 both sets zero fill and is read into the width, so "05" means zero fill to
      // width 5; only integer conversions zero-fill, the rest pad with spaces.
      if (*p == '0') zeroFill = true;
      int32_t width = ReadNumber(&p);
      int32_t precision = 0;
      if (*p == '.') {
        ++p;
        precision = ReadNumber(&p);
      }
      int conversion = MatchConversion(&p);
      // A conversion not closed by "}", such as "{0:dx}", ends the formatting.
      if (conversion < 0 || *p != '}') break;
      ++p;
      if (index > store.Count()) break;
      ArgClass argClass = ClassOf(conversion);
      // Only the next new index reads from the va_list, and the class decides the type va_arg
      // reads.
      if (index == store.Count()) {
        FormatArg& arg = store.Push();
        arg = FormatArg{argClass, 0, 0.0, nullptr};
        switch (argClass) {
          case kArgInt:
            // int, unsigned and the 32-bit long all travel as one 32-bit slot.
            arg.bits = conversion >= kUnsignedDec && conversion < kLongSignedDec ? va_arg(ap, unsigned int)
                       : conversion >= kLongUnsignedDec && conversion < kFixed
                           ? static_cast<uint32_t>(va_arg(ap, uint32_t))
                           : static_cast<uint32_t>(va_arg(ap, int));
            break;
          case kArgDouble: arg.real = va_arg(ap, double); break;
          case kArgCString: arg.pointer = va_arg(ap, const char*); break;
          case kArgByteString: arg.pointer = va_arg(ap, const ByteString*); break;
        }
      }
      const FormatArg& arg = store.At(index);
      // Reading a stored number as a pointer (or the reverse) could only crash: stop as for a bad format.
      if (arg.argClass != argClass) break;

      WorkArea area;
      bool isNumber = true;
      const char* text = nullptr;
      int32_t textLength = 0;
      // Below kFixed lie exactly the sixteen integer codes.
      if (conversion < kFixed) {
        ConvertInteger(conversion, arg.bits, zeroFill, width, &area);
      } else if (conversion == kFixed || conversion == kTrimmed) {
        ConvertReal(conversion == kTrimmed, arg.real, precision, &area);
      } else if (conversion == kCharacter) {
        area.Put(static_cast<char>(arg.bits & 0xFF));
        isNumber = false;
      } else if (conversion == kCString) {
        text = arg.pointer ? static_cast<const char*>(arg.pointer) : "";
        textLength = CheckedLength(static_cast<int64_t>(std::strlen(text)));
        isNumber = false;
      } else if (conversion == kByteString) {
        const ByteString* bs = static_cast<const ByteString*>(arg.pointer);
        text = bs ? bs->GetData() : "";
        textLength = bs ? bs->GetLength() : 0;
        isNumber = false;
      } else {  // kSpaces
        // The stored bits are read as signed, so a negative count adds nothing; width and flags do
        // not apply.
        AppendSpaces(this, static_cast<int32_t>(arg.bits));
        continue;
      }
      if (!text) {
        text = area.Text();
        textLength = area.Length();
      }
      // Example: "{0:5d}" with 42 gives "   42", "{0:-5d}" gives "42   ", and "{0:5s}" with "ab"
      // gives "ab   ".
      int64_t pad = width > textLength ? static_cast<int64_t>(width) - textLength : 0;
      // Numbers stand right of the padding, texts left of it; "-" swaps the sides.
      bool padFirst = isNumber != leftFlag;
      if (padFirst) AppendSpaces(this, pad);
      if (PointsInto(text)) {
        ByteString copy(text, textLength);  // a string formatted into itself
        AppendBytes(copy.GetData(), textLength);
      } else {
        AppendBytes(text, textLength);
      }
      if (!padFirst) AppendSpaces(this, pad);
    }
  } catch (...) {
    va_end(ap);
    throw;
  }
  va_end(ap);
  return this;
}
