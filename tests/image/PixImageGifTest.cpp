// The GIF codec: what we write (LZW, plain codes and run-length data, 1 to 8 bits, transparency, true-colour
// tiles, animations) reads back in Pillow and giftopnm to the same pixels and in our decoder to the same indexes;
// files made by Pillow and netpbm (interlaced, transparent, animations with cropped frames and disposal) decode
// to their pixels; damaged files decode cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/ImageStream.h"
#include "image/PixImageGIF.h"
#include "tests/support/TestSupport.h"

using imagetest::RgbPicture;
using imagetest::TestImage;

namespace {

// Palette indexes in long runs (run-length data and LZW strings get work) or at random.
void FillPattern(TestImage& image, uint32_t width, uint32_t height, uint32_t bits, bool runs, uint32_t seed) {
  imagetest::FillRandom(image, width, height, bits, seed);
  if (!runs) return;
  const uint32_t colors = 1u << bits;
  // Each index holds for 9 columns and 4 rows and wraps at the palette size. At 4 bits, pixel (20,
  // 9) gets (2 + 2) % 16 = 4; at 1 bit it gets 0.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) image.SetPixelIndex(x, y, static_cast<uint8_t>((x / 9 + y / 4) % colors));
}

// Lengths of the data sub-blocks of the first image in a file we wrote with a global table.
std::vector<int> SubBlockLengths(const std::vector<uint8_t>& file, size_t dataStart) {
  std::vector<int> lengths;
  size_t at = dataStart + 1;  // past the minimum code size
  // Each length byte is followed by that many data bytes. A zero length ends the image data, and
  // running off the end of a short file also stops the walk. Blocks of 254, 254 and 37 bytes give
  // {254, 254, 37}.
  while (at < file.size() && file[at] != 0) {
    lengths.push_back(file[at]);
    at += file[at] + 1;
  }
  return lengths;
}

}  // namespace

