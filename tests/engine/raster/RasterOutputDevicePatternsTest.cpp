// Tiling patterns and the page size drawn through the interpreter: pages of many fills of one pattern, a cell
// too costly to draw as often as its fills ask, and a page at the size limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/PdfDocument.h"
#include "engine/raster/RasterOutputDevice.h"
#include "support/TestSupport.h"
#include "tests/engine/document/PdfFileBuilder.h"

namespace {

const uint8_t kWhite[3] = {255, 255, 255};

// The first page of a PDF file drawn on a page renderer's kind of device; what it said on standard error.
struct DrawnPage {
  std::unique_ptr<RasterOutputDevice> device;
  std::string said;
};

template <typename Device = RasterOutputDevice>
DrawnPage Draw(const std::string& data, double dpi) {
  pdftest::FileDocument doc(data);
  EXPECT_TRUE(doc->IsOk());
  DrawnPage page{std::make_unique<Device>(kBgr8, 1, false, kWhite, true, true), ""};
  page.device->StartDocument(doc->GetXref());
  testing::internal::CaptureStderr();
  doc->DisplayPage(page.device.get(), 1, dpi, dpi, 0, false, true, true, nullptr, nullptr);
  page.said = testing::internal::GetCapturedStderr();
  return page;
}

std::string Fixture(const std::string& name) {
  const std::vector<unsigned char> bytes =
      testsupport::ReadFileBytes(testsupport::SharedDir() + "/fixtures/turn5/" + name);
  return std::string(bytes.begin(), bytes.end());
}

uint8_t Gray(const RasterBitmap* bitmap, int32_t x, int32_t y) {
  uint8_t c[3] = {0, 0, 0};
  bitmap->GetPixel(x, y, c);
  return c[1];
}

// A device whose pages may spend only a little work on patterns, so that the bound is reached quickly.
template <int Shift = 26>
class SmallPatternBoundDevice : public RasterOutputDevice {
 public:
  using RasterOutputDevice::RasterOutputDevice;
  void BeginPage(int pageNumber, PdfGraphicsState* state) override {
    RasterOutputDevice::BeginPage(pageNumber, state);
    SetPatternWorkLeft(int64_t{1} << Shift);
  }
};

// A one-page file: the page (width x height points) with its resources and content, and further objects from
// number 5 on, each a stream (dictionary, data) or, with no data, a plain object.
struct Obj {
  std::string dict;
  std::string data;
  bool stream = true;
};
std::string OnePage(double width, double height, const std::string& resources, const std::string& content,
                    const std::vector<Obj>& objects) {
  pdftest::PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
                  "] /Contents 4 0 R /Resources " + resources + " >>");
  b.Stream(4, "", content);
  for (size_t k = 0; k < objects.size(); ++k) {
    const int num = static_cast<int>(k) + 5;
    if (objects[k].stream) {
      b.Stream(num, objects[k].dict, objects[k].data);
    } else {
      b.Object(num, objects[k].dict);
    }
  }
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

// How many pixels of two bitmaps of one size differ, and by how much at most.
struct PixelDiff {
  int64_t count = 0;
  int32_t most = 0;
};
PixelDiff Compare(const RasterBitmap* a, const RasterBitmap* b) {
  PixelDiff d;
  EXPECT_EQ(a->GetWidth(), b->GetWidth());
  EXPECT_EQ(a->GetHeight(), b->GetHeight());
  for (int32_t y = 0; y < a->GetHeight() && y < b->GetHeight(); ++y) {
    for (int32_t x = 0; x < a->GetWidth() && x < b->GetWidth(); ++x) {
      uint8_t p[3], q[3];
      a->GetPixel(x, y, p);
      b->GetPixel(x, y, q);
      int32_t most = 0;
      for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(p[k] - q[k]));
      d.count += most > 0;
      d.most = std::max(d.most, most);
    }
  }
  return d;
}

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

}  // namespace

TEST(RasterOutputDevicePatternPages, EveryFillOfAPatternUsedTwentyThousandTimesIsDrawn) {
  // 20,000 squares of 1.5 points on a 2-point grid, each filled with one pattern of solid black cells.
  const DrawnPage page = Draw(Fixture("manypat.pdf"), 72);
  const RasterBitmap* bitmap = page.device->GetPageBitmap();
  ASSERT_EQ(bitmap->GetWidth(), 400);
  ASSERT_EQ(bitmap->GetHeight(), 200);
  int32_t drawn = 0, dark = 0;
  for (int32_t a = 0; a < 200; ++a) {
    for (int32_t b = 0; b < 100; ++b) drawn += Gray(bitmap, 2 * a, 199 - 2 * b) < 128;
  }
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 400; ++x) dark += Gray(bitmap, x, y) < 128;
  }
  EXPECT_EQ(drawn, 20000);
  EXPECT_EQ(dark, 80000);  // as MuPDF draws it: the whole pixel of each square, no more
  EXPECT_FALSE(page.device->PatternWorkExhausted());
  EXPECT_EQ(page.said, "");
}

