/*
 * Holds a document's optional-content state: the groups listed in OCGs, indexed by reference, with
 * those named in the default configuration's OFF turned off, and a display tree built from its
 * Order. Visibility questions take a value naming a group or a membership dictionary and answer
 * from the groups' states. Decisions for references are kept in answers_ so that each is worked
 * out once. The constructor reads everything and then calls Validate, whose checks exist only when
 * VELLUMOR_VALIDATE is defined.
 */
#include "engine/document/PdfOptionalContent.h"

#include <cstdlib>
#include <cstring>

#include "engine/document/PdfArray.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/ReportError.h"
#include "engine/document/TextString.h"

namespace {

// The tag under which answers_ keeps membership decisions (expression values use their depth, 0 and up).
constexpr int32_t kVisibilityTag = -1;

// Membership decisions as remembered.
constexpr int32_t kNotMembership = 0;
// The decision for a reference is stored even when it is kNotMembership, so a reference to
// something other than a membership dictionary is not resolved again.
constexpr int32_t kInvisible = 1;
constexpr int32_t kVisible = 2;

// An object of the display order read by reference, kept while the tree is built.
struct CachedObject : CheckedAllocated {
  PdfValue value;
};

enum class Policy { kAllOn, kAnyOn, kAnyOff, kAllOff };

// A missing P, or any name but these three, counts as AnyOn.
Policy PolicyFrom(const PdfValue* p) {
  if (p->IsName("AllOn")) return Policy::kAllOn;
  if (p->IsName("AnyOff")) return Policy::kAnyOff;
  if (p->IsName("AllOff")) return Policy::kAllOff;
  return Policy::kAnyOn;
}

}  // namespace

struct PdfOptionalContent::DisplayBuild {
  // Each object is read once however often the order names it.
  PdfRefMap index;
  OwnedPointerList<CachedObject> objects;
  // Sum, over every array visited, of its length plus one; an array the order names several times
  // is resolved once but counted each time it is walked.
  int64_t work = 0;
};

// This empty root stays when there are no properties or no usable Order, so displayRoot_ is never
// null.
PdfOptionalContent::PdfOptionalContent(PdfDocument* doc) : xref_(doc->GetXref()) {
  displayRoot_ = std::make_unique<PdfOcDisplayNode>();
  if (doc->GetCatalog()) ReadProperties(doc->GetCatalog()->GetOcProperties());
  Validate();
}

void PdfOptionalContent::ReadProperties(const PdfValue* properties) {
  if (!properties->IsDictionary()) return;
  PdfValue ocgs;
  if (!properties->GetDictionary()->Lookup("OCGs", &ocgs, 0)->IsArray()) {
    ReportError(1, -1, "optional-content properties without an OCGs array");
    return;
  }
  // Groups are read before the configuration because OFF and Order find groups through
  // groupIndex_.
  ReadGroups(&ocgs);
  PdfValue config;
  if (!properties->GetDictionary()->Lookup("D", &config, 0)->IsDictionary()) {
    ReportError(1, -1, "optional-content properties without a default configuration");
    return;
  }
  ReadDefaultConfiguration(&config);
}

PdfOptionalContent::~PdfOptionalContent() = default;

void PdfOptionalContent::ReadGroups(const PdfValue* ocgs) {
  PdfArray* array = ocgs->GetArray();
  for (int32_t i = 0; i < array->GetLength(); ++i) {
    PdfValue ref, value;
    // Only entries given by reference count, since groups are found by reference; an entry whose
    // resolved value Parse refuses is skipped.
    if (!array->GetUnresolved(i, &ref)->IsRef()) continue;
    ref.Resolve(xref_, &value, 0);
    std::unique_ptr<PdfOptionalContentGroup> group(PdfOptionalContentGroup::Parse(ref.GetRef(), &value));
    if (!group) continue;
    // The index stored is the position the group takes in groups_ on the next line.
    groupIndex_.Add(ref.GetRef(), 0, groups_.GetCount());
    groups_.Append(std::move(group));
  }
}

