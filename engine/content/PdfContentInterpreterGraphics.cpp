// The general graphics-state, path construction, painting and clipping operators. A path's current point lives
// in the path itself: path operators inside a text object must not move the text position.
#include "base/CheckedAlloc.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfNumbers.h"
#include "engine/content/PdfPath.h"
#include "engine/document/PdfArray.h"
#include "engine/document/ReportError.h"

void PdfContentInterpreter::HandleSave(const PdfValue*, int) {
  if (stateDepth_ >= kMaxStateDepth) {
    if (ignoredSaves_ == 0) ReportError(1, Position(), "graphics states nested too deeply: q ignored");
    ++ignoredSaves_;
    return;
  }
  SaveState();
}

void PdfContentInterpreter::HandleRestore(const PdfValue*, int) {
  if (ignoredSaves_ > 0) {
    --ignoredSaves_;
    return;
  }
  RestoreState();
}

void PdfContentInterpreter::HandleConcat(const PdfValue* operands, int) {
  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = operands[i].GetNumber();
  state_->ConcatTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
  fontChanged_ = true;
  device_->UpdateTransform(state_, m[0], m[1], m[2], m[3], m[4], m[5]);
}

void PdfContentInterpreter::HandleDash(const PdfValue* operands, int) {
  const PdfArray* array = operands[0].GetArray();
  const int32_t length = array->GetLength();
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

void PdfContentInterpreter::HandleRenderingIntent(const PdfValue*, int) {}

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
  state_->path->CurveTo(p[0], p[1], p[2], p[3], p[2], p[3]);
}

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
  if (pendingClip_ && state_->path->HasCurrentPoint()) {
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

void PdfContentInterpreter::PaintPath(bool close, int fill, bool stroke) {
  PdfPath* path = state_->path;
  // Nothing at all on an empty path: a pending clip waits for the next path end.
  if (!path->HasCurrentPoint()) return;
  if (!path->IsEmpty()) {
    if (close) {
      path->Close();
        }
    if (contentVisible_) {
      if (fill) {
        if (IsPatternColorSpace(state_->fillColorSpace)) {
          FillPathWithPattern(fill == 2);
        } else if (fill == 2) {
          device_->FillPathEvenOdd(state_);
        } else {
          device_->FillPath(state_);
        }
      }
      if (stroke) {
        if (IsPatternColorSpace(state_->strokeColorSpace)) {
          StrokePathWithPattern();
        } else {
          device_->StrokePath(state_);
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
void PdfContentInterpreter::HandleClip(const PdfValue*, int) { pendingClip_ = 1; }
void PdfContentInterpreter::HandleClipEvenOdd(const PdfValue*, int) { pendingClip_ = 2; }
