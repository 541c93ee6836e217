/*
 * Holds the constant operator table and its two lookups: Find maps an operator name to its entry,
 * and CheckOperand tests one operand against the type recorded for its position. Each entry's
 * operand types are a fixed 33-slot array built at compile time. Slots past an operator's listed
 * types are padded with kNone, so any operand beyond them fails the check. The table must stay
 * sorted in unsigned byte order, because Find is a binary search over raw bytes.
 */
#include "engine/content/PdfOperatorTable.h"

#include <initializer_list>

#include "engine/content/PdfContentInterpreter.h"
#include "engine/document/PdfValue.h"

namespace {

using T = PdfOperandType;
using I = PdfContentInterpreter;

// Copies the listed types into the first slots and fills the rest up to 33 with kNone; for example
// Types({kName, kNumber}), used by Tf, gives kName, kNumber, then 31 kNone.
constexpr PdfOperandTypes Types(std::initializer_list<PdfOperandType> list) {
  PdfOperandTypes types{};
  int i = 0;
  for (PdfOperandType t : list) types.at[i++] = t;
  for (; i < 33; ++i) types.at[i] = T::kNone;
  return types;
}

// Sets all 33 slots to the same type; used for SCN and scn, whose argCount of -33 allows up to 33
// operands, each a number or a name.
constexpr PdfOperandTypes AllOf(PdfOperandType type) {
  PdfOperandTypes types{};
  for (PdfOperandType& t : types.at) t = type;
  return types;
}

constexpr PdfOperandTypes kNoOperands = Types({});
constexpr PdfOperandTypes kOneNumber = Types({T::kNumber});
constexpr PdfOperandTypes kTwoNumbers = Types({T::kNumber, T::kNumber});
constexpr PdfOperandTypes kFourNumbers = Types({T::kNumber, T::kNumber, T::kNumber, T::kNumber});
constexpr PdfOperandTypes kThreeNumbers = Types({T::kNumber, T::kNumber, T::kNumber});
constexpr PdfOperandTypes kSixNumbers = Types({T::kNumber, T::kNumber, T::kNumber, T::kNumber, T::kNumber, T::kNumber});
constexpr PdfOperandTypes kOneName = Types({T::kName});
constexpr PdfOperandTypes kOneString = Types({T::kString});
constexpr PdfOperandTypes kOneInt = Types({T::kInt});
// BDC and DP take a tag and a property list, BMC and MP only the tag; BDC shares its handler with
// BMC and DP with MP, and the handler receives the operand count (2 or 1).
constexpr PdfOperandTypes kTagAndProps = Types({T::kName, T::kProps});

}  // namespace

