// The general graphics-state, path construction, painting and clipping operators. A path's current point lives
// in the path itself: path operators inside a text object must not move the text position.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/CheckedAlloc.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfNumbers.h"
#include "engine/content/PdfPath.h"
#include "engine/document/PdfArray.h"
#include "engine/document/ReportError.h"

// Handles q. Below stateDepthLimit_ it makes a full save; beyond that, it makes a past-depth save.
void PdfContentInterpreter::HandleSave(const PdfValue*, int) {
  if (stateDepth_ < stateDepthLimit_) {
    SaveState();
  } else {
    SaveStatePastDepth();
  }
}

// Handles Q. Q first matches ignored q, then past-depth saves above savesPastDepthBase_, and only
// after those a normal save, which is the reverse of the order they were pushed in.
void PdfContentInterpreter::HandleRestore(const PdfValue*, int) {
  if (ignoredSaves_ > 0) {
    --ignoredSaves_;
  } else if (savesPastDepth_.size() > savesPastDepthBase_) {
    RestoreStatePastDepth();
  } else {
    RestoreState();
  }
}

namespace {

// The device updates a restore past the depth bound sends besides the colours: those whose fields differ
// between the state given up and the state restored.
enum RestoredUpdate : uint32_t {
  kRestoreTransform = 1u << 0,
  kRestoreDash = 1u << 1,
  kRestoreFlatness = 1u << 2,
  kRestoreLineJoin = 1u << 3,
  kRestoreLineCap = 1u << 4,
  kRestoreMiterLimit = 1u << 5,
  kRestoreLineWidth = 1u << 6,
  kRestoreStrokeAdjust = 1u << 7,
  kRestoreBlendMode = 1u << 8,
  kRestoreFillOpacity = 1u << 9,
  kRestoreStrokeOpacity = 1u << 10,
  kRestoreFillOverprint = 1u << 11,
  kRestoreStrokeOverprint = 1u << 12,
  kRestoreOverprintMode = 1u << 13,
  kRestoreTransfer = 1u << 14,
  kRestoreTextMatrix = 1u << 15,
  kRestoreCharSpacing = 1u << 16,
  kRestoreWordSpacing = 1u << 17,
  kRestoreHorizontalScaling = 1u << 18,
  kRestoreRise = 1u << 19,
  kRestoreRenderMode = 1u << 20,
  // Used after a device restore, when every update is sent.
  kRestoreAll = ~0u,
};

bool SameDash(const PdfGraphicsState& a, const PdfGraphicsState& b) {
  // Comparing with ! and == makes NaN entries count as different.
  if (a.dashLength != b.dashLength || !(a.dashPhase == b.dashPhase)) return false;
  for (int32_t i = 0; i < a.dashLength; ++i) {
    if (!(a.dashArray[i] == b.dashArray[i])) return false;
  }
  return true;
}

// Each set bit names one device update that RestoreStatePastDepth will send. For example, a line
// width of 2 given up for 1 sets kRestoreLineWidth, bit 64.
uint32_t RestoredUpdates(const PdfGraphicsState& from, const PdfGraphicsState& to) {
  uint32_t u = 0;
  // Not-equal rather than different, so that a NaN is sent again.
  const auto differ = [](double a, double b) { return !(a == b); };
  for (int i = 0; i < 6; ++i) {
    if (differ(from.ctm[i], to.ctm[i])) u |= kRestoreTransform;
    if (differ(from.textMatrix[i], to.textMatrix[i])) u |= kRestoreTextMatrix;
  }
  if (!SameDash(from, to)) u |= kRestoreDash;
  if (from.flatness != to.flatness) u |= kRestoreFlatness;
  if (from.lineJoin != to.lineJoin) u |= kRestoreLineJoin;
  if (from.lineCap != to.lineCap) u |= kRestoreLineCap;
  if (differ(from.miterLimit, to.miterLimit)) u |= kRestoreMiterLimit;
  if (differ(from.lineWidth, to.lineWidth)) u |= kRestoreLineWidth;
  if (from.strokeAdjust != to.strokeAdjust) u |= kRestoreStrokeAdjust;
  if (from.blendMode != to.blendMode) u |= kRestoreBlendMode;
  if (differ(from.fillOpacity, to.fillOpacity)) u |= kRestoreFillOpacity;
  if (differ(from.strokeOpacity, to.strokeOpacity)) u |= kRestoreStrokeOpacity;
  if (from.fillOverprint != to.fillOverprint) u |= kRestoreFillOverprint;
  if (from.strokeOverprint != to.strokeOverprint) u |= kRestoreStrokeOverprint;
  if (from.overprintMode != to.overprintMode) u |= kRestoreOverprintMode;
  // Functions are compared by presence only: each state holds its own copies.
  for (int i = 0; i < 4; ++i) {
    // The bit is set whenever either state has any function, even when both hold the same ones.
    if (from.transfer[i] || to.transfer[i]) u |= kRestoreTransfer;
  }
  if (differ(from.charSpacing, to.charSpacing)) u |= kRestoreCharSpacing;
  if (differ(from.wordSpacing, to.wordSpacing)) u |= kRestoreWordSpacing;
  if (differ(from.horizontalScaling, to.horizontalScaling)) u |= kRestoreHorizontalScaling;
  if (differ(from.rise, to.rise)) u |= kRestoreRise;
  if (from.renderMode != to.renderMode) u |= kRestoreRenderMode;
  return u;
}

// The matrix m with to = m x from, as a cm operator would give it; the target itself when from is singular.
void RelativeTransform(const double from[6], const double to[6], double m[6]) {
  const double det = from[0] * from[3] - from[1] * from[2];
  // With a singular or non-finite matrix, the device is sent the target matrix as though it were a
  // cm.
  if (det == 0 || !std::isfinite(det)) {
    std::memcpy(m, to, 6 * sizeof(double));
    return;
  }
  const double inv[6] = {from[3] / det,
                         -from[1] / det,
                         -from[2] / det,
                         from[0] / det,
                         (from[2] * from[5] - from[3] * from[4]) / det,
                         (from[1] * from[4] - from[0] * from[5]) / det};
  m[0] = to[0] * inv[0] + to[1] * inv[2];
  m[1] = to[0] * inv[1] + to[1] * inv[3];
  m[2] = to[2] * inv[0] + to[3] * inv[2];
  m[3] = to[2] * inv[1] + to[3] * inv[3];
  m[4] = to[4] * inv[0] + to[5] * inv[2] + inv[4];
  m[5] = to[4] * inv[1] + to[5] * inv[3] + inv[5];
}

}  // namespace

