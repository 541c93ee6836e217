// The EXIF reader: camera and resolution fields from Intel and Motorola blocks, the links between directories,
// hostile blocks (sizes past the section, products and sums past 32 bits, cycles), section limits, and writing a
// JPEG back with its EXIF section.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/ExifReader.h"
#include "image/ImageStream.h"
#include "image/PixImageJPG.h"

namespace {

// Builds the TIFF-ordered data of an EXIF block: IFD0, optionally the EXIF sub-directory (linked from IFD0 by
// tag 0x8769) and IFD1 (linked as IFD0's next directory), then the values that do not fit in their entries.
class ExifBuilder {
 public:
  explicit ExifBuilder(bool bigEndian) : big_(bigEndian) {}

  void Add(int dir, uint16_t tag, uint16_t format, uint32_t count, std::vector<uint8_t> value) {
    dirs_[dir].push_back(Entry{tag, format, count, std::move(value)});
  }
  void Short(int dir, uint16_t tag, uint16_t v) { Add(dir, tag, 3, 1, Bytes16(v)); }
  void Long(int dir, uint16_t tag, uint32_t v) { Add(dir, tag, 4, 1, Bytes32(v)); }
  void Rational(int dir, uint16_t tag, uint32_t num, uint32_t den) {
    std::vector<uint8_t> v = Bytes32(num);
    std::vector<uint8_t> d = Bytes32(den);
    v.insert(v.end(), d.begin(), d.end());
    Add(dir, tag, 5, 1, v);
  }
  void Ascii(int dir, uint16_t tag, const std::string& s) {
    std::vector<uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    Add(dir, tag, 2, static_cast<uint32_t>(v.size()), v);
  }
  // Overrides the next-directory link of IFD0 (0 keeps the computed one).
  void SetLink(uint32_t link) { link_ = link; }
  void SetFirstOffset(uint32_t offset) { first_ = offset; }

  std::vector<uint8_t> Tiff() {
    if (!dirs_[1].empty()) Add(0, 0x8769, 4, 1, Bytes32(0));  // patched below
    uint32_t offsets[3] = {0, 0, 0};
    uint32_t at = 8;
    for (int d = 0; d < 3; ++d) {
      if (dirs_[d].empty()) continue;
      offsets[d] = at;
      at += 2 + 12 * static_cast<uint32_t>(dirs_[d].size()) + 4;
    }
    std::vector<uint8_t> out = big_ ? std::vector<uint8_t>{'M', 'M'} : std::vector<uint8_t>{'I', 'I'};
    Append(out, Bytes16(42));
    Append(out, Bytes32(first_ ? first_ : 8));
    std::vector<uint8_t> data;
    for (int d = 0; d < 3; ++d) {
      if (dirs_[d].empty()) continue;
      Append(out, Bytes16(static_cast<uint16_t>(dirs_[d].size())));
      for (Entry& e : dirs_[d]) {
        if (d == 0 && e.tag == 0x8769) e.value = Bytes32(offsets[1]);
        Append(out, Bytes16(e.tag));
        Append(out, Bytes16(e.format));
        Append(out, Bytes32(e.count));
        if (e.value.size() <= 4) {
          std::vector<uint8_t> v = e.value;
          v.resize(4, 0);
          Append(out, v);
        } else {
          Append(out, Bytes32(at + static_cast<uint32_t>(data.size())));
          Append(data, e.value);
        }
      }
      Append(out, Bytes32(d == 0 ? (link_ ? link_ : offsets[2]) : 0));
    }
    Append(out, data);
    return out;
  }

  // The APP1 segment: marker, length, "Exif\0\0", the TIFF data.
  std::vector<uint8_t> Segment() {
    std::vector<uint8_t> tiff = Tiff();
    const size_t length = 2 + 6 + tiff.size();
    std::vector<uint8_t> out = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                                'E', 'x', 'i', 'f', 0, 0};
    Append(out, tiff);
    return out;
  }

  std::vector<uint8_t> Bytes16(uint16_t v) const {
    return big_ ? std::vector<uint8_t>{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}
                : std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  }
  std::vector<uint8_t> Bytes32(uint32_t v) const {
    std::vector<uint8_t> b(4);
    for (int i = 0; i < 4; ++i) b[big_ ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  }

 private:
  struct Entry {
    uint16_t tag, format;
    uint32_t count;
    std::vector<uint8_t> value;
  };
  static void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
    to.insert(to.end(), from.begin(), from.end());
  }
  bool big_;
  std::vector<Entry> dirs_[3];
  uint32_t link_ = 0;
  uint32_t first_ = 0;
};

