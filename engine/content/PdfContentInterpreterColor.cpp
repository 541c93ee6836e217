// The colour operators and the extended graphics state (gs), soft masks included.
#include <cstdio>
#include <memory>

#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfNumbers.h"
#include "engine/content/PdfPattern.h"
#include "engine/content/PdfResourceScope.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"

namespace {

// A colour operand as a component: numbers × 65536 truncated, names 0.
PdfColorComponent OperandComponent(const PdfValue* operand) {
  return operand->IsNumber() ? PdfColorComponentFromDouble(operand->GetNumber()) : 0;
}

// True for the names that mean "no transfer function".
bool IsIdentityName(const PdfValue* value) { return value->IsName("Identity") || value->IsName("Default"); }

}  // namespace

// Shared by the g, G, rg, RG, k and K handlers. The new space is installed and announced to the
// device before the colour, so the device reads the colour in the space it belongs to. Any pattern
// is dropped first, so a pattern set earlier cannot outlive the switch to a device space.
void PdfContentInterpreter::SetDeviceColor(bool stroke, std::unique_ptr<PdfColorSpace> space, const PdfValue* operands,
                                           int count) {
  // Inside a Type 3 glyph drawn as a shape, colour operators change nothing at all: not the space,
  // not the colour, not the pattern.
  if (type3ShapeOnly_) return;
  PdfColor color;
  for (int i = 0; i < count; ++i) color.c[i] = OperandComponent(&operands[i]);
  if (stroke) {
    state_->SetStrokePattern(nullptr);
    // release() gives up the unique_ptr's hold, so the space is not freed when this method
    // returns.
    state_->SetStrokeColorSpace(space.release());
    device_->UpdateStrokeColorSpace(state_);
    state_->strokeColor = color;
    device_->UpdateStrokeColor(state_);
  } else {
    state_->SetFillPattern(nullptr);
    state_->SetFillColorSpace(space.release());
    device_->UpdateFillColorSpace(state_);
    state_->fillColor = color;
    device_->UpdateFillColor(state_);
  }
}

// Each call builds a fresh device space object. For example, "0.5 g" gives a DeviceGray fill whose
// one component is PdfColorComponentFromDouble(0.5), which is 32768.
void PdfContentInterpreter::HandleFillGray(const PdfValue* operands, int count) {
  SetDeviceColor(false, std::make_unique<PdfDeviceGrayColorSpace>(), operands, count);
}
void PdfContentInterpreter::HandleStrokeGray(const PdfValue* operands, int count) {
  SetDeviceColor(true, std::make_unique<PdfDeviceGrayColorSpace>(), operands, count);
}
void PdfContentInterpreter::HandleFillRgb(const PdfValue* operands, int count) {
  SetDeviceColor(false, std::make_unique<PdfDeviceRgbColorSpace>(), operands, count);
}
void PdfContentInterpreter::HandleStrokeRgb(const PdfValue* operands, int count) {
  SetDeviceColor(true, std::make_unique<PdfDeviceRgbColorSpace>(), operands, count);
}
void PdfContentInterpreter::HandleFillCmyk(const PdfValue* operands, int count) {
  SetDeviceColor(false, std::make_unique<PdfDeviceCmykColorSpace>(), operands, count);
}
void PdfContentInterpreter::HandleStrokeCmyk(const PdfValue* operands, int count) {
  SetDeviceColor(true, std::make_unique<PdfDeviceCmykColorSpace>(), operands, count);
}

// Handles cs and CS. The pattern is dropped even when the parse below then fails; in that case the
// previous space and colour stay in place, with no pattern.
void PdfContentInterpreter::SetColorSpace(bool stroke, const PdfValue* name) {
  if (type3ShapeOnly_) return;
  if (stroke) {
    state_->SetStrokePattern(nullptr);
  } else {
    state_->SetFillPattern(nullptr);
  }
  // Device and pattern space names work without resources.
  PdfValue entry;
  resources_->LookupColorSpace(name->GetName(), &entry);
  // When the resource lookup leaves entry null, the operand name itself is parsed instead.
  PdfColorSpace* space = PdfColorSpace::Parse(entry.IsNull() ? name : &entry, 0);
  if (!space) {
    // On failure the state keeps its previous space and colour.
    ReportError(1, Position(), "bad colour space '{0:s}'", name->GetName());
    return;
  }
  PdfColor color;
  // A newly selected space starts at its own default colour, so a cs with no following sc still
  // leaves a defined colour.
  space->DefaultColor(&color);
  if (stroke) {
    state_->SetStrokeColorSpace(space);
    device_->UpdateStrokeColorSpace(state_);
    state_->strokeColor = color;
    device_->UpdateStrokeColor(state_);
  } else {
    state_->SetFillColorSpace(space);
    device_->UpdateFillColorSpace(state_);
    state_->fillColor = color;
    device_->UpdateFillColor(state_);
  }
}

