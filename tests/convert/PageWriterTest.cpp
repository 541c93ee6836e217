#include "convert/PageWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ConvertTestSupport.h"
#include "FullDisk.h"
#include "convert/ConverterHandle.h"
#include "convert/ConverterTypes.h"
#include "image/PixImage.h"
#include "image/PixImageCodec.h"
#include "platform/Folders.h"
#include "platform/Screen.h"
#include "platform/UnfinishedFiles.h"
#include "support/TestSupport.h"

namespace {

using converttest::PageColor;
using converttest::Picture;
using converttest::Rgb;

// A page writer set up for one page of the test pattern, as the converter sets its writers up.
struct PageSetup {
  int32_t width = 30;
  int32_t height = 20;
  int32_t depth = 24;
  int32_t grayscale = 0;
  int32_t format = kFormatBmp;
  int32_t fillColor = 0xFFFFFF;
  int32_t compression = kCompressionNotSet;
  int32_t quality = 75;
  int32_t dpi = 120;
  int32_t rotation = 0;
  int32_t resizeWidth = 0;
  int32_t resizeHeight = 0;
  int32_t multipage = 0;
  int32_t separation = 0;
};

class WriterFixture {
 public:
  explicit WriterFixture(const PageSetup& s) : bmp_(converttest::MakePageBmp(s.width, s.height)) {
    writer.Setup(s.width, s.height, s.depth, s.grayscale, 0, s.fillColor, s.format, nullptr, bmp_.data(),
                 static_cast<int64_t>(bmp_.size()), s.multipage, s.separation);
    writer.SetCompression(s.compression);
    writer.SetQuality(s.quality);
    writer.SetDpiX(s.dpi);
    writer.SetDpiY(s.dpi);
    writer.SetRotation(s.rotation);
    if (s.resizeWidth > 0 && s.resizeHeight > 0) writer.SetResize(s.resizeWidth, s.resizeHeight);
  }
  const std::vector<uint8_t>& bmp() const { return bmp_; }
  PageWriter writer;

 private:
  std::vector<uint8_t> bmp_;
};

int32_t WritePage(const PageSetup& s, const std::string& path) {
  WriterFixture f(s);
  return f.writer.Write(path);
}

bool HaveCodec(uint32_t type) { return FindPixImageCodec(type) != nullptr; }

// Every format the page writer writes itself, one file per page.
constexpr int32_t kSinglePageFormats[] = {kFormatBmp, kFormatGif, kFormatJpg, kFormatPng, kFormatIco, kFormatTif,
                                          kFormatTga, kFormatPcx, kFormatWbmp, kFormatWmf, kFormatJp2, kFormatJpc,
                                          kFormatPgx, kFormatPnm, kFormatRas, kFormatJbg, kFormatSka, kFormatEmf};

// A page of noise as a BMP file: it compresses to nearly its own size in every format.
std::vector<uint8_t> NoisePage(int32_t width, int32_t height) {
  std::vector<uint8_t> noise = converttest::MakePageBmp(width, height);
  uint32_t state = 2463534242u;
  for (size_t i = 54; i < noise.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    noise[i] = static_cast<uint8_t>(state);
  }
  return noise;
}

TEST(PageWriter, SetupChoosesDepthAndPaletteTargetPerFormat) {
  struct Case {
    int32_t format, depth, grayscale;
    int32_t target;
    bool gray;
  };
  const Case cases[] = {
      {kFormatGif, 24, 0, 8, false},   // GIF without a palette depth gets 8 bits
      {kFormatGif, 4, 0, 4, false},
      {kFormatJpg, 1, 0, 0, false},    // JPEG: 24-bit unless gray
      {kFormatJpg, 24, 1, 8, true},
      {kFormatSka, 1, 0, 4, false},    // SKA: 4..8
      {kFormatSka, 24, 0, 8, false},
      {kFormatPgx, 24, 0, 8, true},    // PGX is always gray
      {kFormatTga, 4, 0, 0, false},    // TGA: 8 or 24
      {kFormatTga, 8, 1, 8, true},
      {kFormatWbmp, 24, 1, 1, true},   // one bit whatever was asked
      {kFormatJbg, 8, 0, 1, false},
      {kFormatJp2, 4, 0, 0, false},
      {kFormatPnm, 24, 1, 8, true},
      {kFormatBmp, 4, 0, 4, false},
      {kFormatBmp, 16, 0, 0, false},   // not a palette depth: 24
      {kFormatTif, 1, 0, 1, false},
      {kFormatEmf, 8, 0, 8, false},
      {0, 8, 0, 8, false},             // unknown formats are BMP
      {99, 24, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " depth " << c.depth << " gray " << c.grayscale);
    PageSetup s;
    s.format = c.format;
    s.depth = c.depth;
    s.grayscale = c.grayscale;
    WriterFixture f(s);
    EXPECT_EQ(f.writer.GetPaletteTarget(), c.target);
    EXPECT_EQ(f.writer.GetDepth(), 24);
    EXPECT_EQ(f.writer.GetGrayscale(), c.gray);
    EXPECT_EQ(f.writer.GetFormat(), c.format >= 1 && c.format <= 52 ? c.format : 1);
  }
}

TEST(PageWriter, SettersNormaliseTheirValues) {
  PageWriter writer;
  // Resolution is only taken while a page is attached.
  writer.SetDpiX(300);
  EXPECT_EQ(writer.GetDpiX(), 120);

  PageSetup s;
  WriterFixture f(s);
  for (auto [angle, stored] : {std::pair{450, 90}, {-90, 270}, {360, 0}, {-720, 0}, {45, 45}, {INT32_MIN, 232}}) {
    f.writer.SetRotation(angle);
    EXPECT_EQ(f.writer.GetRotation(), stored) << angle;
  }
  for (auto [q, stored] : {std::pair{0, 1}, {150, 100}, {-5, 1}, {60, 60}}) {
    f.writer.SetQuality(q);
    EXPECT_EQ(f.writer.GetQuality(), stored);
  }
  // 50 dpi is stored as 72 and written into the page's header as pixels per metre.
  f.writer.SetDpiX(50);
  f.writer.SetDpiY(300);
  EXPECT_EQ(f.writer.GetDpiX(), 72);
  BITMAPINFOHEADER header;
  std::memcpy(&header, f.bmp().data() + 14, sizeof header);
  EXPECT_EQ(header.biXPelsPerMeter, 2835);
  EXPECT_EQ(header.biYPelsPerMeter, 11811);
}

TEST(PageWriter, BmpOutputAtEveryDepthReadsBackInPillow) {
  testsupport::ScratchDir dir;
  struct Case {
    int32_t depth, grayscale;
    std::string mode;
    int32_t maxColours;
  };
  for (const Case& c : {Case{24, 0, "RGB", 5}, Case{8, 0, "P", 5}, Case{4, 0, "P", 5}, Case{1, 0, "1", 2},
                        Case{8, 1, "P", 5}}) {
    SCOPED_TRACE(testing::Message() << c.depth << " bits, gray " << c.grayscale);
    PageSetup s;
    s.depth = c.depth;
    s.grayscale = c.grayscale;
    s.dpi = 150;
    const std::string path = dir.File("page" + std::to_string(c.depth) + "_" + std::to_string(c.grayscale) + ".bmp");
    ASSERT_EQ(WritePage(s, path), kConverterOk);
    Picture p = converttest::ReadWithPillow(path);
    ASSERT_EQ(p.format, "BMP");
    EXPECT_EQ(p.width, s.width);
    EXPECT_EQ(p.height, s.height);
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(p.xDpi, 150);
    EXPECT_LE(p.colours, c.maxColours);
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) {
        Rgb want = PageColor(x, y, s.width, s.height);
        Rgb got = p.At(x, y);
        if (c.grayscale) {
          ASSERT_TRUE(got.r == got.g && got.g == got.b) << x << "," << y;
        } else if (c.depth != 1) {
          ASSERT_EQ(got, want) << x << "," << y;  // five colours survive every palette
        } else if (want == Rgb{0, 0, 0} || want == Rgb{255, 255, 255}) {
          ASSERT_EQ(got, want) << x << "," << y;
        }
      }
  }
}

