// Helpers of the image container tests: random pictures of every depth, pixels as top-down RGB for comparison
// with outside tools, access to the protected record, and running Pillow over a batch of files.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "image/PixImage.h"

namespace imagetest {

// Exposes the record and planes that tests check.
class TestImage : public PixImage {
 public:
  using PixImage::PixImage;
  PixImageInfo& info() { return Info; }
  BITMAPINFOHEADER& header() { return Header; }
  // Frame images a decoder kept, and how many.
  PixImage* frame(int32_t i) const { return Frames && i >= 0 && i < FrameSlots ? Frames[i] : nullptr; }
  int32_t frameSlots() const { return FrameSlots; }
};


// A picture of the given size and depth (1, 4, 8 or 24) with random pixels and, below 24 bits, a random palette
// of distinct colours.
void FillRandom(PixImage& image, uint32_t width, uint32_t height, uint32_t bits, uint32_t seed);

// Pixels as red, green, blue bytes, top row first.
std::vector<uint8_t> RgbTopDown(PixImage& image);

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // top row first
  bool operator==(const RgbPicture&) const = default;
};
RgbPicture Picture(PixImage& image);

// Reads a raw dump "width height\n" followed by RGB bytes, as tests/image/pillow_ops.py writes it.
RgbPicture ReadRgbDump(const std::string& path);
// Reads a PBM, PGM or PPM (binary forms) into RGB.
RgbPicture ReadPnm(const std::string& path);
// Runs a command that turns the file into a PNM on its standard output (netpbm's readers) and reads it; an
// empty picture when the command failed.
RgbPicture ReadThroughNetpbm(const std::string& command, const std::string& file, const std::string& scratch);

// The picture as a BMP file in memory (through EncodeMemory).
std::vector<uint8_t> EncodeBmp(PixImage& image);
// The picture encoded in memory by format code; empty when the encode failed.
std::vector<uint8_t> EncodeBytes(PixImage& image, uint32_t type);
// Decodes bytes through a memory stream over a copy of them.
bool DecodeBytes(PixImage& image, std::vector<uint8_t> bytes, uint32_t type);

// Palette entry i becomes (i, i, i) for every entry.
void SetGrayRamp(PixImage& image);
// An alpha plane with a pattern of many levels.
void FillAlpha(PixImage& image);

// Decodes rounds damaged copies of the seeds (one to four Mutate edits each, every fourth round by probing) and
// returns how many decoded; whatever decodes must hold a picture. prepare, when given, sets up each image.
int DecodeMutations(const std::vector<std::vector<uint8_t>>& seeds, int rounds, uint32_t rngSeed, uint32_t type,
                    void (*prepare)(PixImage& image, int round) = nullptr);

// One random damage to a file: a changed byte (often in the first 70), a flipped bit, a cut or an inserted byte.
void Mutate(std::vector<uint8_t>& bytes, std::mt19937& rng);

// The alpha plane as one byte per pixel, top row first.
std::vector<uint8_t> AlphaTopDown(PixImage& image);
// Reads a dump "width height\n" followed by one byte per pixel.
std::vector<uint8_t> ReadPlaneDump(const std::string& path);

// True when both pictures have one size and no sample differs by more than the tolerance; otherwise *where
// tells the first difference.
bool NearlyEqual(const RgbPicture& a, const RgbPicture& b, int tolerance, std::string* where = nullptr);

// Files made by outside tools (tests/image/codec_fixtures.py) with the pixels each must decode to.
struct CodecFixture {
  std::string file;
  std::string reference;  // RGB dump
  int tolerance = 0;
  std::string alpha;      // alpha dump, or empty
};
// Writes the fixtures into the folder and returns those whose file name ends with the extension.
std::vector<CodecFixture> MakeCodecFixtures(const std::string& folder, const std::string& extension);

// Loads a fixture with the format code and compares pixels (and alpha) with its references: empty when they
// agree, else what differs.
std::string CheckFixture(const CodecFixture& fixture, uint32_t type);

// Runs tests/image/codec_probe.py (Pillow) over the files: one map of its fields per file, empty on failure.
std::vector<std::map<std::string, std::string>> ProbeWithPillow(const std::vector<std::string>& files);

// Stores a little-endian 32-bit value at a byte offset.
void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

// A packed DIB: a 40-byte info header with the given fields, then the palette and pixel bytes.
std::vector<uint8_t> MakeDib(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colorsUsed,
                             const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels,
                             int32_t pelsPerMeter = 0);
// The same DIB behind a 14-byte "BM" file header.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                             const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels,
                             uint32_t colorsUsed = 0);

// Runs tests/image/pillow_ops.py over lines "input operation output"; true when it exited 0.
bool RunPillow(const std::string& scratch, const std::vector<std::string>& lines);

// The Debian Python that has Pillow.
std::string Python();

}  // namespace imagetest
