// The outline and link actions: the sibling chain with broken Last pointers, loops and non-items; titles;
// actions from Dest and A; every action kind; explicit destinations; file entries as Windows paths.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CatalogFixture.h"
#include "engine/document/PdfLinkAction.h"
#include "engine/document/PdfOutline.h"

using pdftest::CatalogDocument;
using pdftest::FileDocument;
using pdftest::ParseValue;
using pdftest::Utf8;

namespace {

using Objects = std::vector<std::pair<int, std::string>>;

// Converts the title through Utf8 using its explicit length, so the test's expected strings are
// all UTF-8 bytes.
std::string Title(const PdfOutlineItem* item) { return Utf8(item->GetTitle(), item->GetTitleLength()); }

// The titles of the outline's items, joined by spaces.
std::string Titles(const PdfOutline* outline) {
  // An outline with no items yields the empty string, which is what the cases without a usable
  // First expect.
  std::string out;
  for (int32_t i = 0; i < outline->GetItemCount(); ++i) {
    // The separator is added even when the title itself is empty, so items without a usable title
    // still show up as extra spaces.
    if (i) out += ' ';
    out += Title(outline->GetItem(i));
  }
  return out;
}

// A null string becomes "<null>" so the tables can tell a missing string from an empty one; for
// example, a GoTo with an explicit array expects "<null>" as its named destination.
std::string Text(const ByteString* s) { return s ? std::string(s->GetData(), s->GetLength()) : "<null>"; }

// Parses the text with no base URI and hands ownership of whatever PdfLinkAction::Parse returns to
// a unique_ptr; a null result stays null, which the tables read as "no action".
std::unique_ptr<PdfLinkAction> Action(const std::string& text) {
  PdfValue value = ParseValue(text);
  return std::unique_ptr<PdfLinkAction>(PdfLinkAction::Parse(&value, nullptr));
}

// Objects 10, 11 and 12 form the chain A, B, C, and each case varies only the outline root and
// item 12's Next. The expected titles show that walking from First along Next decides the items,
// whatever Last or Count say.
TEST(PdfOutlineTest, SiblingChainIsFollowedToItsEnd) {
  struct Case {
    const char* outlines;
    const char* item12Next;
    const char* expected;
  } cases[] = {
      {"<< /Type /Outlines /First 10 0 R /Last 12 0 R /Count 3 >>", "", "A B C"},
      // A Last that names an earlier item, none, or something off the chain: the chain decides.
      {"<< /First 10 0 R /Last 10 0 R >>", "", "A B C"},
      {"<< /First 10 0 R >>", "", "A B C"},
      {"<< /First 10 0 R /Last 99 0 R >>", "", "A B C"},
      // Loops stop before an item repeats.
      {"<< /First 10 0 R /Last 12 0 R >>", "/Next 10 0 R", "A B C"},
      {"<< /First 10 0 R /Last 12 0 R >>", "/Next 12 0 R", "A B C"},
      {"<< /First 10 0 R /Last 12 0 R >>", "/Next 11 0 R", "A B C"},
      // The chain ends at a Next that is not a reference or does not lead to a dictionary.
      {"<< /First 10 0 R >>", "/Next << /Title (D) >>", "A B C"},
      {"<< /First 10 0 R >>", "/Next 13 0 R", "A B C"},
      {"<< /First 10 0 R >>", "/Next 14 0 R", "A B C D"},
      {"<< /First 10 0 R >>", "/Next 11 1 R", "A B C"},  // wrong generation: no object
      // No usable First: no items.
      {"<< /First << /Title (X) >> /Last 12 0 R >>", "", ""},
      {"<< /Last 12 0 R /Count 3 >>", "", ""},
      {"<< /First 13 0 R >>", "", ""},
      {"[10 0 R]", "", ""},
      {"null", "", ""},
  };
  for (const Case& c : cases) {
    // Object 13 is an array, so a First or Next leading there ends the chain. Object 14 is a
    // dictionary with no Parent or Prev, yet it is still taken as item D.
    FileDocument doc(CatalogDocument("/Outlines 9 0 R",
                                     {{9, c.outlines},
                                      {10, "<< /Title (A) /Parent 9 0 R /Next 11 0 R >>"},
                                      {11, "<< /Title (B) /Parent 9 0 R /Prev 10 0 R /Next 12 0 R >>"},
                                      {12, std::string("<< /Title (C) /Parent 9 0 R /Prev 11 0 R ") + c.item12Next + " >>"},
                                      {13, "[1 2 3]"},
                                      {14, "<< /Title (D) >>"}}));
    ASSERT_TRUE(doc->IsOk()) << c.outlines << c.item12Next;
    EXPECT_EQ(Titles(doc->GetOutline()), c.expected) << c.outlines << " " << c.item12Next;
  }
  // With no outline in the catalog, GetOutline still returns an object with zero items, since the
  // result is dereferenced directly.
  FileDocument none(pdftest::SimpleDocument());
  ASSERT_TRUE(none->IsOk());
  EXPECT_EQ(none->GetOutline()->GetItemCount(), 0);
}

// Counts of INT_MAX and INT_MIN and items that name themselves as parent and child must neither
// overflow nor recurse. The 2000-item chain closes back on its start, so the walk has to stop by
// noticing the repeat.
TEST(PdfOutlineTest, HostileItemsEndCleanly) {
  // Items that are their own parents and children, with absurd counts, and a long chain that comes back to
  // its start.
  Objects objects = {{9, "<< /First 10 0 R /Last 10 0 R /Count 2147483647 >>"},
                     {10, "<< /Title (Self) /Parent 10 0 R /First 10 0 R /Last 10 0 R /Count 2147483647 "
                          "/Next 11 0 R >>"},
                     {11, "<< /Title (Negative) /Parent 11 0 R /Count -2147483648 /Next 12 0 R >>"}};
  // Object 12+i points at 12+(i+1)%2000, so the last one, object 2011, points back to object 12
  // and closes the loop.
  const int kChain = 2000;
  for (int i = 0; i < kChain; ++i) {
    objects.push_back({12 + i, "<< /Title (I" + std::to_string(i) + ") /Parent 9 0 R /Next " +
                                   std::to_string(12 + (i + 1) % kChain) + " 0 R >>"});
  }
  FileDocument doc(CatalogDocument("/Outlines 9 0 R", objects));
  ASSERT_TRUE(doc->IsOk());
  const PdfOutline* outline = doc->GetOutline();
  // Self and Negative plus the 2000 chain items; Self's First pointing at itself adds nothing,
  // because children are not read.
  ASSERT_EQ(outline->GetItemCount(), 2 + kChain);
  // Openness follows the sign of Count: INT_MAX gives open, INT_MIN gives closed.
  EXPECT_TRUE(outline->GetItem(0)->IsOpen());
  EXPECT_FALSE(outline->GetItem(1)->IsOpen());
  // The last item read is I1999; the link back to I0 is cut before I0 repeats.
  EXPECT_EQ(Title(outline->GetItem(2 + kChain - 1)), std::string("I").append(std::to_string(kChain - 1)));
  // Children are kept as written, not read.
  EXPECT_EQ(outline->GetItem(0)->GetFirst()->GetRefNum(), 10);
  // Item 1 has no First entry, so its First is a null value rather than a null pointer, which is
  // why IsNull can be called on it.
  EXPECT_EQ(outline->GetItem(0)->GetLast()->GetRefNum(), 10);
  EXPECT_TRUE(outline->GetItem(1)->GetFirst()->IsNull());
}

// Items 10 to 14 cover the title forms (UTF-16 with a byte-order mark, an indirect string,
// PDFDocEncoding bytes, a missing title, a number) and check that Dest is tried before A.
TEST(PdfOutlineTest, ItemsTakeTitlesAndActions) {
  FileDocument doc(CatalogDocument(
      "/Outlines << /First 10 0 R >>",
      {{10, "<< /Title <FEFF00C4006C00E9> /Dest [3 0 R /XYZ null 700 null] /A << /S /URI /URI (http://a) >> "
            "/Count 2 /Next 11 0 R >>"},
       {11, "<< /Title 20 0 R /A 21 0 R /Next 12 0 R >>"},
       {12, "<< /Title (\\215Quoted\\216) /Dest (chapter.1) /Next 13 0 R >>"},
       // A Dest that gives no action is not replaced by A.
       {13, "<< /Dest [3 0 R] /A << /S /URI /URI (http://a) >> /Next 14 0 R >>"},
       {14, "<< /Title 5 /A << /S /GoTo /D [0] >> /Count 0 >>"},
       {20, "(By reference)"},
       {21, "<< /S /Named /N /NextPage >>"}}));
  ASSERT_TRUE(doc->IsOk());
  const PdfOutline* outline = doc->GetOutline();
  ASSERT_EQ(outline->GetItemCount(), 5);
  // FEFF00C4006C00E9 gives "Älé", and \215 and \216 come out as curly double quotes. Items 13 (no
  // title) and 14 (title 5) give empty titles, which leaves two trailing spaces.
  EXPECT_EQ(Titles(outline), "\xc3\x84l\xc3\xa9 By reference \xe2\x80\x9cQuoted\xe2\x80\x9d  ");
  EXPECT_TRUE(outline->GetItem(0)->IsOpen());
  // Item 11 has no Count entry, so it is not open.
  EXPECT_FALSE(outline->GetItem(1)->IsOpen());

  // Item 10 has both Dest and A; getting a GoTo to page reference 3 with top 700 shows Dest wins
  // over the URI action.
  const auto* goTo = dynamic_cast<const PdfLinkGoTo*>(outline->GetItem(0)->GetAction());
  ASSERT_NE(goTo, nullptr);
  ASSERT_NE(goTo->GetDest(), nullptr);
  EXPECT_TRUE(goTo->GetDest()->IsPageRef());
  EXPECT_EQ(goTo->GetDest()->GetPageRef().num, 3);
  EXPECT_EQ(goTo->GetDest()->GetTop(), 700);

  // Item 11's A is an indirect reference to object 21, which resolves to a Named action.
  ASSERT_NE(outline->GetItem(1)->GetAction(), nullptr);
  EXPECT_EQ(outline->GetItem(1)->GetAction()->GetKind(), PdfLinkActionKind::kNamed);
  // A string Dest gives a GoTo that keeps the name and has no explicit destination; the name is
  // not looked up.
  const auto* named = dynamic_cast<const PdfLinkGoTo*>(outline->GetItem(2)->GetAction());
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->GetDest(), nullptr);
  EXPECT_EQ(Text(named->GetNamedDest()), "chapter.1");
  // Item 13's Dest [3 0 R] has no fit kind, so it yields no action and A is not used in its place.
  // Item 14's GoTo to [0] fails in the same way.
  EXPECT_EQ(outline->GetItem(3)->GetAction(), nullptr);
  EXPECT_EQ(outline->GetItem(4)->GetAction(), nullptr);
}

