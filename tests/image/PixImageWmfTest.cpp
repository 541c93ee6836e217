// The metafile reader: EMF and WMF files drawn with the platform's recorders (pens, brushes, rectangles, a
// stretched picture) play back to those pixels; metafiles written record by record by
// tests/image/metafile_fixtures.py (state, objects, shapes, curves, paths, clips, bitmaps and text in both
// formats) draw their known geometry, and libwmf's renderer agrees on a WMF; placeable headers give their size
// at the screen's resolution; pictures are held to 4000 pixels a side; other input and writing fail with their
// messages; damaged metafiles decode cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/PixImageWMF.h"
#include "image/PixImageBytes.h"
#include "image/EnhancedMetafile.h"
#include "image/MetafileCanvas.h"
#include "image/WindowsMetafile.h"
#include "tests/support/TestSupport.h"

using imagetest::TestImage;

namespace {

// A red-bordered blue rectangle at (2, 3)-(12, 9), and a 6 x 4 picture stretched twice its size to (14, 2).
void Draw(platform::MetafileRecorder& recorder, PixImage& picture) {
  const uint32_t pen = recorder.CreatePen(1, 0x0000FF);       // COLORREF red
  const uint32_t brush = recorder.CreateSolidBrush(0xFF0000);  // COLORREF blue
  recorder.SelectObject(pen);
  recorder.SelectObject(brush);
  recorder.Rectangle(2, 3, 12, 9);
  picture.Draw(&recorder, 14, 2, 12, 8);
}

uint32_t Rgb(PixImage& image, int64_t x, int64_t yFromTop) {
  const RGBQUAD c = image.GetPixelColor(x, image.GetHeight() - 1 - yFromTop, false);
  return (uint32_t{c.rgbRed} << 16) | (c.rgbGreen << 8) | c.rgbBlue;
}

uint32_t Hex(const std::string& text) { return static_cast<uint32_t>(std::stoul(text, nullptr, 16)); }

// Runs one check line of the fixture manifest against a decoded picture; "" when it holds.
std::string Check(PixImage& image, const std::string& line) {
  std::istringstream in(line);
  std::string kind, a, b;
  in >> kind;
  if (kind == "p") {
    int64_t x = 0, y = 0;
    in >> x >> y >> a;
    const uint32_t got = Rgb(image, x, y);
    if (got == Hex(a)) return "";
    char text[32];
    std::snprintf(text, sizeof text, " got %06X", got);
    return line + text;
  }
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  in >> x0 >> y0 >> x1 >> y1 >> a >> b;
  int64_t first = 0, second = 0, other = 0;
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x) {
      const uint32_t c = Rgb(image, x, y);
      if (c == Hex(a)) ++first;
      else if (!b.empty() && c == Hex(b)) ++second;
      else ++other;
    }
  if (kind == "d" && first > 0) return "";
  if (kind == "n" && first == 0) return "";
  if (kind == "h" && first > 0 && second > 0 && other == 0) return "";
  return line + " found " + std::to_string(first) + "/" + std::to_string(second) + "/" + std::to_string(other);
}

struct Fixture {
  std::string file;
  int64_t width = 0, height = 0;
  std::vector<std::string> checks;
};

std::vector<Fixture> MakeFixtures(const std::string& folder) {
  std::vector<Fixture> fixtures;
  if (testsupport::RunCommand(imagetest::Python() + " " + testsupport::SourceDir() +
                              "/tests/image/metafile_fixtures.py " + folder) != 0)
    return fixtures;
  std::ifstream manifest(folder + "/manifest.txt");
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.rfind("F ", 0) == 0) {
      Fixture f;
      std::istringstream in(line.substr(2));
      in >> f.file >> f.width >> f.height;
      f.file = folder + "/" + f.file;
      fixtures.push_back(f);
    } else if (!line.empty() && !fixtures.empty()) {
      fixtures.back().checks.push_back(line);
    }
  }
  return fixtures;
}