// A small JPEG of our own writing (JFIF at 96 dpi) with the segments put right after its start marker.
std::vector<uint8_t> JpegWith(const std::vector<std::vector<uint8_t>>& segments) {
  imagetest::TestImage image;
  imagetest::FillRandom(image, 16, 8, 24, 1);
  std::vector<uint8_t> jpeg = imagetest::EncodeBytes(image, kPixJPG);
  size_t at = 2;
  for (const auto& s : segments) {
    jpeg.insert(jpeg.begin() + static_cast<long>(at), s.begin(), s.end());
    at += s.size();
  }
  return jpeg;
}

struct ReadResult {
  bool ok;
  std::string error;
  ExifInfo info;
};

ReadResult Read(std::vector<uint8_t> bytes, uint32_t mode = ExifReader::kReadExif) {
  ImageMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  ExifInfo info;
  std::memset(&info, 0, sizeof info);
  ExifReader reader(&info);
  ReadResult r{reader.ReadSections(&stream, mode), reader.GetLastError(), info};
  // The block refers into the reader's sections; keep only what outlives it.
  r.info.ThumbnailPointer = nullptr;
  return r;
}

void FillCameraBlock(ExifBuilder& b) {
  b.Ascii(0, 0x010F, "Vellumor Camera Works");
  b.Ascii(0, 0x0110, "Model 7");
  b.Short(0, 0x0112, 6);
  b.Rational(0, 0x011A, 300, 1);
  b.Rational(0, 0x011B, 150, 1);
  b.Short(0, 0x0128, 2);
  b.Rational(1, 0x829A, 1, 125);
  b.Rational(1, 0x829D, 28, 10);
  b.Short(1, 0x8827, 2);
  b.Ascii(1, 0x9003, "2024:01:02 03:04:05");
  b.Add(1, 0x9000, 7, 4, {'0', '2', '3', '0'});
  b.Short(1, 0x9209, 0x19);
  b.Rational(1, 0x920A, 35, 1);
  b.Long(1, 0xA002, 4000);
  b.Long(1, 0xA003, 3000);
  b.Rational(1, 0xA20E, 4000, 20);  // 200 pixels per unit
  b.Short(1, 0xA210, 4);            // millimetres
  const std::string comment = std::string("ASCII\0\0\0", 8) + "Hello there   ";
  b.Add(1, 0x9286, 7, static_cast<uint32_t>(comment.size()), std::vector<uint8_t>(comment.begin(), comment.end()));
  // IFD1: the thumbnail's directory, with a resolution of its own that must not replace the picture's.
  b.Rational(2, 0x011A, 72, 1);
  b.Long(2, 0x0201, 8);
  b.Long(2, 0x0202, 16);
}

TEST(ExifReader, IntelAndMotorolaBlocksReadTheSame) {
  ExifInfo seen[2];
  for (bool big : {false, true}) {
    ExifBuilder b(big);
    FillCameraBlock(b);
    ReadResult r = Read(JpegWith({b.Segment()}));
    ASSERT_TRUE(r.ok) << r.error;
    const ExifInfo& i = r.info;
    EXPECT_TRUE(i.IsExif);
    EXPECT_STREQ(i.CameraMake, "Vellumor Camera Works");
    EXPECT_STREQ(i.CameraModel, "Model 7");
    EXPECT_STREQ(i.DateTime, "2024:01:02 03:04:05");
    EXPECT_STREQ(i.Version, "0230");
    EXPECT_EQ(i.Orientation, 6);
    EXPECT_FLOAT_EQ(i.XResolution, 300);
    EXPECT_FLOAT_EQ(i.YResolution, 150);
    EXPECT_FLOAT_EQ(i.ResolutionUnit, 1.0f);
    EXPECT_FLOAT_EQ(i.ExposureTime, 1.0f / 125);
    EXPECT_FLOAT_EQ(i.ApertureFNumber, 2.8f);
    EXPECT_EQ(i.ISOequivalent, 400);  // below 50: times 200
    EXPECT_EQ(i.FlashUsed, 1);
    EXPECT_FLOAT_EQ(i.FocalLength, 35);
    EXPECT_STREQ(i.Comments, "Hello there");
    // CCD width: 4000 pixels / 200 per millimetre, in inches.
    EXPECT_NEAR(i.CCDWidth, 4000 * 0.03937008 / 200, 1e-5);
    // The thumbnail is found through the 32-bit link to IFD1 in both byte orders.
    EXPECT_EQ(i.ThumbnailSize, 16u);
    // The frame header: our picture is 16 x 8, in colour, baseline.
    EXPECT_EQ(i.Width, 16);
    EXPECT_EQ(i.Height, 8);
    EXPECT_EQ(i.IsColor, 1);
    EXPECT_EQ(i.Process, 0xC0);
    seen[big] = i;
  }
  EXPECT_EQ(std::memcmp(&seen[0], &seen[1], sizeof seen[0]), 0);

  // The JPEG decoder takes the EXIF resolution over the JFIF density.
  ExifBuilder b(true);
  FillCameraBlock(b);
  PixImageJPG jpeg;
  std::vector<uint8_t> bytes = JpegWith({b.Segment()});
  ImageMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(jpeg.Decode(&stream)) << jpeg.GetLastError();
  EXPECT_EQ(jpeg.GetXDpi(), 300);
  EXPECT_EQ(jpeg.GetYDpi(), 150);
  EXPECT_STREQ(jpeg.GetExifInfo().CameraModel, "Model 7");
}

