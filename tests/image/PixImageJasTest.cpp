// The JPEG 2000 family codec: JP2 and JPC read back in opj_decompress (and opj_dump) to our pixels, lossless at
// full quality and within the rate's error below; our PGX is opj_compress's input; PNM and Sun raster read back in
// Pillow and netpbm. Files those tools write decode to their pixels, every member is found by probing, and
// damaged files decode cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/ImageStream.h"
#include "engine/content/PdfColor.h"
#include "engine/content/PdfColorSpace.h"
#include "image/PixImageJAS.h"
#include "tests/support/TestSupport.h"

using imagetest::RgbPicture;
using imagetest::TestImage;

namespace {

// A picture of gentle gradients, which lossy coding keeps close.
void FillSmooth(TestImage& image, uint32_t width, uint32_t height, bool gray) {
  // Gray pictures are 8-bit with a gray palette, so an index is its own level; colour ones are
  // 24-bit.
  ASSERT_TRUE(image.Create(width, height, gray ? 8 : 24, 0));
  if (gray) image.SetGrayPalette();
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Red runs across and green down, each starting at 0 and ending just under 255: for width
      // 61, x = 60 gives 60 * 255 / 61 = 250. RGBQUAD lists blue first, so blue takes the mean of
      // the two.
      const uint8_t r = static_cast<uint8_t>(x * 255 / width), g = static_cast<uint8_t>(y * 255 / height);
      if (gray) image.SetPixelIndex(x, y, static_cast<uint8_t>((r + g) / 2));
      else image.SetPixelColor(x, y, RGBQUAD{static_cast<uint8_t>((r + g) / 2), g, r, 0});
    }
}

// Mean absolute difference per byte over all channels. Pictures of different sizes, or empty ones,
// give 1e9, so any tolerance fails.
double MeanError(const RgbPicture& a, const RgbPicture& b) {
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return sum / static_cast<double>(a.rgb.size());
}

}  // namespace