// Each case writes one 157 x 91 file and checks its layout byte by byte against the GIF structure.
// It is then read back through giftopnm and our decoder, and after the loop through one Pillow run
// for all files.
TEST(GifCodec, WhatWeWriteReadsBackInPillowGiftopnmAndOurDecoder) {
  struct Case {
    const char* name;
    uint32_t bits;
    uint32_t option;
    bool runs;
    // -1 means no transparent index is set.
    int32_t transparent;
    // The packed byte of the logical screen descriptor: 0x80 marks a global table, and the low
    // three bits N give 2^(N+1) entries. So 0x80 is 2 entries, 0xE3 is 16 and 0xE7 is 256.
    uint8_t screenFlags;
    int blockLength;  // length of every sub-block but the last
  } cases[] = {
      {"lzw1", 1, PixImageGIF::kLzw, false, -1, 0x80, 254},
      {"lzw4", 4, PixImageGIF::kLzw, false, -1, 0xE3, 254},
      {"lzw8", 8, PixImageGIF::kLzw, false, -1, 0xE7, 254},
      {"lzw8_runs", 8, PixImageGIF::kLzw, true, 7, 0xE7, 254},
      {"plain1", 1, PixImageGIF::kPlainCodes, false, -1, 0x80, 254},
      {"plain8", 8, PixImageGIF::kPlainCodes, false, 2, 0xE7, 254},
      {"rle1", 1, PixImageGIF::kRunLength, true, -1, 0x80, 255},
      {"rle4", 4, PixImageGIF::kRunLength, false, -1, 0xE3, 255},
      {"rle4_runs", 4, PixImageGIF::kRunLength, true, -1, 0xE3, 255},
      {"rle8", 8, PixImageGIF::kRunLength, false, -1, 0xE7, 255},
      {"rle8_runs", 8, PixImageGIF::kRunLength, true, 0, 0xE7, 255},
  };
  testsupport::ScratchDir dir;
  std::vector<std::string> files;
  std::vector<RgbPicture> pictures;
  uint32_t seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage image;
    // Big enough for the plain writer's clear codes (every 3839 codes at 8 bits) and a full LZW table.
    FillPattern(image, 157, 91, c.bits, c.runs, seed++);
    image.SetCodecOption(c.option, kPixGIF);
    if (c.transparent >= 0) image.SetTransparentIndex(c.transparent);
    const std::string path = dir.File(std::string(c.name) + ".gif");
    ASSERT_TRUE(image.Save(path.c_str(), kPixGIF)) << image.GetLastError();
    const std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
    ASSERT_GT(file.size(), 40u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    EXPECT_EQ(file[10], c.screenFlags);
    const size_t colors = 1u << c.bits;
    // A 6-byte signature and a 7-byte screen descriptor come first, then 3 bytes per global entry.
    // At 4 bits the graphic control extension starts at 13 + 48 = 61.
    const size_t control = 13 + 3 * colors;
    EXPECT_EQ(file[control], 0x21);
    EXPECT_EQ(file[control + 1], 0xF9);
    // The fourth byte of the graphic control extension holds the transparency flag in its low bit.
    EXPECT_EQ(file[control + 3], c.transparent >= 0 ? 1 : 0);
    // The extension is 8 bytes: introducer, label, size, packed byte, 2-byte delay, transparent
    // index and terminator. The image descriptor follows right after it.
    const size_t descriptor = control + 8;
    ASSERT_EQ(file[descriptor], 0x2C);
    EXPECT_EQ(file[descriptor + 9], 0);  // no local table, not interlaced
    // The minimum code size follows the 10-byte descriptor. GIF allows no less than 2, so 1-bit
    // pictures are written with 2.
    EXPECT_EQ(file[descriptor + 10], c.bits == 1 ? 2 : c.bits);
    const std::vector<int> blocks = SubBlockLengths(file, descriptor + 10);
    ASSERT_GE(blocks.size(), 2u);
    // Only the last sub-block may be short. The LZW and plain writers fill blocks to 254 bytes and
    // the run-length writer to 255.
    for (size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i], c.blockLength) << i;
    // 0x3B is the trailer that ends the file.
    EXPECT_EQ(file.back(), 0x3B);

    const RgbPicture expected = imagetest::Picture(image);
    // giftopnm turns the file into a PPM, which must show the same RGB pixels as the picture we
    // wrote.
    EXPECT_EQ(imagetest::ReadThroughNetpbm("giftopnm", path, path + ".ppm"), expected);
    files.push_back(path);
    pictures.push_back(expected);

    TestImage back;
    ASSERT_TRUE(back.Load(path.c_str(), kPixGIF)) << back.GetLastError();
    EXPECT_EQ(imagetest::Picture(back), expected);
    // -1 comes back when no transparent index was written.
    EXPECT_EQ(back.GetTransparentIndex(), c.transparent);
    // Picture compares colours only, so this sample of every 7th row and 5th column checks that
    // the palette indexes themselves survive.
    for (int64_t y = 0; y < image.GetHeight(); y += 7)
      for (int64_t x = 0; x < image.GetWidth(); x += 5) ASSERT_EQ(back.GetPixelIndex(x, y), image.GetPixelIndex(x, y));
  }
  // One Pillow run probes every file; the frame-0 dumps named after each file are read after it.
  const auto probes = imagetest::ProbeWithPillow(files);
  ASSERT_EQ(probes.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(probes[i].at("format"), "GIF") << files[i];
    EXPECT_EQ(imagetest::ReadRgbDump(files[i] + ".0.rgb"), pictures[i]) << files[i];
  }
}