void PdfContentInterpreter::HandleFillSpace(const PdfValue* operands, int) { SetColorSpace(false, &operands[0]); }
void PdfContentInterpreter::HandleStrokeSpace(const PdfValue* operands, int) { SetColorSpace(true, &operands[0]); }

// Handles sc, SC, scn and SCN; only scn and SCN pass patternAllowed. Outside a pattern space the
// count must equal the space's component count exactly. Otherwise the error is reported and
// nothing changes. Only the colour is sent to the device, because the space is unchanged.
void PdfContentInterpreter::SetComponents(bool stroke, const PdfValue* operands, int count, bool patternAllowed) {
  if (type3ShapeOnly_) return;
  PdfColorSpace* space = stroke ? state_->strokeColorSpace : state_->fillColorSpace;
  PdfColor* target = stroke ? &state_->strokeColor : &state_->fillColor;
  if (!patternAllowed || !IsPatternColorSpace(space)) {
    // A missing space is reported in the same way as a wrong count.
    if (!space || count != space->ComponentCount()) {
      ReportError(1, Position(), "wrong number of colour components");
      return;
    }
    if (stroke) {
      state_->SetStrokePattern(nullptr);
    } else {
      state_->SetFillPattern(nullptr);
    }
    PdfColor color;
    // The second bound keeps writes inside PdfColor's component array.
    for (int i = 0; i < count && i < kPdfMaxColorComponents; ++i) color.c[i] = OperandComponent(&operands[i]);
    *target = color;
    if (stroke) {
      device_->UpdateStrokeColor(state_);
    } else {
      device_->UpdateFillColor(state_);
    }
    return;
  }
  // An scn with no operands in a pattern space changes nothing.
  if (count == 0) return;
  // For an uncoloured pattern, take "0 0 1 /P1 scn" over an RGB space. The count is 4, so the
  // underlying space must have 3 components. The colour becomes (0, 0, 65536), and then P1 is
  // looked up.
  if (count > 1) {
    // Components for the underlying space of an uncoloured pattern, then the pattern's name.
    const PdfColorSpace* under = static_cast<const PdfPatternColorSpace*>(space)->under;
    // On a mismatch the method returns before the pattern lookup, so neither the colour nor the
    // pattern changes.
    if (!under || count - 1 != under->ComponentCount()) {
      ReportError(1, Position(), "wrong number of colour components for the pattern's space");
      return;
    }
    PdfColor color;
    for (int i = 0; i < count - 1 && i < kPdfMaxColorComponents; ++i) color.c[i] = OperandComponent(&operands[i]);
    *target = color;
    if (stroke) {
      device_->UpdateStrokeColor(state_);
    } else {
      device_->UpdateFillColor(state_);
    }
  }
  const PdfValue* last = &operands[count - 1];
  // If the last operand is not a name, a colour set just above stays, but the pattern is left as
  // it was.
  if (!last->IsName()) return;
  // Unlike the non-pattern branch, this one does not clear the pattern first. A name the lookup
  // cannot find therefore keeps the earlier pattern. meshBudget_ is handed to the lookup.
  if (PdfPattern* pattern = resources_->LookupPattern(last->GetName(), &meshBudget_)) {
    if (stroke) {
      state_->SetStrokePattern(pattern);
    } else {
      state_->SetFillPattern(pattern);
    }
  }
}

void PdfContentInterpreter::HandleFillComponents(const PdfValue* operands, int count) {
  SetComponents(false, operands, count, false);
}
void PdfContentInterpreter::HandleStrokeComponents(const PdfValue* operands, int count) {
  SetComponents(true, operands, count, false);
}
void PdfContentInterpreter::HandleFillComponentsOrPattern(const PdfValue* operands, int count) {
  SetComponents(false, operands, count, true);
}
void PdfContentInterpreter::HandleStrokeComponentsOrPattern(const PdfValue* operands, int count) {
  SetComponents(true, operands, count, true);
}

