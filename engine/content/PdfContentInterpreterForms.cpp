// XObjects (Do), form XObjects and soft-mask groups, and inline images (BI ... ID ... EI).
#include <cstring>
#include <memory>

#include "base/CheckedAlloc.h"
#include "engine/content/PdfAnnotation.h"
#include "engine/content/PdfBoxBounds.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfPath.h"
#include "engine/content/PdfResourceScope.h"
#include "engine/content/PdfScopeExit.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfEmbeddedStream.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"

namespace {

// The geometry of a form or group dictionary: FormType other than 1 is reported and tolerated; BBox must be
// an array (elements that are not numbers count as 0); Matrix defaults to the identity, element by element;
// Resources is a dictionary or null.
bool ReadFormGeometry(const PdfDictionary* dict, int32_t position, double bbox[4], double matrix[6],
                      PdfValue* resources) {
  // Returns false only when BBox is not an array. Every other problem is reported or defaulted,
  // and the method carries on.
  PdfValue entry;
  if (!dict->Lookup("FormType", &entry, 0)->IsNull() && !(entry.IsInt() && entry.GetInt() == 1)) {
    ReportError(1, position, "unknown form type");
  }
  if (!dict->Lookup("BBox", &entry, 0)->IsArray()) {
    ReportError(1, position, "form without a bounding box");
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    PdfValue item;
    entry.GetArray()->Get(i, &item);
    bbox[i] = item.IsNumber() ? item.GetNumber() : 0;
  }
  static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
  const bool matrixGiven = dict->Lookup("Matrix", &entry, 0)->IsArray();
  for (int i = 0; i < 6; ++i) {
    PdfValue item;
    if (matrixGiven) entry.GetArray()->Get(i, &item);
    // A missing Matrix, or an element that is not a number, takes the identity value at that
    // position. For example, a first element of /x gives 1.
    matrix[i] = item.IsNumber() ? item.GetNumber() : kIdentity[i];
  }
  // Anything but a dictionary is reset to null, so that ResourcesOf yields nullptr for it.
  if (!dict->Lookup("Resources", resources, 0)->IsDictionary()) resources->InitNull();
  return true;
}

PdfDictionary* ResourcesOf(const PdfValue* resources) {
  return resources->IsDictionary() ? resources->GetDictionary() : nullptr;
}

}  // namespace

// Handles Do. Hidden content is skipped unless the device counts characters.
void PdfContentInterpreter::HandleXObject(const PdfValue* operands, int) {
  if (!contentVisible_ && !device_->WantsCharCounts()) return;
  const char* name = operands[0].GetName();
  PdfValue xObject;
  if (!resources_->LookupXObject(name, &xObject)) return;
  if (!xObject.IsStream()) {
    ReportError(1, Position(), "XObject '{0:s}' is not a stream", name);
    return;
  }
  PdfStream* stream = xObject.GetStream();
  const PdfDictionary* dict = stream->GetDictionary();
  PdfValue subtype;
  if (!dict || !dict->Lookup("Subtype", &subtype, 0)->IsName()) {
    ReportError(1, Position(), "XObject '{0:s}' without a subtype", name);
    return;
  }
  if (subtype.IsName("Image")) {
    // Images are skipped for devices that do not want non-text output. The unresolved entry is
    // fetched so the drawing code sees the reference rather than the object.
    if (!device_->WantsNonText()) return;
    PdfValue ref;
    resources_->LookupXObjectUnresolved(name, &ref);
    DrawImageXObject(&ref, stream, false);
  } else if (subtype.IsName("Form")) {
    PdfValue ref;
    resources_->LookupXObjectUnresolved(name, &ref);
    // Drawing by reference needs an indirect reference; a direct form object is always interpreted
    // inline.
    if (device_->DrawsFormsByReference() && ref.IsRef()) {
      device_->DrawFormByReference(ref.GetRefNum(), ref.GetRefGen());
    } else {
      DrawFormXObject(&xObject);
    }
  } else if (subtype.IsName("PS")) {
    PdfValue level1;
    dict->Lookup("Level1", &level1, 0);
    // A PS XObject is passed through, with its Level1 stream when that entry is a stream, and null
    // otherwise.
    device_->PassPostScriptXObject(stream, level1.IsStream() ? level1.GetStream() : nullptr);
  } else {
    ReportError(1, Position(), "XObject '{0:s}' of unknown subtype", name);
  }
}

