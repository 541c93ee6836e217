// The text operators: text objects, the text state, showing strings glyph by glyph, string by string or through
// Type 3 glyph procedures, and the Type 3 glyph metrics operators d0 and d1.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/ByteString.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfPath.h"
#include "engine/content/PdfPattern.h"
#include "engine/content/PdfResourceScope.h"
#include "engine/content/PdfScopeExit.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfValue.h"
#include "engine/document/ReportError.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/PdfSimpleFont.h"

namespace {

constexpr int32_t kUnicodeCapacity = 8;

// One decoded character; a decoder that reports no progress is taken to have used one byte, so that a faulty
// font cannot stall the loop over a string.
struct DecodedChar {
  uint32_t code = 0;
  uint32_t unicode[kUnicodeCapacity] = {};
  int32_t unicodeCount = 0;
  double dx = 0, dy = 0, originX = 0, originY = 0;
  int32_t length = 0;
  bool wordSpace = false;  // a one-byte character whose byte is 32
};

void DecodeChar(PdfFont* font, const unsigned char* bytes, int32_t remaining, DecodedChar* c) {
  c->unicodeCount = 0;
  c->dx = c->dy = c->originX = c->originY = 0;
  int32_t n = font->DecodeNextChar(bytes, remaining, &c->code, c->unicode, kUnicodeCapacity, &c->unicodeCount,
                                   &c->dx, &c->dy, &c->originX, &c->originY);
  if (n <= 0 || n > remaining) n = std::max(1, std::min(n, remaining));
  c->unicodeCount = std::clamp(c->unicodeCount, 0, kUnicodeCapacity);
  c->length = n;
  c->wordSpace = n == 1 && bytes[0] == 32;
}

}  // namespace

// ---- Text objects and text state ----------------------------------------------------------------------------

void PdfContentInterpreter::HandleBeginText(const PdfValue*, int) {
  double* tm = state_->textMatrix;
  tm[0] = 1, tm[1] = 0, tm[2] = 0, tm[3] = 1, tm[4] = 0, tm[5] = 0;
  state_->lineStartX = state_->lineStartY = 0;
  state_->currentX = state_->currentY = 0;
  device_->UpdateTextMatrix(state_);
  device_->UpdateTextPosition(state_);
  fontChanged_ = true;
}

void PdfContentInterpreter::HandleEndText(const PdfValue*, int) {
  if (textClipShown_) SaveDeviceStatePastDepth();
  textClipShown_ = false;
  device_->EndTextObject(state_);
}

void PdfContentInterpreter::HandleSetCharSpacing(const PdfValue* operands, int) {
  state_->charSpacing = operands[0].GetNumber();
  device_->UpdateCharSpacing(state_);
}

void PdfContentInterpreter::HandleSetWordSpacing(const PdfValue* operands, int) {
  state_->wordSpacing = operands[0].GetNumber();
  device_->UpdateWordSpacing(state_);
}

void PdfContentInterpreter::HandleSetHorizScaling(const PdfValue* operands, int) {
  state_->horizontalScaling = operands[0].GetNumber() * 0.01;
  device_->UpdateHorizontalScaling(state_);
  fontChanged_ = true;
}

void PdfContentInterpreter::HandleSetTextLeading(const PdfValue* operands, int) {
  state_->leading = operands[0].GetNumber();
}

void PdfContentInterpreter::HandleSetFont(const PdfValue* operands, int) {
  bool unusable = false;
  PdfFont* font = resources_ ? resources_->LookupFont(operands[0].GetName(), &unusable) : nullptr;
  // A name the resources lack leaves the font as it was. A font they hold but that cannot be built (a CID font
  // whose CMap is not available) is no font: drawing its codes with the previous font would show other glyphs.
  if (!font && !unusable) return;
  state_->font = font;
  state_->fontSize = operands[1].GetNumber();
  fontChanged_ = true;
  if (traceOperators_ && font) {
    const ByteString* tag = font->GetTag();
    const ByteString* name = font->GetName();
    std::printf("  font: tag=%s name='%s' size=%g\n", tag ? tag->GetData() : "",
                 name ? name->GetData() : "???", state_->fontSize);
  }
}

