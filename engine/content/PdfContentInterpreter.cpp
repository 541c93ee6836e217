/*
 * The operator loop of a page interpreter. The constructor starts the page on the output device,
 * and the destructor closes whatever the content left open before ending it. Run wraps a stream,
 * or an array of streams, in its own parser. ExecuteOperators gathers operands until an operator
 * arrives, and ExecuteOperator checks them against the operator table before calling the handler.
 * BeginIsolatedState and EndIsolatedState bracket page contents and forms. DrawForm also sets up
 * resources, the base matrix and any transparency group, and its scope-exit guard takes them down
 * in reverse order.
 */
#include "engine/content/PdfContentInterpreter.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "base/CheckedAlloc.h"
#include "base/GrowableStorage.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfOperatorTable.h"
#include "engine/content/PdfPath.h"
#include "engine/content/PdfResourceScope.h"
#include "engine/content/PdfScopeExit.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfOptionalContent.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfSourceStream.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"

namespace {

// This is read once, by the constructor, into traceOperators_. It is false when no global settings
// exist.
bool OperatorTraceEnabled() {
  PdfGlobalSettings* settings = PdfGlobalSettings::Current();
  return settings && settings->IsOperatorTraceEnabled();
}

// The abort callback is first asked after this many operators of a loop, then after every kAbortPollInterval.
constexpr int kFirstAbortPoll = 10;
// untilPoll is local to each ExecuteOperators call and is reset to 11 after each ask. So the
// callback runs after the 10th, 21st, 32nd and later operators of one stream sequence.
constexpr int kAbortPollInterval = 11;

}  // namespace

// xref_ stays null without a document. The page's resources become the outermost scope.
PdfContentInterpreter::PdfContentInterpreter(PdfDocument* document, PdfOutputDevice* device, int pageNumber,
                                             PdfDictionary* resources, double hDPI, double vDPI, const PdfRect* pageBox,
                                             const PdfRect* cropBox, int rotate, PdfAbortCheck abortCheck,
                                             void* abortData)
    : document_(document),
      xref_(document ? document->GetXref() : nullptr),
      device_(device),
      traceOperators_(OperatorTraceEnabled()),
      abortCheck_(abortCheck),
      abortData_(abortData) {
  PushResources(resources);
  // Held here until the page has begun: a throw before then runs no destructor.
  auto state = std::make_unique<PdfGraphicsState>(hDPI, vDPI, pageBox, rotate, device_->IsTopDown());
  state_ = state.get();
  device_->BeginPage(pageNumber, state_);
  device_->SetDefaultTransform(state_->ctm);
  device_->UpdateAll(state_);
  // The default transform is the pattern base of the page's own content. DrawForm swaps in its own
  // base while a form runs.
  std::memcpy(baseMatrix_, state_->ctm, sizeof baseMatrix_);
  // The crop clip is applied after the base matrix is copied, so it narrows the device's clip
  // without touching pattern space.
  if (cropBox) ClipToRectangle(cropBox->x1, cropBox->y1, cropBox->x2, cropBox->y2);
  state.release();  // the interpreter's own from here; its destructor frees the stack
}

PdfContentInterpreter::~PdfContentInterpreter() {
  // A device that runs out of memory here cannot report it from a destructor; the page ends regardless.
  try {
    CloseMarkedContent(0);
  } catch (const AllocException&) {
  }
  // A zero base makes DropSavesPastDepth drop the saves past the depth bound of every isolated
  // section still open, not only the innermost one.
  savesPastDepthBase_ = 0;
  try {
    DropSavesPastDepth();
  } catch (const AllocException&) {
  }
  // Each pop is paired with a device restore, so the device's stack is balanced before EndPage.
  while (state_->savedState) {
    state_ = state_->Restore();
    try {
      device_->RestoreState(state_);
    } catch (const AllocException&) {
    }
  }
  try {
    device_->EndPage();
  } catch (const AllocException&) {
  }
  // After the pops, state_ is the bottom of its stack, which the constructor handed to the
  // interpreter.
  delete state_;
  while (resources_) PopResources();
  CheckedFree(markedContent_);
  CheckedFree(activeForms_);
}