TEST(RasterOutputDevicePatternPages, CostlyCellDrawnAfreshForEachFillEndsAndSaysSo) {
  // An uncoloured pattern whose cell runs 400 fills, painting 2,000 squares in as many colours: no tile can
  // serve two of them, and the cell's work stops the page's pattern fills, once, with a line on standard error.
  std::string cell;
  for (int k = 0; k < 400; ++k) cell += "0 0 4 4 re f\n";
  std::string content = "/CS cs\n";
  for (int k = 0; k < 2000; ++k) {
    content += std::to_string(k / 2000.0) + " /P scn " + std::to_string(2 * (k % 100)) + " " +
               std::to_string(2 * (k / 100)) + " 1.5 1.5 re f\n";
  }
  pdftest::PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 40] /Contents 4 0 R "
              "/Resources << /Pattern << /P 5 0 R >> /ColorSpace << /CS [/Pattern /DeviceGray] >> >> >>");
  b.Stream(4, "", content);
  b.Stream(5, "/Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
              "/Resources << >>", cell);
  b.ClassicXref("/Root 1 0 R");
  const DrawnPage page = Draw<SmallPatternBoundDevice<>>(b.Data(), 72);
  EXPECT_TRUE(page.device->PatternWorkExhausted());
  EXPECT_EQ(page.said,
            "Page 1: pattern fills left undrawn: they need more work than one page may spend on patterns.\n");
  // The first squares are drawn, the last are not.
  const RasterBitmap* bitmap = page.device->GetPageBitmap();
  EXPECT_LT(Gray(bitmap, 2, 39), 128);
  EXPECT_EQ(Gray(bitmap, 198, 1), 255);
}

TEST(RasterOutputDevicePatternPages, PageAtTheSizeLimitKeepsItsWholeWidth) {
  // 14400 x 2 points at 300 dpi: 60,000 pixels wide, as 14400 / 72 x 300 is.
  const DrawnPage page = Draw(Fixture("w14400.pdf"), 300);
  const RasterBitmap* bitmap = page.device->GetPageBitmap();
  EXPECT_EQ(bitmap->GetWidth(), 60000);
  EXPECT_EQ(bitmap->GetHeight(), 8);
  EXPECT_FALSE(page.device->IsPageSizeLimited());
  uint8_t c[3];
  bitmap->GetPixel(20, 4, c);
  EXPECT_EQ(c[2], 255);  // the blue bar at the left edge (R, G, B)
  EXPECT_EQ(c[0], 0);
  bitmap->GetPixel(59999, 4, c);
  EXPECT_EQ(c[0], 255);
}

TEST(RasterOutputDevicePatternPages, LargeCellsCostThePixelsOfTheirOwnBoxes) {
  // Twelve page-wide fills of a cell too large for a tile (1001 points at 72 dpi): each fill draws about the
  // page's pixels once, which the bound allows; charged the clip's area for every cell it would stop early.
  const std::string circle =
      "8 w 900 500 m 900 720.9 720.9 900 500 900 c 279.1 900 100 720.9 100 500 c "
      "100 279.1 279.1 100 500 100 c 720.9 100 900 279.1 900 500 c h S";
  const std::string cell =
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1001 1001] "
      "/XStep 1001 /YStep 1001 /Resources << >>";
  std::string content;
  for (int k = 0; k < 11; ++k) content += "/Pattern cs /P scn 0 0 1500 1500 re f\n";
  content += "/Pattern cs /Q scn 0 0 1500 1500 re f\n";
  const DrawnPage page =
      Draw<SmallPatternBoundDevice<>>(OnePage(1500, 1500, "<< /Pattern << /P 5 0 R /Q 6 0 R >> >>", content,
                                              {{cell, "0.2 0.4 0.8 RG " + circle}, {cell, "0.1 0.7 0.1 RG " + circle}}),
                                      72);
  EXPECT_FALSE(page.device->PatternWorkExhausted());
  EXPECT_EQ(page.said, "");
  // The last fill's circle, on the right of the first cell: green.
  uint8_t c[3];
  page.device->GetPageBitmap()->GetPixel(900, 1000, c);
  EXPECT_LT(c[0], 100);
  EXPECT_GT(c[1], 120);
}