// Handles gs. A name missing from the ExtGState resources is ignored silently; an entry that is
// not a dictionary is reported.
void PdfContentInterpreter::HandleGraphicsStateDictionary(const PdfValue* operands, int) {
  PdfValue value;
  if (!resources_->LookupExtGState(operands[0].GetName(), &value)) return;
  if (!value.IsDictionary()) {
    ReportError(1, Position(), "ExtGState '{0:s}' is not a dictionary", operands[0].GetName());
    return;
  }
  const PdfDictionary* dict = value.GetDictionary();
  // While tracing operators, the whole dictionary is printed to stdout and flushed at once.
  if (traceOperators_) {
    std::fputs("gs dictionary: ", stdout);
    value.Print(stdout);
    std::fputs(" (end of gs dictionary)\n", stdout);
    std::fflush(stdout);
  }

  PdfValue entry;
  // Each entry goes through the handler of its own operator, so the state and device updates match
  // the operator exactly. An entry of the wrong type is skipped without a report.
  if (dict->Lookup("LW", &entry, 0)->IsNumber()) HandleLineWidth(&entry, 1);
  if (dict->Lookup("LC", &entry, 0)->IsInt()) HandleLineCap(&entry, 1);
  if (dict->Lookup("LJ", &entry, 0)->IsInt()) HandleLineJoin(&entry, 1);
  if (dict->Lookup("ML", &entry, 0)->IsNumber()) HandleMiterLimit(&entry, 1);
  // D must be [dashArray phase]. Its two elements are unpacked into the two-operand form that
  // HandleDash expects.
  if (dict->Lookup("D", &entry, 0)->IsArray() && entry.GetArray()->GetLength() == 2) {
    PdfValue dash[2];
    entry.GetArray()->Get(0, &dash[0]);
    entry.GetArray()->Get(1, &dash[1]);
    if (dash[0].IsArray() && dash[1].IsNumber()) HandleDash(dash, 2);
  }
  if (dict->Lookup("FL", &entry, 0)->IsNumber()) HandleFlatness(&entry, 1);
  if (!dict->Lookup("BM", &entry, 0)->IsNull()) {
    int32_t mode;
    // Any non-null BM value is offered to the parser. If the parser rejects it, the current blend
    // mode stays.
    if (PdfGraphicsState::ParseBlendMode(&entry, &mode)) {
      state_->blendMode = mode;
      device_->UpdateBlendMode(state_);
    } else {
      ReportError(1, Position(), "unknown blend mode");
    }
  }
  if (dict->Lookup("ca", &entry, 0)->IsNumber()) {
    // Opacities are clamped to [0, 1]: ca 1.5 gives 1, and ca -0.2 gives 0.
    state_->fillOpacity = ClampDouble(entry.GetNumber(), 0, 1);
    device_->UpdateFillOpacity(state_);
  }
  if (dict->Lookup("CA", &entry, 0)->IsNumber()) {
    state_->strokeOpacity = ClampDouble(entry.GetNumber(), 0, 1);
    device_->UpdateStrokeOpacity(state_);
  }
  // op is read before OP so that OP knows whether the fill has its own entry. /OP true alone sets
  // both; /OP true /op false leaves the fill false.
  const bool fillOverprintGiven = dict->Lookup("op", &entry, 0)->IsBool();
  if (fillOverprintGiven) {
    state_->fillOverprint = entry.GetBool();
    device_->UpdateFillOverprint(state_);
  }
  if (dict->Lookup("OP", &entry, 0)->IsBool()) {
    state_->strokeOverprint = entry.GetBool();
    device_->UpdateStrokeOverprint(state_);
    // Without its own entry, the fill follows the stroke.
    if (!fillOverprintGiven) {
      state_->fillOverprint = entry.GetBool();
      device_->UpdateFillOverprint(state_);
    }
  }
  if (dict->Lookup("OPM", &entry, 0)->IsInt()) {
    // OPM is stored as given, with no range check.
    state_->overprintMode = entry.GetInt();
    device_->UpdateOverprintMode(state_);
  }
  if (dict->Lookup("SA", &entry, 0)->IsBool()) {
    state_->strokeAdjust = entry.GetBool();
    device_->UpdateStrokeAdjust(state_);
  }
  // TR2 takes precedence over TR. When TR2 is absent, entry is refilled from TR. When both are
  // absent, entry stays null and ApplyTransfer returns at once.
  if (dict->Lookup("TR2", &entry, 0)->IsNull()) dict->Lookup("TR", &entry, 0);
  ApplyTransfer(&entry);
  // A null SMask leaves the current soft mask untouched.
  dict->Lookup("SMask", &entry, 0);
  ApplySoftMask(&entry);
}

