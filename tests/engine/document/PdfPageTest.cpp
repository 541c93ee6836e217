// Page attributes read from dictionaries (boxes, rotation, resources) and the device box of a page.
#include <gtest/gtest.h>

#include <string>

#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfPage.h"
#include "engine/document/PdfPageAttributes.h"
#include "engine/document/PdfParser.h"

namespace {

// Reads only the first value of text, through a lexer over a memory stream that spans all of
// text's bytes; anything after that value is left unread.
PdfValue Parse(const std::string& text) {
  auto* stream = new PdfMemoryStream(reinterpret_cast<const uint8_t*>(text.data()), 0,
                                     static_cast<int>(text.size()), nullptr);
  PdfParser parser(nullptr, new PdfLexer(nullptr, stream), false);
  PdfValue v;
  parser.ReadValue(&v);
  return v;
}

// Compares all four corners exactly and tags each failure with what, so a failing row of a case
// table can be told apart.
void ExpectRect(const PdfRect* r, double x1, double y1, double x2, double y2, const std::string& what) {
  EXPECT_DOUBLE_EQ(r->x1, x1) << what;
  EXPECT_DOUBLE_EQ(r->y1, y1) << what;
  EXPECT_DOUBLE_EQ(r->x2, x2) << what;
  EXPECT_DOUBLE_EQ(r->y2, y2) << what;
}

TEST(PdfPageAttributesTest, ReadsBoxesFromDictionaries) {
  struct Case {
    const char* dict;
    PdfRect media;
    PdfRect crop;  // after ClipBoxes
    // What IsCropBoxGiven must report: a crop box with no area, as in [10 10 10 10], counts as not
    // given, while one lying wholly outside the media box still counts as given.
    bool cropGiven;
  } cases[] = {
      {"<< >>", {0, 0, 612, 792}, {0, 0, 612, 792}, false},
      {"<< /MediaBox [612 792 0 0] >>", {0, 0, 612, 792}, {0, 0, 612, 792}, false},
      {"<< /MediaBox [0.5 -10 100.25 200] >>", {0.5, -10, 100.25, 200}, {0.5, -10, 100.25, 200}, false},
      {"<< /MediaBox [0 0 100] >>", {0, 0, 612, 792}, {0, 0, 612, 792}, false},
      {"<< /MediaBox [0 0 100 /x] >>", {0, 0, 612, 792}, {0, 0, 612, 792}, false},
      {"<< /MediaBox [0 0 100 200 300] >>", {0, 0, 612, 792}, {0, 0, 612, 792}, false},
      {"<< /MediaBox [0 0 300 300] /CropBox [-50 10 400 200] >>", {0, 0, 300, 300}, {0, 10, 300, 200}, true},
      // Boxes that cannot show anything: an empty media box is not taken, a crop box outside the media box
      // or without area gives the whole media box.
      {"<< /MediaBox [0 0 300 300] /CropBox [500 500 600 600] >>", {0, 0, 300, 300}, {0, 0, 300, 300}, true},
      {"<< /MediaBox [0 0 300 300] /CropBox [-300 50 -100 150] >>", {0, 0, 300, 300}, {0, 0, 300, 300}, true},
      {"<< /MediaBox [0 0 300 300] /CropBox [300 0 400 300] >>", {0, 0, 300, 300}, {0, 0, 300, 300}, true},
      {"<< /MediaBox [0 0 300 300] /CropBox [10 10 10 10] >>", {0, 0, 300, 300}, {0, 0, 300, 300}, false},
      {"<< /MediaBox [0 0 0 0] >>", {0, 0, 612, 792}, {0, 0, 612, 792}, false},
      {"<< /MediaBox [0 0 200 0] /CropBox [0 0 100 100] >>", {0, 0, 612, 792}, {0, 0, 100, 100}, true},
  };
  // Corners in either order are put in order ([612 792 0 0] gives 0 0 612 792); an array of other
  // than four numbers, or a media box without area, falls back to 612 by 792; a crop box is cut to
  // the media box, so [-50 10 400 200] in a 300 by 300 box becomes 0 10 300 200.
  for (const Case& c : cases) {
    PdfValue dict = Parse(c.dict);
    PdfPageAttributes attrs(nullptr, dict.GetDictionary());
    // ClipBoxes must run before the crop box is read, since every expected crop box is the clipped
    // one; in the last case the crop box stays as written even though the media box fell back to
    // the default.
    attrs.ClipBoxes();
    ExpectRect(attrs.GetMediaBox(), c.media.x1, c.media.y1, c.media.x2, c.media.y2, c.dict);
    ExpectRect(attrs.GetCropBox(), c.crop.x1, c.crop.y1, c.crop.x2, c.crop.y2, c.dict);
    EXPECT_EQ(attrs.IsCropBoxGiven(), c.cropGiven) << c.dict;
  }
}

TEST(PdfPageAttributesTest, RotationIsBroughtIntoRange) {
  struct Case {
    const char* rotate;
    int expected;
  } cases[] = {{"90", 90}, {"-90", 270}, {"450", 90}, {"720", 0}, {"45", 45}, {"-2147483648", 232}, {"2.5", 0},
               {"/R", 0}};
  // Rotation is brought into 0 to 359 without rounding to quarter turns (45 stays 45): -90 gives
  // 270, and -2147483648 leaves a remainder of -128 by 360, plus 360 gives 232; a real or a name
  // gives 0.
  for (const Case& c : cases) {
    PdfValue dict = Parse(std::string("<< /Rotate ") + c.rotate + " >>");
    PdfPageAttributes attrs(nullptr, dict.GetDictionary());
    EXPECT_EQ(attrs.GetRotate(), c.expected) << c.rotate;
  }
}

TEST(PdfPageAttributesTest, InheritsFromTheParent) {
  PdfValue parentDict = Parse("<< /MediaBox [0 0 400 500] /CropBox [1 2 3 4] /Rotate 180 /Resources << /A 1 >> >>");
  PdfPageAttributes parent(nullptr, parentDict.GetDictionary());
  PdfValue childDict = Parse("<< /MediaBox [0 0 10 10] /Resources 5 >>");
  // The child overrides only what its own dictionary holds: its media box wins, while the crop
  // box, its given flag and the rotation come from the parent.
  PdfPageAttributes child(&parent, childDict.GetDictionary());
  ExpectRect(child.GetMediaBox(), 0, 0, 10, 10, "media");
  ExpectRect(child.GetCropBox(), 1, 2, 3, 4, "crop from the parent");
  EXPECT_TRUE(child.IsCropBoxGiven());
  EXPECT_EQ(child.GetRotate(), 180);
  ASSERT_NE(child.GetResources(), nullptr) << "a Resources that is no dictionary keeps the inherited one";
  // Equal pointers show the child uses the parent's resource dictionary object itself.
  EXPECT_EQ(child.GetResources(), parent.GetResources());

  // A default-constructed attributes object has 50 by 50 boxes and no resources.
  PdfPageAttributes placeholder;
  ExpectRect(placeholder.GetMediaBox(), 0, 0, 50, 50, "placeholder media");
  ExpectRect(placeholder.GetCropBox(), 0, 0, 50, 50, "placeholder crop");
  EXPECT_EQ(placeholder.GetResources(), nullptr);
}

TEST(PdfPageTest, MakeDeviceBox) {
  PdfValue dict = Parse("<< /MediaBox [0 0 600 800] /CropBox [10 20 510 720] >>");
  // One dictionary serves as page dictionary and as attributes with no parent, so the page's boxes
  // are exactly those in the text.
  PdfPage page(nullptr, 1, dict.GetDictionary(),
               std::make_unique<PdfPageAttributes>(nullptr, dict.GetDictionary()));
  ASSERT_TRUE(page.IsOk());
  PdfRect box;
  bool crop = true;
  // As the messages show, the fourth argument picks the media box (true) or the crop box (false),
  // and -1 slice values give the whole box at 72 dpi, one pixel per point.
  page.MakeDeviceBox(72, 72, 0, true, false, -1, -1, -1, -1, &box, &crop);
  ExpectRect(&box, 0, 0, 600, 800, "media box, no slice");
  EXPECT_TRUE(crop);
  page.MakeDeviceBox(72, 72, 0, false, false, -1, -1, -1, -1, &box, &crop);
  ExpectRect(&box, 10, 20, 510, 720, "crop box, no slice");
  EXPECT_FALSE(crop) << "the box itself crops";

  // A slice of 40 by 60 pixels at (100, 200), at 144 dpi: 20 by 30 points at (50, 100) from the box's corner.
  struct Case {
    int rotate;
    bool topDown;
    PdfRect expected;
  } cases[] = {
      {0, true, {60, 590, 80, 620}},    {0, false, {60, 120, 80, 150}},   {90, true, {110, 70, 140, 90}},
      {90, false, {380, 70, 410, 90}},  {180, true, {440, 120, 460, 150}}, {180, false, {440, 590, 460, 620}},
      {270, true, {380, 650, 410, 670}}, {270, false, {110, 650, 140, 670}}, {45, true, {60, 590, 80, 620}},
  };
  // Rotation 0 top-down: x runs from the crop box's left 10 plus 50 to 80; y is measured down from
  // its top 720, so 720 - 100 = 620 and 620 - 30 = 590. Bottom-up gives 20 + 100 = 120 to 150. A
  // rotation of 45 gives the same box as 0.
  for (const Case& c : cases) {
    crop = true;
    page.MakeDeviceBox(144, 144, c.rotate, false, c.topDown, 100, 200, 40, 60, &box, &crop);
    ExpectRect(&box, c.expected.x1, c.expected.y1, c.expected.x2, c.expected.y2,
               "rotate " + std::to_string(c.rotate) + (c.topDown ? " top-down" : ""));
    // With a slice, crop comes back true for every rotation.
    EXPECT_TRUE(crop);
  }
}

TEST(PdfPageTest, WrongAnnotsOrContentsMakeThePageNotOk) {
  const char* dicts[] = {"<< /Annots 5 >>", "<< /Contents (text) >>", "<< /Contents /Name >>"};
  for (const char* text : dicts) {
    PdfValue dict = Parse(text);
    // An Annots that is no array, or a Contents given as a string or a name, marks the page not ok
    // and leaves its contents null.
    PdfPage page(nullptr, 1, dict.GetDictionary(), std::make_unique<PdfPageAttributes>(nullptr, dict.GetDictionary()));
    EXPECT_FALSE(page.IsOk()) << text;
    EXPECT_TRUE(page.GetContents()->IsNull()) << text;
  }
  PdfValue good = Parse("<< /Annots [1 0 R] /Contents 4 0 R >>");
  PdfPage page(nullptr, 1, good.GetDictionary(), std::make_unique<PdfPageAttributes>(nullptr, good.GetDictionary()));
  // An array Annots and a referenced Contents are kept as they are and the page is ok.
  EXPECT_TRUE(page.IsOk());
  EXPECT_TRUE(page.GetAnnots()->IsArray());
  EXPECT_TRUE(page.GetContents()->IsRef());
}

}  // namespace
