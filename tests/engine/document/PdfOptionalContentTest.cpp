// Optional content: groups and their default states, membership dictionaries under every policy, visibility
// expressions (including deep, cyclic and shared ones), and the display-order tree.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CatalogFixture.h"
#include "engine/document/PdfOptionalContent.h"
#include "engine/document/PdfOutline.h"

using pdftest::CatalogDocument;
using pdftest::FileDocument;
using pdftest::ParseValue;
using pdftest::Utf8;

namespace {

using Objects = std::vector<std::pair<int, std::string>>;

// Groups G1 to G4 as objects 10 to 13.
Objects Groups() {
  return {{10, "<< /Type /OCG /Name (G1) >>"},
          {11, "<< /Type /OCG /Name (G2) >>"},
          {12, "<< /Type /OCG /Name (G3) >>"},
          {13, "<< /Type /OCG /Name (G4) >>"}};
}

// A document with groups G1 to G4, of which G1 and G3 are off, plus the objects given; D carries the extra
// entries given.
std::string Layers(const Objects& extra = {}, const std::string& configEntries = "") {
  Objects objects = Groups();
  objects.insert(objects.end(), extra.begin(), extra.end());
  return CatalogDocument("/OCProperties << /OCGs [10 0 R 11 0 R 12 0 R 13 0 R] /D << /OFF [10 0 R 12 0 R] " +
                             configEntries + " >> >>",
                         objects);
}

std::string Name(const PdfOptionalContentGroup* g) { return Utf8(g->GetName(), g->GetNameLength()); }

// The display tree as text: a group by its name, a label in quotes, an unlabelled level as _, kids in braces.
std::string Render(const PdfOcDisplayNode* node) {
  std::string out;
  if (node->group) {
    out = Utf8(node->name, node->nameLength);
  } else if (node->name) {
    out += '\'';
    out += Utf8(node->name, node->nameLength);
    out += '\'';
  } else {
    out += '_';
  }
  if (node->kids.GetCount() == 0) return out;
  out += "{";
  for (int32_t i = 0; i < node->kids.GetCount(); ++i) {
    if (i) out += ' ';
    out += Render(node->kids.Get(i));
  }
  return out + "}";
}

int32_t CountNodes(const PdfOcDisplayNode* node) {
  int32_t n = 1;
  for (int32_t i = 0; i < node->kids.GetCount(); ++i) n += CountNodes(node->kids.Get(i));
  return n;
}

// Evaluates a value given as text (a reference stays a reference): "hidden", "shown" or "caller".
std::string Visibility(PdfDocument* doc, const std::string& text) {
  PdfValue value = ParseValue(text, doc->GetXref());
  bool visible = false;
  if (!doc->GetOptionalContent()->EvaluateVisibility(&value, &visible)) return "caller";
  return visible ? "shown" : "hidden";
}

TEST(PdfOptionalContentTest, GroupsTakeTheirNamesUsageAndDefaultStates) {
  FileDocument doc(CatalogDocument(
      "/OCProperties << /OCGs [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 99 0 R 5 10 0 R] "
      "/D << /BaseState /OFF /ON [11 0 R] /OFF [10 0 R 13 0 R 15 0 R 7] >> >>",
      {{10, "<< /Type /OCG /Name (Plan) >>"},
       {11, "<< /Type /OCG /Name <FEFF004C00E420AC> /Usage << /View << /ViewState /ON >> "
            "/Print << /PrintState /OFF >> >> >>"},
       {12, "<< /Type /OCG /Name 16 0 R /Usage << /View << /ViewState /Maybe >> /Print << /PrintState 1 >> >> >>"},
       {13, "<< /Type /OCG >>"},                // no name: no group
       {14, "[/Name (array)]"},                 // not a dictionary: no group
       {15, "<< /Type /OCMD /OCGs [10 0 R] >>"},  // in OFF but no group
       {16, "(By reference)"}}));
  ASSERT_TRUE(doc->IsOk());
  PdfOptionalContent* oc = doc->GetOptionalContent();
  ASSERT_NE(oc, nullptr);
  // 10 0 R listed twice makes two groups; the first is the one found.
  ASSERT_EQ(oc->GetGroupCount(), 4);
  EXPECT_EQ(Name(oc->GetGroup(0)), "Plan");
  EXPECT_EQ(Name(oc->GetGroup(1)), "L\xc3\xa4\xe2\x82\xac");
  EXPECT_EQ(Name(oc->GetGroup(2)), "By reference");
  EXPECT_EQ(oc->FindGroup(PdfRef{10, 0}), oc->GetGroup(0));
  EXPECT_EQ(oc->FindGroup(PdfRef{10, 1}), nullptr);
  EXPECT_EQ(oc->FindGroup(PdfRef{13, 0}), nullptr);
  // OFF turns groups off; BaseState and ON are not read.
  EXPECT_FALSE(oc->GetGroup(0)->IsOn());
  EXPECT_TRUE(oc->GetGroup(1)->IsOn());
  EXPECT_TRUE(oc->GetGroup(2)->IsOn());
  EXPECT_TRUE(oc->GetGroup(3)->IsOn());  // the duplicate of 10 0 R: OFF reached only the first
  EXPECT_EQ(oc->GetGroup(0)->GetViewState(), PdfOptionalContentGroup::kUsageUnset);
  EXPECT_EQ(oc->GetGroup(1)->GetViewState(), PdfOptionalContentGroup::kUsageOn);
  EXPECT_EQ(oc->GetGroup(1)->GetPrintState(), PdfOptionalContentGroup::kUsageOff);
  EXPECT_EQ(oc->GetGroup(2)->GetViewState(), PdfOptionalContentGroup::kUsageOff);
  EXPECT_EQ(oc->GetGroup(2)->GetPrintState(), PdfOptionalContentGroup::kUsageUnset);
  EXPECT_EQ(Visibility(doc.get(), "10 0 R"), "hidden");
  EXPECT_EQ(Visibility(doc.get(), "11 0 R"), "shown");
}

TEST(PdfOptionalContentTest, DocumentsWithoutUsablePropertiesKnowNoGroups) {
  const char* properties[] = {
      "",                                                  // none
      "/OCProperties [10 0 R]",                            // not a dictionary
      "/OCProperties << /OCGs 10 0 R /D << /OFF [10 0 R] >> >>",  // OCGs not an array
  };
  for (const char* p : properties) {
    FileDocument doc(CatalogDocument(p, Groups()));
    ASSERT_TRUE(doc->IsOk()) << p;
    PdfOptionalContent* oc = doc->GetOptionalContent();
    EXPECT_EQ(oc->GetGroupCount(), 0) << p;
    ASSERT_NE(oc->GetDisplayRoot(), nullptr);
    EXPECT_EQ(Render(oc->GetDisplayRoot()), "_") << p;
    // A group reference is then resolved as a membership dictionary, which it is not: the caller decides.
    EXPECT_EQ(Visibility(doc.get(), "10 0 R"), "caller") << p;
    EXPECT_EQ(Visibility(doc.get(), "null"), "caller") << p;
    EXPECT_EQ(Visibility(doc.get(), "<< /Type /OCMD /OCGs [10 0 R] /P /AllOff >>"), "shown") << p;
  }
  // The document opened quickly builds the same state.
  FileDocument quick(Layers(), PdfDocument::kOpenQuick);
  EXPECT_EQ(quick->GetOptionalContent()->GetGroupCount(), 4);
  EXPECT_EQ(quick->GetOutline()->GetItemCount(), 0);
}

TEST(PdfOptionalContentTest, MembershipDictionariesFollowTheirPolicy) {
  FileDocument doc(Layers({{20, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>"},
                           {21, "[/Not 11 0 R]"},
                           {22, "<< /Type /OCMD /OCGs 23 0 R /P /AnyOff >>"},
                           {23, "[11 0 R 13 0 R]"}}));
  ASSERT_TRUE(doc->IsOk());
  // G1 and G3 are off, G2 and G4 on.
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] >>", "shown"},  // AnyOn by default
      {"<< /Type /OCMD /OCGs [10 0 R 12 0 R] /P /AnyOn >>", "hidden"},
      {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /Bogus >>", "shown"},  // an unknown policy is AnyOn
      {"<< /Type /OCMD /OCGs [11 0 R 13 0 R] /P /AllOn >>", "shown"},
      {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>", "hidden"},
      {"<< /Type /OCMD /OCGs [11 0 R 13 0 R] /P /AnyOff >>", "hidden"},
      {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AnyOff >>", "shown"},
      {"<< /Type /OCMD /OCGs [10 0 R 12 0 R] /P /AllOff >>", "shown"},
      {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOff >>", "hidden"},
      // One group, as a reference or as a one-element array, gives the same answers.
      {"<< /Type /OCMD /OCGs 10 0 R /P /AnyOff >>", "shown"},
      {"<< /Type /OCMD /OCGs [10 0 R] /P /AnyOff >>", "shown"},
      {"<< /Type /OCMD /OCGs 11 0 R /P /AllOff >>", "hidden"},
      {"<< /Type /OCMD /OCGs 10 0 R /P /AllOn >>", "hidden"},
      // OCGs naming no known group, or none at all, shows the content under every policy.
      {"<< /Type /OCMD /OCGs [99 0 R 5 (x)] /P /AllOn >>", "shown"},
      {"<< /Type /OCMD /OCGs [99 0 R] /P /AnyOn >>", "shown"},
      {"<< /Type /OCMD /OCGs 99 0 R /P /AllOff >>", "shown"},
      {"<< /Type /OCMD /P /AnyOn >>", "shown"},
      {"<< /Type /OCMD /OCGs 23 0 R /P /AllOn >>", "shown"},  // an array by reference
      // A visibility expression decides before P and OCGs; one that is not an array does not.
      {"<< /Type /OCMD /VE [/Not 10 0 R] /OCGs [10 0 R] /P /AllOn >>", "shown"},
      {"<< /Type /OCMD /VE 21 0 R /OCGs [11 0 R] >>", "hidden"},
      {"<< /Type /OCMD /VE /Not /OCGs [10 0 R] >>", "hidden"},
      // By reference, twice: the remembered answer is the same.
      {"20 0 R", "hidden"},
      {"20 0 R", "hidden"},
      {"22 0 R", "hidden"},
      {"11 0 R", "shown"},
      // Neither a group nor a membership dictionary.
      {"<< /Type /OCG /Name (G9) >>", "caller"},
      {"<< /OCGs [10 0 R] >>", "caller"},
      {"<< /Type 24 0 R /OCGs [10 0 R] >>", "caller"},
      {"21 0 R", "caller"},
      {"99 0 R", "caller"},
      {"/OC", "caller"},
      {"null", "caller"},
  };
  for (const Case& c : cases) EXPECT_EQ(Visibility(doc.get(), c.value), c.expected) << c.value;
}

TEST(PdfOptionalContentTest, VisibilityExpressions) {
  FileDocument doc(Layers({{20, "[/Not 11 0 R]"}, {21, "[/Or 10 0 R 20 0 R]"}, {22, "/And"}}));
  ASSERT_TRUE(doc->IsOk());
  PdfOptionalContent* oc = doc->GetOptionalContent();
  struct Case {
    const char* expression;
    bool visible;
  } cases[] = {
      {"[/Not 10 0 R]", true},
      {"[/Not 11 0 R]", false},
      {"[/And]", true},
      {"[/Or]", false},
      {"[/And 11 0 R 13 0 R]", true},
      {"[/And 11 0 R 10 0 R]", false},
      {"[/Or 10 0 R 12 0 R]", false},
      {"[/Or 10 0 R [/Not 12 0 R]]", true},
      {"[/And [/Or 10 0 R 11 0 R] [/Not [/And 12 0 R 13 0 R]]]", true},
      {"[/And 20 0 R]", false},  // operands by reference
      {"[/Or 21 0 R 12 0 R]", false},
      {"[22 0 R 11 0 R]", true},  // the operator resolved from a reference: /And
      {"11 0 R", true},           // a bare group
      // Malformed parts count as visible.
      {"[/Not 10 0 R 11 0 R]", true},
      {"[/Not]", true},
      {"[/Xor 10 0 R]", true},
      {"[10 0 R]", true},
      {"[]", true},
      {"(text)", true},
      {"[/And 11 0 R 99 0 R]", true},  // an unknown reference is not an expression
      {"[/And 11 0 R [/Or 5]]", true},  // a malformed operand counts as visible
      {"[/And 11 0 R [/Or]]", false},
  };
  for (const Case& c : cases) {
    PdfValue value = ParseValue(c.expression, doc->GetXref());
    EXPECT_EQ(oc->EvaluateExpression(&value, 0), c.visible) << c.expression;
  }
}

TEST(PdfOptionalContentTest, NestingBeyondFiftyLevelsCountsAsVisible) {
  FileDocument doc(Layers());
  ASSERT_TRUE(doc->IsOk());
  PdfOptionalContent* oc = doc->GetOptionalContent();
  // n Nots around G1 (off): G1 sits at depth n. Up to depth 50 the Nots count; at 51 and beyond the innermost
  // evaluated level answers visible and the 51 Nots above it hide the content.
  auto nots = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "[/Not ";
    s += "10 0 R";
    for (int i = 0; i < n; ++i) s += "]";
    return s;
  };
  struct Case {
    int depth;
    bool visible;
  } cases[] = {{49, true}, {50, false}, {51, false}, {60, false}, {200, false}};
  for (const Case& c : cases) {
    PdfValue value = ParseValue(nots(c.depth), doc->GetXref());
    EXPECT_EQ(oc->EvaluateExpression(&value, 0), c.visible) << c.depth;
  }
  // Depth counts from where the caller starts.
  PdfValue one = ParseValue(nots(1), doc->GetXref());
  EXPECT_TRUE(oc->EvaluateExpression(&one, 0));
  EXPECT_FALSE(oc->EvaluateExpression(&one, 50));  // G1 at 51 counts as visible, the Not at 50 hides
  EXPECT_TRUE(oc->EvaluateExpression(&one, 51));
}

TEST(PdfOptionalContentTest, CyclicAndSharedExpressionsEndQuickly) {
  // 30: an expression that contains itself. 40 to 119: each level the And of the level below twice, so that
  // following every operand would take 2^80 steps; 40 itself is G2 (on).
  Objects objects = {{30, "[/Not 30 0 R]"}, {31, "[/And 31 0 R 11 0 R]"}, {40, "[/Or 11 0 R]"}};
  for (int k = 41; k < 120; ++k) {
    const std::string below = std::to_string(k - 1) + " 0 R";
    // Odd levels reach the level below at two depths, defeating a memory of one depth per object.
    objects.push_back({k, k % 2 ? "[/And " + below + " [/And " + below + "]]" : "[/And " + below + " " + below + "]"});
  }
  objects.push_back({20, "<< /Type /OCMD /VE [/And 119 0 R 11 0 R] >>"});
  objects.push_back({21, "<< /Type /OCMD /VE [/And 70 0 R [/Not 10 0 R]] >>"});
  FileDocument doc(Layers(objects));
  ASSERT_TRUE(doc->IsOk());
  PdfOptionalContent* oc = doc->GetOptionalContent();
  // [/Not 30] nests 51 Nots down to depth 50; depth 51 counts as visible.
  PdfValue cyclic = ParseValue("30 0 R", doc->GetXref());
  EXPECT_FALSE(oc->EvaluateExpression(&cyclic, 0));
  PdfValue selfAnd = ParseValue("31 0 R", doc->GetXref());
  EXPECT_TRUE(oc->EvaluateExpression(&selfAnd, 0));
  // Every level is an And of visible parts (the parts beyond depth 50 count as visible too).
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Visibility(doc.get(), "20 0 R"), "shown");
    EXPECT_EQ(Visibility(doc.get(), "21 0 R"), "shown");
    EXPECT_EQ(Visibility(doc.get(), "<< /Type /OCMD /VE [/Not 119 0 R] >>"), "hidden");
  }
}

TEST(PdfOptionalContentTest, DisplayOrderTree) {
  struct Case {
    const char* order;
    const char* expected;
  } cases[] = {
      // A nested array without label after a group holds that group's children; a string that is not first
      // makes no entry.
      {"[10 0 R [11 0 R 12 0 R] (Label) 13 0 R]", "_{G1{G2 G3} G4}"},
      {"[(Layers) 10 0 R 11 0 R]", "'Layers'{G1 G2}"},
      {"[[(Sub) 10 0 R] [(Other)] []]", "_{'Sub'{G1} 'Other'}"},
      {"[[10 0 R] 11 0 R]", "_{_{G1} G2}"},  // a first entry is kept even without label
      {"[[] 10 0 R]", "_{_ G1}"},
      {"[10 0 R [11 0 R [12 0 R]] 13 0 R]", "_{G1{G2{G3}} G4}"},
      {"[10 0 R [] [11 0 R]]", "_{G1{G2}}"},
      {"[99 0 R 5 (x) /N]", "_"},
      {"[]", "_"},
      {"[<FEFF004C00E4>]", "'L\xc3\xa4'"},
      {"30 0 R", "_{G1 'In'{G2}}"},  // by reference
      {"(not an array)", "_"},
  };
  for (const Case& c : cases) {
    FileDocument doc(Layers({{30, "[10 0 R 31 0 R]"}, {31, "[(In) 11 0 R]"}}, std::string("/Order ") + c.order));
    ASSERT_TRUE(doc->IsOk()) << c.order;
    EXPECT_EQ(Render(doc->GetOptionalContent()->GetDisplayRoot()), c.expected) << c.order;
  }
}

TEST(PdfOptionalContentTest, HostileDisplayOrdersStayBounded) {
  // 30 holds itself; 41 to 99 each hold the level below three times, which spelled out would be 3^59 nodes.
  Objects objects = {{30, "[(Loop) 10 0 R 30 0 R]"}, {40, "[11 0 R 12 0 R]"}};
  for (int k = 41; k < 100; ++k) {
    const std::string below = std::to_string(k - 1) + " 0 R ";
    objects.push_back({k, "[" + below + below + below + "]"});
  }
  FileDocument cyclic(Layers(objects, "/Order 30 0 R"));
  ASSERT_TRUE(cyclic->IsOk());
  const PdfOcDisplayNode* root = cyclic->GetOptionalContent()->GetDisplayRoot();
  // One level per nesting step down to depth 50.
  int levels = 0;
  for (const PdfOcDisplayNode* node = root; node; node = node->kids.GetCount() > 1 ? node->kids.Get(1) : nullptr) {
    ++levels;
  }
  EXPECT_EQ(levels, PdfOptionalContent::kMaxDepth + 1);
  FileDocument shared(Layers(objects, "/Order [99 0 R]"));
  ASSERT_TRUE(shared->IsOk());
  EXPECT_LE(CountNodes(shared->GetOptionalContent()->GetDisplayRoot()), PdfOptionalContent::kMaxDisplayWork);
  EXPECT_EQ(shared->GetOptionalContent()->GetGroupCount(), 4);
}

}  // namespace

