/*
 * Supplies the image codec tests with inputs and readers for their outputs. Random pictures and
 * hand-built BMP and DIB bytes go through PixImage encode and decode in memory. Decoded pixels
 * become top-down RGB bytes, which NearlyEqual compares with dumps and PNM files that Python
 * scripts and netpbm commands write into a scratch folder. DecodeMutations drives seed choice,
 * edit counts and Mutate from one mt19937, so a given rngSeed replays the same damaged inputs.
 */
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "image/ImageStream.h"
#include "tests/support/TestSupport.h"

namespace imagetest {

// Create is called with kPixUnknown as its format; a palette is filled only when the image reports
// one.
void FillRandom(PixImage& image, uint32_t width, uint32_t height, uint32_t bits, uint32_t seed) {
  std::mt19937 rng(seed);
  image.Create(width, height, bits, kPixUnknown);
  if (image.HasPalette()) {
    std::set<uint32_t> used;
    for (uint32_t i = 0; i < image.GetColorCount(); ++i) {
      uint32_t c;
      // Draws again until the set accepts the colour, so no two palette indices share a colour and
      // RGB comparisons cannot hide a wrong index.
      do c = rng() & 0xFFFFFF;
      while (!used.insert(c).second);
      image.SetPaletteColor(static_cast<uint8_t>(i), static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                            static_cast<uint8_t>(c >> 16));
    }
  }
  // Writes GetEffectiveWidth random bytes into each row, so at 1, 4 and 8 bits every index value
  // can occur.
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = image.GetBits(y);
    for (uint32_t i = 0; i < image.GetEffectiveWidth(); ++i) row[i] = static_cast<uint8_t>(rng());
  }
}

std::vector<uint8_t> RgbTopDown(PixImage& image) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3);
  // Starts at y = height - 1 so the output is top row first; y is signed so the loop can end after
  // row 0.
  for (int64_t y = image.GetHeight() - 1; y >= 0; --y) {
    for (int64_t x = 0; x < image.GetWidth(); ++x) {
      RGBQUAD c = image.GetPixelColor(x, y, false);
      out.push_back(c.rgbRed);
      out.push_back(c.rgbGreen);
      out.push_back(c.rgbBlue);
    }
  }
  return out;
}

RgbPicture Picture(PixImage& image) { return RgbPicture{image.GetWidth(), image.GetHeight(), RgbTopDown(image)}; }

RgbPicture ReadRgbDump(const std::string& path) {
  RgbPicture p;
  std::ifstream in(path, std::ios::binary);
  // A header that does not parse gives an empty picture; a short body leaves the resized tail
  // zero.
  if (!(in >> p.width >> p.height)) return RgbPicture{};
  // Skips the one separator byte after the height, e.g. the newline in "2 1\n" before its 6 RGB
  // bytes.
  in.get();
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  return p;
}

RgbPicture ReadPnm(const std::string& path) {
  std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  size_t pos = 0;
  // Returns the next token, skipping whitespace and '#' comments up to the newline; it stops on
  // the whitespace after a token without consuming it.
  auto token = [&]() {
    std::string t;
    while (pos < bytes.size()) {
      char c = static_cast<char>(bytes[pos]);
      if (c == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (isspace(static_cast<unsigned char>(c))) {
        if (!t.empty()) break;
        ++pos;
      } else {
        t += c;
        ++pos;
      }
    }
    return t;
  };
  RgbPicture p;
  std::string magic = token();
  p.width = std::stoi(token());
  p.height = std::stoi(token());
  // P4 has no maxval field, so it counts as 1.
  int maxval = magic == "P4" ? 1 : std::stoi(token());
  // The token reader left pos on the whitespace after the last header field, so one step lands on
  // the raster.
  ++pos;  // the single whitespace before the raster
  // Only maxval 1 or 255 is read; other sample ranges give an empty picture.
  if (maxval != 1 && maxval != 255) return RgbPicture{};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      uint8_t r, g, b;
      if (magic == "P6") {
        r = bytes[pos++];
        g = bytes[pos++];
        b = bytes[pos++];
      } else if (magic == "P5") {
        r = g = b = bytes[pos++];
      } else if (magic == "P4") {
        // P4 rows are padded to whole bytes and indexed from the raster start, since pos is not
        // advanced: width 10 gives 2 bytes per row, and x = 9 tests bit 0x40 of byte 1.
        size_t rowBytes = (static_cast<size_t>(p.width) + 7) / 8;
        uint8_t byte = bytes[pos + static_cast<size_t>(y) * rowBytes + x / 8];
        r = g = b = (byte & (0x80 >> (x & 7))) ? 0 : 255;  // 1 is black
      } else {
        // Any other magic, such as the ASCII forms, gives an empty picture.
        return RgbPicture{};
      }
      p.rgb.push_back(r);
      p.rgb.push_back(g);
      p.rgb.push_back(b);
    }
  }
  return p;
}

// Every script run in this file goes through this interpreter path.
std::string Python() { return "/usr/bin/python3"; }

std::vector<uint8_t> EncodeBmp(PixImage& image) { return EncodeBytes(image, kPixBMP); }

