// Page display through the interpreter over small documents written byte by byte: the order of the device
// calls, isolation of the page's contents, crop and rotation, and forms reached by reference (recursion,
// nesting limits, drawing by reference).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InterpreterHarness.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfPage.h"
#include "support/ScopedSettings.h"
#include "tests/engine/document/PdfFileBuilder.h"

namespace {

using pdftest::FileDocument;
using pdftest::PdfFileBuilder;

struct Obj {
  int num;
  std::string dict;     // entries of a stream dictionary, or a whole object when content is empty and not stream
  std::string content;  // stream data
  bool stream = true;
};

// One page (object 3) with contents in object 4 and the given resources; further objects as given.
std::string Document(const std::string& pageEntries, const std::string& contents, const std::vector<Obj>& objects = {},
                     const std::string& contentsEntry = "/Contents 4 0 R") {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] " + contentsEntry + " " + pageEntries + " >>");
  b.Stream(4, "", contents);
  for (const Obj& o : objects) {
    if (o.stream) {
      b.Stream(o.num, o.dict, o.content);
    } else {
      b.Object(o.num, o.dict);
    }
  }
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

// A form object with a 10 by 10 box and resources naming other forms.
Obj FormObj(int num, const std::string& content, const std::string& xobjects = "", const std::string& more = "") {
  return {
      num,
      "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << " + xobjects + " >> " + more + " >>",
      content};
}

std::vector<std::string> Display(FileDocument& doc, RecordingDevice* device, bool useMediaBox = false, int rotate = 0) {
  doc->GetCatalog()->GetPage(1)->Display(device, 72, 72, rotate, useMediaBox, true, true, nullptr, nullptr);
  return device->Lines();
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
  return n;
}

// The lines after the page set-up (AcceptsPage, BeginPage, SetDefaultTransform, UpdateAll and its updates).
std::vector<std::string> AfterSetUp(const std::vector<std::string>& lines) {
  size_t i = 0;
  while (i < lines.size() && lines[i].compare(0, 10, "UpdateFont") != 0) ++i;
  return std::vector<std::string>(lines.begin() + std::min(i + 1, lines.size()), lines.end());
}

TEST(PdfPageDisplayTest, CallOrderAndIsolatedContents) {
  FileDocument doc(Document("", "q 2 0 0 2 0 0 cm 0 0 10 10 re W n q Q Q Q 0 0 5 5 re f"));
  ASSERT_TRUE(doc->IsOk());
  RecordingDevice device;
  const std::vector<std::string> lines = Display(doc, &device);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 11), "AcceptsPage");
  EXPECT_EQ(lines[1], "BeginPage page=1 size=200,100");
  EXPECT_EQ(lines[2], "SetDefaultTransform m=[1 0 0 -1 0 100]");
  EXPECT_EQ(lines[3], "UpdateAll");
  const std::vector<std::string> expected = {
      "SaveState",
      "SaveState",
      "UpdateTransform m=[2 0 0 2 0 0] ctm=[2 0 0 -2 0 100]",
      "ClipToPath ctm=[2 0 0 -2 0 100] path=[M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z]",
      "SaveState",
      "RestoreState ctm=[2 0 0 -2 0 100]",
      "RestoreState ctm=[1 0 0 -1 0 100]",
      // The third Q has nothing to restore: it neither pops the page's state nor reaches the device.
      "FillPath ctm=[1 0 0 -1 0 100] path=[M 0 0 L 5 0 L 5 5 L 0 5 L 0 0 Z]",
      "Flush",
      "RestoreState ctm=[1 0 0 -1 0 100]",
      "EndPage",
  };
  EXPECT_EQ(AfterSetUp(lines), expected);
}