// A plain 24-bit BMP is the page's own bytes written as they are: the same file the picture's BMP encoder
// writes for the page at that resolution, for even and odd widths (rows with and without padding).
TEST(PageWriter, PlainBmpIsTheFileTheEncoderWrites) {
  testsupport::ScratchDir dir;
  for (int32_t width : {30, 31, 33}) {
    SCOPED_TRACE(width);
    PageSetup s;
    s.width = width;
    s.dpi = 150;
    WriterFixture f(s);
    const std::string direct = dir.File("direct" + std::to_string(width) + ".bmp");
    ASSERT_EQ(f.writer.Write(direct), kConverterOk);
    PixImage image;
    ASSERT_TRUE(image.CreateFromDib(f.bmp().data() + 14, static_cast<int64_t>(f.bmp().size()) - 14));
    image.SetXDpi(150);
    image.SetYDpi(150);
    const std::string encoded = dir.File("encoded" + std::to_string(width) + ".bmp");
    ASSERT_TRUE(image.Save(encoded.c_str(), kPixBMP));
    EXPECT_EQ(testsupport::ReadFileBytes(direct), testsupport::ReadFileBytes(encoded));
  }
}

TEST(PageWriter, RotationAndResizeShapeTheOutput) {
  testsupport::ScratchDir dir;
  const int32_t w = 30, h = 20;
  // Quarter turns are exact: 90 turns clockwise.
  for (int32_t angle : {90, 180, 270}) {
    SCOPED_TRACE(angle);
    PageSetup s;
    s.rotation = angle;
    const std::string path = dir.File("rot" + std::to_string(angle) + ".bmp");
    ASSERT_EQ(WritePage(s, path), kConverterOk);
    Picture p = converttest::ReadWithPillow(path);
    const bool quarter = angle != 180;
    ASSERT_EQ(p.width, quarter ? h : w);
    ASSERT_EQ(p.height, quarter ? w : h);
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x) {
        int32_t sx, sy;
        if (angle == 90) sx = y, sy = h - 1 - x;
        else if (angle == 270) sx = w - 1 - y, sy = x;
        else sx = w - 1 - x, sy = h - 1 - y;
        ASSERT_EQ(p.At(x, y), PageColor(sx, sy, w, h)) << x << "," << y;
      }
  }
  // Any other angle uses the free rotation, which makes the picture larger.
  PageSetup free;
  free.rotation = -315;
  ASSERT_EQ(WritePage(free, dir.File("rot45.bmp")), kConverterOk);
  Picture p = converttest::ReadWithPillow(dir.File("rot45.bmp"));
  EXPECT_GT(p.width, w);
  EXPECT_GT(p.height, h);

  PageSetup resized;
  resized.resizeWidth = 60;
  resized.resizeHeight = 10;
  ASSERT_EQ(WritePage(resized, dir.File("resized.bmp")), kConverterOk);
  p = converttest::ReadWithPillow(dir.File("resized.bmp"));
  EXPECT_EQ(p.width, 60);
  EXPECT_EQ(p.height, 10);
  EXPECT_EQ(p.At(5, 2), (Rgb{255, 0, 0}));  // nearest pixel: no blended colours
  EXPECT_LE(p.colours, 5);
}

