// PdfOptionalContentGroup: one optional-content group (a layer) of a document: its reference, its name in
// Unicode, the view and print states its usage asks for, and whether it is on.
#pragma once

#include <cstdint>

#include "base/CheckedAllocated.h"
#include "engine/document/PdfValue.h"

class PdfOptionalContentGroup : public CheckedAllocated {
 public:
  // The usage states: ON given, another state name given, nothing given.
  static constexpr int32_t kUsageOn = 0;
  static constexpr int32_t kUsageOff = 1;
  static constexpr int32_t kUsageUnset = 2;

  // A group from the object ref resolves to (value), or null when it is not a dictionary with a Name string.
  // The group starts on.
  static PdfOptionalContentGroup* Parse(PdfRef ref, const PdfValue* value);
  ~PdfOptionalContentGroup();
  PdfOptionalContentGroup(const PdfOptionalContentGroup&) = delete;
  PdfOptionalContentGroup& operator=(const PdfOptionalContentGroup&) = delete;

  PdfRef GetRef() const { return ref_; }
  // The name as Unicode code points (null when empty).
  const int32_t* GetName() const { return name_; }
  int32_t GetNameLength() const { return nameLength_; }
  int32_t GetViewState() const { return viewState_; }
  int32_t GetPrintState() const { return printState_; }
  bool IsOn() const { return state_; }

 private:
  friend class PdfOptionalContent;
  explicit PdfOptionalContentGroup(PdfRef ref) : ref_(ref) {}
  // Only the document's optional-content state switches groups, while it is being built: its answers are
  // remembered afterwards.
  void SetOn(bool on) { state_ = on; }

  PdfRef ref_;
  int32_t* name_ = nullptr;
  int32_t nameLength_ = 0;
  int32_t viewState_ = kUsageUnset;
  int32_t printState_ = kUsageUnset;
  bool state_ = true;
};