void PdfOptionalContent::ReadDefaultConfiguration(const PdfValue* config) {
  // Every group not named in OFF stays on: BaseState and ON are not read.
  PdfValue off, order;
  if (config->GetDictionary()->Lookup("OFF", &off, 0)->IsArray()) {
    PdfArray* array = off.GetArray();
    for (int32_t i = 0; i < array->GetLength(); ++i) {
      PdfValue item;
      // A direct dictionary, or a reference to anything but a known group, is reported and
      // skipped.
      PdfOptionalContentGroup* group =
          array->GetUnresolved(i, &item)->IsRef() ? FindGroup(item.GetRef()) : nullptr;
      if (group) {
        group->SetOn(false);
      } else {
        ReportError(1, -1, "OFF names something that is not an optional-content group");
      }
    }
  }
  if (config->GetDictionary()->Lookup("Order", &order, 0)->IsArray()) {
    DisplayBuild build;
    std::unique_ptr<PdfOcDisplayNode> root = MakeDisplayNode(&order, 0, &build);
    // Order is a direct array here, so the tree is null only when its own length passes the work
    // limit; then the empty root stays.
    if (root) displayRoot_ = std::move(root);
  }
}

PdfOptionalContentGroup* PdfOptionalContent::FindGroup(PdfRef ref) const {
  int32_t index;
  return groupIndex_.Find(ref, 0, &index) ? groups_.Get(index) : nullptr;
}

// ---- Visibility --------------------------------------------------------------------------------------------

bool PdfOptionalContent::EvaluateVisibility(const PdfValue* value, bool* visible) {
  // False means the value settles nothing (null, or neither a group nor a membership dictionary),
  // and *visible is left untouched.
  if (!value || value->IsNull()) return false;
  int32_t decision = kNotMembership;
  if (value->IsRef()) {
    if (const PdfOptionalContentGroup* group = FindGroup(value->GetRef())) {
      *visible = group->IsOn();
      return true;
    }
    // A membership reference is evaluated once and kept under kVisibilityTag, while a direct
    // dictionary is evaluated again on every call.
    if (!answers_.Find(value->GetRef(), kVisibilityTag, &decision)) {
      PdfValue dict;
      decision = EvaluateMembership(value->Resolve(xref_, &dict, 0));
      answers_.Add(value->GetRef(), kVisibilityTag, decision);
    }
  } else {
    decision = EvaluateMembership(value);
  }
  if (decision == kNotMembership) return false;
  *visible = decision == kVisible;
  return true;
}

int32_t PdfOptionalContent::EvaluateMembership(const PdfValue* dict) {
  // Only dictionaries typed OCMD count, and a VE array takes precedence over P and OCGs.
  if (!dict->IsDictionary() || !dict->GetDictionary()->IsType("OCMD")) return kNotMembership;
  PdfDictionary* membership = dict->GetDictionary();
  PdfValue expression;
  if (membership->Lookup("VE", &expression, 0)->IsArray()) {
    return EvaluateExpression(&expression, 0) ? kVisible : kInvisible;
  }
  PdfValue p, ocgs;
  membership->Lookup("P", &p, 0);
  const Policy policy = PolicyFrom(&p);
  const bool wantsOn = policy == Policy::kAllOn || policy == Policy::kAnyOn;
  // OCGs is looked up unresolved so that one group given by reference is told apart from a
  // reference to an array; for one group the policy reduces to its state, so AllOff with an on
  // group gives kInvisible.
  if (membership->LookupUnresolved("OCGs", &ocgs)->IsRef()) {
    if (const PdfOptionalContentGroup* group = FindGroup(ocgs.GetRef())) {
      return group->IsOn() == wantsOn ? kVisible : kInvisible;
    }
  }
  PdfValue resolved;
  // Without an OCGs array, or when none of its entries is a known group, the content is shown.
  if (!ocgs.Resolve(xref_, &resolved, 0)->IsArray()) return kVisible;
  int32_t counted = 0, on = 0;
  PdfArray* array = resolved.GetArray();
  for (int32_t i = 0; i < array->GetLength(); ++i) {
    PdfValue item;
    const PdfOptionalContentGroup* group = array->GetUnresolved(i, &item)->IsRef() ? FindGroup(item.GetRef()) : nullptr;
    if (!group) continue;
    ++counted;
    if (group->IsOn()) ++on;
  }
  if (counted == 0) return kVisible;
  bool shown = false;
  // Entries that are not known groups do not count: with 3 counted and 2 on, AllOn and AllOff
  // hide, while AnyOn and AnyOff show.
  switch (policy) {
    case Policy::kAllOn: shown = on == counted; break;
    case Policy::kAnyOn: shown = on > 0; break;
    case Policy::kAnyOff: shown = on < counted; break;
    case Policy::kAllOff: shown = on == 0; break;
  }
  return shown ? kVisible : kInvisible;
}