// Formats the image library writes: every one gives a file that a reader nobody here wrote (or, for SKA, which
// has none, and PGX, which only OpenJPEG's encoder reads, our own decoder) takes back to the page's pixels as far
// as the format's colour step keeps them.
TEST(PageWriter, LibraryFormatsGiveTheirPageToAnOutsideReader) {
  testsupport::ScratchDir dir;
  enum class Colours { kExact, kBilevel, kGray };
  struct Case {
    int32_t format;
    uint32_t codec;
    const char* pillowFormat;  // null: read by the command or by our decoder
    const char* command;       // a netpbm reader, or null
    Colours colours;
  };
  const Case cases[] = {
      {kFormatGif, kPixGIF, "GIF", nullptr, Colours::kExact},
      {kFormatJpg, kPixJPG, "JPEG", nullptr, Colours::kExact},
      {kFormatPng, kPixPNG, "PNG", nullptr, Colours::kExact},
      {kFormatIco, kPixICO, "ICO", nullptr, Colours::kExact},
      {kFormatTga, kPixTGA, "TGA", nullptr, Colours::kExact},
      {kFormatPcx, kPixPCX, "PCX", nullptr, Colours::kExact},
      {kFormatWbmp, kPixWBMP, nullptr, "wbmptopbm", Colours::kBilevel},
      {kFormatJp2, kPixJP2, "JPEG2000", nullptr, Colours::kExact},
      {kFormatJpc, kPixJPC, "JPEG2000", nullptr, Colours::kExact},
      {kFormatPgx, kPixPGX, nullptr, nullptr, Colours::kGray},
      {kFormatPnm, kPixPNM, "PPM", nullptr, Colours::kExact},
      {kFormatRas, kPixRAS, "SUN", nullptr, Colours::kExact},
      {kFormatJbg, kPixJBG, nullptr, "jbgtopbm", Colours::kBilevel},
      {kFormatSka, kPixSKA, nullptr, nullptr, Colours::kExact},
      {kFormatTif, kPixTIF, "TIFF", nullptr, Colours::kExact},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    PageSetup s;
    s.format = c.format;
    s.quality = 100;
    const std::string path = dir.File("page" + std::to_string(c.format));
    ASSERT_TRUE(HaveCodec(c.codec));
    ASSERT_EQ(WritePage(s, path), kConverterOk);
    Picture p;
    if (c.pillowFormat) {
      p = converttest::ReadWithPillow(path);
      EXPECT_EQ(p.format, c.pillowFormat);
    } else if (c.command) {
      ASSERT_EQ(converttest::Run(std::string(c.command) + " " + path + " > " + path + ".pnm"), 0);
      p = converttest::ReadWithPillow(path + ".pnm");
    } else {
      PixImage image;
      ASSERT_TRUE(image.Load(path.c_str(), c.codec)) << image.GetLastError();
      ASSERT_TRUE(image.Save((path + ".png").c_str(), kPixPNG));
      p = converttest::ReadWithPillow(path + ".png");
    }
    ASSERT_EQ(p.width, s.width);
    ASSERT_EQ(p.height, s.height);
    // JPEG's chroma blocks are as large as the quadrants of so small a page; its pages are checked elsewhere.
    if (c.format == kFormatJpg) continue;
    // 24-bit TIFF pages are JPEG-compressed by default.
    const bool lossy = c.format == kFormatJp2 || c.format == kFormatJpc || c.format == kFormatTif;
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) {
        const Rgb want = PageColor(x, y, s.width, s.height);
        const Rgb got = p.At(x, y);
        if (c.colours == Colours::kGray) {
          ASSERT_TRUE(got.r == got.g && got.g == got.b) << x << "," << y;
        } else if (c.colours == Colours::kBilevel) {
          if (want == Rgb{0, 0, 0} || want == Rgb{255, 255, 255}) {
            ASSERT_EQ(got, want) << x << "," << y;
          }
        } else if (!lossy) {
          ASSERT_EQ(got, want) << x << "," << y;
        } else if (x > 2 && y > 2 && x < s.width - 3 && y < s.height - 3 && x % 15 > 3 && y % 10 > 3) {
          // Each pixel away from the quadrant edges stays nearest its own colour.
          auto distance = [&](Rgb a) {
            return (a.r - got.r) * (a.r - got.r) + (a.g - got.g) * (a.g - got.g) + (a.b - got.b) * (a.b - got.b);
          };
          for (Rgb other : {Rgb{0, 0, 0}, Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{255, 255, 255}}) {
            if (!(other == want)) {
              ASSERT_LT(distance(want), distance(other)) << x << "," << y;
            }
          }
        }
      }
  }
}

// The page writer's WMF is bare, as recorded; the reader takes a Windows metafile only behind a placeable header,
// which this adds: width x height metafile units at 96 units an inch.
void MakePlaceable(const std::string& path, int32_t width, int32_t height) {
  const std::vector<unsigned char> placeable = testsupport::WithPlaceableHeader(
      testsupport::ReadFileBytes(path), static_cast<int16_t>(width), static_cast<int16_t>(height), 96);
  testsupport::WriteFileBytes(path, placeable.data(), placeable.size());
}

// Our metafile reader plays the page writer's own EMF and WMF files back to the page.
TEST(PageWriter, MetafilesReadBackToThePage) {
  testsupport::ScratchDir dir;
  for (int32_t format : {kFormatEmf, kFormatWmf}) {
    SCOPED_TRACE(format);
    PageSetup s;
    s.format = format;
    s.dpi = 96;  // the reference screen's resolution: one page pixel a metafile unit
    const std::string path = dir.File(format == kFormatEmf ? "page.emf" : "page.wmf");
    ASSERT_EQ(WritePage(s, path), kConverterOk);
    if (format == kFormatWmf) MakePlaceable(path, s.width, s.height);
    PixImage image;
    ASSERT_TRUE(image.Load(path.c_str(), kPixWMF)) << image.GetLastError();
    ASSERT_EQ(image.GetWidth(), s.width);
    ASSERT_EQ(image.GetHeight(), s.height);
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) {
        const RGBQUAD c = image.GetPixelColor(x, s.height - 1 - y, false);
        ASSERT_EQ((Rgb{c.rgbRed, c.rgbGreen, c.rgbBlue}), PageColor(x, y, s.width, s.height)) << x << "," << y;
      }
  }
}