void PdfContentInterpreter::SaveStatePastDepth() {
  // A run of q with nothing between them saves one state, so a page of a million q costs one copy.
  if (unchangedSinceSavePastDepth_ && ignoredSaves_ == 0 && savesPastDepth_.size() > savesPastDepthBase_) {
    ++savesPastDepth_.back().count;
    return;
  }
  // A q met while saves are already ignored, or with the list full, is ignored as well. Its Q is
  // then swallowed by the count at the top of HandleRestore. Only the first q of such a run is
  // reported.
  if (ignoredSaves_ > 0 || savesPastDepth_.size() >= static_cast<size_t>(savesPastDepthLimit_)) {
    if (ignoredSaves_ == 0) {
      ReportError(1, Position(), "graphics states nested too deeply: q ignored");
      NoteStateBoundReached("q ignored with its Q");
    }
    ++ignoredSaves_;
    return;
  }
  std::unique_ptr<PdfGraphicsState> copy(state_->Copy(false));
  copy->path = nullptr;  // borrowed from the current state, which keeps it
  // Holds the copy, a run count of 1, the current state depth, and no device save yet.
  savesPastDepth_.push_back({std::move(copy), 1, stateDepth_, false});
  unchangedSinceSavePastDepth_ = true;
}

// Example: three q in a row make one entry with count 3. After a change, the first Q restores from
// a copy and leaves count 2, with the state again unchanged. The second Q only lowers the count.
// The third pops the entry.
void PdfContentInterpreter::RestoreStatePastDepth() {
  SavePastDepth& saved = savesPastDepth_.back();
  if (!unchangedSinceSavePastDepth_) {
    // The saved copy takes the current state's place as Restore does, keeping the path and the current point;
    // it stays with the save while more q of its run are open.
    std::unique_ptr<PdfGraphicsState> restored(saved.count > 1 ? saved.state->Copy(false) : saved.state.release());
    const bool deviceSaved = saved.deviceSaved;
    // After a device restore the device holds what it had when it saved, which may differ from both states.
    const uint32_t updates = deviceSaved ? kRestoreAll : RestoredUpdates(*state_, *restored);
    double m[6];
    // The relative matrix must be taken while state_ is still the state being given up.
    RelativeTransform(state_->ctm, restored->ctm, m);
    restored->savedState = state_->savedState;
    // The restored copy is spliced in as the current state's saved state, so that Restore()
    // returns it through the normal restore path.
    state_->savedState = restored.release();
    state_ = state_->Restore();
    // The device restore comes first, so the updates below are applied on top of what the device
    // gets back.
    if (deviceSaved) {
      saved.deviceSaved = false;
      --deviceSavesPastDepth_;
      device_->RestoreState(state_);
    }
    if (updates & kRestoreTransform) device_->UpdateTransform(state_, m[0], m[1], m[2], m[3], m[4], m[5]);
    if (updates & kRestoreDash) device_->UpdateDash(state_);
    if (updates & kRestoreFlatness) device_->UpdateFlatness(state_);
    if (updates & kRestoreLineJoin) device_->UpdateLineJoin(state_);
    if (updates & kRestoreLineCap) device_->UpdateLineCap(state_);
    if (updates & kRestoreMiterLimit) device_->UpdateMiterLimit(state_);
    if (updates & kRestoreLineWidth) device_->UpdateLineWidth(state_);
    if (updates & kRestoreStrokeAdjust) device_->UpdateStrokeAdjust(state_);
    // Colour spaces are copies in each state, so the colours are always sent again.
    device_->UpdateFillColorSpace(state_);
    device_->UpdateFillColor(state_);
    device_->UpdateStrokeColorSpace(state_);
    device_->UpdateStrokeColor(state_);
    if (updates & kRestoreBlendMode) device_->UpdateBlendMode(state_);
    if (updates & kRestoreFillOpacity) device_->UpdateFillOpacity(state_);
    if (updates & kRestoreStrokeOpacity) device_->UpdateStrokeOpacity(state_);
    if (updates & kRestoreFillOverprint) device_->UpdateFillOverprint(state_);
    if (updates & kRestoreStrokeOverprint) device_->UpdateStrokeOverprint(state_);
    if (updates & kRestoreOverprintMode) device_->UpdateOverprintMode(state_);
    if (updates & kRestoreTransfer) device_->UpdateTransfer(state_);
    if (updates & kRestoreTextMatrix) device_->UpdateTextMatrix(state_);
    if (updates & kRestoreCharSpacing) device_->UpdateCharSpacing(state_);
    if (updates & kRestoreWordSpacing) device_->UpdateWordSpacing(state_);
    if (updates & kRestoreHorizontalScaling) device_->UpdateHorizontalScaling(state_);
    if (updates & kRestoreRise) device_->UpdateRise(state_);
    if (updates & kRestoreRenderMode) device_->UpdateRenderMode(state_);
    // As after a cm, the flag is raised on every restore that replaces the state.
    fontChanged_ = true;
  }
  // The state is now the one the save holds, as long as the save has more q open.
  unchangedSinceSavePastDepth_ = --saved.count > 0;
  if (saved.count == 0) savesPastDepth_.pop_back();
}