// Little-endian words and integers appended to a metafile under construction.
void Put16(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, int64_t v) {
  Put16(out, static_cast<int32_t>(v & 0xFFFF));
  Put16(out, static_cast<int32_t>((v >> 16) & 0xFFFF));
}

// A Windows metafile (no placeable header) of records given as function and parameter words, then the end record.
std::vector<uint8_t> Wmf(const std::vector<std::pair<uint16_t, std::vector<int16_t>>>& records) {
  std::vector<uint8_t> body;
  for (const auto& [function, params] : records) {
    Put32(body, 3 + static_cast<int64_t>(params.size()));
    Put16(body, function);
    for (int16_t v : params) Put16(body, v);
  }
  Put32(body, 3);
  Put16(body, 0);
  std::vector<uint8_t> out;
  for (int32_t v : {1, 9, 0x300}) Put16(out, v);
  Put32(out, static_cast<int64_t>(9 + body.size() / 2));
  Put16(out, 0);   // objects
  Put32(out, 16);  // largest record
  Put16(out, 0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Pixels in the box x0..x1 x y0..y1 (from the top) that are not white.
int64_t Marked(PixImage& image, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  int64_t marked = 0;
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x) marked += Rgb(image, x, y) != 0xFFFFFFu;
  return marked;
}

}  // namespace

TEST(WmfReader, HandWrittenMetafilesDrawTheirGeometry) {
  testsupport::ScratchDir dir;
  const auto fixtures = MakeFixtures(dir.path());
  ASSERT_EQ(fixtures.size(), 9u);
  std::vector<std::vector<uint8_t>> files;
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.file);
    TestImage image;
    ASSERT_TRUE(image.Load(f.file.c_str(), kPixUnknown)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), static_cast<uint32_t>(kPixWMF));
    ASSERT_EQ(image.GetWidth(), f.width);
    ASSERT_EQ(image.GetHeight(), f.height);
    for (const std::string& check : f.checks) EXPECT_EQ(Check(image, check), "");
    files.push_back(testsupport::ReadFileBytes(f.file));
  }
  // Cut, flipped and changed copies end playback or lose records, never more: each one that decodes is a valid
  // picture, and some do.
  EXPECT_GT(imagetest::DecodeMutations(files, 3000, 46, kPixWMF), 0);
}

TEST(WmfReader, UnknownRecordsArePassedOverAndARecordPastTheDataEndsPlayback) {
  testsupport::ScratchDir dir;
  const auto fixtures = MakeFixtures(dir.path());
  ASSERT_FALSE(fixtures.empty());
  const std::vector<uint8_t> file = testsupport::ReadFileBytes(fixtures[0].file);  // emf_shapes.emf
  ASSERT_GT(file.size(), 200u);
  const size_t header = PixLe32(file.data() + 4);
  // An unknown record and a too-short rectangle before the drawing change nothing.
  std::vector<uint8_t> padded(file.begin(), file.begin() + static_cast<ptrdiff_t>(header));
  for (uint32_t v : {200u, 12u, 0u, 43u, 12u, 5u}) padded.insert(padded.end(), {uint8_t(v), uint8_t(v >> 8), 0, 0});
  padded.insert(padded.end(), file.begin() + static_cast<ptrdiff_t>(header), file.end());
  TestImage image;
  ASSERT_TRUE(imagetest::DecodeBytes(image, padded, kPixWMF)) << image.GetLastError();
  for (const std::string& check : fixtures[0].checks) EXPECT_EQ(Check(image, check), "");
  // The record after the red rectangle claims more bytes than are left: the rectangle stays, nothing after it.
  size_t at = header;
  while (at + 8 <= file.size() && PixLe32(file.data() + at) != 43) at += PixLe32(file.data() + at + 4);
  ASSERT_LT(at + 8, file.size());
  at += PixLe32(file.data() + at + 4);
  std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(at));
  for (uint32_t v : {38u, 4096u, 2u, 0u}) cut.insert(cut.end(), {uint8_t(v), uint8_t(v >> 8), 0, 0});
  TestImage partial;
  ASSERT_TRUE(imagetest::DecodeBytes(partial, cut, kPixWMF)) << partial.GetLastError();
  EXPECT_EQ(Rgb(partial, 30, 25), 0xFF0000u);
  EXPECT_EQ(Rgb(partial, 80, 10), 0xFFFFFFu);  // the blue line came later
}