// The kind numbers in the table are compared with PdfLinkActionKind after a cast to int, so they
// must match the enumerator values: 0 for GoTo through 6 for an unrecognised type such as
// JavaScript.
TEST(PdfOutlineTest, ActionKinds) {
  struct Case {
    const char* action;
    int kind;  // -1: no action
    const char* text;  // the kind's main text: file name, URI, name, title or type
    const char* extra;  // named destination, parameters, or the annotation's object number
  } cases[] = {
      {"<< /S /GoTo /D (name) >>", 0, "", "name"},
      {"<< /S /GoTo /D /Name >>", 0, "", "Name"},
      {"<< /S /GoTo /D [0 /Fit] >>", 0, "", "<null>"},
      {"<< /S /GoTo /D [0] >>", -1, "", ""},
      {"<< /S /GoTo /D 5 >>", -1, "", ""},
      {"<< /S /GoTo >>", -1, "", ""},
      {"<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>", 1, "other.pdf", "<null>"},
      {"<< /S /GoToR /F << /F (/d/x.pdf) >> /D (there) >>", 1, "d:\\x.pdf", "there"},
      {"<< /S /GoToR /F (other.pdf) >>", -1, "", ""},
      {"<< /S /GoToR /D (there) >>", -1, "", ""},
      {"<< /S /Launch /F (/C/tools/x.exe) >>", 2, "C:\\tools\\x.exe", "<null>"},
      {"<< /S /Launch /Win << /F (run.exe) /P (-q) >> >>", 2, "run.exe", "-q"},
      {"<< /S /Launch /F 5 /Win << /F (run.exe) >> >>", -1, "", ""},  // F given but unusable
      {"<< /S /Launch /F << /DOS (A.TXT) /F (a/b) /UF (u) >> >>", 2, "A.TXT", "<null>"},
      {"<< /S /Launch >>", -1, "", ""},
      {"<< /S /URI /URI (http://x.org/a) >>", 3, "http://x.org/a", ""},
      {"<< /S /URI /URI (mailto:someone) >>", 3, "mailto:someone", ""},
      {"<< /S /URI /URI (www.example.com/x) >>", 3, "http://www.example.com/x", ""},
      {"<< /S /URI /URI (docs/a:b) >>", 3, "docs/a:b", ""},  // a slash before the colon: no scheme
      {"<< /S /URI /URI /Name >>", -1, "", ""},
      {"<< /S /Named /N /NextPage >>", 4, "NextPage", ""},
      {"<< /S /Named /N (NextPage) >>", -1, "", ""},
      {"<< /S /Movie /Annot 5 0 R /T (ignored) >>", 5, "<null>", "5"},
      {"<< /S /Movie /Annot << >> /T (Clip) >>", 5, "Clip", "-1"},
      {"<< /S /Movie >>", -1, "", ""},
      {"<< /S /JavaScript /JS (app.alert(1)) >>", 6, "JavaScript", ""},
      {"<< /S (GoTo) /D (name) >>", -1, "", ""},
      {"<< /D (name) >>", -1, "", ""},
      {"[/S /GoTo]", -1, "", ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<PdfLinkAction> action = Action(c.action);
    // A negative kind means Parse must return null. Examples are a GoToR without D, a Launch whose
    // F is present but unusable (Win is then not consulted), and a Named whose N is a string.
    if (c.kind < 0) {
      EXPECT_EQ(action, nullptr) << c.action;
      continue;
    }
    ASSERT_NE(action, nullptr) << c.action;
    EXPECT_TRUE(action->IsOk());
    // This is an ASSERT so that the static_casts below only ever run on the matching subclass.
    ASSERT_EQ(static_cast<int>(action->GetKind()), c.kind) << c.action;
    switch (action->GetKind()) {
      case PdfLinkActionKind::kGoTo:
        EXPECT_EQ(Text(static_cast<PdfLinkGoTo*>(action.get())->GetNamedDest()), c.extra) << c.action;
        break;
      case PdfLinkActionKind::kGoToR: {
        auto* a = static_cast<PdfLinkGoToR*>(action.get());
        // GoToR file names go through the file-spec rules: "/d/x.pdf" inside an F dictionary
        // becomes "d:\x.pdf".
        EXPECT_EQ(Text(a->GetFileName()), c.text) << c.action;
        EXPECT_EQ(Text(a->GetNamedDest()), c.extra) << c.action;
        // Every accepted GoToR has a target, either an explicit or a named destination.
        EXPECT_TRUE(a->GetDest() || a->GetNamedDest());
        break;
      }
      case PdfLinkActionKind::kLaunch: {
        auto* a = static_cast<PdfLinkLaunch*>(action.get());
        EXPECT_EQ(Text(a->GetFileName()), c.text) << c.action;
        // Parameters come only from the Win dictionary's P entry. Inside a file dictionary, DOS is
        // preferred over F and UF.
        EXPECT_EQ(Text(a->GetParameters()), c.extra) << c.action;
        break;
      }
      case PdfLinkActionKind::kUri:
        EXPECT_EQ(Text(static_cast<PdfLinkUri*>(action.get())->GetUri()), c.text) << c.action;
        break;
      case PdfLinkActionKind::kNamed:
        EXPECT_EQ(Text(static_cast<PdfLinkNamed*>(action.get())->GetName()), c.text) << c.action;
        break;
      case PdfLinkActionKind::kMovie: {
        auto* a = static_cast<PdfLinkMovie*>(action.get());
        EXPECT_EQ(Text(a->GetTitle()), c.text) << c.action;
        // An Annot given as a reference yields its object number and drops T (the title is
        // "<null>"). A direct dictionary yields -1 and keeps T as the title.
        EXPECT_EQ(std::to_string(a->GetAnnotationRef().num), c.extra) << c.action;
        break;
      }
      case PdfLinkActionKind::kUnknown:
        // An unrecognised action keeps its S name as the action type.
        EXPECT_EQ(Text(static_cast<PdfLinkUnknown*>(action.get())->GetActionType()), c.text) << c.action;
        break;
    }
  }
}

TEST(PdfOutlineTest, RelativeUrisJoinTheBaseUri) {
  struct Case {
    const char* uri;
    const char* base;
    const char* expected;
  } cases[] = {
      {"docs/a.html", "http://h/dir", "http://h/dir/docs/a.html"},
      {"/docs/a.html", "http://h/dir/", "http://h/dir/docs/a.html"},
      {"a", "http://h/q?", "http://h/q?a"},
      {"", "http://h", "http://h/"},
      {"www.x.org", "http://h", "http://www.x.org"},
      {"ftp://x.org/f", "http://h", "ftp://x.org/f"},
      {"/abs", nullptr, "/abs"},
  };
  for (const Case& c : cases) {
    // The URI is placed inside a literal string without escaping, so cases must not contain
    // parentheses or backslashes.
    PdfValue value = ParseValue(std::string("<< /S /URI /URI (") + c.uri + ") >>");
    // With no base URI, "/abs" comes back exactly as written.
    std::unique_ptr<ByteString> base(c.base ? new ByteString(c.base) : nullptr);
    std::unique_ptr<PdfLinkAction> action(PdfLinkAction::Parse(&value, base.get()));
    ASSERT_NE(action, nullptr) << c.uri;
    EXPECT_EQ(Text(static_cast<PdfLinkUri*>(action.get())->GetUri()), c.expected) << c.uri;
  }
}

TEST(PdfOutlineTest, ExplicitDestinations) {
  struct Case {
    const char* array;
    bool ok;
    PdfLinkDestKind kind;
    const char* fields;  // page, then left/bottom/right/top/zoom with * marking the values the destination sets
  } cases[] = {
      {"[3 /XYZ null 700 null]", true, PdfLinkDestKind::kXyz, "p4 l0 t700* z0"},
      {"[3 /XYZ 10 20 0]", true, PdfLinkDestKind::kXyz, "p4 l10* t20* z0*"},
      {"[3 /XYZ]", true, PdfLinkDestKind::kXyz, "p4 l0 t0 z0"},
      {"[3 /XYZ /a 1 1]", false, PdfLinkDestKind::kXyz, ""},
      {"[5 0 R /Fit]", true, PdfLinkDestKind::kFit, "r5 l0 t0 z0"},
      {"[0 /FitH 700]", true, PdfLinkDestKind::kFitH, "p1 l0 t700* z0"},
      {"[0 /FitH null]", true, PdfLinkDestKind::kFitH, "p1 l0 t0 z0"},
      {"[0 /FitH /Foo]", true, PdfLinkDestKind::kFit, "p1 l0 t0 z0"},
      {"[0 /FitV 30.5]", true, PdfLinkDestKind::kFitV, "p1 l30.5* t0 z0"},
      {"[0 /FitBH 5]", true, PdfLinkDestKind::kFitBH, "p1 l0 t5* z0"},
      {"[0 /FitBV (x)]", true, PdfLinkDestKind::kFit, "p1 l0 t0 z0"},
      {"[0 /FitB]", true, PdfLinkDestKind::kFitB, "p1 l0 t0 z0"},
      {"[0 /FitR 1 2 3 4]", true, PdfLinkDestKind::kFitR, "p1 l1 b2 r3 t4 z0"},
      {"[0 /FitR 1 2 /x 4]", true, PdfLinkDestKind::kFit, ""},
      {"[0 /FitR 1 2 3]", false, PdfLinkDestKind::kFit, ""},
      {"[0 /FitH]", false, PdfLinkDestKind::kFit, ""},
      {"[0]", false, PdfLinkDestKind::kFit, ""},
      {"[(p) /Fit]", false, PdfLinkDestKind::kFit, ""},
      {"[0 /Bogus]", false, PdfLinkDestKind::kFit, ""},
      {"[0 (Fit)]", false, PdfLinkDestKind::kFit, ""},
      {"[2147483647 /Fit]", false, PdfLinkDestKind::kFit, ""},
  };
  // Page numbers in the array are zero-based and reported one-based ("p4" for 3), while a page
  // reference keeps its object number ("r5"). The largest int page is rejected, since its
  // one-based number would not fit.
  for (const Case& c : cases) {
    PdfValue value = ParseValue(c.array);
    PdfLinkDest dest(value.GetArray());
    EXPECT_EQ(dest.IsOk(), c.ok) << c.array;
    if (!c.ok) continue;
    // A FitH, FitBV or FitR with a non-numeric operand stays ok but becomes kFit. Missing FitR
    // operands, a name operand to XYZ, or an unknown kind makes the destination fail.
    EXPECT_EQ(dest.GetKind(), c.kind) << c.array;
    // An empty fields string limits the case to its ok and kind checks.
    if (!*c.fields) continue;
    char buf[160];
    auto mark = [](bool set) { return set ? "*" : ""; };
    std::string page = dest.IsPageRef() ? "r" : "p";
    page += std::to_string(dest.IsPageRef() ? dest.GetPageRef().num : dest.GetPageNumber());
    // FitR prints all four coordinates without marks, because the Changes flags cover only left,
    // top and zoom.
    if (c.kind == PdfLinkDestKind::kFitR) {
      std::snprintf(buf, sizeof buf, "%s l%g b%g r%g t%g z%g", page.c_str(), dest.GetLeft(), dest.GetBottom(),
                    dest.GetRight(), dest.GetTop(), dest.GetZoom());
    } else {
      std::snprintf(buf, sizeof buf, "%s l%g%s t%g%s z%g%s", page.c_str(), dest.GetLeft(), mark(dest.ChangesLeft()),
                    dest.GetTop(), mark(dest.ChangesTop()), dest.GetZoom(), mark(dest.ChangesZoom()));
    }
    EXPECT_EQ(std::string(buf), c.fields) << c.array;
  }
}

// Paths convert as follows: "/C/..." becomes a drive, "/srv/share" becomes a double-backslash
// share, and "//host" gets a single backslash. A PDF-escaped backslash before a slash keeps the
// slash, and a digit is not taken as a drive letter. In a dictionary, a DOS string wins over F,
// while UF alone, a name or a number gives null.
TEST(PdfOutlineTest, FileEntriesBecomeWindowsPaths) {
  struct Case {
    const char* fileSpec;
    const char* path;
  } cases[] = {
      {"(/C/dir/file.pdf)", "C:\\dir\\file.pdf"},
      {"(/C)", "C:"},
      {"(//host/file)", "\\host\\file"},
      {"(/srv/share/f)", "\\\\srv\\share\\f"},
      {"(/file.pdf)", "\\file.pdf"},
      {"(rel/dir/f)", "rel\\dir\\f"},
      {"(a\\\\/b)", "a/b"},                    // an escaped slash stays a slash
      {"(/srv\\\\/x/y)", "\\\\srv/x\\y"},      // the escaped slash does not end the share name
      {"(/srv\\\\/x)", "\\srv/x"},
      {"(/1/x)", "\\\\1\\x"},                  // not a drive letter
      {"()", ""},
      {"<< /F (a/b) >>", "a\\b"},
      {"<< /DOS (A.TXT) /F (a/b) >>", "A.TXT"},
      {"<< /DOS 5 /F (a/b) >>", "a\\b"},
      {"<< /UF (u) >>", "<null>"},
      {"/Name", "<null>"},
      {"5", "<null>"},
  };
  for (const Case& c : cases) {
    PdfValue value = ParseValue(c.fileSpec);
    // FileSpecToPath returns an owned string or null; the unique_ptr frees it, and Text turns null
    // into "<null>".
    std::unique_ptr<ByteString> path(FileSpecToPath(&value));
    EXPECT_EQ(Text(path.get()), c.path) << c.fileSpec;
  }
}

}  // namespace