// Saves the device once for the newest past-depth save, before a clip or soft mask changes it.
// Does nothing when there is no such save above the base. Past deviceSavesPastDepthLimit_, the
// change is kept beyond its Q, and this is noted once.
void PdfContentInterpreter::SaveDeviceStatePastDepth() {
  if (savesPastDepth_.size() == savesPastDepthBase_) return;
  SavePastDepth& saved = savesPastDepth_.back();
  // Inside an internal save above it the change is undone by that save's own restore.
  if (saved.deviceSaved || saved.stateDepth != stateDepth_) return;
  if (deviceSavesPastDepth_ >= deviceSavesPastDepthLimit_) {
    NoteStateBoundReached("a clip or soft mask outlives its Q");
    return;
  }
  device_->SaveState(state_);
  saved.deviceSaved = true;
  ++deviceSavesPastDepth_;
}

// Unwinds every past-depth save above the base and restores the device once for each entry that
// saved it. state_ itself is left as it is.
void PdfContentInterpreter::DropSavesPastDepth() {
  while (savesPastDepth_.size() > savesPastDepthBase_) {
    if (savesPastDepth_.back().deviceSaved) {
      --deviceSavesPastDepth_;
      device_->RestoreState(state_);
    }
    savesPastDepth_.pop_back();
  }
  unchangedSinceSavePastDepth_ = false;
}

void PdfContentInterpreter::NoteStateBoundReached(const char* what) {
  // Only the first bound reached is printed, for as long as stateBoundNoted_ stays set.
  if (stateBoundNoted_) return;
  stateBoundNoted_ = true;
  std::fprintf(stderr, "graphics states nested too deeply: %s\n", what);
}