TEST(ExifReader, CentimetreResolutionAndMissingUnit) {
  ExifBuilder cm(false);
  cm.Rational(0, 0x011A, 118, 1);
  cm.Rational(0, 0x011B, 118, 1);
  cm.Short(0, 0x0128, 3);
  PixImageJPG a;
  std::vector<uint8_t> bytes = JpegWith({cm.Segment()});
  ImageMemoryStream sa(bytes.data(), static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(a.Decode(&sa));
  EXPECT_EQ(a.GetXDpi(), 299);  // 118 / 0.3937008, truncated

  // Without a unit the resolution is per inch, as TIFF says.
  ExifBuilder none(false);
  none.Rational(0, 0x011A, 200, 1);
  PixImageJPG b;
  bytes = JpegWith({none.Segment()});
  ImageMemoryStream sb(bytes.data(), static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(b.Decode(&sb));
  EXPECT_EQ(b.GetXDpi(), 200);
  EXPECT_EQ(b.GetYDpi(), 96);
}

TEST(ExifReader, HostileBlocksAreRefusedWithTheirMessages) {
  struct Case {
    const char* name;
    std::vector<uint8_t> segment;
    const char* message;
  };
  std::vector<Case> cases;
  {
    ExifBuilder b(false);
    b.Short(0, 0x0112, 1);
    std::vector<uint8_t> s = b.Segment();
    s[18] = 0xFF;  // entry count low byte: 255 entries in a block of one
    cases.push_back({"entries past the section", s, "Illegally sized directory"});
  }
  {
    ExifBuilder b(false);
    b.Add(0, 0x010F, 13, 1, {0, 0, 0, 0});
    cases.push_back({"format 13", b.Segment(), "Illegal format code in EXIF dir"});
  }
  {
    // 0x20000001 doubles of 8 bytes: 8 bytes when the product wraps in 32 bits.
    ExifBuilder b(false);
    b.Add(0, 0x829A, 12, 0x20000001, b.Bytes32(8));
    cases.push_back({"component product", b.Segment(), "Illegal pointer offset value in EXIF."});
  }
  {
    // An offset near 4 GB plus a count that wraps the sum to a small number.
    ExifBuilder b(true);
    std::vector<uint8_t> entry = b.Bytes32(0xFFFFFFF8);
    b.Add(0, 0x010F, 2, 16, entry);
    cases.push_back({"offset plus count", b.Segment(), "Illegal pointer offset value in EXIF."});
  }
  {
    ExifBuilder b(false);
    b.Short(0, 0x0112, 1);
    b.SetFirstOffset(0x7FFF);
    cases.push_back({"first directory outside", b.Segment(), "Invalid Exif first directory offset"});
  }
  {
    ExifBuilder b(false);
    b.Short(0, 0x0112, 1);
    b.SetLink(0x00100000);
    cases.push_back({"next directory outside", b.Segment(), "Illegal subdirectory link"});
  }
  {
    ExifBuilder b(false);
    b.Short(0, 0x0112, 1);
    std::vector<uint8_t> s = b.Segment();
    s[10] = 'X';
    s[11] = 'X';
    cases.push_back({"byte order", s, "Invalid Exif alignment marker."});
    s[10] = s[11] = 'I';
    s[12] = 41;
    cases.push_back({"not 42", s, "Invalid Exif start (1)"});
  }
  for (const Case& c : cases) {
    ImageMemoryStream unused;
    ReadResult r = Read(JpegWith({c.segment}));
    EXPECT_TRUE(r.ok) << c.name;  // the sections themselves read fine
    EXPECT_FALSE(r.info.IsExif) << c.name;
    EXPECT_EQ(r.error, c.message) << c.name;
  }

  // A sub-directory that points back at its own directory, many times over, ends quickly.
  ExifBuilder cycle(false);
  for (int i = 0; i < 300; ++i) cycle.Long(0, 0x8769, 8);
  ReadResult r = Read(JpegWith({cycle.Segment()}));
  EXPECT_TRUE(r.ok);

  // An orientation outside 1..8 is noted but does not fail the block.
  ExifBuilder rotation(false);
  rotation.Short(0, 0x0112, 9);
  rotation.Rational(0, 0x011A, 50, 1);
  r = Read(JpegWith({rotation.Segment()}));
  EXPECT_TRUE(r.info.IsExif);
  EXPECT_EQ(r.info.Orientation, 0);
  EXPECT_EQ(r.error, "Undefined rotation value");
  EXPECT_FLOAT_EQ(r.info.XResolution, 50);
}

TEST(ExifReader, SectionLimitsCommentsAndNothingOnStandardOutput) {
  // A comment longer than the block's field: its first 998 bytes at most, CR LF turned into LF, controls into '?'.
  std::vector<uint8_t> comment = {0xFF, 0xFE, 0x07, 0xD2};  // 2002 bytes with the length
  for (int i = 0; i < 2000; ++i) comment.push_back(i % 50 == 0 ? '\r' : i % 50 == 1 ? '\n' : i % 77 == 5 ? 1 : 'a');
  ReadResult r = Read(JpegWith({comment}));
  ASSERT_TRUE(r.ok) << r.error;
  const std::string text = r.info.Comments;
  EXPECT_EQ(text.size(), 998u - 20);  // twenty CR bytes dropped
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find('?'), std::string::npos);

  // Twenty-one sections before the scan.
  std::vector<std::vector<uint8_t>> many(21, std::vector<uint8_t>{0xFF, 0xE5, 0, 4, 1, 2});
  r = Read(JpegWith(many));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Too many sections in jpg file");

  testing::internal::CaptureStdout();
  // Seven padding bytes before a marker, and an end of image before any scan.
  r = Read({0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0, 2});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "too many padding bytes");
  r = Read({0xFF, 0xD8, 0xFF, 0xFE, 0, 3, 'x', 0xFF, 0xD9, 0, 2});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "No image in jpeg!");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Not a JPEG: false without a message; a frame header too short to hold a size says nothing.
  r = Read({'G', 'I', 'F'});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "");
  r = Read({0xFF, 0xD8, 0xFF, 0xC0, 0, 4, 1, 2, 0xFF, 0xDA, 0, 2});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.info.Width, 0);
}