// A corpus page (text, rules and a photograph) written as EMF and as WMF reads back to the page as PNG has it.
TEST(PageWriter, CorpusPageMetafilesReadBackToThePage) {
  const std::string pdf = testsupport::SharedDir() + "/corpus/sample-files/003-pdflatex-image/pdflatex-image.pdf";
  if (!platform::IsReadableFile(pdf)) GTEST_FAIL() << "corpus missing";
  testsupport::ScratchDir dir;
  const ConverterHandle h = ConverterOpen(pdf.c_str(), nullptr, nullptr);
  ASSERT_GT(h, 0);
  ASSERT_EQ(ConverterSetOption(h, kOptionOutputFolder, dir.path().c_str(), 0, nullptr), kConverterOk);
  ASSERT_EQ(ConverterSetOption(h, kOptionDpiX, nullptr, 96, nullptr), kConverterOk);
  ASSERT_EQ(ConverterSetOption(h, kOptionDpiY, nullptr, 96, nullptr), kConverterOk);
  for (auto [format, name] :
       {std::pair{kFormatPng, "page.png"}, {kFormatEmf, "page.emf"}, {kFormatWmf, "page.wmf"}}) {
    ASSERT_EQ(ConverterSetOption(h, kOptionFormat, nullptr, format, nullptr), kConverterOk);
    ASSERT_EQ(ConverterConvertPageAs(h, 1, name), kConverterOk) << name;
  }
  ASSERT_EQ(ConverterClose(h), kConverterOk);
  PixImage page;
  ASSERT_TRUE(page.Load(dir.File("page.png").c_str(), kPixPNG)) << page.GetLastError();
  MakePlaceable(dir.File("page.wmf"), page.GetWidth(), page.GetHeight());
  for (const char* name : {"page.emf", "page.wmf"}) {
    SCOPED_TRACE(name);
    PixImage image;
    ASSERT_TRUE(image.Load(dir.File(name).c_str(), kPixWMF)) << image.GetLastError();
    ASSERT_EQ(image.GetWidth(), page.GetWidth());
    ASSERT_EQ(image.GetHeight(), page.GetHeight());
    for (int32_t y = 0; y < page.GetHeight(); ++y)
      for (int32_t x = 0; x < page.GetWidth(); ++x) {
        const RGBQUAD a = image.GetPixelColor(x, y, false), b = page.GetPixelColor(x, y, false);
        ASSERT_TRUE(a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue) << x << "," << y;
      }
  }
}

TEST(PageWriter, WriteFailuresAreReported) {
  testsupport::ScratchDir dir;
  PageSetup s;
  EXPECT_EQ(WritePage(s, dir.File("missing/folder/page.bmp")), kConverterWriteFailed);
  EXPECT_EQ(WritePage(s, dir.path()), kConverterWriteFailed);  // a folder is not a file
  // No page attached.
  PageWriter empty;
  empty.Setup(10, 10, 24, 0, 0, 0, kFormatBmp, nullptr, nullptr, 0, 0, 0);
  EXPECT_EQ(empty.Write(dir.File("none.bmp")), kConverterWriteFailed);
  EXPECT_FALSE(platform::IsReadableFile(dir.File("none.bmp")));
  // A page whose BMP ends inside its header.
  std::vector<uint8_t> cut = converttest::MakePageBmp(10, 10);
  PageWriter truncated;
  truncated.Setup(10, 10, 24, 0, 0, 0, kFormatEmf, nullptr, cut.data(), 40, 0, 0);
  EXPECT_EQ(truncated.Write(dir.File("cut.emf")), kConverterWriteFailed);
  EXPECT_FALSE(platform::IsReadableFile(dir.File("cut.emf")));
}

TEST(PageWriter, LargePagesSpillToATemporaryFileOrStayInMemory) {
  testsupport::ScratchDir dir;
  const std::string temp = dir.File("tmp");
  ASSERT_TRUE(platform::CreateFolder(temp));
  PageWriter::SetSpillBytes(100);
  {
    testsupport::ScopedEnv tmpdir("TMPDIR", temp.c_str());
    PageSetup s;
    std::string spill;
    {
      WriterFixture f(s);
      ASSERT_TRUE(f.writer.HasSpillFile());
      ASSERT_EQ(f.writer.Write(dir.File("spilled.bmp")), kConverterOk);
      EXPECT_EQ(converttest::ReadWithPillow(dir.File("spilled.bmp")).At(3, 3), (Rgb{255, 0, 0}));
      std::string listing;
      converttest::Run("ls '" + temp + "'", &listing);
      EXPECT_EQ(listing.rfind("kest_", 0), 0u) << listing;
    }
    std::string listing;
    converttest::Run("ls '" + temp + "'", &listing);
    EXPECT_EQ(listing, "");  // removed with the writer
  }
  {
    // A spilled page appended to a multipage file is removed once appended, and taken off the list a second end
    // signal removes: a later file of that name may be someone else's.
    testsupport::ScopedEnv tmpdir("TMPDIR", temp.c_str());
    PageSetup s;
    s.format = kFormatTif;
    s.multipage = 1;
    for (int page = 0; page < 2; ++page) {
      WriterFixture f(s);
      ASSERT_TRUE(f.writer.HasSpillFile());
      ASSERT_EQ(f.writer.Write(dir.File("spilled.tif")), kConverterOk);
      EXPECT_EQ(platform::ListedTemporaryFiles(), 0) << "page " << page;
      f.writer.FinishMultipageFile();
    }
    std::string listing;
    converttest::Run("ls '" + temp + "'", &listing);
    EXPECT_EQ(listing, "");
  }
  {
    // No temporary folder to spill into: the page is read from memory.
    testsupport::ScopedEnv tmpdir("TMPDIR", dir.File("no-such-folder").c_str());
    PageSetup s;
    WriterFixture f(s);
    EXPECT_FALSE(f.writer.HasSpillFile());
    ASSERT_EQ(f.writer.Write(dir.File("unspilled.bmp")), kConverterOk);
    EXPECT_EQ(converttest::ReadWithPillow(dir.File("unspilled.bmp")).At(s.width - 3, 3), (Rgb{0, 255, 0}));
  }
  PageWriter::SetSpillBytes(0);
  PageSetup small;
  WriterFixture f(small);
  EXPECT_FALSE(f.writer.HasSpillFile());
}