// A page with resources of its own still finds what only its Pages node holds; its own entries come first.
TEST(PdfPageDisplayTest, ResourcesTheAncestorsHoldAreFoundAfterThePagesOwn) {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R /F2 5 0 R >> "
              "/XObject << /X 6 0 R >> >> >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
              "/Resources << /Font << /F2 7 0 R >> >> >>");
  b.Stream(4, "", "BT /F1 10 Tf (a) Tj /F2 10 Tf (b) Tj ET /X Do");
  b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 97 /LastChar 98 /Widths [500 500] >>");
  b.Stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f");
  b.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 97 /LastChar 98 /Widths [700 700] >>");
  b.ClassicXref("/Root 1 0 R");
  FileDocument doc(b.Data());
  ASSERT_TRUE(doc->IsOk());
  RecordingDevice device;
  const std::vector<std::string> lines = Display(doc, &device);
  EXPECT_EQ(Count(lines, "DrawGlyph at=0,0 advance=5,0"), 1);   // F1 from the Pages node
  EXPECT_EQ(Count(lines, "DrawGlyph at=5,0 advance=7,0"), 1);   // F2: the page's own, not the node's
  EXPECT_EQ(Count(lines, "FillPath"), 1);                       // the form from the Pages node
}

// Annotations drawn after the contents: the normal appearance of the current state fitted to Rect through
// the form's BBox and Matrix, hidden and non-printing ones left out, a link's border; the switch turns them
// off.
class PdfAnnotationDisplayTest : public ::testing::Test {
 protected:
  static std::string AnnotatedDocument() {
    PdfFileBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                "/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R << /Subtype /Square /Rect [1 2] >>] >>");
    b.Stream(4, "", "0 0 1 1 re f");
    // A box of 10 by 20 at (5, 5), placed on the rectangle 100..120 by 50..60: scaled by 2 and 0.5.
    b.Object(5, "<< /Type /Annot /Subtype /Square /Rect [120 60 100 50] /F 4 /AP << /N 10 0 R >> >>");
    // States: AS picks /On.
    b.Object(6, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /F 4 /AS /On /AP << /N << /On 11 0 R /Off 12 0 R >> "
                ">> >>");
    b.Object(7, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 6 /AP << /N 10 0 R >> >>");  // hidden
    // Pages are displayed for printing: an annotation without the print flag stays away.
    b.Object(8, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 10 0 R >> >>");
    b.Object(9, "<< /Type /Annot /Subtype /Link /Rect [10 10 30 20] /F 4 /Border [0 0 2] /C [1 0 0] >>");
    b.Stream(10, "/Type /XObject /Subtype /Form /BBox [5 5 15 25]", "5 5 3 3 re f");
    b.Stream(11, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "1 1 7 7 re f");
    b.Stream(12, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "2 2 2 2 re f");
    b.ClassicXref("/Root 1 0 R");
    return b.Data();
  }
};

TEST_F(PdfAnnotationDisplayTest, AppearancesFittedToTheirRectangles) {
  FileDocument doc(AnnotatedDocument());
  ASSERT_TRUE(doc->IsOk());
  RecordingDevice device;
  std::vector<std::string> fills;
  for (const std::string& l : Display(doc, &device)) {
    if (l.rfind("FillPath", 0) == 0 || l.rfind("StrokePath", 0) == 0) fills.push_back(l);
  }
  const std::vector<std::string> expected = {
      "FillPath ctm=[1 0 0 -1 0 100] path=[M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z]",
      "FillPath ctm=[2 0 0 -0.5 90 52.5] path=[M 5 5 L 8 5 L 8 8 L 5 8 L 5 5 Z]",
      "FillPath ctm=[1 0 0 -1 0 100] path=[M 1 1 L 8 1 L 8 8 L 1 8 L 1 1 Z]",
      "StrokePath ctm=[1 0 0 -1 0 100] path=[M 10 10 L 30 10 L 30 20 L 10 20 L 10 10 Z]",
  };
  EXPECT_EQ(fills, expected);
}

TEST_F(PdfAnnotationDisplayTest, SwitchOffLeavesThePageWithoutAnnotations) {
  testsupport::ScopedSettings settings("draw-annotations no\n");
  FileDocument doc(AnnotatedDocument());
  RecordingDevice device;
  const std::vector<std::string> lines = Display(doc, &device);
  EXPECT_EQ(Count(lines, "FillPath"), 1);
  EXPECT_EQ(Count(lines, "StrokePath"), 0);
}

// A page whose one annotation (object 5) is the widget given, in a form with a Helvetica (widths a 500, b 600)
// as F1; displayed, with the lines of its glyphs cut before " advance".
std::vector<std::string> DisplayField(const std::string& widgetEntries, const char* needAppearances,
                                      std::string* glyphs) {
  PdfFileBuilder b;
  b.Object(1, std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /NeedAppearances ") +
                  needAppearances + " /DR << /Font << /F1 6 0 R >> >> >> >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Annots [5 0 R] >>");
  b.Stream(4, "", "");
  b.Object(5, "<< /Type /Annot /Subtype /Widget /F 4 " + widgetEntries + " >>");
  b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 97 /LastChar 98 /Widths [500 600] >>");
  b.ClassicXref("/Root 1 0 R");
  FileDocument doc(b.Data());
  EXPECT_TRUE(doc->IsOk());
  RecordingDevice device;
  std::vector<std::string> lines = Display(doc, &device);
  glyphs->clear();
  for (const std::string& l : lines) {
    if (l.rfind("DrawGlyph", 0) == 0) *glyphs += l.substr(0, l.find(" advance")) + "\n";
  }
  return lines;
}

// A text field without an appearance shows its value only when the form asks for generated appearances: in its
// DA font and size, placed by its quadding (right: the width less the border and 2 less the text's width).
TEST(PdfPageDisplayTest, FormFieldAppearancesAreMadeWhenTheFormAsksForThem) {
  for (const char* need : {"true", "false"}) {
    std::string glyphs;
    DisplayField("/FT /Tx /T (a) /V (ab) /Q 2 /DA (/F1 10 Tf 0 g) /Rect [10 20 110 40]", need, &glyphs);
    // In the field's own space: x = 100 - 1 - 2 - 11 = 86, y = 0.5 x 20 - 0.4 x 10 = 6.
    EXPECT_EQ(glyphs, std::string(need) == "true" ? "DrawGlyph at=86,6\nDrawGlyph at=91,6\n" : "") << need;
  }
}

// A NUL byte in a field's default appearance is white space like any other: the appearance is made (the
// tokenizer once stopped advancing on it and never returned).
TEST(PdfPageDisplayTest, ANulInTheDefaultAppearanceSeparatesTokensQuickly) {
  std::string glyphs;
  DisplayField("/FT /Tx /T (a) /V (ab) /DA (/F1 10 Tf\\000 0 g\\0000) /Rect [10 20 110 40]", "true", &glyphs);
  EXPECT_EQ(glyphs, "DrawGlyph at=3,6\nDrawGlyph at=8,6\n");
}

// A list box shows its options from the top index, the selected one on a bar.
TEST(PdfPageDisplayTest, ListBoxAppearanceMarksTheSelectedOption) {
  std::string glyphs;
  const std::vector<std::string> lines = DisplayField(
      "/FT /Ch /T (l) /Opt [(a) [(x) (b)] (ab)] /V [(b)] /TI 1 /DA (/F1 10 Tf 0 g) /Rect [10 20 110 60]", "true",
      &glyphs);
  // From the second option: lines 11 apart from 40 - 11 = 29, x = 1 + 2.
  EXPECT_EQ(glyphs, "DrawGlyph at=3,29\nDrawGlyph at=3,18\nDrawGlyph at=8,18\n");
  EXPECT_EQ(Count(lines, "FillPath"), 1);  // the bar under the selected option
}

TEST(PdfPageDisplayTest, PagesWithoutDrawableContents) {
  {
    // No Contents: only a flush.
    PdfFileBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
    b.ClassicXref("/Root 1 0 R");
    FileDocument doc(b.Data());
    RecordingDevice device;
    EXPECT_EQ(AfterSetUp(Display(doc, &device)), (std::vector<std::string>{"Flush", "EndPage"}));
  }
  {
    // A contents array with an element that is not a stream draws nothing.
    FileDocument doc(Document("", "0 0 5 5 re f", {{5, "[4 0 R 12]", "", false}}, "/Contents 5 0 R"));
    ASSERT_TRUE(doc->IsOk());
    RecordingDevice device;
    EXPECT_EQ(AfterSetUp(Display(doc, &device)),
              (std::vector<std::string>{"SaveState", "RestoreState ctm=[1 0 0 -1 0 100]", "EndPage"}));
  }
  {
    // A device that refuses the page hears nothing more.
    FileDocument doc(Document("", "0 0 5 5 re f"));
    RecordingDevice device;
    device.acceptPage = false;
    EXPECT_EQ(Display(doc, &device).size(), 1u);
  }
}

TEST(PdfPageDisplayTest, CropBoxAndRotation) {
  FileDocument doc(Document("/CropBox [10 10 50 60] /Rotate 90", "0 0 5 5 re f"));
  ASSERT_TRUE(doc->IsOk());
  {
    // Over the crop box the box itself crops: no separate clip.
    RecordingDevice device;
    const std::vector<std::string> lines = Display(doc, &device, false, 270);
    EXPECT_EQ(lines[1], "BeginPage page=1 size=40,50");
    EXPECT_EQ(lines[2], "SetDefaultTransform m=[1 0 0 -1 -10 60]");
    EXPECT_EQ(Count(lines, "ClipToPath"), 0);
  }
  {
    // Over the media box the crop box is a clip, and the page's 90 degrees apply.
    RecordingDevice device;
    const std::vector<std::string> lines = Display(doc, &device, true, 0);
    EXPECT_EQ(lines[1], "BeginPage page=1 size=100,200");
    EXPECT_EQ(Count(lines, "ClipToPath ctm=[0 1 1 0 0 0] path=[M 10 10 L 50 10 L 50 60 L 10 60 L 10 10 Z]"), 1);
  }
}

TEST(PdfPageDisplayTest, SelfReferencingFormsEnd) {
  FileDocument doc(Document("/Resources << /XObject << /A 5 0 R /Self 7 0 R >> >>", "/A Do /Self Do",
                            {FormObj(5, "0 0 1 1 re f /B Do", "/B 6 0 R"), FormObj(6, "0 0 2 2 re f /A Do", "/A 5 0 R"),
                             FormObj(7, "0 0 3 3 re f /Self Do /Self Do", "/Self 7 0 R")}));
  ASSERT_TRUE(doc->IsOk());
  RecordingDevice device;
  const std::vector<std::string> lines = Display(doc, &device);
  // A, B inside it (A again is refused), then Self once.
  EXPECT_EQ(Count(lines, "FillPath"), 3);
  EXPECT_EQ(Count(lines, "SaveState"), Count(lines, "RestoreState"));
  EXPECT_EQ(lines.back(), "EndPage");
}

TEST(PdfPageDisplayTest, FormNestingLimits) {
  // A chain of forms 5, 6, ... each painting and then drawing the next one.
  auto chain = [](int length, const std::string& last) {
    std::vector<Obj> objects;
    for (int i = 0; i < length; ++i) {
      const int num = 5 + i;
      if (i + 1 < length) {
        objects.push_back(FormObj(num, "0 0 1 1 re f /N Do", "/N " + std::to_string(num + 1) + " 0 R"));
      } else {
        objects.push_back(FormObj(num, last, "", "/ExtGState << /M 200 0 R >>"));
      }
    }
    objects.push_back({200, "<< /SMask << /G 201 0 R >> >>", "", false});
    objects.push_back({201, "/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>", ""});
    return Document("/Resources << /XObject << /N 5 0 R >> >>", "/N Do", objects);
  };
  {
    // The 101st nested form still draws; deeper ones are skipped.
    FileDocument doc(chain(110, "0 0 1 1 re f"));
    ASSERT_TRUE(doc->IsOk());
    RecordingDevice device;
    EXPECT_EQ(Count(Display(doc, &device), "FillPath"), 101);
  }
  // A soft mask inside 20 nested forms is drawn, inside 21 it is not.
  for (const auto& [depth, masks] : {std::pair{20, 1}, std::pair{21, 0}}) {
    FileDocument doc(chain(depth, "/M gs"));
    RecordingDevice device;
    EXPECT_EQ(Count(Display(doc, &device), "SetSoftMask"), masks) << depth;
  }
}

TEST(PdfPageDisplayTest, FormsThatMultiplyAreBounded) {
  // Each of 40 forms draws the next twice: 2^40 drawings without a bound.
  std::vector<Obj> objects;
  for (int i = 0; i < 40; ++i) {
    objects.push_back(FormObj(5 + i, "0 0 1 1 re n /N Do /N Do", "/N " + std::to_string(6 + i) + " 0 R"));
  }
  objects.push_back(FormObj(45, "0 0 1 1 re f"));
  FileDocument doc(Document("/Resources << /XObject << /N 5 0 R >> >>", "/N Do", objects));
  ASSERT_TRUE(doc->IsOk());
  PdfPage* page = doc->GetCatalog()->GetPage(1);
  RecordingDevice device;
  const PdfRect box{0, 0, 200, 100};
  {
    TestInterpreter interpreter(doc.get(), &device, 1, page->GetAttributes()->GetResources(), 72, 72, &box, nullptr, 0,
                                nullptr, nullptr);
    interpreter.SetNestedOperatorLimit(10000);
    PdfValue contents;
    page->GetContents()->Resolve(doc->GetXref(), &contents, 0);
    interpreter.RunPageContents(&contents);
  }
  // The work stops soon after the limit: each drawing runs at least 2 operators.
  EXPECT_LT(Count(device.Lines(), "SaveState"), 10000 / 2);
  EXPECT_EQ(Count(device.Lines(), "SaveState"), Count(device.Lines(), "RestoreState"));
  EXPECT_EQ(device.Lines().back(), "EndPage");
}

TEST(PdfPageDisplayTest, FormsByReference) {
  FileDocument doc(Document("/Resources << /XObject << /A 5 0 R >> >>", "/A Do", {FormObj(5, "0 0 1 1 re f")}));
  RecordingDevice device;
  device.formsByReference = true;
  const std::vector<std::string> lines = Display(doc, &device);
  EXPECT_EQ(Count(lines, "DrawFormByReference ref=5,0"), 1);
  EXPECT_EQ(Count(lines, "FillPath"), 0);
}

}  // namespace