void PdfContentInterpreter::DrawFormXObject(const PdfValue* form) {
  // Forms nested deeper than kMaxFormDepth are dropped silently.
  if (formDepth_ > kMaxFormDepth) return;
  const PdfDictionary* dict = form->GetStream()->GetDictionary();
  if (!dict) return;
  const bool outerVisible = contentVisible_;
  // The scope guard restores the visibility on every return path below.
  PdfScopeExit restoreVisibility([&] { contentVisible_ = outerVisible; });
  PdfValue entry;
  bool visible;
  // If optional content cannot be evaluated, the form is drawn as visible.
  if (!dict->LookupUnresolved("OC", &entry)->IsNull() && EvaluateOptionalContent(&entry, &visible) && !visible) {
    // A device that counts characters still sees hidden text.
    if (!device_->WantsCharCounts()) return;
    contentVisible_ = false;
  }
  double bbox[4], matrix[6];
  PdfValue resources;
  if (!ReadFormGeometry(dict, Position(), bbox, matrix, &resources)) return;

  bool group = false, isolated = false, knockout = false;
  std::unique_ptr<PdfColorSpace> groupSpace;
  PdfValue groupValue;
  if (dict->Lookup("Group", &groupValue, 0)->IsDictionary()) {
    const PdfDictionary* groupDict = groupValue.GetDictionary();
    // Only a group with S Transparency is drawn as a group; any other Group dictionary is ignored.
    if (groupDict->Lookup("S", &entry, 0)->IsName("Transparency")) {
      group = true;
      if (!groupDict->Lookup("CS", &entry, 0)->IsNull()) groupSpace.reset(PdfColorSpace::Parse(&entry, 0));
      isolated = groupDict->Lookup("I", &entry, 0)->IsBool() && entry.GetBool();
      knockout = groupDict->Lookup("K", &entry, 0)->IsBool() && entry.GetBool();
    }
  }
  // The sixth argument is false here, whereas DrawSoftMask passes true in that position.
  DrawForm(form, ResourcesOf(&resources), matrix, bbox, group, false, groupSpace.get(), isolated, knockout, false,
           nullptr, nullptr);
}

void PdfContentInterpreter::DrawAnnotation(const PdfValue* appearance, const PdfBorderStyle* border, double xMin,
                                           double yMin, double xMax, double yMax) {
  // A rectangle of zero width or height draws neither the appearance nor the border.
  if (xMin == xMax || yMin == yMax) return;
  if (appearance->IsStream()) {
    const PdfDictionary* dict = appearance->GetStream()->GetDictionary();
    double bbox[4], m[6];
    PdfValue resources;
    // Without a box nothing is drawn, the border neither.
    if (!dict || !ReadFormGeometry(dict, Position(), bbox, m, &resources)) return;
    // The box as the form's matrix places it, scaled and moved onto the rectangle.
    double fxMin = 0, fyMin = 0, fxMax = 0, fyMax = 0;
    TransformedBoxBounds(m, bbox, &fxMin, &fyMin, &fxMax, &fyMax);
    const double sx = fxMax != fxMin ? (xMax - xMin) / (fxMax - fxMin) : 1;
    const double sy = fyMax != fyMin ? (yMax - yMin) / (fyMax - fyMin) : 1;
    // For example, a BBox of [0 0 10 20] with an identity Matrix, on the rectangle
    // (100,100)-(150,120), gives sx 5, sy 1 and the matrix [5 0 0 1 100 100]. A box side of zero
    // length keeps the scale at 1.
    const double matrix[6] = {m[0] * sx, m[1] * sy, m[2] * sx, m[3] * sy, xMin - sx * fxMin + sx * m[4],
                              yMin - sy * fyMin + sy * m[5]};
    DrawForm(appearance, ResourcesOf(&resources), matrix, bbox, false, false, nullptr, false, false, false, nullptr,
             nullptr);
  }
  // The border is drawn after the appearance. It needs a positive width, and a NaN width fails the
  // test. It is not drawn while content is hidden.
  if (!border || !(border->width > 0) || !contentVisible_) return;
  PdfValue rgb[3];
  rgb[0].InitReal(border->r);
  rgb[1].InitReal(border->g);
  rgb[2].InitReal(border->b);
  // The stroke colour, width and dash set here go into the current state, and nothing here undoes
  // them.
  HandleStrokeRgb(rgb, 3);
  state_->lineWidth = border->width;
  device_->UpdateLineWidth(state_);
  if (border->type == PdfBorderStyleType::kDashed && !border->dash.empty()) {
    const int32_t n = static_cast<int32_t>(border->dash.size());
    double* dash = CheckedAllocArrayOf<double>(n);
    for (int32_t i = 0; i < n; ++i) dash[i] = border->dash[static_cast<size_t>(i)];
    state_->SetDash(dash, n, 0);
    device_->UpdateDash(state_);
  }
  state_->ClearPath();
  PdfPath* path = state_->path;
  path->MoveTo(xMin, yMin);
  path->LineTo(xMax, yMin);
  // An underline border strokes only the bottom edge, and that edge is left open.
  if (border->type != PdfBorderStyleType::kUnderline) {
    path->LineTo(xMax, yMax);
    path->LineTo(xMin, yMax);
    path->Close();
  }
  device_->StrokePath(state_);
  // Clearing the path again leaves the next operator an empty path.
  state_->ClearPath();
}