// A page of more than 2^31 bits of pixels, more than a decoded file may make, loads from memory and from the
// spill file alike and writes in the formats a large page is usually wanted in; an outside reader sees it whole.
TEST(PageWriter, PagesBeyondTheDecodeLimitWrite) {
  testsupport::ScratchDir dir;
  testsupport::ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
  const int32_t width = 9472, height = 9460;  // 89.6 million pixels, 2,150,000,000 bits
  std::vector<uint8_t> bmp = converttest::MakePageBmp(width, height);
  const struct {
    int32_t format;
    const char* name;
  } outputs[] = {{kFormatBmp, "big.bmp"}, {kFormatPng, "big.png"}, {kFormatTif, "big.tif"}, {kFormatJpg, "big.jpg"}};
  for (const auto& o : outputs) {
    PageWriter writer;
    writer.Setup(width, height, 24, 0, 0, 0xFFFFFF, o.format, nullptr, bmp.data(), static_cast<int64_t>(bmp.size()),
                 0, 0);
    EXPECT_TRUE(writer.HasSpillFile());  // above 2^28 bytes
    ASSERT_EQ(writer.Write(dir.File(o.name)), kConverterOk) << o.name;
    writer.ReleaseTempFiles();
    std::string seen;
    converttest::Run("/usr/bin/python3 -W ignore -c \"from PIL import Image; im = Image.open('" + dir.File(o.name) +
                         "').convert('RGB'); print(im.size, im.getpixel((3, 3)), im.getpixel((9468, 9456)))\"",
                     &seen);
    // JPEG (TIFF's too) leaves the colours a little off.
    if (o.format == kFormatJpg || o.format == kFormatTif) EXPECT_EQ(seen.rfind("(9472, 9460) (2", 0), 0u) << o.name << ": " << seen;
    else EXPECT_EQ(seen, "(9472, 9460) (255, 0, 0) (255, 255, 255)\n") << o.name;
  }
}

// A small tmpfs that fills up, mounted for the test's lifetime (root only; without it the test is skipped).
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
    mounted_ = platform::CreateFolder(folder) &&
               converttest::Run("mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" + folder + "' 2>/dev/null") ==
                   0;
  }
  ~SmallDisk() {
    if (mounted_) converttest::Run("umount '" + folder_ + "'");
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Pages of a multipage TIFF go to a disk that fills up part-way: whatever is left under the final name is a
// TIFF that an outside reader reads whole, holding exactly the pages reported written; no partial file stays.
TEST(PageWriter, MultipageTiffOnAFullDiskKeepsItsWholePages) {
  if (!HaveCodec(kPixTIF)) GTEST_SKIP() << "TIFF codec not in this build";
  testsupport::ScratchDir dir;
  struct Case {
    const char* size;
    int32_t pagesAtLeast;  // pages that fit
  } cases[] = {{"200k", 2}, {"8k", 0}};
  for (const Case& c : cases) {
    const std::string folder = dir.File(std::string("disk") + c.size);
    SmallDisk disk(folder, c.size);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string path = folder + "/pages.tif";
    PageSetup s;
    s.width = 100;
    s.height = 100;  // 30,000 bytes a page, uncompressed
    s.format = kFormatTif;
    s.compression = kCompressionNone;
    s.multipage = 1;
    std::vector<uint8_t> bmp = converttest::MakePageBmp(s.width, s.height);
    int32_t written = 0, failed = 0;
    {
      PageWriter writer;
      for (int32_t page = 0; page < 12; ++page) {
        writer.Setup(s.width, s.height, 24, 0, 0, 0xFFFFFF, kFormatTif, nullptr, bmp.data(),
                     static_cast<int64_t>(bmp.size()), 1, 0);
        writer.SetCompression(kCompressionNone);
        const int32_t result = writer.Write(path);
        writer.ReleaseTempFiles();
        if (result == kConverterOk) {
          EXPECT_EQ(failed, 0) << "a page after a failed one";
          ++written;
        } else {
          ++failed;
        }
      }
      EXPECT_GT(failed, 0) << c.size;
      EXPECT_TRUE(platform::IsReadableFile(path + ".part")) << c.size;
      EXPECT_FALSE(platform::IsReadableFile(path)) << c.size;  // only once the writer finishes the file
    }
    EXPECT_GE(written, c.pagesAtLeast) << c.size;
    EXPECT_FALSE(platform::IsReadableFile(path + ".part")) << c.size;
    if (written == 0) {
      EXPECT_FALSE(platform::IsReadableFile(path)) << c.size;
      continue;
    }
    std::string info;
    EXPECT_EQ(converttest::Run("tiffinfo '" + path + "' 2>&1", &info), 0) << info;
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    size_t directories = 0;
    for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1))
      ++directories;
    EXPECT_EQ(directories, static_cast<size_t>(written)) << info;
    // Pillow too, from a copy off the full disk (it leaves a dump beside the file it reads).
    const std::string copy = dir.File("pages.tif");
    ASSERT_EQ(converttest::Run("cp '" + path + "' '" + copy + "'"), 0);
    EXPECT_EQ(converttest::ReadWithPillow(copy).At(3, 3), (Rgb{255, 0, 0}));
  }
}

// A multipage TIFF of pages whose strips are small (flat colours as JPEG): the system's buffer holds several,
// so a full disk shows first when the buffer is flushed, by a later write or by a seek. Whatever room the disk
// leaves, the file that stays holds every page reported written, named in order, readable by outside readers,
// every page that failed says why, and no page leaves nothing behind.
TEST(PageWriter, MultipageTiffOnADiskThatFillsKeepsEveryPageWritten) {
  if (!HaveCodec(kPixTIF)) GTEST_SKIP() << "TIFF codec not in this build";
  testsupport::ScratchDir dir;
  const std::string folder = dir.File("disk");
  SmallDisk disk(folder, "1m");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const int32_t width = 600, height = 800;
  std::vector<uint8_t> bmp = converttest::MakePageBmp(width, height);
  const std::string path = folder + "/pages.tif";
  for (int64_t kb = 0; kb <= 120; kb += 4) {
    SCOPED_TRACE(testing::Message() << kb << " KB free");
    fulldisk::Empty(folder);
    ASSERT_TRUE(fulldisk::LeaveFree(folder, kb));
    int32_t written = 0;
    {
      PageWriter writer;
      for (int32_t page = 0; page < 12; ++page) {
        writer.Setup(width, height, 24, 0, 0, 0xFFFFFF, kFormatTif, nullptr, bmp.data(),
                     static_cast<int64_t>(bmp.size()), 1, 0);
        const int32_t result = writer.Write(path);
        writer.ReleaseTempFiles();
        if (result == kConverterOk) {
          ++written;
        } else {
          EXPECT_EQ(writer.LastError(), ENOSPC) << "page " << page + 1 << ": " << std::strerror(writer.LastError());
        }
      }
    }
    if (written == 0) {
      EXPECT_EQ(testsupport::RelativeFilesUnder(folder), (std::vector<std::string>{"filler"}));
      continue;
    }
    EXPECT_EQ(testsupport::RelativeFilesUnder(folder), (std::vector<std::string>{"filler", "pages.tif"}));
    EXPECT_EQ(fulldisk::MultipageSeen(path, dir.File("copy.tif")),
              fulldisk::PageNames(written) + " pillow " + std::to_string(written));
  }
  // A page too large for the room fails and is cut off; the smaller pages after it still fit, and the file
  // numbers them on from the pages before it.
  fulldisk::Empty(folder);
  ASSERT_TRUE(fulldisk::LeaveFree(folder, 200));
  std::vector<uint8_t> noise = NoisePage(width, height);
  {
    PageWriter writer;
    std::vector<int32_t> results;
    for (const std::vector<uint8_t>* page : {&bmp, &bmp, &noise, &bmp, &bmp}) {
      writer.Setup(width, height, 24, 0, 0, 0xFFFFFF, kFormatTif, nullptr, const_cast<uint8_t*>(page->data()),
                   static_cast<int64_t>(page->size()), 1, 0);
      results.push_back(writer.Write(path));
      writer.ReleaseTempFiles();
    }
    EXPECT_EQ(results, (std::vector<int32_t>{kConverterOk, kConverterOk, kConverterWriteFailed, kConverterOk,
                                             kConverterOk}));
  }
  EXPECT_EQ(fulldisk::MultipageSeen(path, dir.File("copy.tif")), fulldisk::PageNames(4) + " pillow 4");
}