TEST(WmfReader, LibwmfRendersTheShapesAlike) {
  if (testsupport::RunCommand("command -v wmf2gd > /dev/null") != 0) GTEST_SKIP() << "wmf2gd is not installed";
  testsupport::ScratchDir dir;
  const auto fixtures = MakeFixtures(dir.path());
  ASSERT_FALSE(fixtures.empty());
  const std::string wmf = dir.File("wmf_shapes.wmf"), png = dir.File("wmf_shapes.png");
  ASSERT_EQ(testsupport::RunCommand("wmf2gd --maxwidth=192 --maxheight=96 --maxpect -o " + png + " " + wmf +
                                    " > /dev/null 2>&1"), 0);
  TestImage ours, theirs;
  ASSERT_TRUE(ours.Load(wmf.c_str(), kPixWMF));
  ASSERT_TRUE(theirs.Load(png.c_str(), kPixPNG)) << theirs.GetLastError();
  ASSERT_EQ(theirs.GetWidth(), ours.GetWidth());
  ASSERT_EQ(theirs.GetHeight(), ours.GetHeight());
  // Edges may fall a pixel apart (libwmf keeps right and bottom edges that GDI leaves out): a pixel agrees when
  // one of theirs within a pixel of it has its colour. libwmf's PNG output leaves out the ellipse drawn without
  // a pen (100..140 x 50..90) and the rounding and ROP2 square of the round rectangle (150..190 x 2..40), so
  // those two boxes are not compared.
  auto close = [](RGBQUAD a, RGBQUAD b) {
    return std::abs(a.rgbRed - b.rgbRed) + std::abs(a.rgbGreen - b.rgbGreen) + std::abs(a.rgbBlue - b.rgbBlue) <= 96;
  };
  const int64_t w = ours.GetWidth(), h = ours.GetHeight();
  int64_t differing = 0;
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      const int64_t top = h - 1 - y;  // pixel rows count from the bottom
      if ((x >= 98 && x < 142 && top >= 48 && top < 92) || (x >= 148 && top < 42)) continue;
      bool agrees = false;
      for (int64_t v = std::max<int64_t>(0, y - 1); v <= std::min(h - 1, y + 1); ++v)
        for (int64_t u = std::max<int64_t>(0, x - 1); u <= std::min(w - 1, x + 1); ++u)
          agrees |= close(ours.GetPixelColor(x, y, false), theirs.GetPixelColor(u, v, false));
      differing += agrees ? 0 : 1;
    }
  // What remains are the slanted edges of the triangle, where the two renderers round differently.
  EXPECT_LT(differing, w * h / 50) << differing;
}