void PdfContentInterpreter::HandleSetTextRender(const PdfValue* operands, int) {
  state_->renderMode = operands[0].GetInt();
  device_->UpdateRenderMode(state_);
}

void PdfContentInterpreter::HandleSetTextRise(const PdfValue* operands, int) {
  state_->rise = operands[0].GetNumber();
  device_->UpdateRise(state_);
}

void PdfContentInterpreter::MoveTextLine(double tx, double ty) {
  PdfGraphicsState* s = state_;
  s->lineStartX += tx;
  s->lineStartY += ty;
  const double* tm = s->textMatrix;
  s->currentX = s->lineStartX * tm[0] + s->lineStartY * tm[2] + tm[4];
  s->currentY = s->lineStartX * tm[1] + s->lineStartY * tm[3] + tm[5];
}

void PdfContentInterpreter::HandleTextMove(const PdfValue* operands, int) {
  MoveTextLine(operands[0].GetNumber(), operands[1].GetNumber());
  device_->UpdateTextPosition(state_);
}

void PdfContentInterpreter::HandleTextMoveSet(const PdfValue* operands, int) {
  state_->leading = -operands[1].GetNumber();
  MoveTextLine(operands[0].GetNumber(), operands[1].GetNumber());
  device_->UpdateTextPosition(state_);
}

void PdfContentInterpreter::HandleSetTextMatrix(const PdfValue* operands, int) {
  for (int i = 0; i < 6; ++i) state_->textMatrix[i] = operands[i].GetNumber();
  state_->lineStartX = state_->lineStartY = 0;
  state_->currentX = state_->textMatrix[4];
  state_->currentY = state_->textMatrix[5];
  device_->UpdateTextMatrix(state_);
  device_->UpdateTextPosition(state_);
  fontChanged_ = true;
}

void PdfContentInterpreter::HandleTextNextLine(const PdfValue*, int) {
  MoveTextLine(0, -state_->leading);
  device_->UpdateTextPosition(state_);
}

// ---- Showing text ---------------------------------------------------------------------------------------------

bool PdfContentInterpreter::PrepareTextShow() {
  if (!state_->font) {
    ReportError(1, Position(), "no font in show");
    return false;
  }
  if (fontChanged_) {
    device_->UpdateFont(state_);
    fontChanged_ = false;
  }
  return true;
}

void PdfContentInterpreter::ShowOrCountString(ByteString* s) {
  if (contentVisible_) {
    device_->BeginTextOperator(state_);
    ShowText(s);
    device_->EndTextOperator(state_);
  } else {
    CountHiddenChars(s);
  }
}

void PdfContentInterpreter::HandleShowText(const PdfValue* operands, int) {
  if (!PrepareTextShow()) return;
  ShowOrCountString(operands[0].GetString());
}

void PdfContentInterpreter::HandleMoveShowText(const PdfValue* operands, int) {
  if (!PrepareTextShow()) return;
  MoveTextLine(0, -state_->leading);
  device_->UpdateTextPosition(state_);
  ShowOrCountString(operands[0].GetString());
}

void PdfContentInterpreter::HandleMoveSetShowText(const PdfValue* operands, int) {
  if (!PrepareTextShow()) return;
  state_->wordSpacing = operands[0].GetNumber();
  state_->charSpacing = operands[1].GetNumber();
  MoveTextLine(0, -state_->leading);
  device_->UpdateWordSpacing(state_);
  device_->UpdateCharSpacing(state_);
  device_->UpdateTextPosition(state_);
  ShowOrCountString(operands[2].GetString());
}

