// The TIFF codec: pages we write carry the tags tiffdump and tiffinfo should see (compression by depth,
// photometric, predictor only from 8 bits, ExtraSamples with alpha, page tags in multipage files) and read back
// pixel-equal in Pillow and through tiff2rgba; a three-page append over one FILE*; files made by Pillow, netpbm
// and tiffcp (strips, tiles, 16-bit, palette, G3 and G4, JPEG, separate planes, every orientation) decode to
// their pixels; damaged files decode cleanly.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstring>
#include <map>
#include <sstream>

#include "ImageTestSupport.h"
#include "image/ImageStream.h"
#include "image/PixImage.h"
#include "image/PixImageTIF.h"
#include "tests/support/TestSupport.h"

using imagetest::RgbPicture;
using imagetest::FillAlpha;
using imagetest::SetGrayRamp;
using imagetest::TestImage;

namespace {

using Tags = std::map<int, std::string>;

// tiffdump's directories: tag number -> the values between < and >.
std::vector<Tags> DumpTags(const std::string& path) {
  // A failed tiffdump run gives no directories, so the caller's size assertion fails.
  std::string out;
  if (testsupport::RunCommand("tiffdump " + path, &out) != 0) return {};
  std::vector<Tags> dirs;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // A line starting with "Directory " opens a new map; the tag lines after it fill that map.
    if (line.rfind("Directory ", 0) == 0) {
      dirs.emplace_back();
      continue;
    }
    // The tag number lies between " (" and the first ')', and the value lies between the first '<'
    // and the last '>'.
    const size_t open = line.find(" ("), close = line.find(')'), lt = line.find('<'), gt = line.rfind('>');
    if (dirs.empty() || open == std::string::npos || close == std::string::npos || lt == std::string::npos ||
        gt == std::string::npos || close < open)
      continue;
    // For a line such as "Compression (259) SHORT (3) 1<5>" this sets tags[259] = "5". A repeated
    // tag keeps its last value.
    dirs.back()[std::stoi(line.substr(open + 2, close - open - 2))] = line.substr(lt + 1, gt - lt - 1);
  }
  return dirs;
}

// A missing tag reads as "(none)", so the case table can expect an absent tag by that text.
std::string Tag(const Tags& tags, int tag) {
  auto it = tags.find(tag);
  return it == tags.end() ? "(none)" : it->second;
}

// Smooth colours: what the JPEG pages keep close.
void FillSmooth(PixImage& image, uint32_t width, uint32_t height) {
  // The channels change by fixed steps per pixel (blue by 4, green by 9 per row, red by 7 per
  // column), giving the gradual content the JPEG tolerance allows for.
  image.Create(width, height, 24, kPixUnknown);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      image.SetPixelColor(x, y, RGBQUAD{static_cast<uint8_t>((x + y) * 4), static_cast<uint8_t>(y * 9),
                                        static_cast<uint8_t>(x * 7), 0});
}