// Writes pages of width x height into one multipage TIFF at path, uncompressed, and calls beforeFinish before the
// writer finishes the file; the results of the writes.
std::vector<int32_t> WriteMultipage(const std::string& path, int32_t pages, int32_t width, int32_t height,
                                    const std::function<void()>& beforeFinish = [] {}) {
  std::vector<uint8_t> bmp = converttest::MakePageBmp(width, height);
  std::vector<int32_t> results;
  PageWriter writer;
  for (int32_t page = 0; page < pages; ++page) {
    writer.Setup(width, height, 24, 0, 0, 0xFFFFFF, kFormatTif, nullptr, bmp.data(), static_cast<int64_t>(bmp.size()),
                 1, 0);
    writer.SetCompression(kCompressionNone);
    results.push_back(writer.Write(path));
    writer.ReleaseTempFiles();
  }
  beforeFinish();
  return results;
}

std::string FileText(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A file of the final name stays as it is until the finished file replaces it (taking its mode and owner), and
// stays when no page could be written; a file that has the temporary name already (another run's, anyone's) is
// never touched.
TEST(PageWriter, MultipageTiffReplacesNothingButItsFinalNameWhenFinished) {
  if (!HaveCodec(kPixTIF)) GTEST_SKIP() << "TIFF codec not in this build";
  testsupport::ScratchDir dir;
  const std::string path = dir.File("pages.tif");
  testsupport::WriteFileBytes(path, "older file", 10);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  testsupport::WriteFileBytes(path + ".part", "foreign", 7);
  const std::vector<int32_t> results = WriteMultipage(path, 2, 40, 30, [&] {
    EXPECT_EQ(FileText(path), "older file");
    EXPECT_TRUE(platform::IsReadableFile(path + ".001.part"));
  });
  EXPECT_EQ(results, (std::vector<int32_t>{kConverterOk, kConverterOk}));
  EXPECT_EQ(FileText(path + ".part"), "foreign");
  EXPECT_FALSE(platform::NameExists(path + ".001.part"));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 65534u);
  std::string info;
  EXPECT_EQ(converttest::Run("tiffinfo '" + path + "' 2>&1 | grep -c 'TIFF Directory'", &info), 0);
  EXPECT_EQ(info, "2\n");

  // A disk too small for one page: the older file is all there is, and it stays.
  const std::string folder = dir.File("small");
  SmallDisk disk(folder, "64k");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string full = folder + "/pages.tif";
  testsupport::WriteFileBytes(full, "older file", 10);
  EXPECT_EQ(WriteMultipage(full, 2, 200, 200), (std::vector<int32_t>{kConverterWriteFailed, kConverterWriteFailed}));
  EXPECT_EQ(FileText(full), "older file");
  EXPECT_EQ(testsupport::RelativeFilesUnder(folder), (std::vector<std::string>{"pages.tif"}));
}