void PdfContentInterpreter::HandleShowSpaceText(const PdfValue* operands, int) {
  if (!PrepareTextShow()) return;
  const PdfArray* array = operands[0].GetArray();
  const int32_t length = array->GetLength();
  if (!contentVisible_) {
    for (int32_t i = 0; i < length; ++i) {
      PdfValue item;
      array->Get(i, &item);
      if (item.IsString()) CountHiddenChars(item.GetString());
    }
    return;
  }
  device_->BeginTextOperator(state_);
  for (int32_t i = 0; i < length; ++i) {
    PdfValue item;
    array->Get(i, &item);
    if (item.IsNumber()) {
      const double n = item.GetNumber();
      if (state_->font->GetWritingMode() == 1) {
        state_->TextShift(0, -n * 0.001 * state_->fontSize);
      } else {
        state_->TextShift(-n * 0.001 * state_->fontSize * state_->horizontalScaling, 0);
      }
      device_->ShiftText(state_, n);
    } else if (item.IsString()) {
      ShowText(item.GetString());
    } else {
      ReportError(1, Position(), "element of show/space array must be number or string");
    }
  }
  device_->EndTextOperator(state_);
}

void PdfContentInterpreter::CountHiddenChars(ByteString* s) {
  if (device_->WantsCharCounts()) device_->AddCharCount(s->GetLength());
}

void PdfContentInterpreter::ShowText(ByteString* s) {
  // Text in a pattern colour becomes a clip, of the glyph outlines (fill) or of their stroked outlines
  // (stroke), which the pattern then fills; text filled and stroked with two patterns is shown twice.
  const int32_t mode = state_->renderMode;
  if (mode & 4) textClipShown_ = true;
  const bool strokes = (mode & 3) == 1 || (mode & 3) == 2;
  const bool patternFill = !(mode & 1) && IsPatternColorSpace(state_->fillColorSpace);
  const bool patternStroke = strokes && IsPatternColorSpace(state_->strokeColorSpace);
  // Type 3 glyphs have no outlines to clip to: their procedures paint the text's pattern themselves.
  const bool type3 =
      state_->font && state_->font->GetKind() == PdfFontKind::kType3 && device_->InterpretsType3Glyphs();
  if (type3 || (!patternFill && !patternStroke)) {
    ShowGlyphRun(s);
  } else {
    const double x = state_->currentX, y = state_->currentY;
    // The fill's pass strokes in a plain stroke colour (mode 5) unless the stroke has its own pass.
    if (patternFill) ShowPatternText(s, (patternStroke || !(mode & 2)) ? 7 : 5, false);
    if (patternStroke) {
      state_->currentX = x;
      state_->currentY = y;
      // Mode 5 with the stroke's clip flag collects stroked outlines and strokes nothing; a plain fill (mode 2
      // or 6) is drawn in this pass as well.
      ShowPatternText(s, patternFill ? 5 : (mode | 4), true);
    }
  }

  // Ten per byte, saturating at the flush interval so that a huge string cannot overflow the count.
  const int64_t count = int64_t(operatorCount_) + int64_t(10) * s->GetLength();
  operatorCount_ = static_cast<int32_t>(std::min<int64_t>(count, kFlushInterval));
}

void PdfContentInterpreter::ShowPatternText(ByteString* s, int32_t mode, bool stroke) {
  SaveState();
  state_->renderMode = mode;
  state_->textClipStroke = stroke;
  device_->UpdateRenderMode(state_);
  const double* tm = state_->textMatrix;
  const double riseX = state_->rise * tm[2], riseY = state_->rise * tm[3];
  const double startX = state_->currentX + riseX, startY = state_->currentY + riseY;
  ShowGlyphRun(s);
  device_->SaveTextPosition(state_);
  device_->EndTextObject(state_);
  const double endX = state_->currentX + riseX, endY = state_->currentY + riseY;
  const double fs = state_->fontSize;
  const double margin = stroke ? state_->lineWidth : 0;
  const double gx = std::max(std::fabs(fs * tm[0]), std::fabs(fs * tm[2])) + margin;
  const double gy = std::max(std::fabs(fs * tm[1]), std::fabs(fs * tm[3])) + margin;
  state_->ClipToRect(std::min(startX, endX) - 2 * gx, std::min(startY, endY) - 2 * gy,
                     std::max(startX, endX) + 2 * gx, std::max(startY, endY) + 2 * gy);
  state_->renderMode = 0;
  state_->textClipStroke = 0;
  device_->UpdateRenderMode(state_);
  if (stroke) {
    StrokeTextClipWithPattern();
  } else {
    FillTextClipWithPattern();
  }
  RestoreState();
  device_->RestoreTextPosition(state_);
}