// Each case sets the depth, the contents and the codec option. The expected values are the numeric
// tags from the TIFF standard: compression 1 none, 2 CCITT RLE, 3 G3, 4 G4, 5 LZW, 7 JPEG, 32773
// PackBits; photometric 0 white-is-zero, 1 black-is-zero, 2 RGB, 3 palette, 6 YCbCr.
TEST(TifCodec, PagesCarryTheirTagsAndReadBackInPillow) {
  if (!testsupport::HaveProgram("tiffdump")) GTEST_FAIL() << "no libtiff tools";
  struct Case {
    const char* name;
    uint32_t bits;
    bool grayRamp;
    bool alpha;
    uint32_t option;
    const char* compression;
    const char* photometric;
    const char* predictor;
    const char* samples;
    int tolerance;
  } cases[] = {
      {"black_white", 1, false, false, 0, "4", "0", "(none)", "1", 0},
      {"g3", 1, false, false, 3, "3", "0", "(none)", "1", 0},
      {"rle", 1, false, false, 2, "2", "0", "(none)", "1", 0},
      {"palette4", 4, false, false, 0, "5", "3", "(none)", "1", 0},
      {"packbits4", 4, false, false, 32773, "32773", "3", "(none)", "1", 0},
      {"gray8", 8, true, false, 0, "5", "1", "2", "1", 0},
      {"palette8", 8, false, false, 0, "5", "3", "2", "1", 0},
      {"palette8_jpeg_asked", 8, false, false, PixImageTIF::kJpegYCbCr, "5", "3", "2", "1", 0},
      {"gray8_jpeg", 8, true, false, PixImageTIF::kJpegYCbCr, "7", "1", "(none)", "1", 12},
      {"rgb_jpeg", 24, false, false, 0, "7", "6", "(none)", "3", 12},
      {"rgb_g4_asked", 24, false, false, 4, "7", "6", "(none)", "3", 12},
      {"rgb_lzw", 24, false, false, 5, "5", "2", "2", "3", 0},
      {"rgb_none", 24, false, false, 1, "1", "2", "(none)", "3", 0},
      {"rgba", 24, false, true, 0, "5", "2", "2", "4", 0},
      {"palette_alpha", 8, false, true, 1, "1", "3", "(none)", "2", 0},
      {"gray_alpha", 8, true, true, 5, "5", "1", "2", "2", 0},
  };
  testsupport::ScratchDir dir;
  std::vector<std::string> files;
  std::vector<RgbPicture> pictures;
  uint32_t seed = 40;
  for (const Case& c : cases) {
    TestImage image;
    // A nonzero tolerance marks the cases expected to come out as JPEG; these get smooth content,
    // turned gray for 8 bits.
    if (c.tolerance) {
      FillSmooth(image, 45, 19);
      if (c.bits == 8) image.GrayScale();
    } else {
      imagetest::FillRandom(image, 45, 19, c.bits, seed++);
      // Index 0 is black and index 1 white, while the expected photometric is 0, white-is-zero.
      if (c.bits == 1) {
        image.SetPaletteColor(0, 0, 0, 0);
        image.SetPaletteColor(1, 255, 255, 255);
      }
    }
    if (c.grayRamp) SetGrayRamp(image);
    if (c.alpha) FillAlpha(image);
    // With option 0 the table shows the default by depth: 1 bit gives 4, 4 and 8 bits give 5, and
    // 24 bits give 7. The "asked" rows show an option that does not fit the depth being replaced:
    // JPEG on a palette page gives 5, and G4 on RGB gives 7.
    if (c.option) image.SetCodecOption(c.option, kPixTIF);
    image.SetXDpi(200);
    image.SetYDpi(100);
    // The DIB is copied before Save so the check below can show the writer leaves the caller's
    // pixels as they were.
    const std::vector<uint8_t> dibBefore(image.GetDib(), image.GetDib() + image.GetSize());
    const std::string path = dir.File(std::string(c.name) + ".tif");
    ASSERT_TRUE(image.Save(path.c_str(), kPixTIF)) << c.name << ": " << image.GetLastError();
    // The picture is written as it is, never changed (a 1-bit page is inverted while it is written).
    EXPECT_EQ(std::vector<uint8_t>(image.GetDib(), image.GetDib() + image.GetSize()), dibBefore) << c.name;

    const std::vector<Tags> dirs = DumpTags(path);
    ASSERT_EQ(dirs.size(), 1u) << c.name;
    const Tags& t = dirs[0];
    EXPECT_EQ(Tag(t, TIFFTAG_COMPRESSION), c.compression) << c.name;
    EXPECT_EQ(Tag(t, TIFFTAG_PHOTOMETRIC), c.photometric) << c.name;
    EXPECT_EQ(Tag(t, TIFFTAG_PREDICTOR), c.predictor) << c.name;
    EXPECT_EQ(Tag(t, TIFFTAG_SAMPLESPERPIXEL), c.samples) << c.name;
    EXPECT_EQ(Tag(t, TIFFTAG_SUBFILETYPE), "0") << c.name;
    EXPECT_EQ(Tag(t, TIFFTAG_PAGENAME), "(none)") << c.name;
    // ExtraSamples 2 is unassociated alpha. Alpha raises SamplesPerPixel to 4 for RGB and to 2 for
    // gray or palette.
    EXPECT_EQ(Tag(t, TIFFTAG_EXTRASAMPLES), c.alpha ? "2" : "(none)") << c.name;
    // ResolutionUnit 2 is inches, and the X and Y values come from SetXDpi(200) and SetYDpi(100).
    EXPECT_EQ(Tag(t, TIFFTAG_RESOLUTIONUNIT), "2") << c.name;
    EXPECT_EQ(Tag(t, TIFFTAG_XRESOLUTION), "200") << c.name;
    EXPECT_EQ(Tag(t, TIFFTAG_YRESOLUTION), "100") << c.name;
    // YCbCr pages are expected with 1 1 subsampling, which is no chroma reduction, and with the
    // listed reference black and white.
    if (std::string(c.photometric) == "6") {
      EXPECT_EQ(Tag(t, TIFFTAG_YCBCRSUBSAMPLING), "1 1") << c.name;
      EXPECT_EQ(Tag(t, TIFFTAG_REFERENCEBLACKWHITE), "0 255 128 255 128 255") << c.name;
    }
    // tiffinfo decodes every strip without complaint.
    std::string info;
    EXPECT_EQ(testsupport::RunCommand("tiffinfo -D " + path + " 2>&1", &info), 0) << c.name;
    // Searching for "rror" catches both "Error" and "error" in tiffinfo's output.
    EXPECT_EQ(info.find("rror"), std::string::npos) << c.name << "\n" << info;

    // We read it back: exactly, or close for JPEG pages.
    TestImage back;
    ASSERT_TRUE(back.Load(path.c_str(), kPixTIF)) << c.name << ": " << back.GetLastError();
    std::string where;
    // Tolerance 0 requires equal pixels; the JPEG cases allow 12 per channel.
    EXPECT_TRUE(imagetest::NearlyEqual(imagetest::Picture(back), imagetest::Picture(image), c.tolerance, &where))
        << c.name << ": " << where;
    EXPECT_EQ(back.GetXDpi(), 200);
    if (c.alpha) {
      EXPECT_EQ(imagetest::AlphaTopDown(back), imagetest::AlphaTopDown(image)) << c.name;
    }
    files.push_back(path);
    pictures.push_back(imagetest::Picture(image));
  }
  const auto probes = imagetest::ProbeWithPillow(files);
  ASSERT_EQ(probes.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const Case& c = cases[i];
    // Pillow reads no palette page with alpha; the other layouts it reads to our pixels.
    if (std::string(c.name) == "palette_alpha") continue;
    std::string where;
    EXPECT_TRUE(imagetest::NearlyEqual(imagetest::ReadRgbDump(files[i] + ".0.rgb"), pictures[i], c.tolerance, &where))
        << c.name << ": " << where;
    if (c.alpha) {
      // The alpha Pillow dumped is compared with our own reading of the same file.
      TestImage source;
      ASSERT_TRUE(source.Load(files[i].c_str(), kPixTIF));
      EXPECT_EQ(imagetest::ReadPlaneDump(files[i] + ".0.alpha"), imagetest::AlphaTopDown(source)) << c.name;
    }
  }
}