void PdfContentInterpreter::HandleConcat(const PdfValue* operands, int) {
  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = operands[i].GetNumber();
  state_->ConcatTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
  fontChanged_ = true;
  // The device gets the matrix that was concatenated, not the resulting CTM.
  device_->UpdateTransform(state_, m[0], m[1], m[2], m[3], m[4], m[5]);
}

void PdfContentInterpreter::HandleDash(const PdfValue* operands, int) {
  const PdfArray* array = operands[0].GetArray();
  const int32_t length = array->GetLength();
  // An empty array gives a null dash array, which is a solid line.
  double* dashes = length > 0 ? CheckedAllocArrayOf<double>(length) : nullptr;
  for (int32_t i = 0; i < length; ++i) {
    // Elements that are not numbers count as 0.
    PdfValue item;
    array->Get(i, &item);
    dashes[i] = item.IsNumber() ? item.GetNumber() : 0;
  }
  state_->SetDash(dashes, length, operands[1].GetNumber());
  device_->UpdateDash(state_);
}

void PdfContentInterpreter::HandleFlatness(const PdfValue* operands, int) {
  // Flatness is kept as an integer, and values out of range saturate rather than overflow.
  state_->flatness = SaturateToInt32(operands[0].GetNumber());
  device_->UpdateFlatness(state_);
}

void PdfContentInterpreter::HandleLineJoin(const PdfValue* operands, int) {
  state_->lineJoin = operands[0].GetInt();
  device_->UpdateLineJoin(state_);
}

void PdfContentInterpreter::HandleLineCap(const PdfValue* operands, int) {
  state_->lineCap = operands[0].GetInt();
  device_->UpdateLineCap(state_);
}

void PdfContentInterpreter::HandleMiterLimit(const PdfValue* operands, int) {
  state_->miterLimit = operands[0].GetNumber();
  device_->UpdateMiterLimit(state_);
}

void PdfContentInterpreter::HandleLineWidth(const PdfValue* operands, int) {
  state_->lineWidth = operands[0].GetNumber();
  device_->UpdateLineWidth(state_);
}

// ri has no effect on the state or the device.
void PdfContentInterpreter::HandleRenderingIntent(const PdfValue*, int) {}

// m needs no current point: it starts a new subpath.
void PdfContentInterpreter::HandleMoveTo(const PdfValue* operands, int) {
  const double x = operands[0].GetNumber(), y = operands[1].GetNumber();
  state_->path->MoveTo(x, y);
}

void PdfContentInterpreter::HandleLineTo(const PdfValue* operands, int) {
  if (!state_->path->HasCurrentPoint()) {
    ReportError(1, Position(), "l without a current point");
    return;
  }
  const double x = operands[0].GetNumber(), y = operands[1].GetNumber();
  state_->path->LineTo(x, y);
}

void PdfContentInterpreter::HandleCurveTo(const PdfValue* operands, int) {
  if (!state_->path->HasCurrentPoint()) {
    ReportError(1, Position(), "c without a current point");
    return;
  }
  double p[6];
  for (int i = 0; i < 6; ++i) p[i] = operands[i].GetNumber();
  state_->path->CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
}

void PdfContentInterpreter::HandleCurveToV(const PdfValue* operands, int) {
  if (!state_->path->HasCurrentPoint()) {
    ReportError(1, Position(), "v without a current point");
    return;
  }
  double p[4];
  for (int i = 0; i < 4; ++i) p[i] = operands[i].GetNumber();
  double x0 = 0, y0 = 0;
  // For v, the first control point is the current point.
  state_->path->CurrentPoint(&x0, &y0);
  state_->path->CurveTo(x0, y0, p[0], p[1], p[2], p[3]);
}

void PdfContentInterpreter::HandleCurveToY(const PdfValue* operands, int) {
  if (!state_->path->HasCurrentPoint()) {
    ReportError(1, Position(), "y without a current point");
    return;
  }
  double p[4];
  for (int i = 0; i < 4; ++i) p[i] = operands[i].GetNumber();
  // For y, the second control point coincides with the end point.
  state_->path->CurveTo(p[0], p[1], p[2], p[3], p[2], p[3]);
}

// Builds one closed four-sided subpath. For example, "10 20 30 40 re" covers (10,20) to (40,60).
void PdfContentInterpreter::AppendRectangle(double x0, double y0, double x1, double y1) {
  PdfPath* path = state_->path;
  path->MoveTo(x0, y0);
  path->LineTo(x1, y0);
  path->LineTo(x1, y1);
  path->LineTo(x0, y1);
  path->Close();
}