// A 24-bit picture is written as tiles, each with a 256-entry local table. Pillow sees each tile
// as a frame, while our decoder puts the tiles back into one picture.
TEST(GifCodec, TrueColourPicturesAreWrittenAsTilesWithLocalTables) {
  testsupport::ScratchDir dir;
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    TestImage image;
    imagetest::FillRandom(image, 40, 33, 24, 8);
    RGBQUAD key{};
    if (transparent) {
      // The key is a colour that occurs in the picture, taken from pixel (3, 3), and index 0
      // stands for it.
      key = image.GetPixelColor(3, 3, false);
      image.SetTransparentColor(key);
      image.SetTransparentIndex(0);
    }
    const std::string path = dir.File(transparent ? "keyed.gif" : "tiles.gif");
    ASSERT_TRUE(image.Save(path.c_str(), kPixGIF));
    const std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
    EXPECT_EQ(file[10], 0x11);  // no global table
    // Tiles of 17 x 15 from the top left, each with a 256-entry local table.
    const size_t descriptor = 13 + 8;
    // With no global table, the 8-byte graphic control extension starts at 13, so the first
    // descriptor sits at 21. Its width and height are little-endian at +5 and +7.
    ASSERT_EQ(file[descriptor], 0x2C);
    // 40 columns make tiles 17, 17 and 6 wide, and 33 rows make 15, 15 and 3, hence nine tiles.
    EXPECT_EQ(file[descriptor + 5], 17);
    EXPECT_EQ(file[descriptor + 7], 15);
    // 0x87 sets the local-table flag with size bits 7, that is 2^(7+1) = 256 entries.
    EXPECT_EQ(file[descriptor + 9], 0x87);

    const RgbPicture expected = imagetest::Picture(image);
    const auto probe = imagetest::ProbeWithPillow({path});
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(probe[0].at("frames"), "9");  // 3 x 3 tiles
    // The dump of frame 8, taken once the last tile is in place, must equal the whole picture.
    EXPECT_EQ(imagetest::ReadRgbDump(path + ".8.rgb"), expected);

    TestImage back;
    ASSERT_TRUE(back.Load(path.c_str(), kPixGIF)) << back.GetLastError();
    // Our decoder rebuilds one 24-bit picture, not a single tile.
    EXPECT_EQ(back.GetBpp(), 24);
    EXPECT_EQ(imagetest::Picture(back), expected);
    EXPECT_EQ(back.GetTransparentIndex(), transparent ? 0 : -1);
    if (transparent) {
      EXPECT_EQ(back.GetTransparentColor().rgbRed, key.rgbRed);
      EXPECT_EQ(back.GetTransparentColor().rgbBlue, key.rgbBlue);
    }
  }
}

