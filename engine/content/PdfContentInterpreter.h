// The content-stream interpreter of one page: reads operands and operators, checks each operator against the
// table of the 73 operators of the PDF standard, runs its handler and keeps the graphics-state stack, the
// resource scopes, the marked-content stack and the counters that pace the output device. Forms, soft masks,
// pattern cells and annotation appearances run nested content through the same interpreter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/PdfColor.h"
#include "engine/content/PdfOutputDevice.h"
#include "engine/document/PdfRect.h"
#include "engine/document/PdfValue.h"

class ByteString;
struct PdfBorderStyle;
class PdfColorSpace;
class PdfDictionary;
class PdfDocument;
class PdfFont;
class PdfFunction;
class PdfGraphicsState;
class PdfParser;
class PdfPattern;
class PdfTilingPattern;
class PdfShadingPattern;
class PdfShading;
class PdfFunctionShading;
class PdfAxialShading;
class PdfRadialShading;
class PdfTriangleMeshShading;
class PdfPatchMeshShading;
struct PdfShadingPatch;
class PdfResourceScope;
class PdfStream;
class PdfValue;
class PdfXrefTable;
struct PdfOperatorEntry;

// What a marked-content sequence means to the interpreter.
enum PdfMarkedContentKind : int32_t {
  kMarkedOptionalContent = 0,
  kMarkedActualText = 1,
  kMarkedPlain = 2,
};

struct PdfMarkedContentEntry {
  int32_t kind;       // PdfMarkedContentKind
  bool visible;       // the visibility in force inside the sequence
  bool outerVisible;  // the visibility before it began, given back at its end
};

class PdfContentInterpreter {
 public:
  // Operands kept before one operator; later ones are dropped.
  static constexpr int kMaxOperands = 33;
  // The device is flushed after this many operators.
  static constexpr int32_t kFlushInterval = 20000;
  // Forms run while the nesting count is at most this; soft-mask groups while it is at most kMaxSoftMaskDepth.
  static constexpr int32_t kMaxFormDepth = 100;
  static constexpr int32_t kMaxSoftMaskDepth = 20;
  // Operators run inside forms and other nested content of one page beyond which no further form is drawn:
  // forms that draw each other several times multiply, and this bounds the work of such a page.
  static constexpr int64_t kMaxNestedOperators = int64_t(1) << 25;
  // Type 3 glyph procedures nest at most this deep.
  static constexpr int32_t kMaxType3Depth = 8;
  // Glyph procedures run inside other glyph procedures on one page beyond which no further one runs: procedures
  // that each show several glyphs of their own font would otherwise multiply up to the depth bound.
  static constexpr int64_t kMaxNestedType3Glyphs = int64_t(1) << 16;
  // A Type 3 font runs its procedures at most this many levels inside its own glyphs (a glyph made of other
  // glyphs of its font needs one); deeper, a font that shows itself would multiply its own painting.
  static constexpr int32_t kMaxType3SelfDepth = 1;
  // Device pixels the glyph procedures run inside other ones may cover on one page (each charged with its
  // glyph box, cut to the clip box): the count bound alone lets large glyphs repaint the page thousands of
  // times.
  static constexpr double kMaxNestedType3Area = double(int64_t(1) << 26);
  // Mesh data one page may read over all its shadings (see PdfShading::Parse).
  static constexpr int64_t kMaxMeshElementsPerPage = int64_t(1) << 23;
  // Graphics states alive at once (saved, set aside and current) past which a q no longer saves on the device:
  // each costs the interpreter and the device a few kilobytes. Past it a q keeps only a copy of the
  // interpreter's state (shared by a run of q with nothing between them), and its Q restores that copy and
  // sends the device the updates it needs, so pages that leak q still draw right.
  static constexpr int32_t kMaxStateDepth = 1 << 14;
  // Copies kept at once for q past kMaxStateDepth (about a kilobyte each). Past it a q saves nothing and its Q
  // is ignored with it, so the levels below stay paired.
  static constexpr int32_t kMaxSavesPastDepth = 1 << 16;
  // Device saves made at once for saves past kMaxStateDepth that must undo a clip or a soft mask: the device
  // can take those back only by restoring a state it saved. Past it such a change outlives its Q.
  static constexpr int32_t kMaxDeviceSavesPastDepth = 1 << 14;

