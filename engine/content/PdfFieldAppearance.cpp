// Appearances generated for interactive form fields when the form asks for them (NeedAppearances): background,
// border and the field's value in its DA font and size, written as content text and drawn like any other
// appearance stream.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/PdfAnnotation.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/ReportError.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/PdfFontDictionary.h"
#include "engine/fonts/PdfSimpleFont.h"

namespace {

// Field trees deeper than this, or with more nodes, are not walked further (a cycle must end).
constexpr int32_t kMaxFieldDepth = 32;
// The node count is shared across every top-level field of one scan through the visited counter,
// so one large tree can use up the budget left for the fields after it.
constexpr int32_t kMaxFieldNodes = 100000;
// Appearances made on one page (each reads the form's fonts), and the longest field text laid out.
constexpr int32_t kMaxGeneratedAppearances = 2000;
// Longer field values and list options are cut to this many bytes; a UTF-16 value is cut only
// after it has been turned into single bytes.
constexpr size_t kMaxFieldText = 65536;

// Bits tested against the field's Ff value, which is inherited like any other field entry; when Ff
// is missing or not an integer, all of them read as clear.
constexpr int32_t kFieldRadio = 0x8000;
constexpr int32_t kFieldPushButton = 0x10000;
constexpr int32_t kFieldMultiline = 0x1000;
constexpr int32_t kFieldComb = 1 << 24;
constexpr int32_t kFieldCombo = 0x20000;

// Formats with three decimals, then trims trailing zeros and a bare point: 1.5 gives "1.500" then
// "1.5", 2 gives "2", and -0.0004 gives "-0" and so "0". Non-finite input prints as 0, so no NaN
// or inf reaches the content stream.
std::string Num(double v) {
  if (!std::isfinite(v)) v = 0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", v);
  std::string s = buffer;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// A field entry looked up in the field, up its Parent chain, then in the form dictionary.
bool LookupFieldEntry(PdfDictionary* field, PdfDictionary* form, const char* key, PdfValue* out) {
  // Lookup fills out and returns it, so a null result means the key is absent at that level. The
  // depth cap also ends a Parent chain that loops back on itself. The form dictionary is only a
  // last resort after the whole chain.
  PdfValue current;
  current.InitDictionary(field);
  for (int32_t depth = 0; depth < kMaxFieldDepth && current.IsDictionary(); ++depth) {
    if (!current.GetDictionary()->Lookup(key, out, 0)->IsNull()) return true;
    PdfValue parent;
    current.GetDictionary()->Lookup("Parent", &parent, 0);
    current = std::move(parent);
  }
  return form && !form->Lookup(key, out, 0)->IsNull();
}

// Writes a colour operator for up to four numbers of array: gray, RGB or CMYK, lightened (adjust > 0) or
// darkened (adjust < 0); the adjustment of CMYK is inverted.
void SetColor(std::string* out, const PdfArray* array, bool fill, int adjust) {
  // An empty array writes nothing. Non-numeric entries count as 0. Two numbers fall to the gray
  // branch and use only the first.
  const int32_t n = array->GetLength() < 4 ? array->GetLength() : 4;
  if (n <= 0) return;
  double c[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    PdfValue item;
    if (array->Get(i, &item)->IsNumber()) c[i] = item.GetNumber();
  }
  // Lightening moves a value halfway to 1 (0.4 becomes 0.7) and darkening halves it (0.4 becomes
  // 0.2). For CMYK the sign is flipped because more ink is darker.
  const int a = n == 4 ? -adjust : adjust;
  for (int32_t i = 0; i < n; ++i) c[i] = a > 0 ? (c[i] + 1) / 2 : a < 0 ? c[i] / 2 : c[i];
  if (n == 4) {
    *out += Num(c[0]) + " " + Num(c[1]) + " " + Num(c[2]) + " " + Num(c[3]) + (fill ? " k\n" : " K\n");
  } else if (n == 3) {
    *out += Num(c[0]) + " " + Num(c[1]) + " " + Num(c[2]) + (fill ? " rg\n" : " RG\n");
  } else {
    *out += Num(c[0]) + (fill ? " g\n" : " G\n");
  }
}

// A null dictionary gives false, so callers can pass an MK that is missing.
bool NonEmptyArray(const PdfDictionary* dict, const char* key, PdfValue* out) {
  return dict && dict->Lookup(key, out, 0)->IsArray() && out->GetArray()->GetLength() > 0;
}

// Draws a full circle as four Bézier quarters, starting at the rightmost point and going
// counterclockwise. k is the usual control-point offset for a quarter circle. Fill ends the path
// with f; stroke uses s, which closes it first.
void Circle(std::string* out, double cx, double cy, double r, bool fill) {
  const double k = 0.55228475 * r;
  *out += Num(cx + r) + " " + Num(cy) + " m\n";
  *out += Num(cx + r) + " " + Num(cy + k) + " " + Num(cx + k) + " " + Num(cy + r) + " " + Num(cx) + " " +
          Num(cy + r) + " c\n";
  *out += Num(cx - k) + " " + Num(cy + r) + " " + Num(cx - r) + " " + Num(cy + k) + " " + Num(cx - r) + " " +
          Num(cy) + " c\n";
  *out += Num(cx - r) + " " + Num(cy - k) + " " + Num(cx - k) + " " + Num(cy - r) + " " + Num(cx) + " " +
          Num(cy - r) + " c\n";
  *out += Num(cx + k) + " " + Num(cy - r) + " " + Num(cx + r) + " " + Num(cy - k) + " " + Num(cx + r) + " " +
          Num(cy) + " c\n";
  *out += fill ? "f\n" : "s\n";
}

// The PDF literal string of text.
std::string Literal(const std::string& text) {
  // Parentheses and backslashes are escaped, and bytes below 32 or from 128 up become three-digit
  // octal escapes: byte 10 becomes \012 and byte 233 becomes \351.
  std::string s = "(";
  for (unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 32 || c >= 128) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      s += octal;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + ")";
}

// Holds the DA string split into tokens, so callers can rewrite the size and Tm operands in place
// and write the whole string back with Joined. Joined leaves a trailing space after every token.
struct DaTokens {
  std::vector<std::string> tokens;
  int32_t tf = -1;  // index of the Tf token
  int32_t tm = -1;  // index of the Tm token
  // Null when DA has no usable Tf, names a font missing from the resources, or there is no font
  // dictionary. Width code then uses a fixed 0.5.
  PdfFont* font = nullptr;
  double size = 0;

  std::string Joined() const {
    std::string s;
    for (const std::string& t : tokens) s += t + " ";
    return s;
  }
};

// PDF white space, NUL included. Both loops of the tokenizer must agree on it: a byte that neither skips nor
// takes would stop it from advancing.
bool IsDaSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

// forceZapfDingbats swaps the Tf font name for /ZaDb, so check boxes and radio captions draw their
// glyph codes in that font.
DaTokens ParseDa(const std::string& da, PdfFontDictionary* fonts, bool forceZapfDingbats) {
  DaTokens d;
  size_t i = 0;
  // The token cap bounds work on a hostile DA string.
  while (i < da.size() && d.tokens.size() < 4096) {
    while (i < da.size() && IsDaSpace(da[i])) ++i;
    size_t j = i;
    while (j < da.size() && !IsDaSpace(da[j])) ++j;
    if (j > i) d.tokens.push_back(da.substr(i, j - i));
    i = j;
  }
  for (int32_t k = 0; k < static_cast<int32_t>(d.tokens.size()); ++k) {
    // A later Tf or Tm replaces an earlier one, so the last operator with enough operands before
    // it wins.
    if (d.tokens[k] == "Tf" && k >= 2) d.tf = k;
    if (d.tokens[k] == "Tm" && k >= 6) d.tm = k;
  }
  if (d.tf >= 0) {
    std::string& name = d.tokens[d.tf - 2];
    if (forceZapfDingbats && name != "/ZaDb") name = "/ZaDb";
    if (name.size() > 1 && name[0] == '/' && fonts) d.font = fonts->Lookup(name.c_str() + 1);
    if (!d.font) ReportError(1, -1, "form field font {0:s} not found", name.c_str());
    // atof yields 0 for a non-numeric operand, and a size of 0 makes every caller choose a size
    // itself.
    d.size = std::atof(d.tokens[d.tf - 1].c_str());
  }
  return d;
}

// Widths are per byte and in units of the font size, since callers multiply them by the size. CID
// fonts and a missing font use 0.5.
double CharWidth(const PdfFont* font, unsigned char c) {
  if (!font || font->IsCidFont()) return 0.5;
  return static_cast<const PdfSimpleFont*>(font)->GetWidths()[c];
}

double TextWidth(const PdfFont* font, const std::string& text, size_t start, size_t end) {
  double w = 0;
  for (size_t i = start; i < end; ++i) w += CharWidth(font, static_cast<unsigned char>(text[i]));
  return w;
}

// One line from start: its end, its width at size, and where the next line starts.
size_t LayoutLine(const std::string& text, size_t start, const PdfFont* font, double size, double wMax, double* width,
                  size_t* next) {
  // Example: "ab cd" with every width 0.5, size 10 and wMax 22 sums to 5, 10, 15, 20, 25. The scan
  // stops after "d" with i at 5, and the break goes back to the space at 2. end becomes 2 and
  // width 10, and the next line starts at "cd".
  size_t i = start;
  double w = 0;
  bool over = false;
  while (i < text.size() && text[i] != '\r' && text[i] != '\n') {
    w += CharWidth(font, static_cast<unsigned char>(text[i])) * size;
    ++i;
    // The character that crosses wMax is already counted in i, so a line with no space to break at
    // keeps it.
    if (w > wMax) {
      over = true;
      break;
    }
  }
  size_t end = i;
  // Spaces before the last space are trimmed from the line end. A line whose only spaces are
  // leading ones keeps the hard break at i.
  if (over) {
    size_t lastSpace = std::string::npos;
    for (size_t k = start; k < i; ++k) {
      if (text[k] == ' ') lastSpace = k;
    }
    if (lastSpace != std::string::npos) {
      size_t k = lastSpace;
      while (k > start && text[k - 1] == ' ') --k;
      if (k > start) end = k;
    }
  }
  *width = TextWidth(font, text, start, end) * size;
  // Trailing spaces and one CR, one LF or one CRLF are skipped. The start + 1 fallback guarantees
  // that callers' loops always move forward.
  size_t n = end;
  while (n < text.size() && text[n] == ' ') ++n;
  if (n < text.size() && text[n] == '\r') ++n;
  if (n < text.size() && text[n] == '\n') ++n;
  *next = n > start ? n : start + 1;
  return end;
}

double QuaddedX(int32_t quadding, double dx, double w, double lineWidth) {
  if (quadding == 1) return (dx - lineWidth) / 2;
  if (quadding == 2) return dx - w - 2 - lineWidth;
  return w + 2;
}

}  // namespace

// Emits one text block inside q/Q, and inside /Tx BMC…EMC for text fields. Multiline is checked
// before comb, so a field with both flags wraps.
void PdfAnnotation::DrawFieldText(std::string* out, std::string text, const std::string& da, PdfFontDictionary* fonts,
                                  bool multiline, int32_t comb, int32_t quadding, bool textField, bool zapf,
                                  int32_t rotation) {
  // A UTF-16BE value with a byte-order mark is cut down to one byte per code unit. FE FF 00 41 04
  // 10 becomes "A?", and an odd trailing byte is dropped.
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFE && static_cast<unsigned char>(text[1]) == 0xFF) {
    std::string bytes;
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      const unsigned u = (static_cast<unsigned char>(text[i]) << 8) | static_cast<unsigned char>(text[i + 1]);
      bytes += u < 256 ? static_cast<char>(u) : '?';
    }
    text = bytes;
  }
  if (text.size() > kMaxFieldText) text.resize(kMaxFieldText);
  DaTokens d = ParseDa(da, fonts, zapf);
  double dx = rect_[2] - rect_[0], dy = rect_[3] - rect_[1];
  const double w = border_.width;
  if (textField) *out += "/Tx BMC\n";
  *out += "q\n";
  // Each rotation maps the local box back onto the rect. For 90 and 270 the width and height swap
  // so the layout below fills the turned box; other angles draw unrotated.
  if (rotation == 90) {
    *out += "0 1 -1 0 " + Num(dx) + " 0 cm\n";
    std::swap(dx, dy);
  } else if (rotation == 270) {
    *out += "0 -1 1 0 0 " + Num(dy) + " cm\n";
    std::swap(dx, dy);
  } else if (rotation == 180) {
    *out += "-1 0 0 -1 " + Num(dx) + " " + Num(dy) + " cm\n";
  }
  *out += "BT\n";
  // Keeps d.size and the Tf operand in step, so the size chosen here is the one Joined writes out.
  auto setSize = [&d](double size) {
    d.size = size;
    if (d.tf >= 0) d.tokens[d.tf - 1] = Num(size);
  };
  // Writes the full DA again, colour operators included. A DA Tm gets its translation replaced;
  // otherwise a plain Tm is appended after it.
  auto position = [&d, out](double x, double y) {
    if (d.tm >= 0) {
      d.tokens[d.tm - 2] = Num(x);
      d.tokens[d.tm - 1] = Num(y);
      *out += d.Joined() + "\n";
    } else {
      *out += d.Joined() + "\n1 0 0 1 " + Num(x) + " " + Num(y) + " Tm\n";
    }
  };
  if (multiline) {
    // The width left for text inside both borders, with 2 points of padding on each side.
    const double wMax = dx - 2 * w - 4;
    if (d.size == 0) {
      // The largest size from 20 down whose last baseline stays a third of the size above the bottom.
      double size = 20;
      // Every size lays the text out again, because wrapping depends on size. With dy 50 and two
      // lines at 20, 47 - 40 = 7 is at least 6.6, so 20 is kept. If no size fits, the loop ends at
      // 1.
      for (; size > 1; size -= 1) {
        size_t start = 0, next = 0;
        double width = 0;
        int lines = 0;
        while (start < text.size() && lines < 10000) {
          LayoutLine(text, start, d.font, size, wMax, &width, &next);
          start = next;
          ++lines;
        }
        if (dy - 3 - lines * size >= 0.33 * size) break;
      }
      setSize(size);
    }
    // The first Td moves down by one size, so the first baseline sits at dy - 3 - size.
    position(0, dy - 3);
    double prevX = 0;
    size_t start = 0, next = 0;
    // Td is relative to the previous line's start, so x - prevX turns each absolute quadded x into
    // an offset.
    for (int lines = 0; start < text.size() && lines < 10000; ++lines) {
      double width = 0;
      const size_t end = LayoutLine(text, start, d.font, d.size, wMax, &width, &next);
      const double x = QuaddedX(quadding, dx, w, width);
      *out += Num(x - prevX) + " " + Num(-d.size) + " Td\n";
      *out += Literal(text.substr(start, end - start)) + " Tj\n";
      prevX = x;
      start = next;
    }
  } else if (comb > 0) {
    // With dx 100, border 1 and MaxLen 7, each cell is 14 wide. When DA gives no size and dy is
    // 20, the size is min(18, 14) = 14.
    const double cw = (dx - 2 * w) / comb;
    if (d.size == 0) setSize(std::floor(std::min(dy - 2 * w, cw)));
    const double n = static_cast<double>(text.size());
    // Shorter text shifts by half the empty cells when centred, or by all of them when
    // right-aligned. Three characters in seven cells of 14, centred, start at 1 + 28 + 2 = 31.
    double x = quadding == 1 ? w + (comb - n) * cw / 2 : quadding == 2 ? w + (comb - n) * cw : w;
    x += 2;
    position(x, 0.5 * dy - 0.4 * d.size);
    for (size_t i = 0; i < text.size(); ++i) {
      // Each Td moves one whole cell from the previous glyph's start, whatever that glyph's width.
      if (i > 0) *out += Num(cw) + " 0 Td\n";
      *out += Literal(text.substr(i, 1)) + " Tj\n";
    }
  } else {
    // The size is limited by the inner height and by the inner width less padding. With dx 100,
    // border 1, dy 20 and width1 5, 94/5 = 18.8 loses to 18, and floor gives 18. Zero-width text
    // keeps the height.
    const double width1 = TextWidth(d.font, text, 0, text.size());
    if (d.size == 0) {
      double size = dy - 2 * w;
      if (width1 > 0 && (dx - 4 - 2 * w) / width1 < size) size = (dx - 4 - 2 * w) / width1;
      setSize(std::floor(size));
    }
    position(QuaddedX(quadding, dx, w, width1 * d.size), 0.5 * dy - 0.4 * d.size);
    *out += Literal(text) + " Tj\n";
  }
  *out += "ET\nQ\n";
  if (textField) *out += "EMC\n";
}