TEST(WmfReader, RecordersDrawingsPlayBack) {
  testsupport::ScratchDir dir;
  TestImage picture;
  imagetest::FillRandom(picture, 6, 4, 24, 3);
  std::vector<std::vector<uint8_t>> files;
  for (bool enhanced : {true, false}) {
    SCOPED_TRACE(enhanced ? "EMF" : "WMF");
    const std::string path = dir.File(enhanced ? "drawing.emf" : "drawing.wmf");
    if (enhanced) {
      platform::EnhancedMetafile emf;
      // 30 x 12 pixels of the 96-dpi reference screen, in hundredths of a millimetre.
      ASSERT_TRUE(emf.Create(path, {0, 0, 794, 318}, platform::kVirtualScreen, "test\0drawing"));
      Draw(emf, picture);
      ASSERT_TRUE(emf.Close());
    } else {
      platform::WindowsMetafile wmf;
      ASSERT_TRUE(wmf.Create(path));
      Draw(wmf, picture);
      ASSERT_TRUE(wmf.Close());
    }
    files.push_back(testsupport::ReadFileBytes(path));
    if (!enhanced) {
      // A recorder's WMF has no placeable header and no size of its own: it is refused until it gets one, here
      // 26 x 10 pixels at 96 units an inch.
      TestImage bare;
      EXPECT_FALSE(imagetest::DecodeBytes(bare, files.back(), kPixWMF));
      EXPECT_STREQ(bare.GetLastError(), "corrupted WMF");
      files.back() = testsupport::WithPlaceableHeader(files.back(), 26, 10, 96);
      testsupport::WriteFileBytes(path, files.back().data(), files.back().size());
    }
    TestImage image;
    ASSERT_TRUE(image.Load(path.c_str(), kPixWMF)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), static_cast<uint32_t>(kPixWMF));
    EXPECT_EQ(image.GetWidth(), enhanced ? 30 : 26);
    EXPECT_EQ(image.GetHeight(), enhanced ? 12 : 10);
    EXPECT_EQ(Rgb(image, 0, 0), 0xFFFFFFu);   // the window colour where nothing is drawn
    EXPECT_EQ(Rgb(image, 2, 3), 0xFF0000u);   // the pen
    EXPECT_EQ(Rgb(image, 11, 8), 0xFF0000u);
    EXPECT_EQ(Rgb(image, 6, 6), 0x0000FFu);   // the brush
    EXPECT_EQ(Rgb(image, 12, 6), 0xFFFFFFu);  // right and bottom edges are left out
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) {
        const RGBQUAD c = picture.GetPixelColor(x / 2, 3 - y / 2, false);
        ASSERT_EQ(Rgb(image, 14 + x, 2 + y), (uint32_t{c.rgbRed} << 16) | (c.rgbGreen << 8) | c.rgbBlue) << x << "," << y;
      }
    TestImage probed;
    ASSERT_TRUE(probed.Load(path.c_str(), kPixUnknown));
    EXPECT_EQ(probed.GetType(), static_cast<uint32_t>(kPixWMF));
  }
  // Damaged copies decode to valid pictures or fail; some still decode.
  EXPECT_GT(imagetest::DecodeMutations(files, 1000, 13, kPixWMF), 0);
}

