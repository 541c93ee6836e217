// The metafile reader: EMF and WMF files drawn with the platform's recorders (pens, brushes, rectangles, a
// stretched picture) play back to those pixels; metafiles written record by record by
// tests/image/metafile_fixtures.py (state, objects, shapes, curves, paths, clips, bitmaps and text in both
// formats) draw their known geometry, and libwmf's renderer agrees on a WMF; placeable headers give their size
// at the screen's resolution; pictures are held to 4000 pixels a side; other input and writing fail with their
// messages; damaged metafiles decode cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/PixImageWMF.h"
#include "image/PixImageBytes.h"
#include "image/EnhancedMetafile.h"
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
  // Cut, flipped and changed copies end playback or lose records, never more.
  EXPECT_GE(imagetest::DecodeMutations(files, 3000, 46, kPixWMF), 0);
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
    TestImage image;
    ASSERT_TRUE(image.Load(path.c_str(), kPixWMF)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), static_cast<uint32_t>(kPixWMF));
    // A metafile without placeable header is as large as its drawing reaches.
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
  EXPECT_GE(imagetest::DecodeMutations(files, 1000, 13, kPixWMF), 0);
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