// Three pages of different size and depth are written through one FILE* in append mode, then read
// back by tiffdump, Pillow, tiff2rgba and our reader.
TEST(TifCodec, ThreePagesAppendedThroughOneFile) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("pages.tif");
  FILE* file = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  std::vector<RgbPicture> pages;
  {
    PixImageTIF writer;
    for (int page = 0; page < 3; ++page) {
      // Each page goes through the writer's own picture, as the page writer loads its pages.
      imagetest::FillRandom(writer, 30 + page, 20 - page, page == 0 ? 1 : page == 1 ? 8 : 24, 70 + page);
      if (page == 0) {
        // A bilevel page: white and black, which the file keeps as white-is-zero.
        writer.SetPaletteColor(0, 255, 255, 255);
        writer.SetPaletteColor(1, 0, 0, 0);
      }
      // Option 5 turns the 24-bit page to LZW; the 8-bit page gets 5 by default, as dirs[1] shows.
      if (page == 2) writer.SetCodecOption(5, kPixTIF);
      // true asks to append, and the writer stays in append mode after each page.
      ASSERT_TRUE(writer.EncodeFile(file, true)) << page << ": " << writer.GetLastError();
      EXPECT_TRUE(writer.IsAppending());
      pages.push_back(imagetest::Picture(writer));
    }
    // Destroying the writer closes the handle; the file stays the caller's.
  }
  std::fclose(file);

  const std::vector<Tags> dirs = DumpTags(path);
  ASSERT_EQ(dirs.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    const Tags& t = dirs[n - 1];
    // SubfileType 2 marks a page of a multipage file, and PageNumber repeats n. tiffdump shows the
    // PageName string with its terminating \0.
    EXPECT_EQ(Tag(t, TIFFTAG_SUBFILETYPE), "2") << n;
    EXPECT_EQ(Tag(t, TIFFTAG_PAGENUMBER), std::to_string(n) + " " + std::to_string(n)) << n;
    EXPECT_EQ(Tag(t, TIFFTAG_PAGENAME), "Page " + std::to_string(n) + "\\0") << n;
  }
  // The 1-bit page comes out as G4 with no option set.
  EXPECT_EQ(Tag(dirs[0], TIFFTAG_COMPRESSION), "4");
  EXPECT_EQ(Tag(dirs[1], TIFFTAG_COMPRESSION), "5");
  EXPECT_EQ(Tag(dirs[2], TIFFTAG_COMPRESSION), "5");

  // Pillow sees three frames with our pixels, and so does libtiff's RGBA reader through tiff2rgba.
  const auto probes = imagetest::ProbeWithPillow({path});
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].at("frames"), "3");
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(imagetest::ReadRgbDump(path + "." + std::to_string(n) + ".rgb"), pages[n]) << n;
  }
  if (testsupport::HaveProgram("tiff2rgba")) {
    const std::string rgba = dir.File("rgba.tif");
    // -c none writes the converted pages uncompressed.
    ASSERT_EQ(testsupport::RunCommand("tiff2rgba -c none " + path + " " + rgba), 0);
    const auto converted = imagetest::ProbeWithPillow({rgba});
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].at("frames"), "3");
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(imagetest::ReadRgbDump(rgba + "." + std::to_string(n) + ".rgb"), pages[n]) << "tiff2rgba " << n;
    }
  }
  // And we read each page by its frame number.
  for (int n = 0; n < 3; ++n) {
    TestImage page;
    // Frame selects the page to load, counting from 0.
    page.info().Frame = n;
    ASSERT_TRUE(page.Load(path.c_str(), kPixTIF)) << page.GetLastError();
    EXPECT_EQ(page.GetFrameCount(), 3);
    EXPECT_EQ(imagetest::Picture(page), pages[n]) << n;
  }
  TestImage missing;
  missing.info().Frame = 3;
  // Frame 3 is past the last page: the load fails with that message prefix, but GetFrameCount
  // still reports 3.
  EXPECT_FALSE(missing.Load(path.c_str(), kPixTIF));
  EXPECT_EQ(std::string(missing.GetLastError()).rfind("Error: page not present in TIFF file", 0), 0u);
  EXPECT_EQ(missing.GetFrameCount(), 3);
}