bool PdfOptionalContent::EvaluateExpression(const PdfValue* value, int32_t depth) {
  // An expression nested too deeply counts as visible, as do malformed ones and a Not without
  // exactly one operand.
  if (depth > kMaxDepth) {
    ReportError(1, -1, "visibility expression nested too deeply");
    return true;
  }
  if (!value->IsRef()) return EvaluateOperation(value, depth);
  if (const PdfOptionalContentGroup* group = FindGroup(value->GetRef())) return group->IsOn();
  int32_t answer;
  // Answers are keyed by reference and depth, stored as 1 or 0, because the same expression can
  // reach the depth limit at one depth and not at another; tag -1 keeps membership decisions
  // apart.
  if (answers_.Find(value->GetRef(), depth, &answer)) return answer != 0;
  PdfValue expression;
  const bool shown = EvaluateOperation(value->Resolve(xref_, &expression, 0), depth);
  answers_.Add(value->GetRef(), depth, shown ? 1 : 0);
  return shown;
}

bool PdfOptionalContent::EvaluateOperation(const PdfValue* expression, int32_t depth) {
  PdfValue op;
  if (!expression->IsArray() || expression->GetArray()->GetLength() < 1 ||
      !expression->GetArray()->Get(0, &op)->IsName()) {
    ReportError(1, -1, "malformed visibility expression");
    return true;
  }
  PdfArray* array = expression->GetArray();
  const int32_t operands = array->GetLength() - 1;
  PdfValue operand;
  if (op.IsName("Not")) {
    if (operands != 1) {
      ReportError(1, -1, "Not takes one operand");
      return true;
    }
    // Operands are fetched unresolved so that references reach the group lookup and the cache in
    // EvaluateExpression.
    return !EvaluateExpression(array->GetUnresolved(1, &operand), depth + 1);
  }
  const bool isAnd = op.IsName("And");
  if (!isAnd && !op.IsName("Or")) {
    ReportError(1, -1, "unknown visibility operator {0:s}", op.GetName());
    return true;
  }
  // And stops at the first hidden operand, Or at the first visible one.
  bool shown = isAnd;
  // With no operands, And gives true and Or gives false.
  for (int32_t i = 1; i <= operands && shown == isAnd; ++i) {
    shown = EvaluateExpression(array->GetUnresolved(i, &operand), depth + 1);
  }
  return shown;
}

// ---- Display order -----------------------------------------------------------------------------------------

const PdfValue* PdfOptionalContent::ResolveOnce(const PdfValue* value, DisplayBuild* build) {
  // Group references and direct values come back unchanged; other references are resolved once
  // into build->objects, each in its own heap object, so the pointer stays valid while build
  // lives.
  if (!value->IsRef() || FindGroup(value->GetRef())) return value;
  int32_t index;
  if (!build->index.Find(value->GetRef(), 0, &index)) {
    auto cached = std::make_unique<CachedObject>();
    value->Resolve(xref_, &cached->value, 0);
    index = build->objects.GetCount();
    build->objects.Append(std::move(cached));
    build->index.Add(value->GetRef(), 0, index);
  }
  return &build->objects.Get(index)->value;
}