void PdfAnnotation::DrawListBox(std::string* out, const std::vector<std::string>& texts,
                                const std::vector<bool>& selected, int32_t topIndex, const std::string& da,
                                PdfFontDictionary* fonts, int32_t quadding) {
  DaTokens d = ParseDa(da, fonts, false);
  const double dx = rect_[2] - rect_[0], dy = rect_[3] - rect_[1];
  const double w = border_.width;
  // The size comes from the widest option against the inner width, and from the whole inner
  // height, as for a single-line text field.
  if (d.size == 0) {
    double widest = 0;
    for (const std::string& t : texts) widest = std::max(widest, TextWidth(d.font, t, 0, t.size()));
    double size = dy - 2 * w;
    if (widest > 0 && (dx - 4 - 2 * w) / widest < size) size = (dx - 4 - 2 * w) / widest;
    d.size = std::floor(size);
    if (d.tf >= 0) d.tokens[d.tf - 1] = Num(d.size);
  }
  const double lineHeight = 1.1 * d.size;
  double y = dy - lineHeight;
  // A negative top index starts from the first option.
  for (size_t i = topIndex > 0 ? static_cast<size_t>(topIndex) : 0; i < texts.size(); ++i) {
    // Lines far below the box show nothing; stop there.
    if (y < -lineHeight || !(lineHeight > 0)) break;
    *out += "q\n";
    // The highlight spans the inner width and starts 0.2 sizes below the baseline, so it sits
    // under the glyphs.
    if (selected[i]) {
      *out += "0.8 g " + Num(w) + " " + Num(y - 0.2 * d.size) + " " + Num(dx - 2 * w) + " " + Num(lineHeight) +
              " re f\n";
    }
    *out += "BT\n";
    const double x = QuaddedX(quadding, dx, w, TextWidth(d.font, texts[i], 0, texts[i].size()) * d.size);
    if (d.tm >= 0) {
      d.tokens[d.tm - 2] = Num(x);
      d.tokens[d.tm - 1] = Num(y);
      *out += d.Joined() + "\n";
    } else {
      *out += d.Joined() + "\n1 0 0 1 " + Num(x) + " " + Num(y) + " Tm\n";
    }
    // Set after the DA tokens so selected text is black, whatever colour the DA gives.
    if (selected[i]) *out += "0 g\n";
    *out += Literal(texts[i]) + " Tj\nET\nQ\n";
    y -= lineHeight;
  }
}