std::vector<uint8_t> EncodeBytes(PixImage& image, uint32_t type) {
  uint8_t* buffer = nullptr;
  int64_t size = 0;
  // EncodeMemory fills buffer and size; on failure the result is an empty vector.
  if (!image.EncodeMemory(&buffer, &size, type)) return {};
  std::vector<uint8_t> bytes(buffer, buffer + size);
  // The bytes are copied first because the encoder's buffer is released here with std::free.
  std::free(buffer);
  return bytes;
}

bool DecodeBytes(PixImage& image, std::vector<uint8_t> bytes, uint32_t type) {
  // Empty input becomes one zero byte so the stream is never built over a zero-length block.
  if (bytes.empty()) bytes.push_back(0);
  // The stream reads the by-value vector, which keeps ownership of the block until Decode returns.
  ImageMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  return image.Decode(&stream, type);
}

void Mutate(std::vector<uint8_t>& bytes, std::mt19937& rng) {
  // A single zero byte keeps every modulo below from dividing by zero.
  if (bytes.empty()) bytes.push_back(0);
  switch (rng() % 5) {
    // Hits the first 70 bytes, or the whole file when it is shorter, where the headers lie.
    case 0: bytes[rng() % std::min<size_t>(bytes.size(), 70)] = static_cast<uint8_t>(rng()); break;
    case 1: bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng()); break;
    case 2: bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
    // Cuts to between 1 and the current size bytes, so the file never grows and never empties.
    case 3: bytes.resize(1 + rng() % bytes.size()); break;
    // Inserts before an existing byte, never after the last: with 10 bytes and rng() % 10 = 3 the
    // new byte becomes index 3.
    default: bytes.insert(bytes.begin() + static_cast<long>(rng() % bytes.size()), static_cast<uint8_t>(rng())); break;
  }
}

void SetGrayRamp(PixImage& image) {
  // Indices are narrowed to uint8_t, so the ramp stops at 255 for a 256-entry palette.
  for (uint32_t i = 0; i < image.GetColorCount(); ++i)
    image.SetPaletteColor(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                          static_cast<uint8_t>(i));
}

void FillAlpha(PixImage& image) {
  image.CreateAlpha();
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) image.SetAlpha(x, y, static_cast<uint8_t>(x * 37 + y * 11));
}

int DecodeMutations(const std::vector<std::vector<uint8_t>>& seeds, int rounds, uint32_t rngSeed, uint32_t type,
                    void (*prepare)(PixImage& image, int round)) {
  std::mt19937 rng(rngSeed);
  int decoded = 0;
  for (int round = 0; round < rounds; ++round) {
    // seeds must not be empty, or the modulo divides by zero.
    std::vector<uint8_t> bytes = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) Mutate(bytes, rng);
    TestImage image;
    // prepare runs on a fresh image before each decode and receives the round number.
    if (prepare) prepare(image, round);
    // Rounds 0, 4, 8 and so on decode with kPixUnknown so format probing is exercised as well.
    if (DecodeBytes(image, bytes, round % 4 == 0 ? kPixUnknown : type)) {
      ++decoded;
      EXPECT_TRUE(image.IsValid());
    }
  }
  return decoded;
}

std::vector<uint8_t> AlphaTopDown(PixImage& image) {
  std::vector<uint8_t> out;
  for (int64_t y = image.GetHeight() - 1; y >= 0; --y)
    for (int64_t x = 0; x < image.GetWidth(); ++x) out.push_back(image.HasAlpha() ? image.GetAlpha(x, y) : 255);
  return out;
}

std::vector<uint8_t> ReadPlaneDump(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  int width = 0, height = 0;
  if (!(in >> width >> height)) return {};
  in.get();
  std::vector<uint8_t> plane(static_cast<size_t>(width) * height);
  in.read(reinterpret_cast<char*>(plane.data()), static_cast<std::streamsize>(plane.size()));
  return plane;
}

bool NearlyEqual(const RgbPicture& a, const RgbPicture& b, int tolerance, std::string* where) {
  // Size is checked first so the sample loop cannot index past either vector.
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) {
    if (where) {
      *where = "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    }
    return false;
  }
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    // uint8_t operands promote to int, so a negative difference reaches abs.
    if (std::abs(a.rgb[i] - b.rgb[i]) > tolerance) {
      if (where) {
        // Turns a sample index into a position: width 4 and i = 17 give pixel 5, so (1, 1), sample
        // 2.
        const size_t pixel = i / 3;
        *where = "pixel (" + std::to_string(pixel % a.width) + ", " + std::to_string(pixel / a.width) +
                 ") from the top, sample " + std::to_string(i % 3) + ": " + std::to_string(a.rgb[i]) + " and " +
                 std::to_string(b.rgb[i]);
      }
      return false;
    }
  }
  return true;
}