  // Starts the page on the device: BeginPage, SetDefaultTransform, UpdateAll, and the clip to the crop box
  // when one is given. document may be null (no cross-reference table, no optional content).
  PdfContentInterpreter(PdfDocument* document, PdfOutputDevice* device, int pageNumber, PdfDictionary* resources,
                        double hDPI, double vDPI, const PdfRect* pageBox, const PdfRect* cropBox, int rotate,
                        PdfAbortCheck abortCheck, void* abortData);
  // Closes what is still open (marked content, saved states, each with its device call), then EndPage: no
  // device call follows it.
  virtual ~PdfContentInterpreter();
  PdfContentInterpreter(const PdfContentInterpreter&) = delete;
  PdfContentInterpreter& operator=(const PdfContentInterpreter&) = delete;

  // Runs one content stream, or an array of them as one sequence. An array with an element that is not a
  // stream runs nothing. topLevel flushes the device at the end.
  void Run(const PdfValue* content, bool topLevel);
  // A page's contents: Run at the top level inside an isolated state, so that whatever the contents leave
  // saved, clipped, transformed or marked is undone before anything else is drawn on the page.
  void RunPageContents(const PdfValue* contents);

  // Every save and restore (the q and Q operators go through HandleSave and HandleRestore, which bound the
  // depth of device saves). A restore without a saved state changes nothing and tells the device nothing, so
  // the device's stack stays balanced.
  void SaveState();
  void RestoreState();
  // Sets the current state aside and continues on a full copy with an empty save stack; returns the state
  // set aside, which EndIsolatedState takes back after restoring whatever was left saved.
  PdfGraphicsState* BeginIsolatedState();
  void EndIsolatedState(PdfGraphicsState* kept);

  // Enter and leave the resources of a form, pattern or glyph procedure (null for none).
  void PushResources(PdfDictionary* resources);
  void PopResources();

  // Runs form-like content (form XObject, soft-mask group, pattern cell, annotation appearance) inside its
  // own graphics state, clipped to bbox and transformed by matrix. Every call counts towards the nesting
  // limit, and a form that is already being drawn is not entered again. The caller keeps what it passes.
  void DrawForm(const PdfValue* form, PdfDictionary* resources, const double matrix[6], const double bbox[4],
                bool transparencyGroup, bool softMask, PdfColorSpace* groupSpace, bool isolated, bool knockout,
                bool alpha, PdfFunction* transfer, PdfColor* backdrop);
  // Draws an annotation's appearance (a form stream, or nothing) fitted to the rectangle xMin..xMax by
  // yMin..yMax in default user space, then the border when one is given (links).
  void DrawAnnotation(const PdfValue* appearance, const PdfBorderStyle* border, double xMin, double yMin,
                      double xMax, double yMax);

  PdfDocument* GetDocument() const { return document_; }
  PdfGraphicsState* GetState() const { return state_; }
  PdfOutputDevice* GetDevice() const { return device_; }
  PdfResourceScope* GetResources() const { return resources_; }
  PdfXrefTable* GetXref() const { return xref_; }
  bool IsContentVisible() const { return contentVisible_; }
  int32_t GetFormDepth() const { return formDepth_; }
  const double* GetBaseMatrix() const { return baseMatrix_; }
  // The object of the tiling pattern whose fill the device is drawing (object number 0 when it has none, or
  // outside such a fill).
  PdfRef GetTiledPatternObject() const { return tiledPattern_; }

 protected:
  // The optional-content seam: true with *visible when the value (an optional-content group or membership
  // dictionary, as written) decides visibility; false to leave it to the caller. Without a document nothing
  // decides, so all content shows.
  virtual bool EvaluateOptionalContent(const PdfValue* value, bool* visible);
  // Replace kMaxNestedOperators and kMaxNestedType3Glyphs for this interpreter.
  void SetNestedOperatorLimit(int64_t limit) { nestedOperatorLimit_ = limit; }
  void SetNestedType3GlyphLimit(int64_t limit) { nestedType3GlyphLimit_ = limit; }
  void SetNestedType3AreaLimit(double limit) { nestedType3AreaLimit_ = limit; }
  // Replace kMaxStateDepth, kMaxSavesPastDepth and kMaxDeviceSavesPastDepth.
  void SetStateDepthLimits(int32_t depth, int32_t savesPastDepth, int32_t deviceSavesPastDepth) {
    stateDepthLimit_ = depth;
    savesPastDepthLimit_ = savesPastDepth;
    deviceSavesPastDepthLimit_ = deviceSavesPastDepth;
  }
  // Replace kMaxMeshElementsPerPage for the rest of this page.
  void SetMeshBudget(int64_t budget) { meshBudget_ = budget; }