// Draws the background, then the border and clip, then the content chosen by FT. field supplies
// inherited entries; widget supplies MK. A missing subtype does not stop generation. Signature
// fields get only background and border. An unknown FT sets no appearance at all.
void PdfAnnotation::GenerateFieldAppearance(PdfDictionary* field, PdfDictionary* widget, PdfDictionary* form) {
  if (subtype_ && subtype_->CompareCString("Widget") != 0) return;
  const double dx = rect_[2] - rect_[0], dy = rect_[3] - rect_[1];
  const double w = border_.width;
  PdfValue mkValue;
  // MK is read from the widget alone and is not inherited.
  PdfDictionary* mk = widget->Lookup("MK", &mkValue, 0)->IsDictionary() ? mkValue.GetDictionary() : nullptr;
  std::string out;
  PdfValue bg, bc, v;
  const bool haveBg = NonEmptyArray(mk, "BG", &bg);
  const bool haveBc = NonEmptyArray(mk, "BC", &bc);
  if (haveBg) {
    SetColor(&out, bg.GetArray(), true, 0);
    out += "0 0 " + Num(dx) + " " + Num(dy) + " re f\n";
  }
  PdfValue ft, ff, caption;
  LookupFieldEntry(field, form, "FT", &ft);
  // A non-integer Ff counts as 0, leaving every flag clear.
  const int32_t flags = LookupFieldEntry(field, form, "Ff", &ff) && ff.IsInt() ? ff.GetInt() : 0;
  const bool haveCaption = mk && mk->Lookup("CA", &caption, 0)->IsString();
  const bool radio = ft.IsName("Btn") && (flags & kFieldRadio);
  // A border needs a positive width and an MK colour; BG stands in when BC is absent.
  if (mk && w > 0 && (haveBc || haveBg)) {
    const PdfArray* color = haveBc ? bc.GetArray() : bg.GetArray();
    // The circle radius is cut by half the stroke width so the stroke stays inside the box.
    if (radio && !haveCaption) {
      const double r = 0.5 * std::min(dx, dy);
      out += Num(w) + " w\n";
      SetColor(&out, color, false, 0);
      Circle(&out, dx / 2, dy / 2, r - w / 2, false);
    } else {
      const PdfBorderStyleType type = border_.type;
      // Two filled bands of width w: the top-left one and the bottom-right one. Beveled lightens
      // the first and darkens the second, and inset does the reverse.
      if (type == PdfBorderStyleType::kBeveled || type == PdfBorderStyleType::kInset) {
        const int shade = type == PdfBorderStyleType::kBeveled ? 1 : -1;
        SetColor(&out, color, true, shade);
        out += "0 0 m 0 " + Num(dy) + " l " + Num(dx) + " " + Num(dy) + " l " + Num(dx - w) + " " + Num(dy - w) +
               " l " + Num(w) + " " + Num(dy - w) + " l " + Num(w) + " " + Num(w) + " l f\n";
        SetColor(&out, color, true, -shade);
        out += "0 0 m " + Num(dx) + " 0 l " + Num(dx) + " " + Num(dy) + " l " + Num(dx - w) + " " + Num(dy - w) +
               " l " + Num(dx - w) + " " + Num(w) + " l " + Num(w) + " " + Num(w) + " l f\n";
      } else {
        if (type == PdfBorderStyleType::kDashed && !border_.dash.empty()) {
          out += "[";
          for (double dash : border_.dash) out += Num(dash) + " ";
          out += "] 0 d\n";
        }
        out += Num(w) + " w\n";
        SetColor(&out, color, false, 0);
        if (type == PdfBorderStyleType::kUnderline) {
          out += "0 0 m " + Num(dx) + " 0 l s\n";
        } else {
          // Insetting by half the width keeps the whole stroke inside the box.
          out += Num(w / 2) + " " + Num(w / 2) + " " + Num(dx - w) + " " + Num(dy - w) + " re s\n";
        }
      }
      // Clips the rest of the stream to the interior, text included. There is no q around it, so
      // it lasts to the end; radio circles skip it.
      out += Num(w) + " " + Num(w) + " " + Num(dx - 2 * w) + " " + Num(dy - 2 * w) + " re W n\n";
    }
  }
  PdfValue dr;
  std::unique_ptr<PdfFontDictionary> fonts;
  PdfValue drFonts;
  if (LookupFieldEntry(field, form, "DR", &dr) && dr.IsDictionary() &&
      dr.GetDictionary()->Lookup("Font", &drFonts, 0)->IsDictionary()) {
    // Without DR fonts, fonts stays null, DA font lookup fails, and widths fall back to 0.5.
    fonts = std::make_unique<PdfFontDictionary>(document_ ? document_->GetXref() : nullptr, nullptr, drFonts.GetDictionary());
  }
  PdfValue daValue;
  std::string da;
  if (LookupFieldEntry(field, form, "DA", &daValue) && daValue.IsString()) {
    da.assign(daValue.GetString()->GetData(), static_cast<size_t>(daValue.GetString()->GetLength()));
  }
  PdfValue rotationValue;
  const int32_t rotation = mk && mk->Lookup("R", &rotationValue, 0)->IsInt() ? rotationValue.GetInt() : 0;
  // Reads a string value as raw bytes; each use below is on a value already checked with IsString.
  auto str = [](const PdfValue& s) { return std::string(s.GetString()->GetData(), s.GetString()->GetLength()); };
  PdfValue q;
  const int32_t quadding = LookupFieldEntry(field, form, "Q", &q) && q.IsInt() ? q.GetInt() : 0;
  if (ft.IsName("Btn")) {
    LookupFieldEntry(field, form, "V", &v);
    if (radio) {
      // Draws only when V names this widget's appearance state. A caption is drawn centred in
      // ZapfDingbats; without one, a filled dot of 0.2 of the shorter side in the BC colour.
      if (v.IsName() && appearanceState_ && appearanceState_->CompareCString(v.GetName()) == 0) {
        if (haveCaption) {
          DrawFieldText(&out, str(caption), da, fonts.get(), false, 0, 1, false, true, rotation);
        } else if (haveBc) {
          SetColor(&out, bc.GetArray(), true, 0);
          Circle(&out, dx / 2, dy / 2, 0.2 * std::min(dx, dy), true);
        }
      }
    } else if (!(flags & kFieldPushButton)) {
      // Any V name except Off counts as checked; without a caption the glyph code "3" is drawn.
      if (v.IsName() && std::strcmp(v.GetName(), "Off") != 0) {
        DrawFieldText(&out, haveCaption ? str(caption) : "3", da, fonts.get(), false, 0, 1, false, true, rotation);
      }
    } else if (haveCaption) {
      // Push buttons draw only their caption, centred, in the DA font.
      DrawFieldText(&out, str(caption), da, fonts.get(), false, 0, 1, false, false, rotation);
    }
  } else if (ft.IsName("Tx")) {
    PdfValue maxLen;
    // If V is missing or not a string, the DV lookup overwrites v and is used instead.
    const bool haveText = (LookupFieldEntry(field, form, "V", &v) && v.IsString()) ||
                          (LookupFieldEntry(field, form, "DV", &v) && v.IsString());
    if (haveText) {
      // Comb needs the flag and an integer MaxLen; a value of 0 or less falls back to plain
      // layout.
      const int32_t comb = (flags & kFieldComb) && LookupFieldEntry(field, form, "MaxLen", &maxLen) && maxLen.IsInt()
                               ? maxLen.GetInt()
                               : 0;
      DrawFieldText(&out, str(v), da, fonts.get(), (flags & kFieldMultiline) != 0, comb > 0 ? comb : 0, quadding,
                    true, false, rotation);
    }
  } else if (ft.IsName("Ch")) {
    LookupFieldEntry(field, form, "V", &v);
    if (flags & kFieldCombo) {
      if (v.IsString()) DrawFieldText(&out, str(v), da, fonts.get(), false, 0, quadding, true, false, rotation);
    } else {
      // A list box: each option a string, or the second element of a pair; selected by V (a string or array).
      std::vector<std::string> texts;
      std::vector<bool> selected;
      PdfValue opt, top;
      if (LookupFieldEntry(field, form, "Opt", &opt) && opt.IsArray()) {
        const PdfArray* options = opt.GetArray();
        // Malformed options still add an empty line, so positions keep matching option indexes and
        // TI.
        for (int32_t i = 0; i < options->GetLength() && i < 10000; ++i) {
          PdfValue item, second;
          options->Get(i, &item);
          std::string text;
          if (item.IsString()) {
            text = str(item);
          } else if (item.IsArray() && item.GetArray()->GetLength() == 2) {
            if (item.GetArray()->Get(1, &second)->IsString()) text = str(second);
          }
          // Selection compares exact bytes, and an array V selects every option listed in it.
          bool chosen = v.IsString() && str(v) == text;
          for (int32_t k = 0; v.IsArray() && !chosen && k < v.GetArray()->GetLength(); ++k) {
            PdfValue value;
            chosen = v.GetArray()->Get(k, &value)->IsString() && str(value) == text;
          }
          texts.push_back(text.size() > kMaxFieldText ? text.substr(0, kMaxFieldText) : text);
          selected.push_back(chosen);
        }
      }
      const int32_t topIndex = LookupFieldEntry(field, form, "TI", &top) && top.IsInt() ? top.GetInt() : 0;
      DrawListBox(&out, texts, selected, topIndex, da, fonts.get(), quadding);
    }
  } else if (!ft.IsName("Sig")) {
    // Missing FT also lands here, and returning leaves the annotation's existing appearance
    // untouched.
    ReportError(1, -1, "form field of an unknown type");
    return;
  }
  // DR becomes the stream's Resources, so the DA font names resolve when the appearance is drawn.
  SetGeneratedAppearance(std::move(out), dr.IsDictionary() ? &dr : nullptr);
}