// Every single-page format replaces a file whole or not at all: a new file is written beside the old one, takes
// its mode and is renamed over its name, so a disk that is full leaves the old file as it was (and the writer says
// so in the system's words), a link at the name is replaced itself (the file it leads to is never written, a
// dangling link creates nothing), and no temporary file stays.
TEST(PageWriter, EverySinglePageFormatReplacesAFileWholeOrNotAtAll) {
  testsupport::ScratchDir dir;
  const std::string full = dir.File("full");
  SmallDisk disk(full, "256k");
  const mode_t mask = umask(0);
  umask(mask);
  for (int32_t format : kSinglePageFormats) {
    SCOPED_TRACE(format);
    PageSetup s;
    s.format = format;
    std::string folder = dir.File("f");
    folder += std::to_string(format) + "/";
    ASSERT_TRUE(platform::CreateFolder(folder));
    // A file of the name is replaced, keeping its mode bits.
    const std::string path = folder + "page";
    testsupport::WriteFileBytes(path, "older file", 10);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(WritePage(s, path), kConverterOk);
    EXPECT_NE(FileText(path), "older file");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Links, to a file and to nothing, are replaced by the page; what they lead to is left alone.
    testsupport::WriteFileBytes(dir.File("precious"), "precious", 8);
    ASSERT_EQ(symlink(dir.File("precious").c_str(), (folder + "linked").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("nowhere").c_str(), (folder + "dangling").c_str()), 0);
    for (const char* name : {"linked", "dangling"}) {
      ASSERT_EQ(WritePage(s, folder + name), kConverterOk) << name;
      ASSERT_EQ(lstat((folder + name).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name << ": the mode of a new file";
      EXPECT_EQ(FileText(folder + name), FileText(path)) << name;
    }
    EXPECT_EQ(FileText(dir.File("precious")), "precious");
    EXPECT_FALSE(platform::NameExists(dir.File("nowhere")));
    EXPECT_EQ(testsupport::RelativeFilesUnder(folder), (std::vector<std::string>{"dangling", "linked", "page"}));

    // A full disk: the page is not written and the older file stays whole.
    if (!disk.mounted()) continue;
    const std::string old = full + "/page";
    testsupport::WriteFileBytes(old, "older file", 10);
    converttest::Run("dd if=/dev/zero of='" + full + "/filler' bs=4k 2>/dev/null");
    {
      WriterFixture f(s);
      EXPECT_EQ(f.writer.Write(old), kConverterWriteFailed);
      EXPECT_EQ(f.writer.LastError(), ENOSPC) << std::strerror(f.writer.LastError());
    }
    EXPECT_EQ(FileText(old), "older file");
    EXPECT_EQ(testsupport::RelativeFilesUnder(full), (std::vector<std::string>{"filler", "page"}));
    platform::RemoveFile(full + "/filler");
  }
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: the full disk was not tried";
}

// A page written onto a disk with little room left fails part-way, often where the system's buffer is flushed
// by a later write, a seek or the close rather than by the write that did not fit: whichever it is, a page that
// is not written says why in the system's words and leaves nothing behind. Pages of flat colours (small strips
// and blocks) and of noise (large ones), in every single-page format.
TEST(PageWriter, APageThatDoesNotFitOnTheDiskSaysWhy) {
  testsupport::ScratchDir dir;
  const std::string folder = dir.File("disk");
  SmallDisk disk(folder, "1m");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const int32_t width = 400, height = 300;
  std::vector<uint8_t> flat = converttest::MakePageBmp(width, height);
  std::vector<uint8_t> noise = NoisePage(width, height);
  for (int32_t format : kSinglePageFormats) {
    for (const std::vector<uint8_t>* page : {&flat, &noise}) {
      for (int64_t kb = 0; kb <= 48; kb += 4) {
        SCOPED_TRACE(testing::Message() << "format " << format << (page == &flat ? ", flat" : ", noise") << ", "
                                        << kb << " KB free");
        fulldisk::Empty(folder);
        ASSERT_TRUE(fulldisk::LeaveFree(folder, kb));
        PageWriter writer;
        writer.Setup(width, height, 24, 0, 0, 0xFFFFFF, format, nullptr, const_cast<uint8_t*>(page->data()),
                     static_cast<int64_t>(page->size()), 0, 0);
        const bool written = writer.Write(folder + "/page") == kConverterOk;
        if (!written) {
          EXPECT_EQ(writer.LastError(), ENOSPC) << std::strerror(writer.LastError());
        }
        EXPECT_EQ(testsupport::RelativeFilesUnder(folder).size(), written ? 2u : 1u);
      }
    }
  }
}

// A multipage TIFF replaces a file of its name only when it holds every page meant for it, or when nothing there
// would be lost (an empty file such as a claimed name). Otherwise, and when the rename fails (a folder of that
// name), the older file stays and the pages are kept under the first free name.
TEST(PageWriter, AnIncompleteOrUnplaceableMultipageTiffKeepsItsPagesApart) {
  if (!HaveCodec(kPixTIF)) GTEST_SKIP() << "TIFF codec not in this build";
  struct Case {
    const char* what;
    const char* before;  // at the name: "folder", or the file's text
    bool whole;
    bool placed;
  } cases[] = {
      {"older file, every page", "older file", true, true},
      {"older file, a page missing", "older file", false, false},
      {"claimed name, a page missing", "", false, true},
      {"nothing there, a page missing", nullptr, false, true},
      {"folder of the name", "folder", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    const std::string path = dir.File("pages.tif");
    if (c.before && std::string(c.before) == "folder") {
      ASSERT_TRUE(platform::CreateFolder(path));
    } else if (c.before) {
      testsupport::WriteFileBytes(path, c.before, std::strlen(c.before));
    }
    testsupport::WriteFileBytes(dir.File("pages_001.tif"), "taken", 5);
    std::vector<uint8_t> bmp = converttest::MakePageBmp(40, 30);
    PageWriter writer;
    for (int32_t page = 0; page < 2; ++page) {
      writer.Setup(40, 30, 24, 0, 0, 0xFFFFFF, kFormatTif, nullptr, bmp.data(), static_cast<int64_t>(bmp.size()), 1,
                   0);
      ASSERT_EQ(writer.Write(path), kConverterOk);
      writer.ReleaseTempFiles();
    }
    if (!c.whole) writer.MarkMultipageIncomplete();
    const PageWriter::MultipageOutcome outcome = writer.FinishMultipageFile();
    EXPECT_EQ(outcome.placed, c.placed);
    EXPECT_EQ(outcome.pages, 2);
    const std::string pages = c.placed ? path : dir.File("pages_002.tif");
    EXPECT_EQ(outcome.keptAt, c.placed ? "" : pages);
    std::string info;
    EXPECT_EQ(converttest::Run("tiffinfo '" + pages + "' 2>&1 | grep -c 'TIFF Directory'", &info), 0);
    EXPECT_EQ(info, "2\n");
    if (!c.placed && std::string(c.before) != "folder") {
      EXPECT_EQ(FileText(path), c.before);
    }
    EXPECT_EQ(FileText(dir.File("pages_001.tif")), "taken");
    EXPECT_FALSE(platform::NameExists(path + ".part"));
  }
}

TEST(PageWriter, EmfFrameFollowsTheScreenMetrics) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(platform::SetScreenMetrics({1024, 768, 320, 240}));
  PageSetup s;
  s.width = 1275;
  s.height = 1650;
  s.format = kFormatEmf;
  const int32_t result = WritePage(s, dir.File("frame.emf"));
  platform::SetScreenMetrics(platform::kVirtualScreen);
  ASSERT_EQ(result, kConverterOk);
  std::vector<unsigned char> b = testsupport::ReadFileBytes(dir.File("frame.emf"));
  ASSERT_GE(b.size(), 108u);
  auto le32 = [&](size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24); };
  EXPECT_EQ(le32(32), 39843);
  EXPECT_EQ(le32(36), 51562);
  EXPECT_EQ(le32(72), 1024);
  EXPECT_EQ(le32(80), 320);
  EXPECT_FALSE(platform::SetScreenMetrics({0, 768, 320, 240}));
}

TEST(PageWriter, MetafilesHoldTheWholePageOnAWhiteBackground) {
  testsupport::ScratchDir dir;
  const bool haveEmf = testsupport::HaveProgram("emf2svg-conv");
  const bool haveWmf = testsupport::HaveProgram("wmf2svg");
  for (int32_t format : {kFormatEmf, kFormatWmf}) {
    for (int32_t rotation : {0, 90}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " rotation " << rotation);
      PageSetup s;
      s.format = format;
      s.rotation = rotation;
      s.fillColor = 0;  // black asked for; the background stays white
      s.depth = 1;      // metafiles ignore the depth
      const std::string name = "page" + std::to_string(rotation) + (format == kFormatEmf ? ".emf" : ".wmf");
      const std::string path = dir.File(name);
      ASSERT_EQ(WritePage(s, path), kConverterOk);
      std::vector<unsigned char> b = testsupport::ReadFileBytes(path);
      // The brush record's colour is white.
      const unsigned char emfBrush[] = {39, 0, 0, 0, 24, 0, 0, 0};
      const unsigned char wmfBrush[] = {7, 0, 0, 0, 0xFC, 0x02, 0, 0, 0xFF, 0xFF, 0xFF, 0};
      if (format == kFormatEmf) {
        auto at = std::search(b.begin(), b.end(), std::begin(emfBrush), std::end(emfBrush));
        ASSERT_NE(at, b.end());
        EXPECT_EQ(b[at - b.begin() + 16] | (b[at - b.begin() + 17] << 8) | (b[at - b.begin() + 18] << 16), 0xFFFFFF);
      } else {
        EXPECT_NE(std::search(b.begin(), b.end(), std::begin(wmfBrush), std::end(wmfBrush)), b.end());
      }
      if ((format == kFormatEmf && !haveEmf) || (format == kFormatWmf && !haveWmf)) continue;
      std::string out;
      converttest::SvgImage drawn = converttest::MetafileImage(path, &out);
      ASSERT_TRUE(drawn.found) << out;
      // Drawn into the page's unrotated rectangle; a rotated picture is larger than the page (free rotation).
      EXPECT_EQ(drawn.drawnWidth, s.width);
      EXPECT_EQ(drawn.drawnHeight, s.height);
      if (rotation == 0) {
        EXPECT_EQ(drawn.picture.width, s.width);
        EXPECT_EQ(drawn.picture.height, s.height);
        EXPECT_EQ(drawn.picture.At(3, 3), (Rgb{255, 0, 0}));  // full colour at depth 1
      } else {
        EXPECT_GE(drawn.picture.width, s.height);
        EXPECT_GE(drawn.picture.height, s.width);
      }
    }
  }
}

