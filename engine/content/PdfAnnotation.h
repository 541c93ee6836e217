// The annotations of a page and how each is drawn after the page's contents: its normal appearance, chosen by
// the appearance state and fitted to its rectangle, and for links a border. Hidden ones never show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfValue.h"

class PdfContentInterpreter;
class PdfDictionary;
class PdfDocument;
class PdfFontDictionary;

enum class PdfBorderStyleType : int32_t { kSolid = 0, kDashed = 1, kBeveled = 2, kInset = 3, kUnderline = 4 };

struct PdfBorderStyle {
  PdfBorderStyleType type = PdfBorderStyleType::kSolid;
  double width = 1;
  std::vector<double> dash;
  double r = 0, g = 0, b = 1;
};

class PdfAnnotation {
 public:
  // Flags of the F entry.
  static constexpr int32_t kFlagHidden = 0x2;
  static constexpr int32_t kFlagPrint = 0x4;
  static constexpr int32_t kFlagNoView = 0x20;

  // An annotation of the dictionary dict; ref is its reference in the page's list, or (-1, -1).
  PdfAnnotation(PdfDocument* document, PdfDictionary* dict, PdfRef ref);
  PdfAnnotation(const PdfAnnotation&) = delete;
  PdfAnnotation& operator=(const PdfAnnotation&) = delete;

  // Draws the annotation through the interpreter, unless its flags or optional content hide it.
  void Draw(PdfContentInterpreter* interpreter, bool printing);

  // Replaces the appearance by one generated for a form field: field holds the field's entries (inherited up
  // its parents and from the form dictionary), widget is this annotation's dictionary.
  void GenerateFieldAppearance(PdfDictionary* field, PdfDictionary* widget, PdfDictionary* form);

  // False when the rectangle was unusable.
  bool IsOk() const { return ok_; }
  PdfRef GetRef() const { return ref_; }
  const ByteString* GetSubtype() const { return subtype_.get(); }
  const ByteString* GetAppearanceState() const { return appearanceState_.get(); }
  const PdfValue* GetAppearance() const { return &appearance_; }
  const double* GetRect() const { return rect_; }
  int32_t GetFlags() const { return flags_; }
  const PdfBorderStyle& GetBorderStyle() const { return border_; }

 private:
  PdfDocument* document_;
  PdfRef ref_;
  std::unique_ptr<ByteString> subtype_;
  std::unique_ptr<ByteString> appearanceState_;
  PdfValue appearance_;  // a reference to the normal appearance, or null
  double rect_[4] = {0, 0, 0, 0};
  int32_t flags_ = 0;
  PdfBorderStyle border_;
  PdfValue optionalContent_;  // the OC entry as written
  bool ok_ = true;
  std::string appearanceBuffer_;  // the content of a generated appearance, read by its stream

  // The field's text in its DA font and size: one line, lines broken to the width, or one character a cell
  // (comb), placed by quadding (0 left, 1 centred, 2 right), in a Tx marked-content sequence for text fields.
  void DrawFieldText(std::string* out, std::string text, const std::string& da, PdfFontDictionary* fonts,
                     bool multiline, int32_t comb, int32_t quadding, bool textField, bool zapf, int32_t rotation);
  // The options of a list box from the top index down, the selected ones on a grey bar.
  void DrawListBox(std::string* out, const std::vector<std::string>& texts, const std::vector<bool>& selected,
                   int32_t topIndex, const std::string& da, PdfFontDictionary* fonts, int32_t quadding);
  // The appearance becomes a form stream over content, of the rectangle's size, with the resources given.
  void SetGeneratedAppearance(std::string content, PdfValue* resources);
};

class PdfAnnotationList {
 public:
  // More annotations than this on one page are not drawn.
  static constexpr int32_t kMaxAnnotations = 100000;

  // The annotations of a page's Annots value; anything but an array (or a reference to one) gives none.
  PdfAnnotationList(PdfDocument* document, const PdfValue* annots);

  int32_t GetCount() const { return static_cast<int32_t>(annotations_.size()); }
  PdfAnnotation* Get(int32_t i) const { return annotations_[static_cast<size_t>(i)].get(); }

  // Generates the appearance of every widget of the list that belongs to a field of the document's form.
  void GenerateFormFieldAppearances();

 private:
  void ScanField(PdfDictionary* field, PdfRef ref, PdfDictionary* parent, PdfDictionary* form, int32_t depth,
                 int32_t* visited);

  PdfDocument* document_;
  std::vector<std::unique_ptr<PdfAnnotation>> annotations_;
  int32_t generated_ = 0;
};