 private:
  friend struct PdfOperatorTable;
  typedef void (PdfContentInterpreter::*Handler)(const PdfValue* operands, int count);

  // ---- Operator loop (PdfContentInterpreter.cpp) ----
  void ExecuteOperators(bool topLevel);
  void ExecuteOperator(const PdfValue* command, PdfValue* operands, int count);
  // The content position for error reports, or -1.
  int32_t Position() const;
  void TraceValues(const char* prefix, const PdfValue* values, int count, const char* suffix) const;
  // The form's identity while it is drawn: the position of its data, or -1 when it has none.
  static int64_t FormIdentity(const PdfValue* form);

  // ---- General state, path, painting and clipping (PdfContentInterpreterGraphics.cpp) ----
  void HandleSave(const PdfValue* operands, int count);
  void HandleRestore(const PdfValue* operands, int count);
  void HandleConcat(const PdfValue* operands, int count);
  void HandleDash(const PdfValue* operands, int count);
  void HandleFlatness(const PdfValue* operands, int count);
  void HandleLineJoin(const PdfValue* operands, int count);
  void HandleLineCap(const PdfValue* operands, int count);
  void HandleMiterLimit(const PdfValue* operands, int count);
  void HandleLineWidth(const PdfValue* operands, int count);
  void HandleRenderingIntent(const PdfValue* operands, int count);
  void HandleMoveTo(const PdfValue* operands, int count);
  void HandleLineTo(const PdfValue* operands, int count);
  void HandleCurveTo(const PdfValue* operands, int count);
  void HandleCurveToV(const PdfValue* operands, int count);
  void HandleCurveToY(const PdfValue* operands, int count);
  void HandleRectangle(const PdfValue* operands, int count);
  void HandleClosePath(const PdfValue* operands, int count);
  void HandleEndPath(const PdfValue* operands, int count);
  void HandleStroke(const PdfValue* operands, int count);
  void HandleCloseStroke(const PdfValue* operands, int count);
  void HandleFill(const PdfValue* operands, int count);
  void HandleFillEvenOdd(const PdfValue* operands, int count);
  void HandleFillStroke(const PdfValue* operands, int count);
  void HandleFillStrokeEvenOdd(const PdfValue* operands, int count);
  void HandleCloseFillStroke(const PdfValue* operands, int count);
  void HandleCloseFillStrokeEvenOdd(const PdfValue* operands, int count);
  void HandleClip(const PdfValue* operands, int count);
  void HandleClipEvenOdd(const PdfValue* operands, int count);
  // fill: 0 none, 1 nonzero, 2 even-odd.
  void PaintPath(bool close, int fill, bool stroke);
  // q and Q past kMaxStateDepth.
  void SaveStatePastDepth();
  void RestoreStatePastDepth();
  // Before a change that only a device restore undoes (a clip, a soft mask): a q past kMaxStateDepth saved
  // nothing on the device, so the device saves now, for that q's Q to restore.
  void SaveDeviceStatePastDepth();
  // Drops the saves past kMaxStateDepth of the innermost isolated section, each device save with its restore.
  void DropSavesPastDepth();
  // Says once on standard error that a bound on saved states left the page drawn otherwise than it says.
  void NoteStateBoundReached(const char* what);
  // Applies a pending clip and starts an empty path.
  void EndPath();
  // Appends the closed rectangle (x0, y0) (x1, y0) (x1, y1) (x0, y1) to the path.
  void AppendRectangle(double x0, double y0, double x1, double y1);
  // The path becomes the rectangle, the clip box and the device's clip shrink to it, the path is cleared.
  void ClipToRectangle(double x0, double y0, double x1, double y1);
  // Paint the current path (or, for text, the clip already set) with the fill or stroke pattern.
  void FillPathWithPattern(bool evenOdd);
  void StrokePathWithPattern();

