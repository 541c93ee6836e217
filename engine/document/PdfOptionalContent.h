// PdfOptionalContent: a document's optional-content groups with their on/off state from the default
// configuration, the visibility of content marked with a group or a membership dictionary (asked by the
// content interpreter and the annotation code), and the display-order tree of the default configuration.
#pragma once

#include <cstdint>
#include <memory>

#include "base/CheckedAllocated.h"
#include "base/OwnedPointerList.h"
#include "engine/document/PdfOptionalContentGroup.h"
#include "engine/document/PdfRefMap.h"
#include "engine/document/PdfValue.h"

class PdfDocument;
class PdfXrefTable;

// One entry of the display-order tree: a group (named after it), a label, or an unlabelled level.
struct PdfOcDisplayNode : CheckedAllocated {
  PdfOcDisplayNode() = default;
  ~PdfOcDisplayNode() { CheckedFree(name); }
  PdfOcDisplayNode(const PdfOcDisplayNode&) = delete;
  PdfOcDisplayNode& operator=(const PdfOcDisplayNode&) = delete;

  // The label or the group's name in Unicode code points; null when there is none.
  int32_t* name = nullptr;
  int32_t nameLength = 0;
  // The group shown here (owned by the PdfOptionalContent), or null.
  PdfOptionalContentGroup* group = nullptr;
  OwnedPointerList<PdfOcDisplayNode> kids;
};

class PdfOptionalContent {
 public:
  // Deepest nesting of visibility expressions and of the display order; deeper parts count as visible or are
  // left out.
  static constexpr int32_t kMaxDepth = 50;
  // Array elements the display-order tree may visit in all: arrays shared between levels would otherwise
  // make the tree grow with the power of the depth.
  static constexpr int64_t kMaxDisplayWork = 1 << 16;

  // Reads the groups and the default configuration of the document's catalog (OCProperties).
  explicit PdfOptionalContent(PdfDocument* doc);
  ~PdfOptionalContent();
  PdfOptionalContent(const PdfOptionalContent&) = delete;
  PdfOptionalContent& operator=(const PdfOptionalContent&) = delete;

  int32_t GetGroupCount() const { return groups_.GetCount(); }
  // Group i in the order of the OCGs array (0 <= i < count).
  PdfOptionalContentGroup* GetGroup(int32_t i) const { return groups_.Get(i); }
  // The group made from ref (the first one when the OCGs array names it twice), or null.
  PdfOptionalContentGroup* FindGroup(PdfRef ref) const;

  // Visibility of content marked with value: an optional-content group or membership dictionary as written
  // (a reference stays a reference). False when value is neither, so that the caller decides by itself;
  // otherwise true with *visible set.
  bool EvaluateVisibility(const PdfValue* value, bool* visible);
  // A visibility expression (a membership dictionary's VE array, or one of its operands) at a nesting depth:
  // true when visible. Malformed expressions, and everything nested deeper than kMaxDepth, count as visible.
  bool EvaluateExpression(const PdfValue* value, int32_t depth);

  // The display order of the default configuration; an empty node when there is none.
  const PdfOcDisplayNode* GetDisplayRoot() const { return displayRoot_.get(); }

  // Checks that the group index and the display tree agree with the group list (active with
  // VELLUMOR_VALIDATE).
  void Validate() const;

 private:
  void ReadProperties(const PdfValue* properties);
  void ReadGroups(const PdfValue* ocgs);
  void ReadDefaultConfiguration(const PdfValue* config);
  // The decision of a membership dictionary (resolved): 0 not one, 1 invisible, 2 visible.
  int32_t EvaluateMembership(const PdfValue* dict);
  // The operator and operands of an expression array (resolved).
  bool EvaluateOperation(const PdfValue* expression, int32_t depth);
  // What building the display order keeps: objects read by reference, and the work done so far.
  struct DisplayBuild;
  // value resolved, each object read once while the display order is built.
  const PdfValue* ResolveOnce(const PdfValue* value, DisplayBuild* build);
  // A display node from value at depth, or null.
  std::unique_ptr<PdfOcDisplayNode> MakeDisplayNode(const PdfValue* value, int32_t depth, DisplayBuild* build);
  void ValidateNode(const PdfOcDisplayNode* node, int32_t depth) const;

  PdfXrefTable* xref_ = nullptr;
  OwnedPointerList<PdfOptionalContentGroup> groups_;
  // Group references to their index in groups_.
  PdfRefMap groupIndex_;
  // Answers already given for references, which cannot change since group states are fixed once read:
  // under kVisibilityTag the decision of a membership dictionary, under a depth the value of an expression.
  // Expressions whose arrays are shared between levels then cost their size times the depth, not the
  // power of the depth.
  PdfRefMap answers_;
  std::unique_ptr<PdfOcDisplayNode> displayRoot_;
};
