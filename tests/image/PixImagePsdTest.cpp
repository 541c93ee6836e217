// The PSD codec: layered documents written by tests/image/psd_fixtures.py from the format's published layout
// (raw and PackBits, 8 and 16 bits, gray, RGB, CMYK, indexed, bitmap, an extra alpha channel) decode to their
// composites, which Pillow confirms where it reads the mode; headers the reader refuses give their messages;
// damaged documents decode cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/PixImagePSD.h"
#include "tests/support/TestSupport.h"

using imagetest::TestImage;

namespace {

std::vector<imagetest::CodecFixture> MakePsdFixtures(const std::string& folder) {
  std::vector<imagetest::CodecFixture> fixtures;
  if (testsupport::RunCommand(imagetest::Python() + " " + testsupport::SourceDir() + "/tests/image/psd_fixtures.py " +
                              folder) != 0)
    return fixtures;
  std::ifstream manifest(folder + "/manifest.txt");
  std::string line;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    imagetest::CodecFixture f;
    fields >> f.file >> f.reference >> f.tolerance;
    fixtures.push_back(f);
  }
  return fixtures;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(PsdCodec, LayeredDocumentsDecodeToTheirComposite) {
  testsupport::ScratchDir dir;
  const auto fixtures = MakePsdFixtures(dir.path());
  ASSERT_EQ(fixtures.size(), 16u);
  std::vector<std::string> pillowReads;
  for (const auto& f : fixtures) {
    EXPECT_EQ(imagetest::CheckFixture(f, kPixPSD), "") << f.file;
    // Pillow reads 8-bit gray, indexed, RGB and CMYK documents.
    if (Has(f.file, "8_")) pillowReads.push_back(f.file);
  }
  TestImage gray16;
  ASSERT_TRUE(gray16.Load(dir.File("gray16_rle.psd").c_str(), kPixPSD));
  EXPECT_EQ(gray16.GetBpp(), 24);
  TestImage indexed;
  ASSERT_TRUE(indexed.Load(dir.File("indexed8_raw.psd").c_str(), kPixUnknown));
  EXPECT_EQ(indexed.GetType(), static_cast<uint32_t>(kPixPSD));
  EXPECT_EQ(indexed.GetBpp(), 8);

  std::vector<std::string> lines;
  for (const std::string& file : pillowReads) lines.push_back(file + " load " + file + ".pillow");
  ASSERT_TRUE(imagetest::RunPillow(dir.path(), lines));
  for (const std::string& file : pillowReads) {
    TestImage ours;
    ASSERT_TRUE(ours.Load(file.c_str(), kPixPSD));
    // Pillow's CMYK to RGB rounds once more than the format's product.
    const int tolerance = Has(file, "cmyk") ? 1 : 0;
    std::string where;
    EXPECT_TRUE(imagetest::NearlyEqual(imagetest::ReadRgbDump(file + ".pillow"), imagetest::Picture(ours), tolerance,
                                       &where))
        << file << ": " << where;
  }
}

TEST(PsdCodec, RefusedDocumentsAndPackBits) {
  testsupport::ScratchDir dir;
  const auto fixtures = MakePsdFixtures(dir.path());
  ASSERT_FALSE(fixtures.empty());
  const std::vector<uint8_t> rgb = testsupport::ReadFileBytes(dir.File("rgb8_raw.psd"));
  const std::vector<uint8_t> indexedFile = testsupport::ReadFileBytes(dir.File("indexed8_raw.psd"));
  struct Case {
    std::vector<uint8_t> bytes;
    size_t at;
    uint8_t value;
    const char* message;
  } cases[] = {
      {rgb, 5, 2, "Not a PSD"},                 // version 2: the large document format
      {rgb, 13, 2, "Error reading PSD info"},   // RGB with two channels
      {rgb, 13, 25, "Not a PSD"},               // too many channels
      {rgb, 25, 5, "Not a PSD"},                // no such mode
      {rgb, 23, 1, "Not a PSD"},                // RGB of 1 bit
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = c.bytes;
    bad[c.at] = c.value;
    TestImage out;
    EXPECT_FALSE(imagetest::DecodeBytes(out, bad, kPixPSD)) << c.at;
    EXPECT_STREQ(out.GetLastError(), c.message) << c.at;
  }
  // Indexed colour data of 772 bytes: the document reads, its palette does not.
  std::vector<uint8_t> longer = indexedFile;
  longer.insert(longer.begin() + 30 + 768, 4, 0);
  longer[29] = 0x04;
  TestImage palette;
  EXPECT_FALSE(imagetest::DecodeBytes(palette, longer, kPixPSD));
  EXPECT_STREQ(palette.GetLastError(), "Error reading PSD data");

  TestImage sizeOnly;
  sizeOnly.SetEscape(-1);
  ASSERT_TRUE(imagetest::DecodeBytes(sizeOnly, rgb, kPixPSD));
  EXPECT_EQ(sizeOnly.GetWidth(), 29);
  EXPECT_EQ(sizeOnly.GetHeight(), 17);
  EXPECT_FALSE(sizeOnly.IsValid());
  TestImage text;
  text.SetEscape(-1);
  EXPECT_FALSE(imagetest::DecodeBytes(text, std::vector<uint8_t>(64, 'x'), kPixPSD));
  EXPECT_STREQ(text.GetLastError(), "Not a PSD");
  TestImage any;
  imagetest::FillRandom(any, 4, 4, 24, 1);
  EXPECT_TRUE(imagetest::EncodeBytes(any, kPixPSD).empty());

  // 0xFF repeats the next byte twice, 0x80 is passed over, 0x01 copies two bytes; runs stop at the row's end.
  const uint8_t packed[] = {0xFF, 7, 0x80, 0x01, 3, 4, 0xFD, 9};
  uint8_t row[8] = {};
  EXPECT_EQ(PixImagePSD::UnpackBits(packed, sizeof packed, row, 6), 6u);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 8), (std::vector<uint8_t>{7, 7, 3, 4, 9, 9, 0, 0}));
}

TEST(PsdCodec, DamagedDocumentsDecodeCleanly) {
  testsupport::ScratchDir dir;
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& f : MakePsdFixtures(dir.path())) seeds.push_back(testsupport::ReadFileBytes(f.file));
  EXPECT_GT(imagetest::DecodeMutations(seeds, 1200, 61, kPixPSD), 0);
}