  // ---- Colour and extended graphics state (PdfContentInterpreterColor.cpp) ----
  void HandleFillGray(const PdfValue* operands, int count);
  void HandleStrokeGray(const PdfValue* operands, int count);
  void HandleFillRgb(const PdfValue* operands, int count);
  void HandleStrokeRgb(const PdfValue* operands, int count);
  void HandleFillCmyk(const PdfValue* operands, int count);
  void HandleStrokeCmyk(const PdfValue* operands, int count);
  void HandleFillSpace(const PdfValue* operands, int count);
  void HandleStrokeSpace(const PdfValue* operands, int count);
  void HandleFillComponents(const PdfValue* operands, int count);
  void HandleStrokeComponents(const PdfValue* operands, int count);
  void HandleFillComponentsOrPattern(const PdfValue* operands, int count);
  void HandleStrokeComponentsOrPattern(const PdfValue* operands, int count);
  void HandleGraphicsStateDictionary(const PdfValue* operands, int count);
  // The shared bodies of the fill and stroke twins.
  void SetDeviceColor(bool stroke, std::unique_ptr<PdfColorSpace> space, const PdfValue* operands, int count);
  void SetColorSpace(bool stroke, const PdfValue* name);
  void SetComponents(bool stroke, const PdfValue* operands, int count, bool patternAllowed);
  void ApplyTransfer(const PdfValue* value);
  void ApplySoftMask(const PdfValue* value);
  void DrawSoftMask(const PdfValue* form, bool alpha, PdfColorSpace* groupSpace, bool isolated, bool knockout,
                    PdfFunction* transfer, PdfColor* backdrop);

  // ---- Marked content and compatibility sections (PdfContentInterpreterMarked.cpp) ----
  void HandleBeginCompatibility(const PdfValue* operands, int count);
  void HandleEndCompatibility(const PdfValue* operands, int count);
  void HandleBeginMarkedContent(const PdfValue* operands, int count);
  void HandleEndMarkedContent(const PdfValue* operands, int count);
  void HandleMarkPoint(const PdfValue* operands, int count);
  void PushMarkedContent(int32_t kind, bool outerVisible);
  // Ends the innermost sequence: the visibility before it returns, replacement text gets its end.
  void PopMarkedContent();
  // Ends the sequences opened above the given depth of the stack.
  void CloseMarkedContent(int32_t depth);

  // ---- XObjects, forms and inline images (PdfContentInterpreterForms.cpp) ----
  void HandleXObject(const PdfValue* operands, int count);
  void HandleInlineImageStart(const PdfValue* operands, int count);
  void HandleInlineImageData(const PdfValue* operands, int count);
  void HandleInlineImageEnd(const PdfValue* operands, int count);
  void DrawFormXObject(const PdfValue* form);
  // The inline image's dictionary and a stream over its data, or null.
  PdfStream* ReadInlineImage();

  // ---- Images (PdfContentInterpreterImages.cpp) ----
  // Checks the image dictionary, builds its colour map and mask description and hands the stream to the
  // device (ref: the XObject entry as written, null for inline images). A failure is reported and draws
  // nothing: no data is read.
  void DrawImageXObject(const PdfValue* ref, PdfStream* str, bool inlineImage);
  // A stencil mask painted with the fill pattern: the mask becomes the device's soft mask while the pattern
  // fills the image's unit square.
  void FillImageMaskWithPattern(PdfValue* ref, PdfStream* str, int width, int height, bool invert,
                                bool inlineImage);

