/*
 * Builds one optional-content group from its resolved dictionary. The Name string is required and
 * is decoded into code points. The optional Usage dictionary's View and Print sub-dictionaries set
 * the two usage states. The private constructor only sets the reference, so Parse fills in the
 * other fields before it hands ownership to the caller.
 */
#include "engine/document/PdfOptionalContentGroup.h"

#include <memory>

#include "base/CheckedAlloc.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/ReportError.h"
#include "engine/document/TextString.h"

namespace {

// The state a usage sub-dictionary (View or Print) gives through its state entry (ViewState or PrintState).
int32_t UsageState(const PdfValue* usage, const char* category, const char* stateKey) {
  if (!usage->IsDictionary()) return PdfOptionalContentGroup::kUsageUnset;
  PdfValue sub, state;
  // An absent View or Print sub-dictionary, or a state entry that is not a name, leaves the state
  // kUsageUnset.
  if (!usage->GetDictionary()->Lookup(category, &sub, 0)->IsDictionary()) return PdfOptionalContentGroup::kUsageUnset;
  if (!sub.GetDictionary()->Lookup(stateKey, &state, 0)->IsName()) return PdfOptionalContentGroup::kUsageUnset;
  // Only the name ON counts as on; OFF or any other name gives kUsageOff.
  return state.IsName("ON") ? PdfOptionalContentGroup::kUsageOn : PdfOptionalContentGroup::kUsageOff;
}

}  // namespace

PdfOptionalContentGroup* PdfOptionalContentGroup::Parse(PdfRef ref, const PdfValue* value) {
  PdfValue name;
  if (!value->IsDictionary() || !value->GetDictionary()->Lookup("Name", &name, 0)->IsString()) {
    ReportError(1, -1, "optional-content group {0:d} {1:d} has no name", ref.num, ref.gen);
    return nullptr;
  }
  std::unique_ptr<PdfOptionalContentGroup> group(new PdfOptionalContentGroup(ref));
  DecodeTextString(name.GetString(), &group->name_, &group->nameLength_);
  PdfValue usage;
  // When Usage is absent or not a dictionary, UsageState returns kUsageUnset for both View and
  // Print.
  value->GetDictionary()->Lookup("Usage", &usage, 0);
  group->viewState_ = UsageState(&usage, "View", "ViewState");
  group->printState_ = UsageState(&usage, "Print", "PrintState");
  return group.release();
}

PdfOptionalContentGroup::~PdfOptionalContentGroup() { CheckedFree(name_); }