void PdfContentInterpreter::ShowGlyphRun(ByteString* s) {
  PdfFont* font = state_->font;
  const bool glyphCalls = device_->UsesGlyphCalls();
  if (glyphCalls) device_->BeginString(state_, s);

  const double* tm = state_->textMatrix;
  const double riseX = state_->rise * tm[2];
  const double riseY = state_->rise * tm[3];
  const double fs = state_->fontSize;
  const double hs = state_->horizontalScaling;
  const double cs = state_->charSpacing;
  const double ws = state_->wordSpacing;
  const bool vertical = font->GetWritingMode() == 1;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(s->GetData());
  const int32_t length = s->GetLength();

  if (font->GetKind() == PdfFontKind::kType3 && device_->InterpretsType3Glyphs()) {
    ShowType3Glyphs(s, riseX, riseY);
  } else if (glyphCalls) {
    DecodedChar c;
    for (int32_t i = 0; i < length; i += c.length) {
      DecodeChar(font, bytes + i, length - i, &c);
      const double extra = cs + (c.wordSpace ? ws : 0);
      double tx, ty;
      if (vertical) {
        tx = c.dx * fs;
        ty = c.dy * fs + extra;
      } else {
        tx = (c.dx * fs + extra) * hs;
        ty = c.dy * fs;
      }
      const double tdx = tx * tm[0] + ty * tm[2], tdy = tx * tm[1] + ty * tm[3];
      const double ox = c.originX * fs, oy = c.originY * fs;
      const double tox = ox * tm[0] + oy * tm[2], toy = ox * tm[1] + oy * tm[3];
      device_->DrawGlyph(state_, state_->currentX + riseX, state_->currentY + riseY, tdx, tdy, tox, toy, c.code,
                         c.length, c.unicode, c.unicodeCount);
      state_->Shift(tdx, tdy);
    }
  } else {
    double sumDx = 0, sumDy = 0;
    int64_t chars = 0, spaces = 0;
    DecodedChar c;
    for (int32_t i = 0; i < length; i += c.length) {
      DecodeChar(font, bytes + i, length - i, &c);
      sumDx += c.dx;
      sumDy += c.dy;
      ++chars;
      if (c.wordSpace) ++spaces;
    }
    double tx, ty;
    if (vertical) {
      tx = fs * sumDx;
      ty = spaces * ws + chars * cs + fs * sumDy;
    } else {
      tx = (spaces * ws + chars * cs + fs * sumDx) * hs;
      ty = fs * sumDy;
    }
    device_->DrawString(state_, s);
    state_->TextShift(tx, ty);
  }

  if (glyphCalls) device_->EndString(state_);
}

