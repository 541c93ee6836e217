/*
 * Compiles a PostScript calculator function's stream into a flat array of code cells and runs it
 * on a fixed-size stack. The Tokenizer splits the stream into braces, number runs and word runs,
 * skipping whitespace and comments, and appends every character it reads to the program's source
 * text. The Compiler turns those tokens into cells, writing each conditional as an operator cell
 * followed by two block-index cells so that Exec can jump without a separate table. The
 * constructor compiles once, charges the code length against the caller's budget and lets clones
 * share the program. Compute pushes the inputs, runs Exec from cell 0, pops n outputs and clips
 * them to Range.
 */
#include "engine/content/PdfPostScriptFunction.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/CheckedAlloc.h"
#include "engine/content/PdfByteReader.h"
#include "engine/content/PdfNumbers.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfValue.h"
#include "engine/document/ReportError.h"

namespace {

constexpr int kErrSyntax = 1;
constexpr double kPi = 3.14159265358979323846;
// Program text one function may hold (comments included).
constexpr int32_t kMaxSource = 1 << 24;

// The names are in strcmp order for the bisection below. A name's index is stored directly as the
// cell's operator code, so this order is the kPs operator numbering.
const char* const kOperatorNames[40] = {
    "abs", "add",  "and",  "atan", "bitshift", "ceiling", "copy", "cos",   "cvi",   "cvr",
    "div", "dup",  "eq",   "exch", "exp",      "false",   "floor", "ge",   "gt",    "idiv",
    "index", "le", "ln",   "log",  "lt",       "mod",     "mul",  "ne",    "neg",   "not",
    "or",  "pop",  "roll", "round", "sin",     "sqrt",    "sub",  "true",  "truncate", "xor",
};

// Bisection over the sorted operator names; -1 when the token names none.
int32_t LookupOperator(const char* token) {
  // low and high are exclusive bounds. For example, "add" probes index 19 ("idiv"), then 9
  // ("cvr"), then 4 ("bitshift"), and then finds itself at 1.
  int32_t low = -1, high = 40;
  while (high - low > 1) {
    const int32_t mid = (low + high) / 2;
    const int cmp = std::strcmp(token, kOperatorNames[mid]);
    if (cmp == 0) return mid;
    if (cmp > 0) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return -1;
}

// Because '-' and '.' count, a lone "-" or a run like "1-2" forms a single number token; '+' is
// not included.
bool IsNumberChar(int c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }
bool IsWordChar(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A NUL byte is treated as whitespace.
bool IsWhite(int c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Reads calculator tokens, keeping every character read in the program's source text.
class Tokenizer {
 public:
  Tokenizer(PdfStream* stream, ByteString* source) : reader_(stream), source_(source) {}

  // The next token; at the end of the data (or past the size limit) the single character 0xFF, which matches
  // nothing.
  const char* Next() {
    length_ = 0;
    for (;;) {
      int c = Read();
      if (c < 0) {
        // The end marker is neither a number nor a brace and names no operator. A program cut off
        // inside a block therefore ends in an "unknown calculator operator" report.
        token_[0] = static_cast<char>(0xFF);
        token_[1] = 0;
        return token_;
      }
      if (c == '%') {
        for (;;) {
          const int next = reader_.Peek();
          // The line end is peeked at, not consumed, here; the outer loop then skips it as
          // whitespace. Hitting the source limit also ends the comment.
          if (next < 0 || next == '\r' || next == '\n' || Read() < 0) break;
        }
        continue;
      }
      if (IsWhite(c)) continue;
      Store(c);
      // A brace is always a token of its own, even when other characters follow it directly.
      if (c == '{' || c == '}') break;
      const bool number = IsNumberChar(c);
      for (;;) {
        const int next = reader_.Peek();
        // A number token continues over number characters and a word token over letters and
        // digits. Any other character, such as '+', becomes a one-character token that later fails
        // the operator lookup.
        if (next < 0 || !(number ? IsNumberChar(next) : IsWordChar(next))) break;
        const int taken = Read();
        if (taken < 0) break;
        Store(taken);
      }
      break;
    }
    token_[length_] = 0;
    return token_;
  }

  int32_t TokenLength() const { return length_; }

 private:
  int Read() {
    // The limit is checked before reading, so the source text never grows past kMaxSource bytes.
    if (source_->GetLength() >= kMaxSource) return -1;
    const int c = reader_.Next();
    if (c >= 0) source_->AppendChar(static_cast<char>(c));
    return c;
  }
  // Characters past the buffer are read and kept in the source but not in the token; no operator name or
  // meaningful number is that long.
  void Store(int c) {
    // Longer tokens are truncated, so TokenLength never exceeds kTokenMax, but every character
    // still reaches the source text.
    if (length_ < kTokenMax) token_[length_++] = static_cast<char>(c);
  }

  static constexpr int32_t kTokenMax = 255;
  PdfByteReader reader_;
  ByteString* source_;
  char token_[kTokenMax + 1];
  int32_t length_ = 0;
};

// A decimal integer prefix (optional minus, digits), saturating at the int32 range.
int32_t ParseInteger(const char* s) {
  bool negative = false;
  if (*s == '-') {
    negative = true;
    ++s;
  }
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + (*s - '0');
    // Capping at 2^32 on each step keeps the int64 from overflowing on long digit runs. For
    // example, "-99999999999" caps at 4294967296, is negated, and then saturates to INT32_MIN.
    if (v > int64_t(1) << 32) v = int64_t(1) << 32;
  }
  if (negative) v = -v;
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

// A decimal fraction prefix; text that does not start like a number gives 0.
double ParseReal(const char* s, int32_t length) {
  double v = 0;
  // Fixed format accepts no exponent, and parsing stops at the first character that cannot
  // continue the number: "1.5.2" gives 1.5. A bare "." and values beyond double range both fail,
  // and failure gives 0.
  const std::from_chars_result r = std::from_chars(s, s + length, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return 0;
  return v;
}

class Compiler {
 public:
  Compiler(Tokenizer* tokens, PdfPostScriptProgram* program, int64_t maxCode)
      : tokens_(tokens), program_(program), maxCode_(maxCode) {}

  // Compiles up to and including the closing brace of this level.
  bool ParseBlock(int32_t level) {
    for (;;) {
      const char* tok = tokens_->Next();
      const int c = static_cast<unsigned char>(tok[0]);
      if (IsNumberChar(c)) {
        PdfPostScriptCode entry;
        // Only a '.' makes a token real. "1e5" tokenizes as "1" followed by the word "e5", which
        // is rejected as an operator.
        if (std::strchr(tok, '.')) {
          entry.type = PdfPostScriptCodeType::kReal;
          entry.realValue = ParseReal(tok, tokens_->TokenLength());
        } else {
          entry.type = PdfPostScriptCodeType::kInt;
          entry.intValue = ParseInteger(tok);
        }
        if (!Append(entry)) return false;
      } else if (c == '{') {
        // This compile-time limit also bounds how deeply Exec recurses, since Exec descends one
        // call per nested conditional body.
        if (level + 1 > PdfPostScriptFunction::kMaxNesting) {
          ReportError(kErrSyntax, -1, "calculator conditionals nested too deeply");
          return false;
        }
        // Three cells are reserved before the body is parsed, so their positions are fixed while
        // the nested blocks append after them. For "{ true { 2 } if }": cell 0 is true, cells 1 to
        // 3 are reserved, 4 is int 2, 5 is the body's return, and then cell 1 becomes if, cell 2
        // becomes block 0 (no else) and cell 3 becomes block 6.
        const int32_t p = program_->length;
        for (int i = 0; i < 3; ++i) {
          if (!Append(Block(0))) return false;
        }
        if (!ParseBlock(level + 1)) return false;
        tok = tokens_->Next();
        int32_t elseStart = 0;
        bool hasElse = false;
        // A second brace directly after the first block makes this an ifelse; its body starts at
        // the current length.
        if (!std::strcmp(tok, "{")) {
          elseStart = program_->length;
          hasElse = true;
          if (!ParseBlock(level + 1)) return false;
          tok = tokens_->Next();
        }
        // A conditional must end with the operator that matches its number of blocks. "{...} {...}
        // if" and a single block followed by ifelse are both rejected.
        if (std::strcmp(tok, hasElse ? "ifelse" : "if")) {
          ReportError(kErrSyntax, -1, "calculator block without if or ifelse");
          return false;
        }
        // The code pointer is fetched only now because Append may have moved the array while the
        // bodies were compiled.
        PdfPostScriptCode* code = program_->code;
        code[p].type = PdfPostScriptCodeType::kOperator;
        code[p].op = hasElse ? kPsIfElse : kPsIf;
        code[p + 1] = Block(elseStart);
        code[p + 2] = Block(program_->length);
      } else if (c == '}') {
        // Each closing brace ends its block with a return cell. The top-level one ends
        // compilation, so nothing after it is read.
        PdfPostScriptCode entry;
        entry.type = PdfPostScriptCodeType::kOperator;
        entry.op = kPsReturn;
        return Append(entry);
      } else {
        // Everything else must name an operator. This includes the end marker and a stray "if" or
        // "ifelse" outside a conditional, since neither is in the table.
        const int32_t op = LookupOperator(tok);
        if (op < 0) {
          ReportError(kErrSyntax, -1, "unknown calculator operator");
          return false;
        }
        PdfPostScriptCode entry;
        entry.type = PdfPostScriptCodeType::kOperator;
        entry.op = op;
        if (!Append(entry)) return false;
      }
    }
  }

 private:
  static PdfPostScriptCode Block(int32_t index) {
    PdfPostScriptCode entry;
    entry.type = PdfPostScriptCodeType::kBlock;
    entry.block = index;
    return entry;
  }

  bool Append(const PdfPostScriptCode& entry) {
    PdfPostScriptProgram* p = program_;
    // Two limits apply: the caller's remaining budget and the fixed per-function maximum. A
    // program over either limit fails compilation as a whole.
    if (p->length >= maxCode_ || p->length >= PdfPostScriptFunction::kMaxCode) {
      ReportError(kErrSyntax, -1, "calculator program too long");
      return false;
    }
    if (p->length == p->capacity) {
      // Doubling: growing by a fixed step would copy a long program over and over, quadratic in its length.
      const int32_t grown = std::min(std::max(64, p->capacity * 2), PdfPostScriptFunction::kMaxCode);
      p->code = CheckedReallocArrayOf<PdfPostScriptCode>(p->code, grown);
      p->capacity = grown;
    }
    p->code[p->length++] = entry;
    return true;
  }

  Tokenizer* tokens_;
  PdfPostScriptProgram* program_;
  int64_t maxCode_;
};

// x / y with the IEEE results for a zero divisor, without performing the division the standard leaves
// undefined.
double RealDivide(double x, double y) {
  // A zero divisor gives NaN when x is NaN or zero, otherwise an infinity whose sign follows both
  // signs. For example, -3 / -0.0 gives +infinity.
  if (y != 0.0) return x / y;
  if (x != x || x == 0.0) return NAN;
  return (std::signbit(x) != std::signbit(y)) ? -INFINITY : INFINITY;
}

// Callers do their arithmetic in uint32_t, where overflow wraps modulo 2^32, and convert back to
// int32 only here.
int32_t WrapInt(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

// ---- stack ----

void PdfPostScriptStack::Push(const PdfPostScriptValue& v) {
  // The stack grows downward: top is the index of the topmost entry and decreases on each push. A
  // push onto a full stack is reported and the value is dropped.
  if (top <= 0) {
    ReportError(kErrSyntax, -1, "calculator stack overflow");
    return;
  }
  entries[--top] = v;
}

void PdfPostScriptStack::PushBool(bool b) {
  PdfPostScriptValue v;
  v.type = PdfPostScriptValueType::kBool;
  v.intValue = b ? 1 : 0;
  Push(v);
}

void PdfPostScriptStack::PushInt(int32_t i) {
  PdfPostScriptValue v;
  v.type = PdfPostScriptValueType::kInt;
  v.intValue = i;
  Push(v);
}

void PdfPostScriptStack::PushReal(double d) {
  PdfPostScriptValue v;
  v.type = PdfPostScriptValueType::kReal;
  v.realValue = d;
  Push(v);
}

// On a type mismatch the entry is reported and left on the stack, and the default value (false
// here, 0 for the number pops) is returned.
bool PdfPostScriptStack::PopBool() {
  if (top >= kSize) {
    ReportError(kErrSyntax, -1, "calculator stack underflow");
    return false;
  }
  if (entries[top].type != PdfPostScriptValueType::kBool) {
    ReportError(kErrSyntax, -1, "calculator type error");
    return false;
  }
  return entries[top++].intValue != 0;
}

int32_t PdfPostScriptStack::PopInt() {
  if (top >= kSize) {
    ReportError(kErrSyntax, -1, "calculator stack underflow");
    return 0;
  }
  if (entries[top].type != PdfPostScriptValueType::kInt) {
    ReportError(kErrSyntax, -1, "calculator type error");
    return 0;
  }
  return entries[top++].intValue;
}

// Integers are widened to double, so either numeric type satisfies a real operand.
double PdfPostScriptStack::PopNumber() {
  if (top >= kSize) {
    ReportError(kErrSyntax, -1, "calculator stack underflow");
    return 0;
  }
  const PdfPostScriptValue& v = entries[top];
  if (v.type == PdfPostScriptValueType::kInt) {
    ++top;
    return v.intValue;
  }
  if (v.type == PdfPostScriptValueType::kReal) {
    ++top;
    return v.realValue;
  }
  ReportError(kErrSyntax, -1, "calculator type error");
  return 0;
}

bool PdfPostScriptStack::Pop() {
  if (top >= kSize) {
    ReportError(kErrSyntax, -1, "calculator stack underflow");
    return false;
  }
  ++top;
  return true;
}

void PdfPostScriptStack::Dup() {
  if (top >= kSize) {
    ReportError(kErrSyntax, -1, "calculator stack underflow");
    return;
  }
  Push(entries[top]);
}

void PdfPostScriptStack::Exch() {
  if (Depth() < 2) {
    ReportError(kErrSyntax, -1, "calculator stack underflow");
    return;
  }
  // entries[top] is the top and entries[top + 1] the entry under it.
  std::swap(entries[top], entries[top + 1]);
}

void PdfPostScriptStack::Copy(int32_t n) {
  if (n < 0 || n > Depth()) {
    ReportError(kErrSyntax, -1, "calculator copy out of range");
    return;
  }
  // Pushes go below the entries being copied, so those stay where they are.
  const int32_t from = top;
  // For example, with a on top and b beneath it, copying 2 pushes b and then a, so the top reads
  // a, b, a, b. Copying 0 pushes nothing.
  for (int32_t i = n - 1; i >= 0; --i) Push(entries[from + i]);
}

void PdfPostScriptStack::Index(int32_t i) {
  if (i < 0 || i >= Depth()) {
    ReportError(kErrSyntax, -1, "calculator index out of range");
    return;
  }
  // The index counts down from the top, so Index(0) duplicates the top entry.
  Push(entries[top + i]);
}

void PdfPostScriptStack::Roll(int32_t n, int32_t j) {
  // A count out of range is ignored without a report. j is normalized into [0, n) in 64 bits so
  // that negating INT32_MIN cannot overflow. For example, with n 3, j of -1 gives r 2 and j of 4
  // gives r 1.
  if (n <= 0 || n > kSize || n > Depth()) return;
  const int64_t r = j >= 0 ? int64_t(j) % n : (n - (-int64_t(j)) % n) % n;
  // Each step moves the top entry to the bottom of the window: a rotation of the window read from the top.
  std::rotate(entries + top, entries + top + r, entries + top + n);
}

// ---- program ----

PdfPostScriptProgram::~PdfPostScriptProgram() { CheckedFree(code); }

bool PdfPostScriptFunction::Compile(PdfStream* stream, PdfPostScriptProgram* program, int64_t maxCode) {
  Tokenizer tokens(stream, &program->source);
  // A program must begin with a brace. The tokens read up to and including the final closing brace
  // are what the source text ends up holding.
  if (std::strcmp(tokens.Next(), "{")) {
    ReportError(kErrSyntax, -1, "calculator program does not start with a brace");
    return false;
  }
  Compiler compiler(&tokens, program, maxCode);
  return compiler.ParseBlock(0);
}

PdfPostScriptFunction::PdfPostScriptFunction(const PdfValue* object, const PdfDictionary* dict,
                                             PdfFunctionBudget* budget) {
  // ok becomes true only on the last line, so each early return leaves the function unusable.
  if (!Init(dict)) return;
  if (!hasRange) {
    ReportError(kErrSyntax, -1, "calculator function without Range");
    return;
  }
  if (!object->IsStream()) {
    ReportError(kErrSyntax, -1, "calculator function is not a stream");
    return;
  }
  PdfStream* stream = object->GetStream();
  auto compiled = std::make_shared<PdfPostScriptProgram>();
  stream->Reset();
  // The remaining budget caps this program, and its length is deducted only after a successful
  // compile. Functions built against one budget thereby share a limit on their total code.
  const bool good = Compile(stream, compiled.get(), budget->cells);
  stream->Close();
  if (!good) return;
  budget->cells -= compiled->length;
  program = compiled;
  PrimeCache();
  ok = true;
}

PdfFunction* PdfPostScriptFunction::Clone() const {
  auto f = std::make_unique<PdfPostScriptFunction>();
  f->CopyBase(this);
  // Clones share the compiled program and neither recompile nor charge the budget again.
  f->program = program;
  f->CopyCache(this);
  f->ok = ok;
  return f.release();
}

void PdfPostScriptFunction::Compute(const double* in, double* out) {
  PdfPostScriptStack stack;
  // Inputs are pushed as reals in order, so the last input ends up on top.
  for (int32_t i = 0; i < m; ++i) stack.PushReal(in[i]);
  if (program) Exec(program->code, 0, &stack);
  // Outputs are popped from the last to the first, so out[0] is the deepest of the top n entries.
  // Missing values come back as 0 after an underflow report.
  for (int32_t j = n - 1; j >= 0; --j) out[j] = stack.PopNumber();
  ClipToRange(out);
}

// Execution stops only at a return cell. Every compiled block ends in one, and conditional bodies
// run through nested calls.
void PdfPostScriptFunction::Exec(const PdfPostScriptCode* code, int32_t start, PdfPostScriptStack* stack) {
  PdfPostScriptStack& s = *stack;
  using VT = PdfPostScriptValueType;
  for (int32_t i = start;;) {
    const PdfPostScriptCode& e = code[i];
    if (e.type == PdfPostScriptCodeType::kInt) {
      s.PushInt(e.intValue);
      ++i;
      continue;
    }
    if (e.type == PdfPostScriptCodeType::kReal) {
      s.PushReal(e.realValue);
      ++i;
      continue;
    }
    switch (e.op) {
      case kPsReturn:
        return;
      case kPsIf:
        // A failed pop counts as false. Either way execution resumes at the cell after the whole
        // conditional, recorded in the third cell.
        if (s.PopBool()) Exec(code, i + 3, stack);
        i = code[i + 2].block;
        continue;
      case kPsIfElse:
        if (s.PopBool()) {
          Exec(code, i + 3, stack);
        } else {
          // The else body starts at the index held in the cell after the operator.
          Exec(code, code[i + 1].block, stack);
        }
        i = code[i + 2].block;
        continue;
      case kPsAbs:
        if (s.TopIs(VT::kInt)) {
          const int32_t v = s.PopInt();
          // The negation is done in unsigned arithmetic, so the absolute value of INT32_MIN stays
          // INT32_MIN.
          s.PushInt(v < 0 ? WrapInt(0u - uint32_t(v)) : v);
        } else {
          s.PushReal(std::fabs(s.PopNumber()));
        }
        break;
      case kPsNeg:
        if (s.TopIs(VT::kInt)) {
          s.PushInt(WrapInt(0u - uint32_t(s.PopInt())));
        } else {
          s.PushReal(-s.PopNumber());
        }
        break;
      case kPsAdd:
      case kPsSub:
      case kPsMul:
        // Two integers give an integer result that wraps: 2147483647 1 add gives -2147483648. Any
        // real operand makes the operation real.
        if (s.TopTwoInts()) {
          const uint32_t b = uint32_t(s.PopInt());
          const uint32_t a = uint32_t(s.PopInt());
          s.PushInt(WrapInt(e.op == kPsAdd ? a + b : (e.op == kPsSub ? a - b : a * b)));
        } else {
          const double b = s.PopNumber();
          const double a = s.PopNumber();
          s.PushReal(e.op == kPsAdd ? a + b : (e.op == kPsSub ? a - b : a * b));
        }
        break;
      case kPsDiv: {
        // div always produces a real, even for two integers. A zero divisor is reported and still
        // yields RealDivide's infinity or NaN.
        const double b = s.PopNumber();
        const double a = s.PopNumber();
        if (b == 0.0) ReportError(kErrSyntax, -1, "calculator division by zero");
        s.PushReal(RealDivide(a, b));
        break;
      }
      case kPsIdiv:
      case kPsMod: {
        const int32_t b = s.PopInt();
        const int32_t a = s.PopInt();
        if (b == 0) {
          ReportError(kErrSyntax, -1, "calculator division by zero");
          s.PushInt(0);
        } else if (b == -1) {
          // INT_MIN / -1 does not fit: it wraps like the other integer operators.
          s.PushInt(e.op == kPsIdiv ? WrapInt(0u - uint32_t(a)) : 0);
        } else {
          // C++ division truncates toward zero, so -7 2 idiv gives -3 and -7 2 mod gives -1.
          s.PushInt(e.op == kPsIdiv ? a / b : a % b);
        }
        break;
      }
      case kPsExp: {
        const double b = s.PopNumber();
        const double a = s.PopNumber();
        s.PushReal(std::pow(a, b));
        break;
      }
      case kPsSqrt:
        s.PushReal(std::sqrt(s.PopNumber()));
        break;
      case kPsLn:
        s.PushReal(std::log(s.PopNumber()));
        break;
      case kPsLog:
        s.PushReal(std::log10(s.PopNumber()));
        break;
      case kPsSin:
        // Angles are in degrees and are converted to radians before the call.
        s.PushReal(std::sin(s.PopNumber() * (kPi / 180.0)));
        break;
      case kPsCos:
        s.PushReal(std::cos(s.PopNumber() * (kPi / 180.0)));
        break;
      case kPsAtan: {
        const double den = s.PopNumber();
        const double num = s.PopNumber();
        // atan returns degrees in [0, 360). For example, num -1 and den 0 give -90, which becomes
        // 270.
        double angle = std::atan2(num, den) * (180.0 / kPi);
        if (angle < 0) angle += 360.0;
        if (angle >= 360.0) angle = 0;  // a tiny negative angle rounds up to 360
        s.PushReal(angle);
        break;
      }
      case kPsCeiling:
      case kPsFloor:
      case kPsRound:
      case kPsTruncate:
        // An integer operand is already whole and stays on the stack unchanged.
        if (!s.TopIs(VT::kInt)) {
          const double x = s.PopNumber();
          double r;
          if (e.op == kPsCeiling) {
            r = std::ceil(x);
          } else if (e.op == kPsFloor) {
            r = std::floor(x);
          } else if (e.op == kPsRound) {
            // round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
            r = x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
          } else {
            r = std::trunc(x);
          }
          s.PushReal(r);
        }
        break;
      case kPsCvi:
        // An integer on top is left as it is; anything else is popped as a number and converted.
        if (!s.TopIs(VT::kInt)) s.PushInt(SaturateToInt32(s.PopNumber()));
        break;
      case kPsCvr:
        if (!s.TopIs(VT::kReal)) s.PushReal(s.PopNumber());
        break;
      case kPsEq:
      case kPsNe: {
        bool equal;
        // Two integers compare exactly and a mix of numbers compares as doubles, so 1 1.0 eq is
        // true. Anything else is compared as booleans.
        if (s.TopTwoInts()) {
          const int32_t b = s.PopInt();
          equal = s.PopInt() == b;
        } else if (s.TopIsNumber(0) && s.TopIsNumber(1)) {
          const double b = s.PopNumber();
          equal = s.PopNumber() == b;
        } else {
          const bool b = s.PopBool();
          equal = s.PopBool() == b;
        }
        s.PushBool(e.op == kPsEq ? equal : !equal);
        break;
      }
      case kPsGt:
      case kPsGe:
      case kPsLt:
      case kPsLe: {
        double a, b;
        // Both branches compare in double, which holds every int32 value exactly.
        if (s.TopTwoInts()) {
          b = s.PopInt();
          a = s.PopInt();
        } else {
          b = s.PopNumber();
          a = s.PopNumber();
        }
        const bool r = e.op == kPsGt ? a > b : (e.op == kPsGe ? a >= b : (e.op == kPsLt ? a < b : a <= b));
        s.PushBool(r);
        break;
      }
      case kPsAnd:
      case kPsOr:
      case kPsXor:
        // With two integers these are bitwise operations; otherwise both operands must be booleans
        // and the operations are logical.
        if (s.TopTwoInts()) {
          const int32_t b = s.PopInt();
          const int32_t a = s.PopInt();
          s.PushInt(e.op == kPsAnd ? (a & b) : (e.op == kPsOr ? (a | b) : (a ^ b)));
        } else {
          const bool b = s.PopBool();
          const bool a = s.PopBool();
          s.PushBool(e.op == kPsAnd ? (a && b) : (e.op == kPsOr ? (a || b) : (a != b)));
        }
        break;
      case kPsNot:
        if (s.TopIs(VT::kInt)) {
          // On an integer, not is the bitwise complement, so 0 not gives -1.
          s.PushInt(~s.PopInt());
        } else {
          s.PushBool(!s.PopBool());
        }
        break;
      case kPsBitshift: {
        const int32_t shift = s.PopInt();
        const uint32_t v = uint32_t(s.PopInt());
        uint32_t r = v;
        // A positive shift moves left and a negative shift moves right on the unsigned value, so
        // no sign is extended. For example, -8 -1 bitshift gives 2147483644. Shifts of 32 or more
        // give 0.
        if (shift > 0) {
          r = shift >= 32 ? 0 : v << shift;
        } else if (shift < 0) {
          const int64_t right = -int64_t(shift);
          r = right >= 32 ? 0 : v >> right;
        }
        s.PushInt(WrapInt(r));
        break;
      }
      case kPsTrue:
        s.PushBool(true);
        break;
      case kPsFalse:
        s.PushBool(false);
        break;
      case kPsDup:
        s.Dup();
        break;
      case kPsExch:
        s.Exch();
        break;
      case kPsPop:
        s.Pop();
        break;
      case kPsCopy:
        // copy, index and roll take their counts from the stack. roll pops j first and then n.
        s.Copy(s.PopInt());
        break;
      case kPsIndex:
        s.Index(s.PopInt());
        break;
      case kPsRoll: {
        const int32_t j = s.PopInt();
        const int32_t count = s.PopInt();
        s.Roll(count, j);
        break;
      }
      default:
        break;
    }
    ++i;
  }
}