TEST(PdfPageDisplayTest, DocumentOptionalContentHidesGroupsThatAreOff) {
  // Group 5 is on, group 6 is off by the default configuration; an OCMD over both with /AllOff.
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] >> >> >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Properties "
           "<< /On 5 0 R /Off 6 0 R /None 7 0 R >> /XObject << /F 8 0 R >> >> >>");
  b.Stream(4, "",
           "/OC /On BDC 0 0 1 1 re f EMC "
           "/OC /Off BDC 0 0 2 2 re f /OC /On BDC 0 0 3 3 re f EMC EMC "
           "/OC /None BDC 0 0 4 4 re f EMC /F Do");
  b.Object(5, "<< /Type /OCG /Name (on) >>");
  b.Object(6, "<< /Type /OCG /Name (off) >>");
  b.Object(7, "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOff >>");
  b.Stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 6 0 R", "0 0 5 5 re f");
  b.ClassicXref("/Root 1 0 R");
  FileDocument doc(b.Data());
  ASSERT_TRUE(doc->IsOk());
  RecordingDevice device;
  const std::vector<std::string> lines = Display(doc, &device);
  // Only the first rectangle shows: the nested visible group stays hidden, the OCMD is not all off, and the
  // form belongs to the hidden group.
  EXPECT_EQ(Count(lines, "FillPath"), 1);
  EXPECT_EQ(lines.back(), "EndPage");
}