// Stores the content in appearanceBuffer_ and wraps it in a form XObject stream built over that
// buffer's bytes. The BBox runs from 0,0 to the rect's size, matching the local coordinates used
// in drawing.
void PdfAnnotation::SetGeneratedAppearance(std::string content, PdfValue* resources) {
  appearanceBuffer_ = std::move(content);
  PdfXrefTable* xref = document_ ? document_->GetXref() : nullptr;
  PdfValue dict;
  dict.InitDictionary(xref);
  PdfValue item;
  item.InitInt(static_cast<int32_t>(appearanceBuffer_.size()));
  dict.GetDictionary()->Add(DuplicateCString("Length"), &item);
  item.InitName("Form");
  dict.GetDictionary()->Add(DuplicateCString("Subtype"), &item);
  PdfValue box;
  box.InitArray(xref);
  const double corners[4] = {0, 0, rect_[2] - rect_[0], rect_[3] - rect_[1]};
  for (double c : corners) {
    PdfValue n;
    n.InitReal(c);
    box.GetArray()->Add(&n);
  }
  dict.GetDictionary()->Add(DuplicateCString("BBox"), &box);
  // The resources are copied into the new dictionary instead of being added directly.
  if (resources) {
    PdfValue copy;
    resources->Copy(&copy);
    dict.GetDictionary()->Add(DuplicateCString("Resources"), &copy);
  }
  PdfMemoryStream* stream = new PdfMemoryStream(reinterpret_cast<const uint8_t*>(appearanceBuffer_.data()), 0,
                                                static_cast<int>(appearanceBuffer_.size()), &dict);
  appearance_.InitStream(stream);
}