TEST(TifCodec, AppendEndsWithAPageWrittenWithoutAppendAndOnErrors) {
  ImageMemoryStream stream;
  ASSERT_TRUE(stream.Open());
  PixImageTIF writer;
  imagetest::FillRandom(writer, 9, 5, 8, 1);
  // Two pages go into the memory stream with append set, so the file is left open for more.
  ASSERT_TRUE(writer.Encode(&stream, true));
  ASSERT_TRUE(writer.Encode(&stream, true));
  // A single page into memory meanwhile leaves the open file alone.
  uint8_t* single = nullptr;
  int64_t singleSize = 0;
  // EncodeMemory writes a separate one-page TIFF into a new buffer, which is released with
  // std::free below. The open append is left in place, as IsAppending shows.
  ASSERT_TRUE(writer.EncodeMemory(&single, &singleSize));
  EXPECT_TRUE(writer.IsAppending());
  uint8_t* notEmpty = single;
  // A buffer pointer that is not null is refused with the message below.
  EXPECT_FALSE(writer.EncodeMemory(&notEmpty, &singleSize));
  EXPECT_STREQ(writer.GetLastError(), "the buffer must be empty");
  TestImage one;
  ASSERT_TRUE(imagetest::DecodeBytes(one, std::vector<uint8_t>(single, single + singleSize), kPixTIF));
  EXPECT_EQ(one.GetFrameCount(), 1);
  std::free(single);
  // The third page without append finishes the file.
  ASSERT_TRUE(writer.Encode(&stream, false));
  EXPECT_FALSE(writer.IsAppending());
  std::vector<uint8_t> bytes(stream.GetBuffer(false), stream.GetBuffer(false) + stream.Size());
  TestImage last;
  last.info().Frame = 2;
  ASSERT_TRUE(imagetest::DecodeBytes(last, bytes, kPixTIF)) << last.GetLastError();
  EXPECT_EQ(last.GetFrameCount(), 3);

  // A later encode over a stream that holds a TIFF appends after its pages.
  ImageMemoryStream again(static_cast<uint8_t*>(std::malloc(bytes.size())), static_cast<int64_t>(bytes.size()));
  std::memcpy(again.GetBuffer(false), bytes.data(), bytes.size());
  ASSERT_TRUE(writer.Encode(&again, false)) << writer.GetLastError();
  const int64_t fourSize = again.Size();
  uint8_t* fourBytes = again.GetBuffer(true);
  std::vector<uint8_t> four(fourBytes, fourBytes + fourSize);
  std::free(fourBytes);
  TestImage count;
  ASSERT_TRUE(imagetest::DecodeBytes(count, four, kPixTIF));
  EXPECT_EQ(count.GetFrameCount(), 4);

  // A failure closes the handle: an empty picture in the middle of a multipage file.
  ImageMemoryStream failing;
  ASSERT_TRUE(failing.Open());
  // The first writer is left appending to failing when emptyWriter, which holds no picture, tries
  // to add a page.
  ASSERT_TRUE(writer.Encode(&failing, true));
  PixImageTIF emptyWriter;
  EXPECT_FALSE(emptyWriter.Encode(&failing, true));
  EXPECT_STREQ(emptyWriter.GetLastError(), "null image!!!");
  EXPECT_FALSE(emptyWriter.IsAppending());
  // A stream that holds something else is no TIFF to append to.
  std::vector<uint8_t> junk(100, 'j');
  // The stream holds 100 'j' bytes, which libtiff cannot open to append to, so Encode fails with
  // the "initialization fail: " prefix.
  ImageMemoryStream notTiff(junk.data(), static_cast<int64_t>(junk.size()));
  PixImageTIF other;
  imagetest::FillRandom(other, 4, 4, 24, 2);
  EXPECT_FALSE(other.Encode(&notTiff, true));
  EXPECT_EQ(std::string(other.GetLastError()).rfind("initialization fail: ", 0), 0u) << other.GetLastError();
  EXPECT_FALSE(other.IsAppending());
}