TEST(WmfReader, PlaceableSizesLimitsAndRefusals) {
  // A placeable header of 0..1440 x 0..720 at 1440 units an inch, then an empty metafile: 96 x 48 pixels.
  std::vector<uint8_t> file(22 + 18 + 6, 0);
  auto put16 = [&](size_t at, uint16_t v) {
    file[at] = static_cast<uint8_t>(v);
    file[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  imagetest::PutLe32(file, 0, 0x9AC6CDD7);
  put16(10, 1440);
  put16(12, 720);
  put16(14, 1440);
  uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= static_cast<uint16_t>(file[2 * i] | file[2 * i + 1] << 8);
  put16(20, sum);
  put16(22, 1);
  put16(24, 9);
  put16(26, 0x300);
  imagetest::PutLe32(file, 28, 12);
  imagetest::PutLe32(file, 40, 3);  // the end record
  TestImage sizeOnly;
  sizeOnly.SetEscape(-1);
  ASSERT_TRUE(imagetest::DecodeBytes(sizeOnly, file, kPixWMF)) << sizeOnly.GetLastError();
  EXPECT_EQ(sizeOnly.GetWidth(), 96);
  EXPECT_EQ(sizeOnly.GetHeight(), 48);
  TestImage blank;
  ASSERT_TRUE(imagetest::DecodeBytes(blank, file, kPixWMF));
  EXPECT_EQ(Rgb(blank, 50, 20), 0xFFFFFFu);
  // The same metafile without its placeable header has no size: refused as not a metafile at all.
  TestImage bare;
  EXPECT_FALSE(imagetest::DecodeBytes(bare, std::vector<uint8_t>(file.begin() + 22, file.end()), kPixWMF));
  EXPECT_STREQ(bare.GetLastError(), "corrupted WMF");
  // A wrong checksum: not a placeable metafile, nor an enhanced one.
  file[20] ^= 1;
  TestImage wrong;
  EXPECT_FALSE(imagetest::DecodeBytes(wrong, file, kPixWMF));
  EXPECT_STREQ(wrong.GetLastError(), "corrupted WMF");

  for (auto [w, h, limitedW, limitedH] : {std::tuple<int64_t, int64_t, int64_t, int64_t>{8000, 2000, 4000, 1000},
                                          {1000, 6000, 666, 4000}, {300, 200, 300, 200}}) {
    int64_t width = w, height = h;
    PixImageWMF::LimitSize(&width, &height);
    EXPECT_EQ(width, limitedW);
    EXPECT_EQ(height, limitedH);
  }
  TestImage any;
  imagetest::FillRandom(any, 4, 4, 24, 1);
  EXPECT_TRUE(imagetest::EncodeBytes(any, kPixWMF).empty());
  EXPECT_STREQ(any.GetLastError(), "Save WMF not supported");
}

// An open one-pixel polyline leaves out its last pixel; when its last segment is a pixel or shorter, the line
// ends at the point before it. No segment of a stroke may lose its direction and land on the picture's corner.
TEST(WmfReader, ThinPolylinesWithAShortLastSegmentDrawNothingElsewhere) {
  // 96 x 96 pixels at 1440 units an inch: (300, 300) is pixel (20, 20), the last segment is 0.4 pixel long.
  std::vector<std::pair<uint16_t, std::vector<int16_t>>> records;
  for (int i = 0; i < 20; ++i) records.push_back({0x0325, {3, 300, 300, 1000, 1100, 1006, 1100}});  // Polyline
  TestImage image;
  ASSERT_TRUE(imagetest::DecodeBytes(image, testsupport::WithPlaceableHeader(Wmf(records), 1440, 1440, 1440),
                                     kPixWMF))
      << image.GetLastError();
  ASSERT_EQ(image.GetWidth(), 96);
  EXPECT_EQ(Marked(image, 0, 0, 18, 18), 0);
  EXPECT_EQ(Rgb(image, 40, 43), 0u);   // on the long segment, drawn 20 times over
  EXPECT_EQ(Marked(image, 68, 70, 96, 96), 0);
}

TEST(MetafileCanvas, DegenerateStrokesDrawOnlyWhereTheirPointsAre) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<CanvasPoint> points;
    bool closed;
    double width;
    int32_t cap, join;
    std::vector<double> dashes;
  };
  const std::vector<Case> cases = {
      {"thin, short last segment", {{30, 30}, {50, 50}, {50.5, 50}}, false, 1, 0, 0, {}},
      {"thin, last segment exactly a pixel", {{30, 30}, {50, 50}, {51, 50}}, false, 1, 0, 0, {}},
      {"thin, repeated last point", {{30, 30}, {50, 50}, {50, 50}, {50.4, 50}}, false, 1, 0, 0, {}},
      {"thin, closed, repeated points", {{30, 30}, {30, 30}, {50, 30}, {50, 50}, {30, 30}}, true, 1, 0, 0, {}},
      {"wide square caps, short ends", {{30, 30}, {30.0000000001, 30}, {50, 50}}, false, 6, 1, 2, {}},
      {"wide round joins, repeated corner", {{30, 30}, {50, 30}, {50, 30}, {50, 50}}, false, 6, 0, 0, {}},
      {"wide miter, turned back on itself", {{30, 30}, {50, 30}, {30, 30}}, false, 6, 2, 2, {}},
      {"one point, round cap", {{40, 40}}, false, 6, 0, 0, {}},
      {"one point twice, square cap", {{40, 40}, {40, 40}}, false, 6, 1, 2, {}},
      {"thin dashes over a repeated point", {{30, 30}, {40, 40}, {40, 40}, {50, 50}}, false, 1, 0, 0, {3, 2}},
      {"wide dashes, tiny dash lengths", {{30, 30}, {50, 50}}, false, 4, 0, 0, {0, 0.1}},
      {"infinite and NaN points", {{30, 30}, {inf, 40}, {50, 50}, {nan, nan}, {50, 30}}, false, 3, 1, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage picture;
    ASSERT_TRUE(picture.Create(64, 64, 24, kPixWMF));
    picture.Clear(255);
    MetafileCanvas canvas(picture);
    CanvasStroke style;
    style.width = c.width;
    style.cap = c.cap;
    style.join = c.join;
    style.dashes = c.dashes;
    CanvasPaint paint;
    canvas.Stroke({CanvasFigure{c.points, c.closed}}, style, paint);
    // Every point is at least 30 pixels from the edges, and no pen is wider than 6.
    EXPECT_EQ(Marked(picture, 0, 0, 22, 64), 0);
    EXPECT_EQ(Marked(picture, 0, 0, 64, 22), 0);
    EXPECT_EQ(Marked(picture, 58, 0, 64, 64), 0);
  }
}

namespace {

// An enhanced metafile of 96 x 48 pixels on the 96-dpi reference screen with the given records.
std::vector<uint8_t> Emf(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> body;
  for (const auto& r : records) body.insert(body.end(), r.begin(), r.end());
  for (int64_t v : {14, 20, 0, 0, 20}) Put32(body, v);  // end of file
  std::vector<uint8_t> out;
  for (int64_t v : {1, 108, 0, 0, 95, 47, 0, 0, 96 * 2540 / 96, 48 * 2540 / 96, 0x464D4520, 0x10000}) Put32(out, v);
  Put32(out, 108 + static_cast<int64_t>(body.size()));
  Put32(out, static_cast<int64_t>(records.size()) + 2);
  Put16(out, 64);
  Put16(out, 0);
  for (int64_t v : {0, 0, 0, 1920, 1440, 508, 381, 0, 0, 0, 508000, 381000}) Put32(out, v);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> EmfRecord(uint32_t type, const std::vector<int64_t>& values, size_t padTo = 0) {
  std::vector<uint8_t> r;
  Put32(r, type);
  Put32(r, 0);
  for (int64_t v : values) Put32(r, v);
  r.resize(std::max(r.size(), padTo), 0);
  imagetest::PutLe32(r, 4, static_cast<uint32_t>(r.size()));
  return r;
}

}  // namespace

// Every clipped string is held to its rectangle, however many there are: the mask of the last rectangle serves
// the next string with the same clip, so that clipping neither makes a page of text crawl nor runs out.
TEST(WmfReader, ManyClippedStringsStayClipped) {
  std::vector<std::vector<uint8_t>> records;
  // ExtCreateFontIndirectW: slot 1, 40 pixels high, face "Arial" at byte 40; then select it, blue text,
  // transparent background.
  std::vector<uint8_t> font = EmfRecord(82, {1, -40, 0, 0, 0, 400, 0, 0}, 40 + 64 + 256);
  const char face[] = "Arial";
  for (size_t i = 0; i + 1 < sizeof face; ++i) font[40 + 2 * i] = static_cast<uint8_t>(face[i]);
  records.push_back(font);
  records.push_back(EmfRecord(37, {1}));
  records.push_back(EmfRecord(24, {0xFF0000}));  // COLORREF blue
  records.push_back(EmfRecord(18, {1}));
  // ExtTextOutW "HH" at (4, 4), clipped (ETO_CLIPPED) to 0..28 x 0..48: the second H is cut away.
  std::vector<uint8_t> text = EmfRecord(84, {0, 0, 0, 0, 1, 0x3F800000, 0x3F800000,  // bounds, mode, scales
                                             4, 4, 2, 76, 4, 0, 0, 28, 48, 0});
  Put16(text, 'H');
  Put16(text, 'H');
  imagetest::PutLe32(text, 4, static_cast<uint32_t>(text.size()));
  for (int i = 0; i < 600; ++i) records.push_back(text);
  TestImage image;
  ASSERT_TRUE(imagetest::DecodeBytes(image, Emf(records), kPixWMF)) << image.GetLastError();
  ASSERT_EQ(image.GetWidth(), 96);
  EXPECT_GT(Marked(image, 0, 0, 28, 48), 0);
  EXPECT_EQ(Marked(image, 28, 0, 96, 48), 0);
}