namespace {

// A page of many small fills of one pattern, selected once, before every fill, or as a copy of its own for
// every fill (no kept tile can then serve two fills: each is a fresh drawing).
enum class Selection { kOnce, kEveryFill, kCopyPerFill };

std::string ManyFills(Selection selection, const std::string& cellDict, const std::string& cellData,
                      const std::vector<Obj>& extra, int fills) {
  std::string content = "/Pattern cs /P0 scn\n";
  std::string patterns;
  uint32_t seed = 12345;
  auto next = [&](double range) {
    seed = seed * 1103515245u + 12345u;
    return range * static_cast<double>((seed >> 8) & 0xffff) / 65536.0;
  };
  const int first = 5 + static_cast<int>(extra.size());
  std::vector<Obj> objects = extra;
  const int copies = selection == Selection::kCopyPerFill ? fills : 1;
  for (int k = 0; k < copies; ++k) {
    objects.push_back({cellDict, cellData});
    patterns += "/P" + std::to_string(k) + " " + std::to_string(first + k) + " 0 R ";
  }
  for (int k = 0; k < fills; ++k) {
    if (selection == Selection::kEveryFill) content += "/Pattern cs /P0 scn\n";
    if (selection == Selection::kCopyPerFill) content += "/P" + std::to_string(k) + " scn\n";
    const double x = next(380), y = next(280);
    const double w = k % 10 == 0 ? next(120) : next(12), h = k % 10 == 0 ? next(90) : next(12);
    content += Num(x) + " " + Num(y) + " " + Num(w + 0.5) + " " + Num(h + 0.5) + " re f\n";
  }
  return OnePage(400, 300, "<< /Pattern << " + patterns + ">> >>", content, objects);
}

}  // namespace

TEST(RasterOutputDevicePatternPages, KeptTilesGiveThePixelsOfFreshDrawings) {
  // The kept tile of a pattern selected once or before every fill is grown part by part as the fills need it;
  // what it stamps must be what a fresh drawing of each fill gives, cells with groups and soft masks too.
  const std::string tiling = "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 ";
  std::string dots;
  for (int k = 0; k < 64; ++k) dots += Num(0.5 + (k % 8) * 2.4) + " " + Num(0.7 + (k / 8) * 2.3) + " 1.1 1.3 re ";
  dots += "f";
  const std::string group =
      "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Group << /S /Transparency /I false "
      "/K false >> /Resources << /ExtGState << /G1 << /ca 0.6 /BM /Multiply >> >> >>";
  const std::string groupData = "1 0 0 rg 2 2 12 12 re f /G1 gs 0 0 1 rg 5 5 13.5 13.5 re f 0 1 0 rg 4 2 12 5 re f";
  const std::string mask =
      "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Group << /S /Transparency /CS "
      "/DeviceGray >> /Resources << >>";
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    std::vector<Obj> extra;
  } cases[] = {
      {"dots", tiling + "/BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << >>", "0.3 0.2 0.1 rg " + dots, {}},
      {"group",
       tiling + "/BBox [0 0 20 20] /XStep 16 /YStep 16 /Resources << /XObject << /Fm 5 0 R >> "
                "/ExtGState << /Ga << /ca 0.5 >> >> >>",
       "/Fm Do /Ga gs 1 1 0 rg 0 16 20 4 re f",
       {{group, groupData}}},
      {"soft mask",
       tiling + "/BBox [0 0 20 20] /XStep 17.3 /YStep 15.1 /Resources << /ExtGState << /M << /SMask "
                "<< /S /Luminosity /G 5 0 R >> >> >> >>",
       "/M gs 0.1 0.5 0.9 rg 0 0 20 20 re f",
       {{mask, "0.8 g 3 3 m 17 5 l 9 18 l h f"}}},
  };
  for (const Case& c : cases) {
    const DrawnPage once = Draw(ManyFills(Selection::kOnce, c.dict, c.data, c.extra, 300), 72);
    const DrawnPage every = Draw(ManyFills(Selection::kEveryFill, c.dict, c.data, c.extra, 300), 72);
    const DrawnPage fresh = Draw(ManyFills(Selection::kCopyPerFill, c.dict, c.data, c.extra, 300), 72);
    const PixelDiff a = Compare(once.device->GetPageBitmap(), fresh.device->GetPageBitmap());
    const PixelDiff b = Compare(every.device->GetPageBitmap(), fresh.device->GetPageBitmap());
    EXPECT_EQ(a.count, 0) << c.name << ": up to " << a.most << " levels";
    EXPECT_EQ(b.count, 0) << c.name << ": up to " << b.most << " levels";
    EXPECT_EQ(once.said + every.said + fresh.said, "") << c.name;
  }
}

