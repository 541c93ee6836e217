// Marked content and compatibility sections: optional-content visibility (nested, and closed where a form
// ends), replacement text, and form XObjects drawn from resources written in the test.
#include <gtest/gtest.h>

#include <string>

#include "InterpreterHarness.h"
#include "engine/content/PdfResourceScope.h"

namespace {

// Property lists: /On and /Off decide through the test interpreter's seam; /Undecided leaves it alone.
const std::string kProperties =
    "/Properties << /On << /Visible true >> /Off << /Visible false >> /Undecided << /Type /OCG >> >>";

std::string Resources(const std::string& more = "") { return "<< " + kProperties + " " + more + " >>"; }

const std::string kFilled = Fill(kSquare);
constexpr const char* kPaint = " 0 0 10 10 re f ";

TEST(PdfMarkedContentTest, OptionalContentHidesPaintingButNotClipping) {
  const struct {
    std::string content;
    std::string expected;
  } cases[] = {
      {std::string("/OC /Off BDC") + kPaint + "0 0 10 10 re W f EMC" + kPaint, Clip(kSquare) + kFilled},
      {std::string("/OC /On BDC") + kPaint + "EMC", kFilled},
      // Nested: a visible group inside a hidden one stays hidden; the outer end brings the content back.
      {std::string("/OC /Off BDC /OC /On BDC") + kPaint + "EMC" + kPaint + "EMC" + kPaint, kFilled},
      // A hidden group inside a visible one hides, and its end gives the visible state back.
      {std::string("/OC /On BDC /OC /Off BDC") + kPaint + "EMC" + kPaint + "EMC", kFilled},
      // Other marked content inside hidden content does not change it.
      {std::string("/OC /Off BDC /Span BMC /X << /A 1 >> BDC") + kPaint + "EMC EMC" + kPaint + "EMC" + kPaint,
       kFilled},
      // Undecided groups and unknown property names leave the visibility as it was.
      {std::string("/OC /Undecided BDC") + kPaint + "EMC /OC /Missing BDC" + kPaint + "EMC", kFilled + kFilled},
      // With one operand OC is plain marked content.
      {std::string("/OC BMC") + kPaint + "EMC", kFilled},
      // A stray EMC and a second EMC are ignored; marked points change nothing.
      {std::string("EMC /OC /Off BDC EMC EMC /P MP /P /Off DP") + kPaint, kFilled},
  };
  ExpectTraces(cases, Resources());
}

TEST(PdfMarkedContentTest, CompatibilitySections) {
  InterpreterHarness h;
  // EX without BX stays at depth 0, so the unknown operator after it is reported; either way it is ignored.
  EXPECT_EQ(h.Run("EX BX BX foo EX bar EX baz 2 w"), "UpdateLineWidth width=2\n");
}

TEST(PdfMarkedContentTest, ActualText) {
  const struct {
    const char* content;
    std::string expected;
  } cases[] = {
      {"/Span << /ActualText (A\\351) >> BDC EMC", "BeginActualText text=[41 e9]\nEndActualText\n"},
      {"/Span << /ActualText <FEFF00410042> >> BDC EMC", "BeginActualText text=[41 42]\nEndActualText\n"},
      {"/Span << /ActualText <FEFF> >> BDC EMC", "BeginActualText text=[]\nEndActualText\n"},
      // Given by a property-list name, or not a string: plain marked content.
      {"/Span /On BDC EMC /Span << /ActualText 5 >> BDC EMC /P << /ActualText (x) >> BDC EMC", ""},
  };
  ExpectTraces(cases, Resources());
  // Replacement text left open by the page is ended before the page is.
  InterpreterHarness h(Resources());
  h.Run("/Span << /ActualText (x) >> BDC");
  EXPECT_EQ(h.Finish(), "EndActualText\nEndPage\n");
}

// A form XObject written in line in the resources.
std::string Form(const std::string& name, const std::string& entries, const std::string& content) {
  return "/" + name + " << /Subtype /Form " + entries + " /Length " + std::to_string(content.size()) +
         " >> stream\n" + content + "\nendstream ";
}

TEST(PdfMarkedContentTest, MarkedContentAFormLeavesOpenIsClosedAtItsEnd) {
  const std::string resources = Resources(
      "/XObject << " + Form("Hide", "/BBox [0 0 100 100]", "/OC /Off BDC") +
      Form("Text", "/BBox [0 0 100 100]", "/Span << /ActualText (x) >> BDC") +
      Form("Closes", "/BBox [0 0 100 100]", "EMC EMC") + " >>");
  InterpreterHarness h(resources);
  const std::string trace = h.Run(std::string("/Hide Do") + kPaint + "/OC /Off BDC /Closes Do" + kPaint);
  // The form's hidden group ends with the form; the form cannot close the page's.
  EXPECT_EQ(trace.find(kFilled), trace.rfind(kFilled));
  EXPECT_NE(trace.find(kFilled), std::string::npos);
  h.Run("EMC");
  EXPECT_EQ(h.Run("/Text Do"),
            "SaveState\n"
            "UpdateTransform m=[1 0 0 1 0 0] ctm=[1 0 0 -1 0 100]\n"
            "ClipToPath ctm=[1 0 0 -1 0 100] path=[M 0 0 L 100 0 L 100 100 L 0 100 L 0 0 Z]\n"
            "BeginActualText text=[78]\n"
            "EndActualText\n"
            "RestoreState ctm=[1 0 0 -1 0 100]\n");
}

TEST(PdfMarkedContentTest, FormXObjects) {
  const std::string resources = Resources(
      "/XObject << " +
      Form("Plain", "/BBox [0 0 20 30] /Matrix [2 0 0 2 1 1]", "0 0 10 10 re f") +
      Form("Group",
           "/BBox [0 0 20 30] /Group << /S /Transparency /CS /DeviceRGB /K true >>",
           "/GS1 gs 0 0 10 10 re f") +
      Form("NotGroup", "/BBox [0 0 20 30] /Group << /S /Other >>", "") +
      Form("NoBox", "", "0 0 10 10 re f") +
      Form("Hidden", "/BBox [0 0 20 30] /OC << /Visible false >>", "0 0 10 10 re f") +
      Form("Unbalanced", "/BBox [0 0 20 30]", "q q 3 w 2 0 0 2 0 0 cm Q Q Q Q") +
      Form("Odd", "/BBox [0 0 20 30] /FormType 2 /Matrix [2 /x] /Resources 7", "") +
      "/PS << /Subtype /PS /Length 0 >> stream\n\nendstream "
      "/Strange << /Subtype /Strange /Length 0 >> stream\n\nendstream "
      "/NoSubtype << /Length 0 >> stream\n\nendstream "
      "/NotStream 5 >>"
      "/ExtGState << /GS1 << /ca 0.5 /BM /Screen >> >>");
  const std::string box20 = "path=[M 0 0 L 20 0 L 20 30 L 0 30 L 0 0 Z]\n";
  const struct {
    const char* content;
    std::string expected;
  } cases[] = {
      {"/Plain Do", "SaveState\n"
                    "UpdateTransform m=[2 0 0 2 1 1] ctm=[2 0 0 -2 1 99]\n"
                    "ClipToPath ctm=[2 0 0 -2 1 99] " + box20 +
                    "FillPath ctm=[2 0 0 -2 1 99] path=[" + kSquare + "]\n"
                    "RestoreState ctm=[1 0 0 -1 0 100]\n"},
      // A group's content starts from normal blending and full opacity; the group is painted afterwards.
      {"/GS1 gs /Group Do", "UpdateBlendMode mode=2\n"
                            "UpdateFillOpacity opacity=0.5\n"
                            "SaveState\n"
                            "UpdateTransform m=[1 0 0 1 0 0] ctm=[1 0 0 -1 0 100]\n"
                            "ClipToPath ctm=[1 0 0 -1 0 100] " + box20 +
                            "UpdateBlendMode mode=0\n"
                            "UpdateFillOpacity opacity=1\n"
                            "ClearSoftMask\n"
                            "BeginTransparencyGroup bbox=[0 0 20 30] space=DeviceRGB isolated=0 knockout=1 "
                            "softmask=0\n"
                            "UpdateBlendMode mode=2\n"
                            "UpdateFillOpacity opacity=0.5\n" +
                            kFilled +
                            "EndTransparencyGroup\n"
                            "RestoreState ctm=[1 0 0 -1 0 100]\n"
                            "PaintTransparencyGroup bbox=[0 0 20 30]\n"},
      {"/NotGroup Do", "SaveState\n"
                       "UpdateTransform m=[1 0 0 1 0 0] ctm=[1 0 0 -1 0 100]\n"
                       "ClipToPath ctm=[1 0 0 -1 0 100] " + box20 +
                       "RestoreState ctm=[1 0 0 -1 0 100]\n"},
      // Matrix elements that are not numbers keep the identity's; FormType 2 is tolerated.
      {"/Odd Do", "SaveState\n"
                  "UpdateTransform m=[2 0 0 1 0 0] ctm=[2 0 0 -1 0 100]\n"
                  "ClipToPath ctm=[2 0 0 -1 0 100] " + box20 +
                  "RestoreState ctm=[1 0 0 -1 0 100]\n"},
      // Without a bounding box, hidden, or not a drawable XObject: nothing.
      {"/NoBox Do /Hidden Do /Strange Do /NoSubtype Do /NotStream Do /Missing Do", ""},
      {"/PS Do", "PassPostScriptXObject level1=0\n"},
      // More saves than restores inside a form leave the page's state as it was.
      {"/Unbalanced Do 0 0 10 10 re f", "SaveState\n"
                                        "UpdateTransform m=[1 0 0 1 0 0] ctm=[1 0 0 -1 0 100]\n"
                                        "ClipToPath ctm=[1 0 0 -1 0 100] " + box20 +
                                        "SaveState\n"
                                        "SaveState\n"
                                        "UpdateLineWidth width=3\n"
                                        "UpdateTransform m=[2 0 0 2 0 0] ctm=[2 0 0 -2 0 100]\n"
                                        "RestoreState ctm=[1 0 0 -1 0 100]\n"
                                        "RestoreState ctm=[1 0 0 -1 0 100]\n"
                                        "RestoreState ctm=[1 0 0 -1 0 100]\n" +
                                        kFilled},
      // Content hidden by marked content does not draw forms.
      {"/OC /Off BDC /Plain Do EMC", ""},
  };
  for (const auto& c : cases) {
    InterpreterHarness h(resources);
    EXPECT_EQ(h.Run(c.content), c.expected) << c.content;
    EXPECT_EQ(h.interpreter()->GetFormDepth(), 0);
    EXPECT_EQ(h.state()->lineWidth, 1);
  }
}

TEST(PdfMarkedContentTest, HiddenFormsStillRunForCharacterCounts) {
  const std::string resources = Resources("/XObject << " +
                                          Form("Hidden", "/BBox [0 0 20 30] /OC << /Visible false >>",
                                               "0 0 10 10 re f 2 w") +
                                          " >>");
  InterpreterHarness h(resources, false);
  h.device().charCounts = true;
  h.Start();
  const std::string trace = h.Run("/Hidden Do" + std::string(kPaint));
  // The form runs but paints nothing; the visibility comes back after it.
  EXPECT_EQ(trace, "SaveState\n"
                   "UpdateTransform m=[1 0 0 1 0 0] ctm=[1 0 0 -1 0 100]\n"
                   "ClipToPath ctm=[1 0 0 -1 0 100] path=[M 0 0 L 20 0 L 20 30 L 0 30 L 0 0 Z]\n"
                   "UpdateLineWidth width=2\n"
                   "RestoreState ctm=[1 0 0 -1 0 100]\n" +
                       kFilled);
}

TEST(PdfMarkedContentTest, FormsByReferenceNeedAReference) {
  const std::string resources = Resources("/XObject << " + Form("Plain", "/BBox [0 0 20 30]", "") + " >>");
  InterpreterHarness h(resources, false);
  h.device().formsByReference = true;
  h.Start();
  // A form written in line has no reference to hand over, so it is drawn.
  EXPECT_EQ(h.Run("/Plain Do"), "SaveState\n"
                                "UpdateTransform m=[1 0 0 1 0 0] ctm=[1 0 0 -1 0 100]\n"
                                "ClipToPath ctm=[1 0 0 -1 0 100] path=[M 0 0 L 20 0 L 20 30 L 0 30 L 0 0 Z]\n"
                                "RestoreState ctm=[1 0 0 -1 0 100]\n");
}

}  // namespace