void PdfContentInterpreter::DrawSoftMask(const PdfValue* form, bool alpha, PdfColorSpace* groupSpace, bool isolated,
                                         bool knockout, PdfFunction* transfer, PdfColor* backdrop) {
  // Soft masks are bounded by kMaxSoftMaskDepth against the same formDepth_ counter that forms
  // use.
  if (formDepth_ > kMaxSoftMaskDepth) return;
  const PdfDictionary* dict = form->GetStream()->GetDictionary();
  double bbox[4], matrix[6];
  PdfValue resources;
  if (!dict || !ReadFormGeometry(dict, Position(), bbox, matrix, &resources)) return;
  // A mask set inside a Type 3 glyph that is a shape is made as anywhere else: its colours and images are
  // what make it.
  const bool shapeOnly = type3ShapeOnly_;
  type3ShapeOnly_ = false;
  const PdfScopeExit restoreShape([&] { type3ShapeOnly_ = shapeOnly; });
  DrawForm(form, ResourcesOf(&resources), matrix, bbox, true, true, groupSpace, isolated, knockout, alpha, transfer,
           backdrop);
}

// Called after BI. It reads key/value pairs up to ID and returns a new stream over the data that
// follows. The caller owns that stream. Returns nullptr when the content ends early or when there
// is no stream to read the data from.
PdfStream* PdfContentInterpreter::ReadInlineImage() {
  PdfValue dict;
  dict.InitDictionary(xref_);
  for (;;) {
    PdfValue object;
    parser_->ReadValue(&object);
    if (object.IsCommand("ID")) break;
    if (object.IsEof()) {
      ReportError(1, Position(), "end of content inside an inline image");
      return nullptr;
    }
    if (!object.IsName()) {
      ReportError(1, Position(), "unexpected object in an inline image dictionary");
      // A key that is not a name is reported and skipped. The next object read is then treated as
      // a key.
      continue;
    }
    PdfValue value;
    parser_->ReadValue(&value);
    if (value.IsEof()) {
      ReportError(1, Position(), "end of content inside an inline image");
      return nullptr;
    }
    // A key without a value ends the dictionary: an error token, or the ID that starts the data.
    if (value.IsError() || value.IsCommand("ID")) break;
    // Keys are duplicated, because object is destroyed at the end of the iteration.
    dict.GetDictionary()->Add(DuplicateCString(object.GetName()), &value);
  }
  // The image data starts at the lexer's current position, just after ID.
  PdfStream* current = parser_->GetLexer()->GetCurrentStream();
  if (!current) {
    ReportError(1, Position(), "inline image without data");
    return nullptr;
  }
  PdfValue kept;
  dict.Copy(&kept);
  // A copy of the dictionary goes to the embedded stream, and the original decides the filters
  // stacked on it.
  return PdfStream::AddFilters(new PdfEmbeddedStream(current, &kept, false, 0), &dict);
}

void PdfContentInterpreter::HandleInlineImageStart(const PdfValue*, int) {
  std::unique_ptr<PdfStream> str(ReadInlineImage());
  if (!str) return;
  DrawImageXObject(nullptr, str.get(), true);
  // The content goes on after the first E I that follows.
  PdfStream* raw = str->GetUnfilteredStream();
  // The scan reads the raw bytes one at a time until an E is followed directly by an I. For "xxEI
  // Q", it stops after the I, so the parser resumes at " Q". End of data also stops it.
  for (int c = raw->ReadChar(); c >= 0;) {
    const int next = raw->ReadChar();
    if (c == 'E' && next == 'I') break;
    c = next;
  }
}

// BI consumes its own ID and EI, so either of these arriving as an operator means no BI came
// before it.
void PdfContentInterpreter::HandleInlineImageData(const PdfValue*, int) {
  ReportError(1, Position(), "ID outside an inline image");
}

void PdfContentInterpreter::HandleInlineImageEnd(const PdfValue*, int) {
  ReportError(1, Position(), "EI outside an inline image");
}