// This returns false without a document or optional-content data, which leaves the decision to the
// caller.
bool PdfContentInterpreter::EvaluateOptionalContent(const PdfValue* value, bool* visible) {
  PdfOptionalContent* optionalContent = document_ ? document_->GetOptionalContent() : nullptr;
  return optionalContent && optionalContent->EvaluateVisibility(value, visible);
}

// The result is -1 before any content has run, or while the lexer has no current stream.
int32_t PdfContentInterpreter::Position() const {
  if (!parser_) return -1;
  PdfStream* stream = parser_->GetLexer()->GetCurrentStream();
  return stream ? stream->GetPosition() : -1;
}

// For example, prefix "", the values 1 and 2, and suffix "m" print "1 2 m". An empty suffix adds
// neither the separating space nor text.
void PdfContentInterpreter::TraceValues(const char* prefix, const PdfValue* values, int count,
                                        const char* suffix) const {
  std::fputs(prefix, stdout);
  for (int i = 0; i < count; ++i) {
    if (i > 0) std::fputc(' ', stdout);
    values[i].Print(stdout);
  }
  if (*suffix) {
    if (count > 0) std::fputc(' ', stdout);
    std::fputs(suffix, stdout);
  }
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void PdfContentInterpreter::Run(const PdfValue* content, bool topLevel) {
  PdfValue streams;
  if (content->IsArray()) {
    // Every element must be a stream; the resolved streams are read as one sequence.
    const PdfArray* array = content->GetArray();
    streams.InitArray(xref_);
    for (int32_t i = 0; i < array->GetLength(); ++i) {
      PdfValue item;
      array->Get(i, &item);
      if (!item.IsStream()) {
        ReportError(1, Position(), "content array element {0:d} is not a stream", i);
        return;
      }
      streams.GetArray()->Add(&item);
    }
  } else if (content->IsStream()) {
    content->Copy(&streams);
  } else {
    ReportError(1, Position(), "content is neither a stream nor an array");
    return;
  }
  // Handlers that draw forms call Run again, which swaps in a nested parser. The guard puts back
  // the outer parser and its ignored-save count when this scope ends.
  PdfParser* outer = parser_;
  PdfParser parser(xref_, new PdfLexer(xref_, &streams), false);
  parser_ = &parser;
  // The q operators this content ignores pair with its own Q operators, not with those of the content around it.
  const int32_t outerIgnoredSaves = ignoredSaves_;
  ignoredSaves_ = 0;
  PdfScopeExit restoreParser([&] {
    parser_ = outer;
    ignoredSaves_ = outerIgnoredSaves;
  });
  ExecuteOperators(topLevel);
}

void PdfContentInterpreter::RunPageContents(const PdfValue* contents) {
  PdfGraphicsState* kept = BeginIsolatedState();
  // Marked-content sequences that the contents open and never close are ended down to this depth.
  const int32_t markedDepth = markedCount_;
  PdfScopeExit end([&] {
    CloseMarkedContent(markedDepth);
    EndIsolatedState(kept);
  });
  Run(contents, true);
  // The guard is fired here on the normal path, so the cleanup's device calls happen before
  // returning.
  end.Fire();
}

void PdfContentInterpreter::ExecuteOperators(bool topLevel) {
  PdfValue operands[kMaxOperands];
  int count = 0;
  // operatorCount_ is a member, so a nested Run restarts it at 1. From that start, the first flush
  // comes after 19999 operators and later ones after every 20000.
  operatorCount_ = 1;
  int untilPoll = kFirstAbortPoll;
  for (;;) {
    PdfValue object;
    parser_->ReadValue(&object);
    if (object.IsEof()) break;
    if (object.IsCommand()) {
      if (traceOperators_) TraceValues("", operands, count, object.GetCommand());
      ExecuteOperator(&object, operands, count);
      for (int i = 0; i < count; ++i) operands[i].Free();
      count = 0;
      // This counts operators of non-top-level content across the whole page. DrawForm refuses new
      // forms once it passes nestedOperatorLimit_.
      if (!topLevel) ++nestedOperators_;
      if (++operatorCount_ >= kFlushInterval) {
        device_->Flush();
        operatorCount_ = 0;
      }
      // A break ends only this stream sequence. Content around it goes on until its own poll sees
      // the abort.
      if (abortCheck_ && --untilPoll == 0) {
        untilPoll = kAbortPollInterval;
        if (abortCheck_(abortData_)) break;
      }
    } else if (count < kMaxOperands) {
      operands[count++] = std::move(object);
    } else {
      ReportError(1, Position(), "too many operands");
      if (traceOperators_) TraceValues("dropped operand: ", &object, 1, "");
    }
  }
  if (count > 0) {
    ReportError(1, Position(), "operands left without an operator");
    if (traceOperators_) TraceValues("leftover operands: ", operands, count, "");
  }
  if (topLevel && operatorCount_ > 0) device_->Flush();
}

// Unknown operators are silent inside compatibility sections, which is where compatibilityDepth_
// is above zero. Otherwise they are reported.
void PdfContentInterpreter::ExecuteOperator(const PdfValue* command, PdfValue* operands, int count) {
  const PdfOperatorEntry* op = PdfOperatorTable::Find(command->GetCommand());
  if (!op) {
    if (compatibilityDepth_ == 0) ReportError(1, Position(), "unknown operator '{0:s}'", command->GetCommand());
    return;
  }
  int first = 0;
  if (op->argCount >= 0) {
    if (count < op->argCount) {
      ReportError(1, Position(), "too few operands for '{0:s}'", op->name);
      return;
    }
    // With a fixed count, surplus leading operands are ignored. For example, "1 2 3 4 m" with two
    // arguments gives first = 2, so the handler gets 3 and 4.
    first = count - op->argCount;
    count = op->argCount;
  } else if (count > -op->argCount) {
    ReportError(1, Position(), "too many operands for '{0:s}'", op->name);
    return;
  }
  for (int i = 0; i < count; ++i) {
    if (!PdfOperatorTable::CheckOperand(&operands[first + i], op->argTypes.at[i])) {
      ReportError(1, Position(), "operand {0:d} of '{1:s}' has the wrong type", i, op->name);
      return;
    }
  }
  // Any other operator may change the state. After that, a later q past the depth bound can no
  // longer share the copy the previous save holds.
  if (op->handler != &PdfContentInterpreter::HandleSave && op->handler != &PdfContentInterpreter::HandleRestore) {
    unchangedSinceSavePastDepth_ = false;
  }
  (this->*op->handler)(&operands[first], count);
}

void PdfContentInterpreter::SaveState() {
  // The device saves before the push, so its saved copy describes the state being set aside.
  // stateDepth_ counts the states below the current one.
  device_->SaveState(state_);
  state_ = state_->Save();
  ++stateDepth_;
}

void PdfContentInterpreter::RestoreState() {
  if (!state_->savedState) {
    ReportError(1, Position(), "restore without a saved state");
    return;
  }
  // The device learns of a restore only after the pop, and it is given the state that is now
  // current.
  state_ = state_->Restore();
  --stateDepth_;
  device_->RestoreState(state_);
}

PdfGraphicsState* PdfContentInterpreter::BeginIsolatedState() {
  // The copy first: should it fail, the device has not been told of a save that no restore would match.
  outerSavesPastDepthBases_.reserve(outerSavesPastDepthBases_.size() + 1);
  PdfGraphicsState* copy = state_->Copy(true);
  device_->SaveState(state_);
  PdfGraphicsState* kept = state_;
  state_ = copy;
  ++stateDepth_;
  // The section's saves past the depth bound start empty too.
  outerSavesPastDepthBases_.push_back(savesPastDepthBase_);
  // The section's saves past the depth bound are stacked above those of the sections around it.
  savesPastDepthBase_ = savesPastDepth_.size();
  unchangedSinceSavePastDepth_ = false;
  return kept;
}

// kept must come from the matching BeginIsolatedState, and sections must end innermost first. The
// final device restore pairs with the save made there.
void PdfContentInterpreter::EndIsolatedState(PdfGraphicsState* kept) {
  DropSavesPastDepth();
  savesPastDepthBase_ = outerSavesPastDepthBases_.back();
  outerSavesPastDepthBases_.pop_back();
  while (state_->savedState) RestoreState();
  delete state_;
  state_ = kept;
  --stateDepth_;
  device_->RestoreState(state_);
}

void PdfContentInterpreter::PushResources(PdfDictionary* resources) {
  // Each scope is chained to the current innermost one, so lookups can fall back outward. The
  // vector owns the scopes in push order.
  resourceScopes_.push_back(std::make_unique<PdfResourceScope>(xref_, resources, resources_));
  resources_ = resourceScopes_.back().get();
}

void PdfContentInterpreter::PopResources() {
  // This needs a scope to pop. The chain and the vector unwind together, innermost first.
  resources_ = resources_->GetNext();
  resourceScopes_.pop_back();
}

int64_t PdfContentInterpreter::FormIdentity(const PdfValue* form) {
  // A stream fetched twice is two objects, but its data start at one place in the file.
  if (!form->IsStream()) return -1;
  PdfSourceStream* source = form->GetStream()->GetSourceStream();
  // With -1, the self-drawing check is skipped, though the form still takes a slot in
  // activeForms_.
  return source ? source->GetStartOffset() : -1;
}

void PdfContentInterpreter::DrawForm(const PdfValue* form, PdfDictionary* resources, const double matrix[6],
                                     const double bbox[4], bool transparencyGroup, bool softMask,
                                     PdfColorSpace* groupSpace, bool isolated, bool knockout, bool alpha,
                                     PdfFunction* transfer, PdfColor* backdrop) {
  // Calls at depths 0 through 100 proceed, so at most 101 forms nest. Deeper calls return without
  // a report.
  if (formDepth_ > kMaxFormDepth) return;
  const int64_t identity = FormIdentity(form);
  for (int32_t i = 0; identity >= 0 && i < activeFormCount_; ++i) {
    if (activeForms_[i] == identity) {
      ReportError(1, Position(), "form drawn inside itself");
      return;
    }
  }
  // All refusals happen before anything is pushed, so they need no cleanup.
  if (nestedOperators_ > nestedOperatorLimit_) {
    ReportError(1, Position(), "too much nested content on one page");
    return;
  }
  if (activeFormCount_ == activeFormCapacity_) GrowStorage(&activeForms_, &activeFormCapacity_, activeFormCount_);
  activeForms_[activeFormCount_++] = identity;
  ++formDepth_;
  PushResources(resources);
  PdfGraphicsState* kept = BeginIsolatedState();
  double savedBase[6];
  std::memcpy(savedBase, baseMatrix_, sizeof savedBase);
  const int32_t markedDepth = markedCount_;
  // A soft mask is also built as a group, though only a plain transparency group is painted at the
  // end.
  const bool group = transparencyGroup || softMask;
  bool groupOpen = false;
  // The guard undoes the setup in reverse. The group ends while its own state is still current,
  // and the isolated state and resources are released last.
  PdfScopeExit end([&] {
    CloseMarkedContent(markedDepth);
    if (groupOpen) device_->EndTransparencyGroup(state_);
    std::memcpy(baseMatrix_, savedBase, sizeof savedBase);
    EndIsolatedState(kept);
    PopResources();
    --formDepth_;
    --activeFormCount_;
  });

  state_->ClearPath();
  // The form starts with an empty path, and its matrix is concatenated before the clip. That puts
  // bbox in form coordinates.
  state_->ConcatTransform(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  device_->UpdateTransform(state_, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  ClipToRectangle(bbox[0], bbox[1], bbox[2], bbox[3]);
  if (group) {
    // The group's content starts from a neutral compositing state; the group as a whole gets the outer one.
    if (state_->blendMode != kBlendNormal) {
      state_->blendMode = kBlendNormal;
      device_->UpdateBlendMode(state_);
    }
    if (state_->fillOpacity != 1) {
      state_->fillOpacity = 1;
      device_->UpdateFillOpacity(state_);
    }
    if (state_->strokeOpacity != 1) {
      state_->strokeOpacity = 1;
      device_->UpdateStrokeOpacity(state_);
    }
    device_->ClearSoftMask(state_);
    device_->BeginTransparencyGroup(state_, bbox, groupSpace, isolated, knockout, softMask);
    groupOpen = true;
  }
  // Patterns used inside the form lie in form space, and savedBase gives the caller's base back.
  std::memcpy(baseMatrix_, state_->ctm, sizeof baseMatrix_);
  Run(form, false);
  end.Fire();
  // This runs after the guard has restored the caller's state. So the group or mask is applied
  // with the outer blend mode, opacities and clip.
  if (softMask) {
    device_->SetSoftMask(state_, bbox, alpha, transfer, backdrop);
  } else if (transparencyGroup) {
    device_->PaintTransparencyGroup(state_, bbox);
  }
}