std::unique_ptr<PdfOcDisplayNode> PdfOptionalContent::MakeDisplayNode(const PdfValue* value, int32_t depth,
                                                                     DisplayBuild* build) {
  if (depth > kMaxDepth) {
    ReportError(1, -1, "display order nested too deeply");
    return nullptr;
  }
  if (value->IsRef()) {
    // A group reference becomes a leaf that owns its own copy of the group's name.
    if (PdfOptionalContentGroup* group = FindGroup(value->GetRef())) {
      auto node = std::make_unique<PdfOcDisplayNode>();
      node->group = group;
      if (group->GetNameLength() > 0) {
        node->name = CheckedAllocArrayOf<int32_t>(group->GetNameLength());
        std::memcpy(node->name, group->GetName(), sizeof(int32_t) * group->GetNameLength());
        node->nameLength = group->GetNameLength();
      }
      return node;
    }
  }
  const PdfValue* resolved = ResolveOnce(value, build);
  // Anything that is neither a group nor an array yields null, and the caller drops it.
  if (!resolved->IsArray()) return nullptr;
  PdfArray* array = resolved->GetArray();
  const int32_t length = array->GetLength();
  // Once the limit has been passed, later arrays return null without a report, so only the first
  // overrun is reported; an array of 3 entries adds 4.
  if (build->work > kMaxDisplayWork) return nullptr;
  build->work += length + 1;
  if (build->work > kMaxDisplayWork) {
    ReportError(1, -1, "display order too large: cut short");
    return nullptr;
  }
  auto node = std::make_unique<PdfOcDisplayNode>();
  int32_t first = 0;
  PdfValue head;
  const PdfValue* label = length > 0 ? ResolveOnce(array->GetUnresolved(0, &head), build) : nullptr;
  // A string in first place labels the node and is not a child; any other first entry is read as a
  // child.
  if (label && label->IsString()) {
    DecodeTextString(label->GetString(), &node->name, &node->nameLength);
    first = 1;
  }
  for (int32_t i = first; i < length; ++i) {
    PdfValue item;
    std::unique_ptr<PdfOcDisplayNode> child = MakeDisplayNode(array->GetUnresolved(i, &item), depth + 1, build);
    if (!child) continue;
    // [g1 [g2 g3]] makes g2 and g3 children of g1, while an unlabelled array that comes first is
    // kept as a node of its own.
    if (child->group || child->name || node->kids.GetCount() == 0) {
      node->kids.Append(std::move(child));
    } else {
      // An unlabelled array after other entries holds the entries below the one before it.
      node->kids.Get(node->kids.GetCount() - 1)->kids.TakeAll(&child->kids);
    }
  }
  return node;
}

// ---- Checks ------------------------------------------------------------------------------------------------

void PdfOptionalContent::Validate() const {
#ifdef VELLUMOR_VALIDATE
  // Every group is found by its reference, as itself or as an earlier group made from the same reference.
  for (int32_t i = 0; i < groups_.GetCount(); ++i) {
    // A group found with a different reference, or more index entries than groups, aborts.
    const PdfOptionalContentGroup* found = FindGroup(groups_.Get(i)->GetRef());
    if (!found || !(found->GetRef() == groups_.Get(i)->GetRef())) std::abort();
  }
  if (groupIndex_.GetCount() > groups_.GetCount()) std::abort();
  ValidateNode(displayRoot_.get(), 0);
#endif
}

void PdfOptionalContent::ValidateNode(const PdfOcDisplayNode* node, int32_t depth) const {
  // Group entries carry the group's name, and no level lies deeper than the nesting limit allows.
  if (depth > kMaxDepth || (node->name == nullptr) != (node->nameLength == 0)) std::abort();
  // A group leaf must point to the group the index gives for its reference and carry that group's
  // full name length.
  if (node->group && (node->group != FindGroup(node->group->GetRef()) ||
                      node->nameLength != node->group->GetNameLength())) {
    std::abort();
  }
  for (int32_t i = 0; i < node->kids.GetCount(); ++i) ValidateNode(node->kids.Get(i), depth + 1);
}