std::vector<CodecFixture> MakeCodecFixtures(const std::string& folder, const std::string& extension) {
  const std::string script = testsupport::SourceDir() + "/tests/image/codec_fixtures.py";
  // A failing script gives an empty list, not a test failure.
  if (testsupport::RunCommand(Python() + " " + script + " " + folder) != 0) return {};
  std::vector<CodecFixture> fixtures;
  std::ifstream manifest(folder + "/manifest.txt");
  std::string line;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    CodecFixture f;
    // A line without a fourth field leaves alpha empty, so CheckFixture skips the alpha plane.
    fields >> f.file >> f.reference >> f.tolerance >> f.alpha;
    // The length check comes first so compare is never given a start before the string.
    if (f.file.size() >= extension.size() &&
        f.file.compare(f.file.size() - extension.size(), extension.size(), extension) == 0)
      fixtures.push_back(f);
  }
  return fixtures;
}

std::string CheckFixture(const CodecFixture& fixture, uint32_t type) {
  TestImage image;
  // Pixels are compared only after a load succeeds, and alpha only after the pixels agree.
  if (!image.Load(fixture.file.c_str(), type)) return std::string("not decoded: ") + image.GetLastError();
  std::string where;
  if (!NearlyEqual(Picture(image), ReadRgbDump(fixture.reference), fixture.tolerance, &where)) return where;
  if (!fixture.alpha.empty()) {
    if (!image.HasAlpha()) return "no alpha plane";
    if (AlphaTopDown(image) != ReadPlaneDump(fixture.alpha)) return "alpha differs";
  }
  return "";
}

std::vector<std::map<std::string, std::string>> ProbeWithPillow(const std::vector<std::string>& files) {
  std::string command = Python() + " " + testsupport::SourceDir() + "/tests/image/codec_probe.py";
  for (const std::string& f : files) command += " " + f;
  std::string out;
  // stderr is merged into the captured output so a failure shows the script's own messages.
  if (testsupport::RunCommand(command + " 2>&1", &out) != 0) {
    ADD_FAILURE() << "Pillow could not read the files:\n" << out;
    return {};
  }
  std::vector<std::map<std::string, std::string>> result;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      const size_t eq = word.find('=');
      // Words without '=' are dropped; a repeated key keeps its last value. Every output line
      // gives one map, even an empty one.
      if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    result.push_back(fields);
  }
  return result;
}

void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  // Low byte first: 0x12345678 becomes 78 56 34 12; at + 3 must lie inside bytes.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> MakeDib(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colorsUsed,
                             const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels,
                             int32_t pelsPerMeter) {
  // Info header fields: size 40, width, height, planes 1, bit count, compression, image size set
  // to the pixel byte count, two resolutions, colours used. Negative sizes are stored as their
  // two's complement.
  std::vector<uint8_t> dib(40, 0);
  PutLe32(dib, 0, 40);
  PutLe32(dib, 4, static_cast<uint32_t>(width));
  PutLe32(dib, 8, static_cast<uint32_t>(height));
  dib[12] = 1;
  dib[14] = static_cast<uint8_t>(bits);
  PutLe32(dib, 16, compression);
  PutLe32(dib, 20, static_cast<uint32_t>(pixels.size()));
  PutLe32(dib, 24, static_cast<uint32_t>(pelsPerMeter));
  PutLe32(dib, 28, static_cast<uint32_t>(pelsPerMeter));
  PutLe32(dib, 32, colorsUsed);
  // Appended through a copy: GCC 12 warns falsely (-Warray-bounds) on inserting at the end of this vector at -O2.
  const size_t header = dib.size();
  dib.resize(header + palette.size() + pixels.size());
  std::copy(palette.begin(), palette.end(), dib.begin() + static_cast<std::ptrdiff_t>(header));
  std::copy(pixels.begin(), pixels.end(), dib.begin() + static_cast<std::ptrdiff_t>(header + palette.size()));
  return dib;
}

std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                             const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels,
                             uint32_t colorsUsed) {
  // The file size and pixel offset count 54 bytes, the 14-byte file header plus the 40-byte info
  // header: a 256-entry palette of 1024 bytes puts the pixels at 1078.
  std::vector<uint8_t> file(14, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutLe32(file, 2, static_cast<uint32_t>(54 + palette.size() + pixels.size()));
  PutLe32(file, 10, static_cast<uint32_t>(54 + palette.size()));
  std::vector<uint8_t> dib = MakeDib(width, height, bits, compression, colorsUsed, palette, pixels);
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

bool RunPillow(const std::string& scratch, const std::vector<std::string>& lines) {
  // Each call overwrites the same list file in the scratch folder.
  std::string list = scratch + "/pillow-ops.txt";
  std::ofstream out(list);
  for (const std::string& line : lines) out << line << "\n";
  // Closed before the script runs so every line has reached the file.
  out.close();
  std::string script = testsupport::SourceDir() + "/tests/image/pillow_ops.py";
  return testsupport::RunCommand(Python() + " " + script + " " + list + " 2>&1") == 0;
}

RgbPicture ReadThroughNetpbm(const std::string& command, const std::string& file, const std::string& scratch) {
  // scratch is the file that receives the PNM; stderr is discarded, and a nonzero exit gives an
  // empty picture.
  if (testsupport::RunCommand(command + " " + file + " > " + scratch + " 2>/dev/null") != 0) return {};
  return ReadPnm(scratch);
}

}  // namespace imagetest