// Sorted by name in unsigned byte order.
const PdfOperatorEntry PdfOperatorTable::kEntries[kCount] = {
    {"\"", 3, Types({T::kNumber, T::kNumber, T::kString}), &I::HandleMoveSetShowText},
    {"'", 1, kOneString, &I::HandleMoveShowText},
    {"B", 0, kNoOperands, &I::HandleFillStroke},
    {"B*", 0, kNoOperands, &I::HandleFillStrokeEvenOdd},
    {"BDC", 2, kTagAndProps, &I::HandleBeginMarkedContent},
    {"BI", 0, kNoOperands, &I::HandleInlineImageStart},
    {"BMC", 1, kOneName, &I::HandleBeginMarkedContent},
    {"BT", 0, kNoOperands, &I::HandleBeginText},
    {"BX", 0, kNoOperands, &I::HandleBeginCompatibility},
    {"CS", 1, kOneName, &I::HandleStrokeSpace},
    {"DP", 2, kTagAndProps, &I::HandleMarkPoint},
    {"Do", 1, kOneName, &I::HandleXObject},
    {"EI", 0, kNoOperands, &I::HandleInlineImageEnd},
    {"EMC", 0, kNoOperands, &I::HandleEndMarkedContent},
    {"ET", 0, kNoOperands, &I::HandleEndText},
    {"EX", 0, kNoOperands, &I::HandleEndCompatibility},
    {"F", 0, kNoOperands, &I::HandleFill},
    {"G", 1, kOneNumber, &I::HandleStrokeGray},
    {"ID", 0, kNoOperands, &I::HandleInlineImageData},
    {"J", 1, kOneInt, &I::HandleLineCap},
    {"K", 4, kFourNumbers, &I::HandleStrokeCmyk},
    {"M", 1, kOneNumber, &I::HandleMiterLimit},
    {"MP", 1, kOneName, &I::HandleMarkPoint},
    {"Q", 0, kNoOperands, &I::HandleRestore},
    {"RG", 3, kThreeNumbers, &I::HandleStrokeRgb},
    {"S", 0, kNoOperands, &I::HandleStroke},
    {"SC", -4, kFourNumbers, &I::HandleStrokeComponents},
    {"SCN", -33, AllOf(T::kColorOperand), &I::HandleStrokeComponentsOrPattern},
    {"T*", 0, kNoOperands, &I::HandleTextNextLine},
    {"TD", 2, kTwoNumbers, &I::HandleTextMoveSet},
    {"TJ", 1, Types({T::kArray}), &I::HandleShowSpaceText},
    {"TL", 1, kOneNumber, &I::HandleSetTextLeading},
    {"Tc", 1, kOneNumber, &I::HandleSetCharSpacing},
    {"Td", 2, kTwoNumbers, &I::HandleTextMove},
    {"Tf", 2, Types({T::kName, T::kNumber}), &I::HandleSetFont},
    {"Tj", 1, kOneString, &I::HandleShowText},
    {"Tm", 6, kSixNumbers, &I::HandleSetTextMatrix},
    {"Tr", 1, kOneInt, &I::HandleSetTextRender},
    {"Ts", 1, kOneNumber, &I::HandleSetTextRise},
    {"Tw", 1, kOneNumber, &I::HandleSetWordSpacing},
    {"Tz", 1, kOneNumber, &I::HandleSetHorizScaling},
    {"W", 0, kNoOperands, &I::HandleClip},
    {"W*", 0, kNoOperands, &I::HandleClipEvenOdd},
    {"b", 0, kNoOperands, &I::HandleCloseFillStroke},
    {"b*", 0, kNoOperands, &I::HandleCloseFillStrokeEvenOdd},
    {"c", 6, kSixNumbers, &I::HandleCurveTo},
    {"cm", 6, kSixNumbers, &I::HandleConcat},
    {"cs", 1, kOneName, &I::HandleFillSpace},
    {"d", 2, Types({T::kArray, T::kNumber}), &I::HandleDash},
    {"d0", 2, kTwoNumbers, &I::HandleSetCharWidth},
    {"d1", 6, kSixNumbers, &I::HandleSetCacheDevice},
    {"f", 0, kNoOperands, &I::HandleFill},
    {"f*", 0, kNoOperands, &I::HandleFillEvenOdd},
    {"g", 1, kOneNumber, &I::HandleFillGray},
    {"gs", 1, kOneName, &I::HandleGraphicsStateDictionary},
    {"h", 0, kNoOperands, &I::HandleClosePath},
    {"i", 1, kOneNumber, &I::HandleFlatness},
    {"j", 1, kOneInt, &I::HandleLineJoin},
    {"k", 4, kFourNumbers, &I::HandleFillCmyk},
    {"l", 2, kTwoNumbers, &I::HandleLineTo},
    {"m", 2, kTwoNumbers, &I::HandleMoveTo},
    {"n", 0, kNoOperands, &I::HandleEndPath},
    {"q", 0, kNoOperands, &I::HandleSave},
    {"re", 4, kFourNumbers, &I::HandleRectangle},
    {"rg", 3, kThreeNumbers, &I::HandleFillRgb},
    {"ri", 1, kOneName, &I::HandleRenderingIntent},
    {"s", 0, kNoOperands, &I::HandleCloseStroke},
    {"sc", -4, kFourNumbers, &I::HandleFillComponents},
    {"scn", -33, AllOf(T::kColorOperand), &I::HandleFillComponentsOrPattern},
    {"sh", 1, kOneName, &I::HandleShadingFill},
    {"v", 4, kFourNumbers, &I::HandleCurveToV},
    {"w", 1, kOneNumber, &I::HandleLineWidth},
    {"y", 4, kFourNumbers, &I::HandleCurveToY},
};

const PdfOperatorEntry* PdfOperatorTable::Find(const char* name) {
  // lo and hi are exclusive bounds: entries at or below lo sort before name and entries at or
  // above hi sort after it, so the loop ends with no match once the gap closes.
  int lo = -1, hi = kCount;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    const unsigned char* a = reinterpret_cast<const unsigned char*>(kEntries[mid].name);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(name);
    // Walks both strings while the entry's byte is non-zero and equal; a shorter entry stops on
    // its terminator, so B against B* gives 0 - '*' < 0 and B sorts first, as it does in the
    // table.
    while (*a && *a == *b) {
      ++a;
      ++b;
    }
    // Bytes compare as unsigned values, so uppercase operators sort before lowercase ones: TJ
    // comes before Tf because 'J' is 0x4A and 'f' is 0x66.
    const int cmp = int(*a) - int(*b);
    if (cmp < 0) {
      lo = mid;
    } else if (cmp > 0) {
      hi = mid;
    } else {
      return &kEntries[mid];
    }
  }
  return nullptr;
}

// kInt accepts only integers, so a real passed to J, j or Tr fails where kNumber would accept it.
bool PdfOperatorTable::CheckOperand(const PdfValue* operand, PdfOperandType type) {
  switch (type) {
    case T::kBool:
      return operand->IsBool();
    case T::kInt:
      return operand->IsInt();
    case T::kNumber:
      return operand->IsNumber();
    case T::kString:
      return operand->IsString();
    case T::kName:
      return operand->IsName();
    case T::kArray:
      return operand->IsArray();
    case T::kProps:
      return operand->IsDictionary() || operand->IsName();
    case T::kColorOperand:
      return operand->IsNumber() || operand->IsName();
    case T::kNone:
      return false;
  }
  // Reached only for a byte value outside the enumerators, which the switch does not cover.
  return false;
}