void PdfContentInterpreter::HandleRectangle(const PdfValue* operands, int) {
  const double x = operands[0].GetNumber(), y = operands[1].GetNumber();
  AppendRectangle(x, y, x + operands[2].GetNumber(), y + operands[3].GetNumber());
}

void PdfContentInterpreter::ClipToRectangle(double x0, double y0, double x1, double y1) {
  // Any path under construction is discarded before the clip and cleared after it.
  state_->ClearPath();
  AppendRectangle(x0, y0, x1, y1);
  state_->ClipToPathBox();
  device_->ClipToPath(state_);
  state_->ClearPath();
}

void PdfContentInterpreter::HandleClosePath(const PdfValue*, int) {
  if (!state_->path->HasCurrentPoint()) {
    ReportError(1, Position(), "h without a current point");
    return;
  }
  state_->path->Close();
}

void PdfContentInterpreter::EndPath() {
  // pendingClip_ is 1 for W (nonzero winding) and 2 for W* (even-odd). The clip takes effect only
  // here, after any painting, and the device state is saved past the depth bound beforehand.
  if (pendingClip_ && state_->path->HasCurrentPoint()) {
    SaveDeviceStatePastDepth();
    state_->ClipToPathBox();
    if (pendingClip_ == 1) {
      device_->ClipToPath(state_);
    } else {
      device_->ClipToPathEvenOdd(state_);
    }
  }
  pendingClip_ = 0;
  state_->ClearPath();
}

// fill is 0 for none, 1 for nonzero winding and 2 for even-odd. A path that has a current point
// but is empty paints nothing, yet it still reaches EndPath, which applies any pending clip and
// clears the path.
void PdfContentInterpreter::PaintPath(bool close, int fill, bool stroke) {
  PdfPath* path = state_->path;
  // Nothing at all on an empty path: a pending clip waits for the next path end.
  if (!path->HasCurrentPoint()) return;
  if (!path->IsEmpty()) {
    if (close) {
      path->Close();
        }
    if (contentVisible_) {
      // The device may let the points go once it has them when nothing after its call needs the path: a
      // fill of millions of subpaths then holds one copy of them, not two.
      if (fill) {
        if (IsPatternColorSpace(state_->fillColorSpace)) {
          FillPathWithPattern(fill == 2);
        } else {
          // With f and no clip, lastUse is true. With B, the fill gets false, because the stroke
          // still needs the path.
          path->lastUse = !stroke && !pendingClip_;
          if (fill == 2) {
            device_->FillPathEvenOdd(state_);
          } else {
            device_->FillPath(state_);
          }
          // The flag is reset so that no later device call mistakes the path for a last use.
          path->lastUse = false;
        }
      }
      if (stroke) {
        if (IsPatternColorSpace(state_->strokeColorSpace)) {
          StrokePathWithPattern();
        } else {
          path->lastUse = !pendingClip_;
          device_->StrokePath(state_);
          path->lastUse = false;
        }
      }
    }
  }
  EndPath();
}

void PdfContentInterpreter::HandleEndPath(const PdfValue*, int) { EndPath(); }
void PdfContentInterpreter::HandleStroke(const PdfValue*, int) { PaintPath(false, 0, true); }
void PdfContentInterpreter::HandleCloseStroke(const PdfValue*, int) { PaintPath(true, 0, true); }
void PdfContentInterpreter::HandleFill(const PdfValue*, int) { PaintPath(false, 1, false); }
void PdfContentInterpreter::HandleFillEvenOdd(const PdfValue*, int) { PaintPath(false, 2, false); }
void PdfContentInterpreter::HandleFillStroke(const PdfValue*, int) { PaintPath(false, 1, true); }
void PdfContentInterpreter::HandleFillStrokeEvenOdd(const PdfValue*, int) { PaintPath(false, 2, true); }
void PdfContentInterpreter::HandleCloseFillStroke(const PdfValue*, int) { PaintPath(true, 1, true); }
void PdfContentInterpreter::HandleCloseFillStrokeEvenOdd(const PdfValue*, int) { PaintPath(true, 2, true); }
// W and W* only mark the clip; the next painting operator or n applies it.
void PdfContentInterpreter::HandleClip(const PdfValue*, int) { pendingClip_ = 1; }
void PdfContentInterpreter::HandleClipEvenOdd(const PdfValue*, int) { pendingClip_ = 2; }