TEST(RasterOutputDevicePatternPages, SharedAndDistinctPatternPagesDrawAlike) {
  // Pages that fill with one pattern object, and the same pages with an identical copy per fill: a cell that
  // paints through a transparency group over many small fills, and one whose cell names an image its own
  // resources lack.
  const std::string turn6 = testsupport::SharedDir() + "/fixtures/turn6/";
  for (const char* name : {"group-cell", "outer-name"}) {
    for (double dpi : {72.0, 150.0}) {
      auto read = [&](const std::string& file) {
        const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(turn6 + file);
        return std::string(bytes.begin(), bytes.end());
      };
      const DrawnPage shared = Draw(read(std::string(name) + "-shared.pdf"), dpi);
      const DrawnPage distinct = Draw(read(std::string(name) + "-distinct.pdf"), dpi);
      const PixelDiff d = Compare(shared.device->GetPageBitmap(), distinct.device->GetPageBitmap());
      EXPECT_EQ(d.count, 0) << name << " at " << dpi << " dpi: up to " << d.most << " levels";
    }
  }
}

TEST(RasterOutputDevicePatternPages, PatternSelectedBeforeEveryFillSharesItsTile) {
  // 2,000 fills of a cell of 200 squares, each fill selecting the pattern anew as most producers write it: the
  // cell is drawn once for all of them, well within a bound that 2,000 drawings of it would pass.
  std::string cell;
  for (int k = 0; k < 200; ++k) cell += Num((k % 20) * 1.0) + " " + Num((k / 20) * 2.0) + " 0.5 0.5 re f\n";
  const std::string dict =
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 "
      "/YStep 20 /Resources << >>";
  const DrawnPage every = Draw<SmallPatternBoundDevice<27>>(ManyFills(Selection::kEveryFill, dict, cell, {}, 2000), 72);
  const DrawnPage once = Draw(ManyFills(Selection::kOnce, dict, cell, {}, 2000), 72);
  EXPECT_FALSE(every.device->PatternWorkExhausted());
  EXPECT_EQ(every.said, "");
  const PixelDiff d = Compare(every.device->GetPageBitmap(), once.device->GetPageBitmap());
  EXPECT_EQ(d.count, 0) << "up to " << d.most << " levels";
}

TEST(RasterOutputDevicePatternPages, CellNamesFromOutsideResolveInTheScopeOfEachFill) {
  // One pattern, selected on the page, filled in two forms X and Y with the same matrix; the cell's own
  // resources are empty, so what it names comes from the form: X's version is red, Y's blue. A tile kept from X
  // must not serve Y (whose resources may even lie where X's did). The distinct page has each form select a
  // pattern of its own.
  struct Case {
    const char* name;
    const char* cell;
    std::string xResources, yResources;
    std::vector<Obj> extra;
  } cases[] = {
      {"XObject",
       "/Im Do",
       "/XObject << /Im 7 0 R >>",
       "/XObject << /Im 8 0 R >>",
       {{"/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "1 0 0 rg 0 0 8 8 re f"},
        {"/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 rg 0 0 8 8 re f"}}},
      {"ExtGState",
       "/G gs 0 0 0 rg 0 0 8 8 re f",
       "/ExtGState << /G << /ca 0.3 >> >>",
       "/ExtGState << /G << /ca 1 >> >>",
       {}},
      {"ColorSpace",
       "/C cs 1 sc 0 0 8 8 re f",
       "/ColorSpace << /C [/Indexed /DeviceRGB 1 <ff000000ff00>] >>",
       "/ColorSpace << /C [/Indexed /DeviceRGB 1 <0000ff0000ff>] >>",
       {}},
  };
  for (const Case& c : cases) {
    const std::string dict =
        "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
        "/YStep 10 /Resources << >>";
    auto page = [&](bool shared) {
      const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 400 300] /Resources << /Pattern << /P ";
      std::vector<Obj> objects = {{form + "9 0 R >> " + c.xResources + " >>",
                                   (shared ? "" : "/Pattern cs /P scn ") + std::string("20 20 150 150 re f")},
                                  {form + "10 0 R >> " + c.yResources + " >>",
                                   (shared ? "" : "/Pattern cs /P scn ") + std::string("220 20 150 150 re f")}};
      objects.insert(objects.end(), c.extra.begin(), c.extra.end());
      while (objects.size() < 4) objects.push_back({"null", "", false});
      objects.push_back({dict, c.cell});
      objects.push_back({dict, c.cell});
      return OnePage(400, 300, "<< /Pattern << /P 9 0 R >> /XObject << /X 5 0 R /Y 6 0 R >> >>",
                     shared ? "/Pattern cs /P scn /X Do /Y Do" : "/X Do /Y Do", objects);
    };
    const DrawnPage shared = Draw(page(true), 72);
    const DrawnPage distinct = Draw(page(false), 72);
    const PixelDiff d = Compare(shared.device->GetPageBitmap(), distinct.device->GetPageBitmap());
    EXPECT_EQ(d.count, 0) << c.name << ": up to " << d.most << " levels";
    // Y's cells are not X's.
    uint8_t x[3], y[3];
    shared.device->GetPageBitmap()->GetPixel(24, 300 - 25, x);
    shared.device->GetPageBitmap()->GetPixel(224, 300 - 25, y);
    EXPECT_FALSE(x[0] == y[0] && x[1] == y[1] && x[2] == y[2]) << c.name;
  }
}