TEST(JasCodec, JpegTwoThousandReadsBackInOpenJpegsTools) {
  testsupport::ScratchDir dir;
  // One file to write: its name, format, gray or colour, quality, and the largest mean error
  // allowed against the picture; 0 asks for exact equality.
  struct Case {
    const char* name;
    uint32_t type;
    bool gray;
    int quality;
    double maxMeanError;
  } cases[] = {
      {"rgb.jp2", kPixJP2, false, 100, 0},   {"gray.jp2", kPixJP2, true, 100, 0},
      {"rgb.jpc", kPixJPC, false, 100, 0},   {"gray.jpc", kPixJPC, true, 100, 0},
      {"rgb_q20.jp2", kPixJP2, false, 20, 3}, {"gray_q5.jpc", kPixJPC, true, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage image;
    FillSmooth(image, 61, 45, c.gray);
    image.SetQuality(static_cast<uint8_t>(c.quality));
    const std::string path = dir.File(c.name);
    ASSERT_TRUE(image.Save(path.c_str(), c.type)) << image.GetLastError();
    std::string dump;
    // opj_dump describes the file's header, and its text must show the component count and the
    // image's far corner at 61,45.
    ASSERT_EQ(testsupport::RunCommand("opj_dump -i " + path + " 2>&1", &dump), 0) << dump;
    EXPECT_NE(dump.find(c.gray ? "numcomps=1" : "numcomps=3"), std::string::npos) << dump;
    EXPECT_NE(dump.find("x1=61, y1=45"), std::string::npos) << dump;
    const std::string out = path + (c.gray ? ".pgm" : ".ppm");
    // opj_decompress writes a PGM for gray and a PPM for colour, taken as the outside tool's view
    // of the pixels.
    ASSERT_EQ(testsupport::RunCommand("opj_decompress -i " + path + " -o " + out + " >/dev/null 2>&1"), 0);
    const RgbPicture expected = imagetest::Picture(image);
    const RgbPicture outside = imagetest::ReadPnm(out);
    TestImage back;
    ASSERT_TRUE(back.Load(path.c_str(), c.type)) << back.GetLastError();
    if (c.maxMeanError == 0) {
      EXPECT_EQ(outside, expected);
      EXPECT_EQ(imagetest::Picture(back), expected);
    } else {
      EXPECT_LE(MeanError(outside, expected), c.maxMeanError);
      EXPECT_EQ(imagetest::Picture(back), outside);  // the same code stream decodes the same way
      // The size bound for the lossy cases is raw bytes times the quality percent, plus 400. For
      // rgb_q20, 61 * 45 * 3 = 8235 and 20 percent of that is 1647, so the file must be under 2047
      // bytes; for gray_q5, 2745 * 5 / 100 = 137, so under 537.
      EXPECT_LT(testsupport::ReadFileBytes(path).size(), 61u * 45 * (c.gray ? 1 : 3) * c.quality / 100 + 400);
    }
  }
}

TEST(JasCodec, PagesLargerThanTheLibrarysReadAheadDecode) {
  // The library reads far ahead of the header; the size check must count the whole code stream.
  TestImage page;
  FillSmooth(page, 420, 300, false);
  for (uint32_t type : {kPixJP2, kPixJPC}) {
    TestImage back;
    // Decoded with kPixUnknown, so the type must come from probing the bytes, and the whole 420 by
    // 300 page must get through.
    ASSERT_TRUE(imagetest::DecodeBytes(back, imagetest::EncodeBytes(page, type), kPixUnknown)) << back.GetLastError();
    EXPECT_EQ(back.GetType(), type);
    EXPECT_EQ(back.GetWidth(), 420);
  }
}

TEST(JasCodec, PgxPnmAndRasReadBackInOutsideTools) {
  testsupport::ScratchDir dir;
  for (bool gray : {true, false}) {
    TestImage image;
    imagetest::FillRandom(image, 37, 21, gray ? 8 : 24, 5);
    if (gray) imagetest::SetGrayRamp(image);
    const RgbPicture expected = imagetest::Picture(image);
    const std::string stem = dir.File(gray ? "gray" : "rgb");
    ASSERT_TRUE(image.Save((stem + ".pnm").c_str(), kPixPNM));
    ASSERT_TRUE(image.Save((stem + ".ras").c_str(), kPixRAS));
    // netpbm's pnmtopnm and rasttopnm read our PNM and Sun raster, and both must give back our
    // pixels.
    EXPECT_EQ(imagetest::ReadThroughNetpbm("pnmtopnm", stem + ".pnm", stem + ".pnm.out"), expected);
    EXPECT_EQ(imagetest::ReadThroughNetpbm("rasttopnm", stem + ".ras", stem + ".ras.out"), expected);
    // Pillow names the two formats PPM and SUN and dumps each first frame to .0.rgb.
    const auto probes = imagetest::ProbeWithPillow({stem + ".pnm", stem + ".ras"});
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0].at("format"), "PPM");
    EXPECT_EQ(probes[1].at("format"), "SUN");
    EXPECT_EQ(imagetest::ReadRgbDump(stem + ".pnm.0.rgb"), expected);
    EXPECT_EQ(imagetest::ReadRgbDump(stem + ".ras.0.rgb"), expected);
    if (!gray) {
      // PGX holds a single gray component, so the colour picture is refused with a message and the
      // loop moves on.
      EXPECT_FALSE(image.Save((stem + ".pgx").c_str(), kPixPGX));
      EXPECT_STREQ(image.GetLastError(), "PGX can save only GrayScale images");
      continue;
    }
    // opj_compress takes our PGX as its input; its code stream holds our pixels.
    ASSERT_TRUE(image.Save((stem + ".pgx").c_str(), kPixPGX));
    // opj_compress reads our PGX as its input, and its code stream decoded back to PGM must hold
    // our gray levels.
    ASSERT_EQ(testsupport::RunCommand("opj_compress -n 3 -i " + stem + ".pgx -o " + stem + ".j2k >/dev/null 2>&1"), 0);
    ASSERT_EQ(testsupport::RunCommand("opj_decompress -i " + stem + ".j2k -o " + stem + ".back.pgm >/dev/null 2>&1"),
              0);
    EXPECT_EQ(imagetest::ReadPnm(stem + ".back.pgm"), expected);
    TestImage back;
    ASSERT_TRUE(back.Load((stem + ".pgx").c_str(), kPixPGX));
    EXPECT_EQ(imagetest::Picture(back), expected);
  }
  TestImage colours;
  imagetest::FillRandom(colours, 8, 8, 4, 2);
  // A 4-bit palette picture is neither RGB nor gray, so JPEG 2000 refuses it.
  EXPECT_FALSE(colours.Save(dir.File("c.jp2").c_str(), kPixJP2));
  EXPECT_STREQ(colours.GetLastError(), "JasPer can save only RGB or GrayScale images");
  TestImage rgb;
  imagetest::FillRandom(rgb, 8, 8, 24, 2);
  // kPixUnknown names no format to write, so the bytes come back empty.
  EXPECT_TRUE(imagetest::EncodeBytes(rgb, kPixUnknown).empty());
}