  // ---- Text objects, text state, text showing, Type 3 glyph metrics (PdfContentInterpreterText.cpp) ----
  void HandleBeginText(const PdfValue* operands, int count);
  void HandleEndText(const PdfValue* operands, int count);
  void HandleSetCharSpacing(const PdfValue* operands, int count);
  void HandleSetWordSpacing(const PdfValue* operands, int count);
  void HandleSetHorizScaling(const PdfValue* operands, int count);
  void HandleSetTextLeading(const PdfValue* operands, int count);
  void HandleSetFont(const PdfValue* operands, int count);
  void HandleSetTextRender(const PdfValue* operands, int count);
  void HandleSetTextRise(const PdfValue* operands, int count);
  void HandleTextMove(const PdfValue* operands, int count);
  void HandleTextMoveSet(const PdfValue* operands, int count);
  void HandleSetTextMatrix(const PdfValue* operands, int count);
  void HandleTextNextLine(const PdfValue* operands, int count);
  void HandleShowText(const PdfValue* operands, int count);
  void HandleMoveShowText(const PdfValue* operands, int count);
  void HandleMoveSetShowText(const PdfValue* operands, int count);
  void HandleShowSpaceText(const PdfValue* operands, int count);
  void HandleSetCharWidth(const PdfValue* operands, int count);
  void HandleSetCacheDevice(const PdfValue* operands, int count);
  // A d1 makes the glyph being run a shape, painted in the text's fill colour.
  void BeginType3Shape();
  // Moves the line start by (tx, ty) and the current point with it.
  void MoveTextLine(double tx, double ty);
  // False (reported) when no font is set; sends a pending font change to the device.
  bool PrepareTextShow();
  // Shows one string (visible content) or only counts its bytes (hidden content).
  void ShowOrCountString(ByteString* s);
  void ShowText(ByteString* s);
  // The glyphs of one string, with the device's string brackets.
  void ShowGlyphRun(ByteString* s);
  // One pass of text in a pattern colour: the string in the render mode given, its clip filled with the fill
  // pattern, or (stroke) its stroked outlines' clip filled with the stroke pattern.
  void ShowPatternText(ByteString* s, int32_t mode, bool stroke);
  void ShowType3Glyphs(ByteString* s, double riseX, double riseY);
  // Whether the glyph procedure about to run may: reports why not (nesting, or the page's budgets of nested
  // procedures) and charges the nested ones. area is the glyph's device box in pixels.
  bool MayRunType3Glyph(const PdfFont* font, double area);
  void CountHiddenChars(ByteString* s);
  // Text shown in a pattern colour is clipped to a box around it and the box is filled with the pattern.
  void FillTextClipWithPattern();
  void StrokeTextClipWithPattern();

  // ---- Pattern and shading fills (PdfContentInterpreterPatterns.cpp) ----
  void HandleShadingFill(const PdfValue* operands, int count);
  void PaintPattern(PdfPattern* pattern, bool stroke, bool evenOdd, bool text);
  // Clips to the stroked path, to the path (unless text has set its clip already), and clears the path.
  void ClipToPatternArea(bool stroke, bool evenOdd, bool text);
  void PaintTilingPattern(PdfTilingPattern* pattern, bool stroke, bool evenOdd, bool text);
  void PaintShadingPattern(PdfShadingPattern* pattern, bool stroke, bool evenOdd, bool text);
  // The bounding-box clip, the colour space and the paint by type, shared by shading patterns and sh.
  void ClipToShadingBounds(const PdfShading* shading);
  void ClipToShadingBox(const PdfShading* shading);
  void PaintShading(PdfShading* shading);
  // sh in a Type 3 glyph that is a shape: the shading's area in the text's colour.
  void PaintShadingAsShape(PdfShading* shading);
  // The matrix pattern space is based on: the text's for a shape's colour, else the current content's.
  const double* PatternBase() const { return type3ShapeOnly_ ? type3ShapeBase_ : baseMatrix_; }
  void PaintFunctionShading(PdfFunctionShading* shading);
  void PaintFunctionShadingRect(PdfFunctionShading* shading, double x0, double y0, double x1, double y1,
                                const PdfColor corners[4], int32_t depth);
  void PaintAxialShading(PdfAxialShading* shading);
  void PaintRadialShading(PdfRadialShading* shading);
  void PaintTriangleMeshShading(PdfTriangleMeshShading* shading);
  void PaintShadedTriangle(const double x[3], const double y[3], const PdfColor c[3], int32_t n, int32_t depth);
  void PaintPatchMeshShading(PdfPatchMeshShading* shading);
  void PaintShadedPatch(const PdfShadingPatch* patch, int32_t n, int32_t depth);
  // Fills the current path with one colour (nonzero rule) and clears it.
  void FillPieceWithColor(const PdfColor& color);
  // Device-space extent of a few user-space points: how far subdividing them can still show.
  double DeviceExtent(const double* x, const double* y, int32_t count) const;