TEST(TifCodec, WeReadFilesMadeByPillowNetpbmAndTiffcp) {
  testsupport::ScratchDir dir;
  const auto fixtures = imagetest::MakeCodecFixtures(dir.path(), ".tif");
  ASSERT_GE(fixtures.size(), 25u);
  for (const auto& f : fixtures) EXPECT_EQ(imagetest::CheckFixture(f, kPixTIF), "") << f.file;

  TestImage g4, gray16, palette4, lzw;
  ASSERT_TRUE(g4.Load(dir.File("g4.tif").c_str(), kPixTIF));
  EXPECT_EQ(g4.GetBpp(), 1);
  // After loading, GetCodecOption reports the compression read: 4 for the G4 file and 5 for LZW.
  EXPECT_EQ(g4.GetCodecOption(kPixTIF), 4u);
  ASSERT_TRUE(gray16.Load(dir.File("gray16.tif").c_str(), kPixTIF));
  // A 16-bit gray file loads as 8 bits per pixel.
  EXPECT_EQ(gray16.GetBpp(), 8);
  ASSERT_TRUE(palette4.Load(dir.File("palette4.tif").c_str(), kPixTIF));
  EXPECT_LE(palette4.GetBpp(), 8);
  ASSERT_TRUE(lzw.Load(dir.File("rgb_lzw.tif").c_str(), kPixUnknown));
  EXPECT_EQ(lzw.GetType(), static_cast<uint32_t>(kPixTIF));
  EXPECT_EQ(lzw.GetCodecOption(kPixTIF), 5u);

  TestImage sizeOnly;
  sizeOnly.SetEscape(-1);
  // With SetEscape(-1) only the size and type are read from the tiled file.
  ASSERT_TRUE(sizeOnly.Load(dir.File("tiled_rgb.tif").c_str(), kPixTIF));
  EXPECT_FALSE(sizeOnly.IsValid());
  EXPECT_EQ(sizeOnly.GetWidth(), 37);
  EXPECT_EQ(sizeOnly.GetHeight(), 23);
  EXPECT_EQ(sizeOnly.GetType(), static_cast<uint32_t>(kPixTIF));
  TestImage cancelled;
  // SetEscape(1) cancels the load, which fails with "Cancelled".
  cancelled.SetEscape(1);
  EXPECT_FALSE(cancelled.Load(dir.File("g3.tif").c_str(), kPixTIF));
  EXPECT_STREQ(cancelled.GetLastError(), "Cancelled");
  TestImage junk;
  EXPECT_FALSE(imagetest::DecodeBytes(junk, std::vector<uint8_t>(50, 'z'), kPixTIF));
  EXPECT_EQ(std::string(junk.GetLastError()).rfind("Error encountered while opening TIFF file", 0), 0u);
}

TEST(TifCodec, MutatedFilesDecodeCleanly) {
  std::vector<std::vector<uint8_t>> seeds;
  // Each pair is {depth, codec option}: 0 default, 32773 PackBits, 5 LZW, 1 none, 3 G3. The
  // option-1 seed also gets alpha, so ExtraSamples is among the mutated bytes.
  const uint32_t kinds[][2] = {{1, 0}, {4, 32773}, {8, 5}, {24, 0}, {24, 1}, {1, 3}};
  uint32_t seed = 90;
  for (const auto& kind : kinds) {
    TestImage image;
    imagetest::FillRandom(image, 19, 11, kind[0], seed++);
    image.SetCodecOption(kind[1], kPixTIF);
    if (kind[1] == 1) FillAlpha(image);
    seeds.push_back(imagetest::EncodeBytes(image, kPixTIF));
    ASSERT_FALSE(seeds.back().empty());
  }
  const int decoded = imagetest::DecodeMutations(seeds, 2000, 31, kPixTIF);
  // More than 200 of the 2000 damaged copies must still decode.
  EXPECT_GT(decoded, 200);
}

}  // namespace