TEST(ExifReader, EncodingAfterADecodeKeepsTheExifSection) {
  ExifBuilder b(false);
  FillCameraBlock(b);
  const std::vector<uint8_t> segment = b.Segment();
  std::vector<uint8_t> bytes = JpegWith({segment});
  PixImageJPG codec;
  ImageMemoryStream in(bytes.data(), static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(codec.Decode(&in));
  ImageMemoryStream out;
  ASSERT_TRUE(out.Open());
  ASSERT_TRUE(codec.Encode(&out)) << codec.GetLastError();
  const uint8_t* written = out.GetBuffer(false);
  std::vector<uint8_t> file(written, written + out.Size());
  // Start of image, then the EXIF section as it was read, no JFIF header.
  ASSERT_GT(file.size(), segment.size() + 2);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 2, file.begin() + 2 + static_cast<long>(segment.size())), segment);
  ReadResult r = Read(file);
  EXPECT_TRUE(r.info.IsExif);
  EXPECT_STREQ(r.info.CameraMake, "Vellumor Camera Works");
  imagetest::TestImage back;
  ASSERT_TRUE(imagetest::DecodeBytes(back, file, kPixJPG)) << back.GetLastError();
  EXPECT_EQ(back.GetWidth(), 16);
  EXPECT_EQ(back.GetXDpi(), 300);

  // Without EXIF, reading in image mode drops the JFIF section and writing puts the fixed JFIF header back.
  std::vector<uint8_t> plain = JpegWith({});
  ImageMemoryStream plainIn(plain.data(), static_cast<int64_t>(plain.size()));
  ExifReader reader;
  ASSERT_TRUE(reader.ReadSections(&plainIn, ExifReader::kReadImage));
  EXPECT_EQ(reader.FindSection(0xE0), nullptr);
  EXPECT_NE(reader.FindSection(0xDA), nullptr);
  EXPECT_EQ(reader.GetSection(reader.SectionCount() - 1).Type, ExifReader::kImageData);
  ImageMemoryStream rewritten;
  ASSERT_TRUE(rewritten.Open());
  ASSERT_TRUE(reader.WriteSections(&rewritten));
  const uint8_t jfif[20] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                            0x00, 0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(rewritten.GetBuffer(false), jfif, sizeof jfif), 0);
  imagetest::TestImage again;
  std::vector<uint8_t> again_bytes(rewritten.GetBuffer(false), rewritten.GetBuffer(false) + rewritten.Size());
  ASSERT_TRUE(imagetest::DecodeBytes(again, again_bytes, kPixJPG));
  EXPECT_EQ(again.GetXDpi(), 300);

  // A reader that never saw the scan cannot write.
  ExifReader empty;
  EXPECT_FALSE(empty.WriteSections(&rewritten));
  EXPECT_STREQ(empty.GetLastError(), "Can't write exif : didn't read all");
}

}  // namespace