// Three frames of mixed depth (the middle one 4-bit) go through WriteFrames into memory. Pillow
// and our decoder must then agree on frames, delays and loop count.
TEST(GifCodec, AnimationsKeepTheirFramesDelaysAndLoopCount) {
  testsupport::ScratchDir dir;
  TestImage frames[3];
  PixImage* list[3];
  std::vector<RgbPicture> expected;
  for (int i = 0; i < 3; ++i) {
    imagetest::FillRandom(frames[i], 23, 19, i == 1 ? 4 : 8, 70 + i);
    // Delays are in hundredths of a second, so 10, 15 and 20 become Pillow's 100, 150 and 200
    // milliseconds.
    frames[i].info().FrameDelay = 10 + 5 * i;
    list[i] = &frames[i];
    expected.push_back(imagetest::Picture(frames[i]));
  }
  const std::string path = dir.File("animation.gif");
  {
    ImageMemoryStream stream;
    ASSERT_TRUE(stream.Open());
    PixImageGIF writer;
    writer.SetLoopCount(4);
    writer.SetComment("made for a test");
    ASSERT_TRUE(writer.WriteFrames(&stream, list, 3, true, true));
    testsupport::WriteFileBytes(path, stream.GetBuffer(false), static_cast<size_t>(stream.Size()));
  }
  const auto probe = imagetest::ProbeWithPillow({path});
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0].at("frames"), "3");
  EXPECT_EQ(probe[0].at("loop"), "3");  // the file holds the loop count less one
  EXPECT_EQ(probe[0].at("durations"), "100,150,200");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(imagetest::ReadRgbDump(path + "." + std::to_string(i) + ".rgb"), expected[i]);

  for (int i = 0; i < 3; ++i) {
    TestImage back;
    // Frame selects which frame Load decodes; every load still reports all three frames.
    back.info().Frame = i;
    ASSERT_TRUE(back.Load(path.c_str(), kPixGIF)) << back.GetLastError();
    EXPECT_EQ(back.GetFrameCount(), 3);
    EXPECT_EQ(imagetest::Picture(back), expected[i]) << i;
    EXPECT_EQ(back.info().FrameDelay, 10u + 5 * i);
  }
  // All frames up to the requested one are kept as frame images.
  TestImage all;
  all.info().Frame = 2;
  // With all frames kept, frames 0 through the requested 2 each get a slot, reachable through
  // frame(i).
  all.SetAllFrames(true);
  ASSERT_TRUE(all.Load(path.c_str(), kPixGIF));
  ASSERT_EQ(all.frameSlots(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(imagetest::Picture(*all.frame(i)), expected[i]) << i;
  // A frame past the last is refused.
  TestImage past;
  past.info().Frame = 3;
  // Decoding fails for frame 3, yet the count of frames found is still set.
  EXPECT_FALSE(past.Load(path.c_str(), kPixGIF));
  EXPECT_EQ(past.GetFrameCount(), 3);

  // What the writer refuses.
  ImageMemoryStream stream;
  ASSERT_TRUE(stream.Open());
  PixImageGIF writer;
  // Each refusal below has exactly one fault and its own message: no stream, no frames, a null
  // entry, an empty picture or a 24-bit frame.
  EXPECT_FALSE(writer.WriteFrames(nullptr, list, 3, false, false));
  EXPECT_STREQ(writer.GetLastError(), "invalid file pointer");
  EXPECT_FALSE(writer.WriteFrames(&stream, list, 0, false, false));
  EXPECT_STREQ(writer.GetLastError(), "multipage GIF, no images!");
  PixImage* withNull[2] = {&frames[0], nullptr};
  EXPECT_FALSE(writer.WriteFrames(&stream, withNull, 2, false, false));
  EXPECT_STREQ(writer.GetLastError(), "Bad image pointer");
  TestImage empty;
  PixImage* withEmpty[2] = {&frames[0], &empty};
  EXPECT_FALSE(writer.WriteFrames(&stream, withEmpty, 2, false, false));
  EXPECT_STREQ(writer.GetLastError(), "Empty image");
  TestImage rgb;
  imagetest::FillRandom(rgb, 4, 4, 24, 1);
  PixImage* withRgb[2] = {&frames[0], &rgb};
  // The 24-bit frame is refused even though frame 0 before it is a palette picture.
  EXPECT_FALSE(writer.WriteFrames(&stream, withRgb, 2, false, false));
  EXPECT_STREQ(writer.GetLastError(),
               "PixImageGIF::Encode cannot create animated GIFs with a true color frame. Use DecreaseBpp before");
}

// A 300-character comment is written as one full sub-block of 255 bytes and read back at that
// length.
TEST(GifCodec, CommentsAreCutTo255Characters) {
  TestImage image;
  imagetest::FillRandom(image, 5, 5, 8, 2);
  PixImageGIF writer;
  // ShareFrom lets the writer encode the picture held by image.
  writer.ShareFrom(&image);
  writer.SetComment(std::string(300, 'c').c_str());
  ImageMemoryStream stream;
  ASSERT_TRUE(stream.Open());
  ASSERT_TRUE(writer.Encode(&stream));
  const uint8_t* bytes = stream.GetBuffer(false);
  const std::vector<uint8_t> file(bytes, bytes + stream.Size());
  // The comment extension comes after the signature and screen descriptor (13 bytes), the
  // 256-entry global table of an 8-bit picture (768) and the 8-byte graphic control extension.
  const size_t comment = 13 + 768 + 8;
  ASSERT_EQ(file[comment], 0x21);
  EXPECT_EQ(file[comment + 1], 0xFE);
  EXPECT_EQ(file[comment + 2], 255);
  // After 255 comment bytes the next length byte is 0, so nothing past 255 characters was written.
  EXPECT_EQ(file[comment + 3 + 255], 0);
  PixImageGIF reader;
  // The memory stream is opened on a mutable copy of the bytes.
  std::vector<uint8_t> copy = file;
  ImageMemoryStream in(copy.data(), static_cast<int64_t>(copy.size()));
  ASSERT_TRUE(reader.Decode(&in));
  EXPECT_EQ(std::string(reader.GetComment()), std::string(255, 'c'));
}

TEST(GifCodec, WeReadFilesMadeByPillowAndNetpbm) {
  testsupport::ScratchDir dir;
  const auto fixtures = imagetest::MakeCodecFixtures(dir.path(), ".gif");
  ASSERT_GE(fixtures.size(), 7u);
  // An empty string from CheckFixture means the file passed.
  for (const auto& f : fixtures) EXPECT_EQ(imagetest::CheckFixture(f, kPixGIF), "") << f.file;

  TestImage transparent, interlaced;
  ASSERT_TRUE(transparent.Load(dir.File("transparent.gif").c_str(), kPixGIF));
  EXPECT_EQ(transparent.GetTransparentIndex(), 3);
  // Interlaced rows land where their plain twin has them.
  TestImage plain;
  ASSERT_TRUE(interlaced.Load(dir.File("interlaced.gif").c_str(), kPixGIF));
  ASSERT_TRUE(plain.Load(dir.File("ppmtogif.gif").c_str(), kPixGIF));
  EXPECT_EQ(imagetest::Picture(interlaced), imagetest::Picture(plain));

  // Pillow crops the later frames of an animation to what changed; each frame composes over the ones before.
  const std::string animation = dir.File("animation.gif");
  const auto probe = imagetest::ProbeWithPillow({animation});
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0].at("frames"), "3");
  for (int i = 0; i < 3; ++i) {
    TestImage frame;
    frame.info().Frame = i;
    // Each frame is compared with Pillow's dump of that frame, so cropped later frames must be
    // drawn over the earlier ones.
    ASSERT_TRUE(frame.Load(animation.c_str(), kPixGIF)) << i;
    EXPECT_EQ(imagetest::Picture(frame), imagetest::ReadRgbDump(animation + "." + std::to_string(i) + ".rgb")) << i;
  }

  // Probing finds GIFs among the formats.
  TestImage probed;
  // kPixUnknown leaves the format to probing, which must name GIF.
  ASSERT_TRUE(probed.Load(dir.File("palette8.gif").c_str(), kPixUnknown));
  EXPECT_EQ(probed.GetType(), static_cast<uint32_t>(kPixGIF));
}