namespace {

TEST(PdfMarkedContentTest, DirectFormDrawingsAreCountedAndNotReentered) {
  // As a pattern cell or an annotation appearance is drawn: DrawForm itself, not through Do.
  const std::string resources =
      "<< /XObject << " + Form("Self", "/BBox [0 0 20 30]", "0 0 10 10 re f /Self Do") + " >> >>";
  InterpreterHarness h(resources);
  PdfValue form;
  ASSERT_TRUE(h.interpreter()->GetResources()->LookupXObject("Self", &form));
  const double matrix[6] = {1, 0, 0, 1, 0, 0};
  const double bbox[4] = {0, 0, 20, 30};
  h.device().Clear();
  h.interpreter()->DrawForm(&form, nullptr, matrix, bbox, false, false, nullptr, false, false, false, nullptr,
                            nullptr);
  // The form's own Do of itself is refused.
  EXPECT_EQ(h.device().Text(), "SaveState\n"
                               "UpdateTransform m=[1 0 0 1 0 0] ctm=[1 0 0 -1 0 100]\n"
                               "ClipToPath ctm=[1 0 0 -1 0 100] path=[M 0 0 L 20 0 L 20 30 L 0 30 L 0 0 Z]\n" +
                                   kFilled + "RestoreState ctm=[1 0 0 -1 0 100]\n");
  EXPECT_EQ(h.interpreter()->GetFormDepth(), 0);
}

}  // namespace
