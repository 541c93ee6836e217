// The static table of the 73 content-stream operators of the PDF standard: each operator's operand count and
// operand types and the interpreter member that handles it, searched by name in unsigned byte order.
#pragma once

#include <cstdint>

class PdfContentInterpreter;
class PdfValue;

// What an operand position accepts.
enum class PdfOperandType : uint8_t {
  kBool = 0,          // a boolean
  kInt = 1,           // an integer
  kNumber = 2,        // an integer or a real
  kString = 3,        // a string
  kName = 4,          // a name
  kArray = 5,         // an array
  kProps = 6,         // a dictionary or a name
  kColorOperand = 7,  // an integer, a real or a name
  kNone = 8,          // the filler of positions without an operand; nothing matches it
};

struct PdfOperandTypes {
  PdfOperandType at[33];
};

struct PdfOperatorEntry {
  const char* name;
  // n >= 0: exactly n operands; -n: at most n.
  int32_t argCount;
  PdfOperandTypes argTypes;
  void (PdfContentInterpreter::*handler)(const PdfValue* operands, int count);
};

struct PdfOperatorTable {
  static constexpr int kCount = 73;
  static const PdfOperatorEntry kEntries[kCount];

  // Binary search by name; null for an unknown operator.
  static const PdfOperatorEntry* Find(const char* name);
  static bool CheckOperand(const PdfValue* operand, PdfOperandType type);
};