// Walks every top-level entry of the AcroForm Fields array, sharing one visit counter. Each
// reference is kept unresolved so leaves can be matched to annotations by object number and
// generation; direct entries get -1, -1.
void PdfAnnotationList::GenerateFormFieldAppearances() {
  PdfCatalog* catalog = document_ ? document_->GetCatalog() : nullptr;
  if (!catalog) return;
  PdfValue formValue;
  catalog->GetAcroForm()->Resolve(document_->GetXref(), &formValue, 0);
  if (!formValue.IsDictionary()) return;
  PdfDictionary* form = formValue.GetDictionary();
  PdfValue fields;
  if (!form->Lookup("Fields", &fields, 0)->IsArray()) return;
  int32_t visited = 0;
  const PdfArray* array = fields.GetArray();
  for (int32_t i = 0; i < array->GetLength(); ++i) {
    PdfValue unresolved, field;
    array->GetUnresolved(i, &unresolved);
    const PdfRef ref = unresolved.IsRef() ? unresolved.GetRef() : PdfRef{-1, -1};
    if (unresolved.Resolve(document_->GetXref(), &field, 0)->IsDictionary()) {
      ScanField(field.GetDictionary(), ref, nullptr, form, 0, &visited);
    }
  }
}

// Fields with Kids only recurse, with themselves as parent. A leaf generates for the first
// annotation whose reference matches it and then stops.
void PdfAnnotationList::ScanField(PdfDictionary* field, PdfRef ref, PdfDictionary* parent, PdfDictionary* form,
                                  int32_t depth, int32_t* visited) {
  if (depth >= kMaxFieldDepth || ++*visited > kMaxFieldNodes) return;
  PdfValue kids;
  if (field->Lookup("Kids", &kids, 0)->IsArray()) {
    const PdfArray* array = kids.GetArray();
    for (int32_t i = 0; i < array->GetLength(); ++i) {
      PdfValue unresolved, kid;
      array->GetUnresolved(i, &unresolved);
      const PdfRef kidRef = unresolved.IsRef() ? unresolved.GetRef() : PdfRef{-1, -1};
      if (unresolved.Resolve(document_->GetXref(), &kid, 0)->IsDictionary()) {
        ScanField(kid.GetDictionary(), kidRef, field, form, depth + 1, visited);
      }
    }
    return;
  }
  for (const std::unique_ptr<PdfAnnotation>& a : annotations_) {
    if (a->GetRef().num != ref.num || a->GetRef().gen != ref.gen) continue;
    // generated_ is a member, so the cap counts every appearance made through this list, not just
    // those of one field.
    if (++generated_ > kMaxGeneratedAppearances) return;
    PdfValue ownParent;
    // A top-level field, or a kid with its own Parent entry, supplies its own entries. A kid
    // without Parent is a bare widget, so inherited entries come from the node above it.
    const bool own = !parent || !field->LookupUnresolved("Parent", &ownParent)->IsNull();
    a->GenerateFieldAppearance(own ? field : parent, field, form);
    return;
  }
}