TEST(JasCodec, WeReadFilesMadeByOpenJpegNetpbmAndPillow) {
  testsupport::ScratchDir dir;
  size_t count = 0;
  const auto all = imagetest::MakeCodecFixtures(dir.path(), "");
  for (const char* extension : {".jp2", ".jpc", ".pgx", ".ppm", ".pgm", ".pbm", ".ras"}) {
    for (const auto& f : all) {
      // Keeps fixtures whose last four characters match the extension. Each extension listed is
      // four characters long, and the extensions form the outer loop, so a fixture is met once for
      // each extension it matches.
      if (f.file.size() < 4 || f.file.compare(f.file.size() - 4, 4, extension) != 0) continue;
      ++count;
      EXPECT_EQ(imagetest::CheckFixture(f, kPixUnknown), "") << f.file;
      TestImage probed;
      ASSERT_TRUE(probed.Load(f.file.c_str(), kPixUnknown));
      const uint32_t type = probed.GetType();
      // Whatever member the probe picks, its type must lie between kPixJP2 and kPixRAS.
      EXPECT_GE(type, static_cast<uint32_t>(kPixJP2));
      EXPECT_LE(type, static_cast<uint32_t>(kPixRAS));
    }
  }
  // At least 18 fixtures in all across the seven extensions.
  EXPECT_GE(count, 18u);
  // Two components are two gray frames.
  const std::string two = dir.File("two_components.jp2");
  for (int frame = 0; frame < 2; ++frame) {
    TestImage image;
    // Each of the two components loads as its own frame; both loads report 2 frames and a gray
    // palette.
    image.info().Frame = frame;
    ASSERT_TRUE(image.Load(two.c_str(), kPixJP2)) << image.GetLastError();
    EXPECT_EQ(image.GetFrameCount(), 2);
    EXPECT_TRUE(image.HasGrayPalette());
  }
  // The codec tells how many there are when the frame asked for is not one of them.
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(two);
  ImageMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The local subclass sets Info.Frame and calls Decode on a memory stream, so the codec's own
  // error text and frame count can be read.
  struct Codec : PixImageJAS {
    void AskFor(int32_t frame) { Info.Frame = frame; }
  } codec;
  // The frames are 0 and 1; asking for 2 fails with "wrong frame!" while the count still reads 2.
  codec.AskFor(2);
  EXPECT_FALSE(codec.Decode(&stream, kPixJP2));
  EXPECT_STREQ(codec.GetLastError(), "wrong frame!");
  EXPECT_EQ(codec.GetFrameCount(), 2);
  TestImage sizeOnly;
  // An escape of -1 reads only the header: width 37, no pixels.
  sizeOnly.SetEscape(-1);
  ASSERT_TRUE(sizeOnly.Load(dir.File("rgb_opj.jp2").c_str(), kPixJP2));
  EXPECT_EQ(sizeOnly.GetWidth(), 37);
  EXPECT_FALSE(sizeOnly.IsValid());
}

TEST(JasCodec, DamagedFilesDecodeCleanly) {
  testsupport::ScratchDir dir;
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& f : imagetest::MakeCodecFixtures(dir.path(), "")) {
    // The seeds are the fixtures with any of these six extensions, read as bytes.
    for (const char* extension : {".jp2", ".jpc", ".pgx", ".ppm", ".pbm", ".ras"}) {
      if (f.file.size() >= 4 && f.file.compare(f.file.size() - 4, 4, extension) == 0)
        seeds.push_back(testsupport::ReadFileBytes(f.file));
    }
  }
  // 1500 mutated rounds with seed 44, each decoded by probing; at least one must decode.
  EXPECT_GT(imagetest::DecodeMutations(seeds, 1500, 44, kPixUnknown), 0);
}

namespace {

// A JP2 made by opj_compress from raw planes of 8-bit samples, its colour box then set to the
// enumerated space asked for (the codestream does not depend on it).
std::string CodedWithColourSpace(const testsupport::ScratchDir& dir, const std::string& name,
                                 const std::vector<std::vector<uint8_t>>& planes, int width, int height,
                                 uint8_t space) {
  // The raw input is planar: each plane's bytes follow the one before, in plane order.
  std::vector<uint8_t> raw;
  for (const auto& p : planes) raw.insert(raw.end(), p.begin(), p.end());
  const std::string in = dir.File(name + ".raw"), coded = dir.File(name + ".jp2");
  testsupport::WriteFileBytes(in, raw.data(), raw.size());
  // opj_compress's raw-input description is width, height, component count, 8 bits and u for
  // unsigned; 16 by 8 with three planes gives 16,8,3,8,u.
  const std::string format = std::to_string(width) + "," + std::to_string(height) + "," +
                             std::to_string(planes.size()) + ",8,u";
  // A non-zero exit status from opj_compress returns an empty path, which the caller's
  // ASSERT_FALSE catches.
  if (testsupport::RunCommand("opj_compress -i " + in + " -o " + coded + " -F " + format + " -n 2 >/dev/null 2>&1"))
    return "";
  std::vector<uint8_t> file = testsupport::ReadFileBytes(coded);
  const uint8_t colr[4] = {'c', 'o', 'l', 'r'};
  auto at = std::search(file.begin(), file.end(), colr, colr + 4);
  // After the letters colr come the method byte, precedence, approximation and a 4-byte big-endian
  // colour space, so the file must reach at[10]. Method 1 marks an enumerated space, the only kind
  // patched.
  if (at == file.end() || file.end() - at < 11 || at[4] != 1) return "";
  at[10] = space;  // the low byte of the enumerated colour space
  testsupport::WriteFileBytes(coded, file.data(), file.size());
  return coded;
}

int MaxDifference(const RgbPicture& a, const RgbPicture& b) {
  // Any size mismatch gives 1000, beyond every tolerance.
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return 1000;
  int most = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) most = std::max(most, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
  return most;
}

}  // namespace