void PdfContentInterpreter::ShowType3Glyphs(ByteString* s, double riseX, double riseY) {
  PdfSimpleFont* font = static_cast<PdfSimpleFont*>(state_->font);
  const double* tm = state_->textMatrix;
  const double* ctm = state_->ctm;
  const double fs = state_->fontSize, hs = state_->horizontalScaling;
  const double cs = state_->charSpacing, ws = state_->wordSpacing;
  const double a = tm[0] * ctm[0] + tm[1] * ctm[2], b = tm[0] * ctm[1] + tm[1] * ctm[3];
  const double c = tm[2] * ctm[0] + tm[3] * ctm[2], d = tm[2] * ctm[1] + tm[3] * ctm[3];
  const double* fm = font->GetFontMatrix();
  const double g0 = fs * (fm[0] * hs * a + fm[1] * c), g1 = fs * (fm[0] * hs * b + fm[1] * d);
  const double g2 = fs * (fm[2] * hs * a + fm[3] * c), g3 = fs * (fm[2] * hs * b + fm[3] * d);
  double x = state_->currentX, y = state_->currentY;
  const int32_t mode = state_->renderMode;
  const bool invisible = mode == 3;
  const bool clipPass = (mode & 4) && device_->ClipsToType3Glyphs();
  // What one glyph may cover in device pixels: its FontBBox or its em square, whichever is larger (glyphs
  // often paint past a box of zeros), but no more than the clip box.
  const double* fb = font->GetBBox();
  const double boxArea = std::fabs((fb[2] - fb[0]) * (fb[3] - fb[1]) * (g0 * g3 - g1 * g2));
  const double emArea = std::fabs(fs * fs * hs * (a * d - b * c));
  const double clipArea = std::max(0.0, state_->clipMaxX - state_->clipMinX) *
                          std::max(0.0, state_->clipMaxY - state_->clipMinY);
  double glyphArea = std::min(std::max(boxArea, emArea), clipArea);
  if (std::isnan(glyphArea)) glyphArea = clipArea;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(s->GetData());
  const int32_t length = s->GetLength();
  DecodedChar ch;
  for (int32_t i = 0; i < length; i += ch.length) {
    DecodeChar(font, bytes + i, length - i, &ch);
    const double tx = (ch.dx * fs + cs + (ch.wordSpace ? ws : 0)) * hs;
    const double ty = ch.dy * fs;
    const double tdx = tx * tm[0] + ty * tm[2], tdy = tx * tm[1] + ty * tm[3];
    const double ux = x + riseX, uy = y + riseY;
    const double ox = ux * ctm[0] + uy * ctm[2] + ctm[4];
    const double oy = ux * ctm[1] + uy * ctm[3] + ctm[5];
    const double ddx = tx * g0 + ty * g2, ddy = tx * g1 + ty * g3;

    // Invisible text only advances: a glyph procedure would paint whatever the mode says.
    if (invisible) {
      x += tdx;
      y += tdy;
      continue;
    }
    // In the clipping modes a glyph paints as in the mode without clip (none for mode 7), then is shown
    // once more in mode 7, where the device takes its shape into the text clip.
    auto showGlyph = [&](int32_t passMode) {
      PdfGraphicsState* kept = BeginIsolatedState();
      if (passMode >= 0 && passMode != state_->renderMode) {
        state_->renderMode = passMode;
        device_->UpdateRenderMode(state_);
      }
      state_->SetTransform(g0, g1, g2, g3, ox, oy);
      device_->UpdateTransform(state_, 1, 0, 0, 1, 0, 0);
      device_->SetType3GlyphScope(resources_);
      if (!device_->BeginType3Glyph(state_, ux, uy, ddx, ddy, ch.code, ch.unicode, ch.unicodeCount)) {
        // The shape for the clip is what the procedure paints: text it shows is filled, not made a clip.
        if (passMode == 7) {
          state_->renderMode = 0;
          device_->UpdateRenderMode(state_);
        }
        if (MayRunType3Glyph(font, glyphArea)) {
          PdfValue proc;
          font->GetCharProc(static_cast<int32_t>(ch.code), &proc);
          PdfDictionary* resources = font->GetType3Resources();
          if (resources) PushResources(resources);
          if (proc.IsStream()) {
            type3Fonts_[type3Depth_++] = font;
            // A glyph inside a shape is part of the shape, whatever it declares.
            const bool outerDeclared = type3Declared_, outerShapeOnly = type3ShapeOnly_;
            double outerShapeBase[6];
            std::copy(type3ShapeBase_, type3ShapeBase_ + 6, outerShapeBase);
            type3Declared_ = false;
            const PdfScopeExit restore([&] {
              --type3Depth_;
              type3Declared_ = outerDeclared;
              type3ShapeOnly_ = outerShapeOnly;
              std::copy(outerShapeBase, outerShapeBase + 6, type3ShapeBase_);
            });
            Run(&proc, false);
          } else {
            ReportError(1, Position(), "missing or bad Type 3 glyph procedure");
          }
          if (resources) PopResources();
        }
        device_->EndType3Glyph(state_);
      }
      EndIsolatedState(kept);
    };
    if (clipPass && mode != 7) showGlyph(mode & 3);
    showGlyph(clipPass ? 7 : -1);
    x += tdx;
    y += tdy;
  }
  state_->currentX = x;
  state_->currentY = y;
  if (length > 0) state_->path->MoveTo(x, y);
}

