// Resource scopes over a small file's objects: lookups search from the innermost scope outward, resolve or
// keep references as each lookup says, fonts keep the identity of the dictionary that names them, and a
// watched scope records what the lookups reaching it found.
#include "engine/content/PdfResourceScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/ByteString.h"
#include "engine/content/PdfResourceUses.h"
#include "engine/document/PdfDictionary.h"
#include "engine/fonts/PdfFont.h"
#include "tests/engine/document/PdfFileBuilder.h"

namespace {

class PdfResourceScopeTest : public testing::Test {
 protected:
  PdfResourceScopeTest() {
    pdftest::PdfFileBuilder b;
    b.Object(1, "<< /XObject << /X 10 0 R /Shared 11 0 R >> /ColorSpace 12 0 R /Properties << /P 13 0 R >>"
                "   /ExtGState << /G << /LW 2 >> >> /Font 14 0 R >>");
    b.Object(2, "<< /XObject << /Shared 10 0 R >> /Font << /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >>"
                "   /ExtGState 5 >>");
    // Another page's resources: X names another object; and a third whose names resolve as in object 1.
    b.Object(3, "<< /XObject << /X 11 0 R >> /ExtGState << /G << /LW 2 >> >> /Font 14 0 R >>");
    b.Object(4, "<< /Font 14 0 R /ExtGState << /G << /LW 2 >> >> /XObject << /X 10 0 R /Other 11 0 R >> >>");
    b.Stream(10, "/Subtype /Form /BBox [0 0 1 1]", "");
    b.Stream(11, "/Subtype /Image /Width 1 /Height 1", "");
    b.Object(12, "<< /CS [/Indexed /DeviceRGB 0 <ff0000>] >>");
    b.Object(13, "<< /Type /OCG /Name (layer) >>");
    b.Object(14, "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
    b.ClassicXref("");
    xref_ = std::make_unique<pdftest::MemoryXref>(b.Data());
    xref_->get()->Fetch(1, 0, &outer_, 0);
    xref_->get()->Fetch(2, 0, &inner_, 0);
    xref_->get()->Fetch(3, 0, &other_, 0);
    xref_->get()->Fetch(4, 0, &alike_, 0);
  }

  std::unique_ptr<pdftest::MemoryXref> xref_;
  PdfValue outer_, inner_, other_, alike_;
};

TEST_F(PdfResourceScopeTest, LookupsSearchOutward) {
  PdfResourceScope page(xref_->get(), outer_.GetDictionary(), nullptr);
  PdfResourceScope form(xref_->get(), inner_.GetDictionary(), &page);
  PdfValue v;
  // The inner scope's entry wins; names only the outer scope has are found there.
  EXPECT_TRUE(form.LookupXObjectUnresolved("Shared", &v));
  EXPECT_EQ(v.GetRefNum(), 10);
  EXPECT_TRUE(form.LookupXObject("X", &v));
  EXPECT_TRUE(v.IsStream());
  EXPECT_FALSE(form.LookupXObject("Missing", &v));
  EXPECT_TRUE(v.IsNull());
  // An ExtGState entry that is not a dictionary counts as absent.
  EXPECT_TRUE(form.LookupExtGState("G", &v));
  EXPECT_TRUE(v.IsDictionary());
  form.LookupColorSpace("CS", &v);
  EXPECT_TRUE(v.IsArray());
  form.LookupColorSpace("DeviceRGB", &v);
  EXPECT_TRUE(v.IsNull());
  // Property lists stay as written, so that a reference can name an optional-content group.
  EXPECT_TRUE(form.LookupProperties("P", &v));
  EXPECT_TRUE(v.IsRef());
  EXPECT_EQ(form.LookupPattern("P"), nullptr);
  EXPECT_EQ(form.GetNext(), &page);
}

TEST_F(PdfResourceScopeTest, FontsCarryTheirResourceTags) {
  PdfResourceScope page(xref_->get(), outer_.GetDictionary(), nullptr);
  PdfResourceScope form(xref_->get(), inner_.GetDictionary(), &page);
  PdfFont* f1 = form.LookupFont("F1");
  PdfFont* f2 = form.LookupFont("F2");
  ASSERT_NE(f1, nullptr);
  ASSERT_NE(f2, nullptr);
  EXPECT_EQ(f1->GetTag()->CompareCString("F1"), 0);
  EXPECT_EQ(f2->GetTag()->CompareCString("F2"), 0);
  EXPECT_EQ(page.LookupFont("F2"), nullptr);
  EXPECT_EQ(form.LookupFont("F3"), nullptr);
  // No resources at all: every lookup fails quietly.
  PdfResourceScope none(xref_->get(), nullptr, nullptr);
  PdfValue v;
  EXPECT_FALSE(none.LookupExtGState("G", &v));
  EXPECT_EQ(none.LookupFont("F1"), nullptr);
}

// A watched scope records the lookups that reach it, those the scopes inside it answer not, with what each
// found; the record looked up again from another scope tells whether the names resolve there alike.
TEST_F(PdfResourceScopeTest, WatchersRecordWhatTheLookupsReachingThemFound) {
  PdfResourceScope page(xref_->get(), outer_.GetDictionary(), nullptr);
  PdfResourceScope form(xref_->get(), inner_.GetDictionary(), &page);
  auto uses = std::make_shared<PdfResourceUses>();
  page.Watch(uses);
  PdfValue v;
  form.LookupXObject("Shared", &v);  // the form's own
  form.LookupFont("F2");  // the form's own
  EXPECT_TRUE(uses->IsEmpty());
  form.LookupXObject("X", &v);
  form.LookupXObject("Missing", &v);
  form.LookupExtGState("G", &v);  // written in place
  form.LookupFont("F1");  // in line in a referenced font dictionary
  form.LookupXObject("X", &v);  // once is enough
  page.Unwatch(uses.get());
  form.LookupXObject("Shared2", &v);
  const std::string record = uses->GetBytes();
  int entries = 0;
  EXPECT_TRUE(PdfResourceUses::ForEach(record, [&](const PdfResourceUses::Entry&) { return ++entries > 0; }));
  EXPECT_EQ(entries, 4);

  PdfResourceScope other(xref_->get(), other_.GetDictionary(), nullptr);
  PdfResourceScope alike(xref_->get(), alike_.GetDictionary(), nullptr);
  PdfResourceScope again(xref_->get(), outer_.GetDictionary(), nullptr);
  PdfResourceScope none(xref_->get(), nullptr, nullptr);
  const struct {
    const char* what;
    const PdfResourceScope* scope;
    bool alike;
  } cases[] = {
      {"the same resources", &page, true},
      {"a scope over them drawn again", &again, true},
      {"the same objects and written forms in other resources", &alike, true},
      {"X naming another object", &other, false},
      {"no resources", &none, false},
      {"the inner scope, where Shared differs but was never asked for", &form, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.scope->ResolvesAlike(record), c.alike);
  }
  // Looking the record up again is seen by those watching: it is recorded alike.
  auto seen = std::make_shared<PdfResourceUses>();
  alike.Watch(seen);
  EXPECT_TRUE(alike.ResolvesAlike(record));
  EXPECT_EQ(seen->GetBytes(), record);
  // A watcher given up without Unwatch is dropped quietly.
  seen.reset();
  alike.LookupXObject("X", &v);
  EXPECT_TRUE(v.IsStream());
}

// A record holds each name once and is given up whole once it would grow past its bound.
TEST(PdfResourceUses, NamesAreRecordedOnceWithinABound) {
  PdfResourceUses uses;
  uses.Add(0, "X", "R1");
  uses.Add(0, "X", "R2");
  uses.Add(1, "X", "R3");
  int entries = 0;
  std::string found;
  EXPECT_TRUE(PdfResourceUses::ForEach(uses.GetBytes(), [&](const PdfResourceUses::Entry& e) {
    ++entries;
    found.append(e.found, e.foundLength);
    return true;
  }));
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(found, "R1R3");
  // A malformed record is not walked to its end.
  EXPECT_FALSE(PdfResourceUses::ForEach(std::string("\0X", 2), [](const PdfResourceUses::Entry&) { return true; }));
  const std::string name(100, 'n');
  for (int i = 0; i < 40; ++i) uses.Add(0, (name + std::to_string(i)).c_str(), "R");
  EXPECT_TRUE(uses.IsOverflowed());
  EXPECT_FALSE(uses.IsEmpty());
  EXPECT_TRUE(uses.GetBytes().empty());
}

}  // namespace