// The functions live in unique_ptrs until all of them have parsed. Every early return therefore
// frees what was parsed and leaves the state's transfer unchanged. Identity and Default install
// four null functions. A single function fills slot 0 only, leaving slots 1 to 3 null. An array
// must hold exactly 4 items.
void PdfContentInterpreter::ApplyTransfer(const PdfValue* value) {
  std::unique_ptr<PdfFunction> functions[4];
  if (value->IsNull()) return;
  if (IsIdentityName(value)) {
    // All four become none.
  } else if (value->IsName() || value->IsDictionary() || value->IsStream()) {
    functions[0].reset(PdfFunction::Parse(value, 0));
    // A function that fails to parse is dropped here without a report of its own.
    if (!functions[0]) return;
  } else if (value->IsArray() && value->GetArray()->GetLength() == 4) {
    for (int i = 0; i < 4; ++i) {
      PdfValue item;
      value->GetArray()->Get(i, &item);
      functions[i].reset(PdfFunction::Parse(&item, 0));
      if (!functions[i]) return;
    }
  } else {
    ReportError(1, Position(), "bad transfer function");
    return;
  }
  PdfFunction* taken[4];
  // The pointers are released only after every parse has succeeded, so the state never receives a
  // partial set.
  for (int i = 0; i < 4; ++i) taken[i] = functions[i].release();
  state_->SetTransfer(taken);
  device_->UpdateTransfer(state_);
}

// Called from gs with the SMask entry.
void PdfContentInterpreter::ApplySoftMask(const PdfValue* value) {
  if (value->IsNull()) return;
  // The device state is saved before any change, past the depth bound as well. A mask set there
  // can then be undone by its Q. This happens even when the value then turns out to be invalid.
  SaveDeviceStatePastDepth();
  if (value->IsName()) {
    if (value->IsName("None")) {
      device_->ClearSoftMask(state_);
    } else {
      ReportError(1, Position(), "bad soft mask name");
    }
    return;
  }
  if (!value->IsDictionary()) {
    ReportError(1, Position(), "bad soft mask");
    return;
  }
  const PdfDictionary* dict = value->GetDictionary();
  PdfValue entry;
  // A missing S, or any S other than Alpha, gives alpha false.
  const bool alpha = dict->Lookup("S", &entry, 0)->IsName("Alpha");

  std::unique_ptr<PdfFunction> transfer;
  dict->Lookup("TR", &entry, 0);
  if (!entry.IsNull() && !IsIdentityName(&entry)) {
    transfer.reset(PdfFunction::Parse(&entry, 0));
    // The transfer function must map one input to one output. A bad one is reported and the mask
    // is still drawn, only without a transfer.
    if (!transfer || transfer->m != 1 || transfer->n != 1) {
      ReportError(1, Position(), "bad soft mask transfer function");
      transfer.reset();
    }
  }

  PdfColor backdrop;
  PdfValue backdropArray;
  const bool backdropGiven = dict->Lookup("BC", &backdropArray, 0)->IsArray();
  if (backdropGiven) {
    const PdfArray* array = backdropArray.GetArray();
    // At most kPdfMaxColorComponents elements are read. Elements that are not numbers leave that
    // component as constructed.
    for (int32_t i = 0; i < kPdfMaxColorComponents && i < array->GetLength(); ++i) {
      PdfValue item;
      if (array->Get(i, &item)->IsNumber()) backdrop.c[i] = PdfColorComponentFromDouble(item.GetNumber());
    }
  }

  PdfValue form;
  // These failures return after the device save above has already happened.
  if (!dict->Lookup("G", &form, 0)->IsStream()) {
    ReportError(1, Position(), "soft mask without a group stream");
    return;
  }
  PdfDictionary* formDict = form.GetStream()->GetDictionary();
  PdfValue group;
  if (!formDict || !formDict->Lookup("Group", &group, 0)->IsDictionary()) {
    ReportError(1, Position(), "soft mask group without a Group dictionary");
    return;
  }
  const PdfDictionary* groupDict = group.GetDictionary();
  std::unique_ptr<PdfColorSpace> groupSpace;
  // A CS that fails to parse leaves groupSpace null.
  if (!groupDict->Lookup("CS", &entry, 0)->IsNull()) groupSpace.reset(PdfColorSpace::Parse(&entry, 0));
  const bool isolated = groupDict->Lookup("I", &entry, 0)->IsBool() && entry.GetBool();
  const bool knockout = groupDict->Lookup("K", &entry, 0)->IsBool() && entry.GetBool();
  // The group space's default colour is the backdrop only when BC is absent. With neither BC nor a
  // space, the backdrop stays as constructed.
  if (!backdropGiven && groupSpace) groupSpace->DefaultColor(&backdrop);
  // groupSpace and transfer remain owned here and are freed after DrawSoftMask returns.
  DrawSoftMask(&form, alpha, groupSpace.get(), isolated, knockout, transfer.get(), &backdrop);
}