bool PdfContentInterpreter::MayRunType3Glyph(const PdfFont* font, double area) {
  int32_t selfDepth = 0;
  for (int32_t i = 0; i < type3Depth_; ++i) {
    // The same dictionary may be looked up afresh inside a glyph (another resource scope): match references.
    const PdfFont* other = type3Fonts_[i];
    if (other == font || (font->GetRef().num >= 0 && other->GetRef() == font->GetRef())) {
      ++selfDepth;
    }
  }
  if (type3Depth_ >= kMaxType3Depth || selfDepth > kMaxType3SelfDepth) {
    // Procedures that show text in their own font (directly or in a cycle) end here.
    ReportError(1, Position(), "Type 3 glyphs nested too deeply");
    return false;
  }
  if (type3Depth_ == 0) return true;
  nestedType3Area_ += area;
  if (++nestedType3Glyphs_ > nestedType3GlyphLimit_ || nestedOperators_ > nestedOperatorLimit_ ||
      nestedType3Area_ > nestedType3AreaLimit_) {
    ReportError(1, Position(), "too many nested Type 3 glyphs on one page");
    return false;
  }
  return true;
}

// ---- Type 3 glyph metrics ---------------------------------------------------------------------------------

void PdfContentInterpreter::HandleSetCharWidth(const PdfValue* operands, int) {
  if (type3Depth_ > 0) type3Declared_ = true;
  device_->SetType3GlyphWidth(state_, operands[0].GetNumber(), operands[1].GetNumber());
}

void PdfContentInterpreter::HandleSetCacheDevice(const PdfValue* operands, int) {
  if (type3Depth_ > 0 && !type3Declared_) {
    type3Declared_ = true;
    // Before the device hears of the bounds, which may swap in the bitmap that keeps the glyph's coverage.
    if (!type3ShapeOnly_) BeginType3Shape();
  }
  double v[6];
  for (int i = 0; i < 6; ++i) v[i] = operands[i].GetNumber();
  device_->SetType3GlyphBounds(state_, v[0], v[1], v[2], v[3], v[4], v[5]);
}

void PdfContentInterpreter::BeginType3Shape() {
  type3ShapeOnly_ = true;
  std::copy(baseMatrix_, baseMatrix_ + 6, type3ShapeBase_);
  // A glyph kept as coverage is filled in the text's fill colour, whatever painted it; one drawn each time
  // strokes in that colour too, so that both look the same.
  PdfGraphicsState* s = state_;
  s->SetStrokeColorSpace(s->fillColorSpace ? s->fillColorSpace->Clone() : nullptr);
  s->SetStrokePattern(s->fillPattern ? s->fillPattern->Clone() : nullptr);
  s->strokeColor = s->fillColor;
  s->strokeOpacity = s->fillOpacity;
  device_->UpdateStrokeColorSpace(s);
  device_->UpdateStrokeColor(s);
  device_->UpdateStrokeOpacity(s);
}