TEST(PageWriter, TiffCompressionByCodeAndDepth) {
  // Rows: codes 0..7 and 19999; columns: depth 1, 4, 8, 24.
  const int32_t table[9][4] = {
      {1, 1, 1, 1},         {5, 5, 5, 5},         {4, 5, 19999, 19999}, {4, 32773, 32773, 32773},
      {4, 5, 5, 19999},     {3, 5, 5, 19999},     {2, 5, 5, 19999},     {4, 5, 5, 19999},
      {4, 5, 5, 19999},
  };
  const int32_t codes[9] = {0, 1, 2, 3, 4, 5, 6, 7, 19999};
  const int32_t depths[4] = {1, 4, 8, 24};
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(PageWriter::TiffCompression(codes[i], depths[j]), table[i][j]) << codes[i] << " " << depths[j];
  EXPECT_EQ(PageWriter::TiffCompression(42, 24), 19999);
  EXPECT_EQ(PageWriter::TiffCompression(1, 16), 1);
}

TEST(PageWriter, SeparationPlatesShiftColoursAndUseLzw) {
  ASSERT_TRUE(HaveCodec(kPixTIF)) << "every build has the TIFF codec";
  testsupport::ScratchDir dir;
  struct Case {
    int32_t depth;
    int32_t shift[3];
    const char* mode;
  };
  for (const Case& c : {Case{24, {0, 255, 255}, "RGB"}, Case{24, {-1, -1, -1}, "RGB"}, Case{4, {0, 255, 255}, "P"}}) {
    SCOPED_TRACE(testing::Message() << c.depth << " bits, shift " << c.shift[0]);
    PageSetup s;
    s.format = kFormatTif;
    s.separation = 1;
    s.multipage = 1;  // plates are single files whatever the multipage flag says
    s.depth = c.depth;
    s.compression = kCompressionJpeg;  // plates are LZW whatever the code
    const std::string path = dir.File("plate" + std::to_string(c.depth) + "_" + std::to_string(c.shift[0]) + ".tif");
    {
      WriterFixture f(s);
      f.writer.SetPlateShift(c.shift[0], c.shift[1], c.shift[2]);
      ASSERT_EQ(f.writer.Write(path), kConverterOk);
      EXPECT_FALSE(f.writer.HasMultipageFile());
    }
    Picture p = converttest::ReadWithPillow(path);
    ASSERT_EQ(p.format, "TIFF");
    EXPECT_EQ(p.mode, c.mode);
    const bool shifted = c.shift[0] >= 0;
    // Red stays red only without a shift; blue gains green; black gains green and blue.
    EXPECT_EQ(p.At(3, 3), shifted ? (Rgb{255, 255, 255}) : (Rgb{255, 0, 0}));
    EXPECT_EQ(p.At(3, s.height - 3), shifted ? (Rgb{0, 255, 255}) : (Rgb{0, 0, 255}));
    EXPECT_EQ(p.At(0, 0), shifted ? (Rgb{0, 255, 255}) : (Rgb{0, 0, 0}));
    if (testsupport::HaveProgram("tiffinfo")) {
      std::string info;
      ASSERT_EQ(converttest::Run("tiffinfo '" + path + "'", &info), 0) << info;
      EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
    }
  }
}

}  // namespace