namespace {

// Every OCMD and expression of a document answers (or declines) without fault, its display tree can be
// walked, and its outline read.
void ExerciseDocument(PdfDocument* doc) {
  PdfOptionalContent* oc = doc->GetOptionalContent();
  for (int num = 10; num < 28; ++num) {
    PdfValue ref;
    ref.InitRef(num, 0);
    bool visible;
    oc->EvaluateVisibility(&ref, &visible);
    oc->EvaluateExpression(&ref, 0);
  }
  CountNodes(oc->GetDisplayRoot());
  const PdfOutline* outline = doc->GetOutline();
  for (int32_t i = 0; i < outline->GetItemCount(); ++i) Utf8(outline->GetItem(i)->GetTitle(), outline->GetItem(i)->GetTitleLength());
}

TEST(PdfOptionalContentTest, MutatedDocumentsOpenCleanly) {
  const std::string original = Layers(
      {{20, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>"},
       {21, "<< /Type /OCMD /VE [/And 22 0 R [/Not 10 0 R] [/Or 11 0 R 12 0 R]] >>"},
       {22, "[/Or 23 0 R 13 0 R]"},
       {23, "[/Not 12 0 R]"},
       {24, "<< /First 25 0 R /Last 26 0 R /Count 2 >>"},
       {25, "<< /Title (One) /Parent 24 0 R /Next 26 0 R /Dest [3 0 R /XYZ 0 0 1] >>"},
       {26, "<< /Title <FEFF0054> /Parent 24 0 R /Prev 25 0 R /A << /S /URI /URI (www.x.org) >> >>"},
       {27, "[(Top) 10 0 R [11 0 R 27 0 R] 12 0 R]"}},
      "/Order 27 0 R");
  // The catalog names the outline too.
  std::string base = original;
  base.replace(base.find("/Pages 2 0 R"), 12, "/Pages 2 0 R /Outlines 24 0 R");
  const char kBytes[] = "[]<>()/R 019\n-.";
  std::mt19937 random(6);
  const size_t bodyStart = base.find("10 0 obj");
  const size_t bodyEnd = base.find("xref");
  testsupport::ScratchDir scratch;
  const std::string path = scratch.File("mutated.pdf");
  for (int round = 0; round < 200; ++round) {
    std::string data = base;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c) {
      data[bodyStart + random() % (bodyEnd - bodyStart)] = kBytes[random() % (sizeof kBytes - 1)];
    }
    testsupport::WriteFileBytes(path, data.data(), data.size());
    PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    if (doc.IsOk()) ExerciseDocument(&doc);
  }
}

}  // namespace
