// Type 4 PDF function: a program in the PostScript calculator language, compiled once into a flat code array
// with pre-resolved jumps and run on a 100-entry stack for each evaluation.
#pragma once

#include <cstdint>
#include <memory>

#include "base/ByteString.h"
#include "engine/content/PdfFunction.h"

class PdfStream;

enum class PdfPostScriptCodeType : int32_t { kInt = 1, kReal = 2, kOperator = 3, kBlock = 4 };

// The forty calculator operators in ASCII order of their names, then the two conditionals and the block end.
enum PdfPostScriptOp : int32_t {
  kPsAbs, kPsAdd, kPsAnd, kPsAtan, kPsBitshift, kPsCeiling, kPsCopy, kPsCos, kPsCvi, kPsCvr,
  kPsDiv, kPsDup, kPsEq, kPsExch, kPsExp, kPsFalse, kPsFloor, kPsGe, kPsGt, kPsIdiv,
  kPsIndex, kPsLe, kPsLn, kPsLog, kPsLt, kPsMod, kPsMul, kPsNe, kPsNeg, kPsNot,
  kPsOr, kPsPop, kPsRoll, kPsRound, kPsSin, kPsSqrt, kPsSub, kPsTrue, kPsTruncate, kPsXor,
  kPsIf, kPsIfElse, kPsReturn,
};

struct PdfPostScriptCode {
  PdfPostScriptCodeType type;
  union {
    int32_t intValue;
    double realValue;
    int32_t op;     // PdfPostScriptOp
    int32_t block;  // an index into the code array
  };
};

enum class PdfPostScriptValueType : int32_t { kBool = 0, kInt = 1, kReal = 2 };

struct PdfPostScriptValue {
  PdfPostScriptValueType type;
  union {
    int32_t intValue;  // also a boolean's 0 or 1
    double realValue;
  };
};

// The operand stack of one evaluation: entries[top] is the top; the depth is 100 - top.
class PdfPostScriptStack {
 public:
  static constexpr int32_t kSize = 100;

  int32_t Depth() const { return kSize - top; }
  bool TopIs(PdfPostScriptValueType t, int32_t below = 0) const {
    return top + below < kSize && entries[top + below].type == t;
  }
  bool TopTwoInts() const {
    return TopIs(PdfPostScriptValueType::kInt) && TopIs(PdfPostScriptValueType::kInt, 1);
  }
  bool TopIsNumber(int32_t below = 0) const {
    return TopIs(PdfPostScriptValueType::kInt, below) || TopIs(PdfPostScriptValueType::kReal, below);
  }
  // A push onto a full stack is reported and dropped.
  void Push(const PdfPostScriptValue& v);
  void PushBool(bool b);
  void PushInt(int32_t i);
  void PushReal(double d);
  // Pops from an empty stack, or of the wrong type, are reported and give 0; a wrong-typed entry stays.
  bool PopBool();
  int32_t PopInt();
  double PopNumber();
  bool Pop();  // removes the top entry; false on an empty stack
  void Dup();
  void Exch();
  void Copy(int32_t n);
  void Index(int32_t i);
  void Roll(int32_t n, int32_t j);

  PdfPostScriptValue entries[kSize];
  int32_t top = kSize;
};

// The compiled program, shared read-only between a function and its clones.
struct PdfPostScriptProgram {
  PdfPostScriptProgram() = default;
  ~PdfPostScriptProgram();
  PdfPostScriptProgram(const PdfPostScriptProgram&) = delete;
  PdfPostScriptProgram& operator=(const PdfPostScriptProgram&) = delete;

  ByteString source;  // every character read while parsing
  PdfPostScriptCode* code = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;
};

class PdfPostScriptFunction : public PdfCachedFunction {
 public:
  // Conditionals nest at most this deep; deeper programs are refused.
  static constexpr int32_t kMaxNesting = 100;

  // An empty, invalid function that Clone fills in.
  PdfPostScriptFunction() = default;
  // Code entries one program may compile to.
  static constexpr int32_t kMaxCode = 1 << 20;

  PdfPostScriptFunction(const PdfValue* object, const PdfDictionary* dict, PdfFunctionBudget* budget);
  PdfFunction* Clone() const override;
  PdfFunctionType Kind() const override { return PdfFunctionType::kPostScript; }
  bool IsValid() const override { return ok; }

  // Compiles the program text that follows the opening brace; false on a syntax error. Exposed for tests.
  static bool Compile(PdfStream* stream, PdfPostScriptProgram* program, int64_t maxCode);
  // Runs the code from `start` until its return entry.
  static void Exec(const PdfPostScriptCode* code, int32_t start, PdfPostScriptStack* stack);

  std::shared_ptr<const PdfPostScriptProgram> program;
  bool ok = false;

 protected:
  void Compute(const double* in, double* out) override;
};