  PdfDocument* document_;
  PdfXrefTable* xref_;
  PdfOutputDevice* device_;
  bool traceOperators_;
  // The innermost resource scope; the stack owns every scope, the innermost last.
  PdfResourceScope* resources_ = nullptr;
  std::vector<std::unique_ptr<PdfResourceScope>> resourceScopes_;
  int32_t operatorCount_ = 0;
  PdfGraphicsState* state_ = nullptr;
  // States below the current one, on its stack or set aside by BeginIsolatedState.
  int32_t stateDepth_ = 0;
  // q operators of the running content ignored past kMaxSavesPastDepth, whose Q operators are still to come.
  int32_t ignoredSaves_ = 0;
  // A run of q operators past kMaxStateDepth with no other operator between them: the state they saved (no
  // path: the path belongs to the current state), and whether the device saved at the innermost of them.
  struct SavePastDepth {
    std::unique_ptr<PdfGraphicsState> state;
    int64_t count;
    int32_t stateDepth;  // stateDepth_ when it was made: internal saves above it keep their own device saves
    bool deviceSaved;
  };
  // Outermost first; those of the innermost isolated section start at savesPastDepthBase_, and each
  // isolated section keeps the start of the one around it.
  std::vector<SavePastDepth> savesPastDepth_;
  size_t savesPastDepthBase_ = 0;
  std::vector<size_t> outerSavesPastDepthBases_;
  int32_t deviceSavesPastDepth_ = 0;
  int32_t stateDepthLimit_ = kMaxStateDepth;
  int32_t savesPastDepthLimit_ = kMaxSavesPastDepth;
  int32_t deviceSavesPastDepthLimit_ = kMaxDeviceSavesPastDepth;
  // No operator but q and Q has run since the last q or Q past the depth: the state is still the one the
  // innermost save past the depth holds.
  bool unchangedSinceSavePastDepth_ = false;
  // A text object has shown text in a clipping mode: its end clips on the device.
  bool textClipShown_ = false;
  bool stateBoundNoted_ = false;
  bool fontChanged_ = false;
  int32_t pendingClip_ = 0;  // 0 none, 1 nonzero (W), 2 even-odd (W*)
  int32_t compatibilityDepth_ = 0;
  double baseMatrix_[6] = {1, 0, 0, 1, 0, 0};
  int32_t formDepth_ = 0;
  PdfRef tiledPattern_{0, 0};
  bool contentVisible_ = true;
  PdfMarkedContentEntry* markedContent_ = nullptr;
  int32_t markedCount_ = 0;
  int32_t markedCapacity_ = 0;
  PdfParser* parser_ = nullptr;
  PdfAbortCheck abortCheck_;
  void* abortData_;
  // Identities of the forms being drawn, outermost first.
  int64_t* activeForms_ = nullptr;
  int32_t activeFormCount_ = 0;
  int32_t activeFormCapacity_ = 0;
  int64_t nestedOperators_ = 0;
  int64_t nestedOperatorLimit_ = kMaxNestedOperators;
  // Type 3 glyph procedures being run, nested: a procedure that shows text in its own font, directly or
  // through other Type 3 fonts, stops at kMaxType3Depth.
  int32_t type3Depth_ = 0;
  int64_t nestedType3Glyphs_ = 0;  // glyph procedures started inside another one on this page
  int64_t nestedType3GlyphLimit_ = kMaxNestedType3Glyphs;
  const PdfFont* type3Fonts_[kMaxType3Depth] = {};  // the fonts of the procedures being run, outermost first
  double nestedType3Area_ = 0;  // device pixels charged to nested glyph procedures on this page
  double nestedType3AreaLimit_ = kMaxNestedType3Area;
  // The glyph procedure being run has declared its metrics (only the first d0 or d1 counts), and whether a d1
  // made it a shape: what a shape paints takes the text's colour, so the colour operators of its procedure
  // (and of glyphs and forms it draws) change nothing.
  bool type3Declared_ = false;
  bool type3ShapeOnly_ = false;
  // The pattern space of the content that shows the shape's text: a pattern colour the shape is painted in
  // lies there, wherever inside the glyph (a form, say) it is painted.
  double type3ShapeBase_[6] = {1, 0, 0, 1, 0, 0};
  int64_t shadingPiecesLeft_ = 0;  // pieces the shading being broken up may still fill
  // Mesh vertices (and weighted patches) the page's shadings may still read: a large mesh named by many sh
  // operators or pattern colours would otherwise be read again for each.
  int64_t meshBudget_ = kMaxMeshElementsPerPage;
};