// Pictures in sYCC and in CMYK come out as sRGB: the sYCC one as opj_decompress converts it, the CMYK one as
// the PDF engine converts DeviceCMYK colours, each within 2 levels.
TEST(JasCodec, YccAndCmykPicturesBecomeSrgb) {
  ASSERT_TRUE(testsupport::HaveProgram("opj_compress"));
  testsupport::ScratchDir dir;
  const int w = 16, h = 8;
  std::vector<std::vector<uint8_t>> ycc(3), cmyk(4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // r, g and b sweep the grid: x = 15 gives r = 240, y = 7 gives g = 224, and b is 3xy wrapped
      // at 256.
      const double r = x * 16, g = y * 32, b = (x * y * 3) % 256;
      // Clamps to 0..255, then rounds to the nearest byte, since a chroma value plus 128 can step
      // outside that range.
      auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
      // Full-range YCbCr from r, g and b: luma weighted 0.299, 0.587 and 0.114, and chroma centred
      // on 128. At x = y = 0 this gives 0, 128, 128.
      ycc[0].push_back(byte(0.299 * r + 0.587 * g + 0.114 * b));
      ycc[1].push_back(byte(-0.168736 * r - 0.331264 * g + 0.5 * b + 128));
      ycc[2].push_back(byte(0.5 * r - 0.418688 * g - 0.081312 * b + 128));
      // The CMYK planes are plain ramps: cyan x * 16, magenta y * 32, yellow (x + y) * 8, and
      // black x * y * 2, which reaches 15 * 7 * 2 = 210.
      cmyk[0].push_back(static_cast<uint8_t>(x * 16));
      cmyk[1].push_back(static_cast<uint8_t>(y * 32));
      cmyk[2].push_back(static_cast<uint8_t>((x + y) * 8));
      cmyk[3].push_back(static_cast<uint8_t>(x * y * 2));
    }
  }

  const std::string sycc = CodedWithColourSpace(dir, "sycc", ycc, w, h, 18);
  ASSERT_FALSE(sycc.empty());
  const std::string reference = dir.File("sycc.ppm");
  // opj_decompress's own conversion of the sYCC file is the reference our decode must match within
  // 2 levels.
  ASSERT_EQ(testsupport::RunCommand("opj_decompress -i " + sycc + " -o " + reference + " >/dev/null 2>&1"), 0);
  TestImage fromYcc;
  ASSERT_TRUE(fromYcc.Load(sycc.c_str(), kPixJP2)) << fromYcc.GetLastError();
  EXPECT_EQ(fromYcc.GetBpp(), 24u);
  EXPECT_LE(MaxDifference(imagetest::Picture(fromYcc), imagetest::ReadPnm(reference)), 2);

  const std::string coded = CodedWithColourSpace(dir, "cmyk", cmyk, w, h, 12);
  ASSERT_FALSE(coded.empty());
  RgbPicture expected;
  expected.width = w;
  expected.height = h;
  PdfDeviceCmykColorSpace space;
  for (size_t i = 0; i < cmyk[0].size(); ++i) {
    PdfColor c;
    // Byte 255 maps to kPdfColorOne and 0 maps to 0, scaling each ink into the engine's component
    // range.
    for (int k = 0; k < 4; ++k) c.c[k] = cmyk[k][i] * kPdfColorOne / 255;
    PdfColorComponent rgb[3];
    space.ToRgb(&c, rgb);
    // Rounds v * 255 to the nearest integer after a 16-bit shift, with 0x8000 being half that
    // divisor: a component of 0x10000 gives 255.
    for (PdfColorComponent v : rgb) expected.rgb.push_back(static_cast<uint8_t>((v * 255 + 0x8000) >> 16));
  }
  TestImage fromCmyk;
  ASSERT_TRUE(fromCmyk.Load(coded.c_str(), kPixJP2)) << fromCmyk.GetLastError();
  EXPECT_EQ(fromCmyk.GetBpp(), 24u);
  EXPECT_LE(MaxDifference(imagetest::Picture(fromCmyk), expected), 2);
}