TEST(RasterOutputDevicePatternPages, AbuttingTranslucentCellsCoverEvenly) {
  // Cells of 10 x 10 points filled whole with blue at opacity 0.2: a uniform light blue wherever the cells lie
  // on the pixels (on their boundaries, a fraction of a pixel off them, with a step of whole pixels or not).
  struct Case {
    double dpi;
    double offset;  // of the pattern, in points
  } cases[] = {{72, 0}, {72, 0.5}, {72, 0.3}, {108, 0.5}, {144, 0}, {100, 0}, {150, 0.3}};
  for (const Case& c : cases) {
    const std::string dict =
        "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
        "/YStep 10 /Matrix [1 0 0 1 " +
        Num(c.offset) + " " + Num(c.offset) + "] /Resources << /ExtGState << /G << /ca 0.2 >> >> >>";
    const DrawnPage page =
        Draw(OnePage(200, 100, "<< /Pattern << /P 5 0 R >> >>", "/Pattern cs /P scn 0 0 200 100 re f",
                     {{dict, "/G gs 0 0 1 rg 0 0 10 10 re f"}}),
             c.dpi);
    const RasterBitmap* bitmap = page.device->GetPageBitmap();
    int64_t off = 0;
    for (int32_t y = 1; y + 1 < bitmap->GetHeight(); ++y) {
      for (int32_t x = 1; x + 1 < bitmap->GetWidth(); ++x) {
        uint8_t p[3];
        bitmap->GetPixel(x, y, p);
        off += std::abs(p[0] - 204) > 1 || std::abs(p[1] - 204) > 1 || p[2] != 255;
      }
    }
    EXPECT_EQ(off, 0) << c.dpi << " dpi, offset " << c.offset;
  }
}

TEST(RasterOutputDevicePatternPages, BoundThatStopsDrawingIsKeptAsAPageNotice) {
  // Cells a millionth of a point apart: the rows alone are more than a page may look at.
  const std::string dict =
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.000001 0.000001] "
      "/XStep 0.000001 /YStep 0.000001 /Resources << >>";
  const std::string file = OnePage(200, 200, "<< /Pattern << /P 5 0 R >> >>", "/Pattern cs /P scn 0 0 200 200 re f",
                                   {{dict, "0 0 1 1 re f"}});
  const DrawnPage page = Draw(file, 72);
  EXPECT_TRUE(page.device->PatternWorkExhausted());
  EXPECT_EQ(
      page.device->GetPageNotices(),
      std::vector<std::string>{"pattern fills left undrawn: they need more work than one page may spend on patterns."});
  EXPECT_EQ(page.said,
            "Page 1: pattern fills left undrawn: they need more work than one page may spend on patterns.\n");
  // A caller that prints the notices itself gets them all the same, and nothing is printed here.
  pdftest::FileDocument doc(file);
  RasterOutputDevice quiet(kBgr8, 1, false, kWhite, true, true);
  quiet.SetPrintNotices(false);
  quiet.StartDocument(doc->GetXref());
  testing::internal::CaptureStderr();
  doc->DisplayPage(&quiet, 1, 72, 72, 0, false, true, true, nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(quiet.GetPageNotices().size(), 1u);
}