TEST(GifCodec, SizeOnlyAndRefusedFiles) {
  TestImage image;
  imagetest::FillRandom(image, 30, 20, 8, 3);
  const std::vector<uint8_t> file = imagetest::EncodeBytes(image, kPixGIF);
  TestImage sizeOnly;
  // SetEscape(-1) makes the decode stop after the header. It succeeds and sizes the picture but
  // leaves it invalid.
  sizeOnly.SetEscape(-1);
  ASSERT_TRUE(imagetest::DecodeBytes(sizeOnly, file, kPixGIF));
  EXPECT_FALSE(sizeOnly.IsValid());
  EXPECT_EQ(sizeOnly.GetWidth(), 30);
  EXPECT_EQ(sizeOnly.GetHeight(), 20);
  TestImage notGif;
  // Fifty 'G' bytes lack the GIF signature.
  EXPECT_FALSE(imagetest::DecodeBytes(notGif, std::vector<uint8_t>(50, 'G'), kPixGIF));
  // A screen of 65535 x 65535 behind a few bytes is not believed.
  std::vector<uint8_t> huge = file;
  // Bytes 6 to 9 hold the screen width and height, little-endian. Four 0xFF bytes claim 65535 x
  // 65535, while the data is still that of a 30 x 20 picture.
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
  TestImage hugeImage;
  EXPECT_FALSE(imagetest::DecodeBytes(hugeImage, huge, kPixGIF));
  TestImage empty;
  uint8_t* buffer = nullptr;
  int64_t size = 0;
  // An empty picture fails the encoder's pre-check before any GIF is written.
  EXPECT_FALSE(empty.EncodeMemory(&buffer, &size, kPixGIF));
  EXPECT_STREQ(empty.GetLastError(), "null image!!!");
}

// The seeds are the fixtures, our LZW and run-length encodings, and a tiled true-colour file. Cut
// and mutated copies of them must decode or fail without crashing.
TEST(GifCodec, DamagedFilesDecodeCleanly) {
  testsupport::ScratchDir dir;
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& f : imagetest::MakeCodecFixtures(dir.path(), ".gif")) seeds.push_back(testsupport::ReadFileBytes(f.file));
  for (uint32_t option : {PixImageGIF::kLzw, PixImageGIF::kRunLength}) {
    TestImage image;
    FillPattern(image, 33, 21, 4, option == PixImageGIF::kRunLength, 9);
    image.SetCodecOption(option, kPixGIF);
    seeds.push_back(imagetest::EncodeBytes(image, kPixGIF));
  }
  TestImage tiles;
  imagetest::FillRandom(tiles, 20, 17, 24, 4);
  seeds.push_back(imagetest::EncodeBytes(tiles, kPixGIF));
  // Every cut of one small file.
  for (size_t n = 0; n < seeds.back().size(); n += 3) {
    TestImage cut;
    imagetest::DecodeBytes(cut, std::vector<uint8_t>(seeds.back().begin(), seeds.back().begin() + n), kPixGIF);
  }
  const int decoded = imagetest::DecodeMutations(seeds, 2000, 12, kPixGIF, [](PixImage& image, int round) {
    // Every third round also keeps all frames, so the frame-keeping path meets damaged data too.
    image.SetAllFrames(round % 3 == 0);
  });
  // At least one mutated input must still decode.
  EXPECT_GT(decoded, 0);
}
