// LZW and RunLength against libtiff: strips that libtiff wrote with LZW (with and without its horizontal
// predictor) and with PackBits decode to libtiff's own pixels; the code-width and table rules on hand-made codes.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>

#include "DecoderTestSupport.h"
#include "support/TestSupport.h"
#include "engine/streams/PdfLzwDecoder.h"
#include "engine/streams/PdfRunLengthDecoder.h"

using namespace decodertest;

namespace {

struct Strip {
  Bytes raw;      // as stored in the file
  Bytes decoded;  // as libtiff decodes it, in file byte order
};

// Writes a striped TIFF with libtiff and reads every strip back both raw and decoded.
std::vector<Strip> TiffStrips(const std::string& path, int width, int height, int samples, int bits, int compression,
                              int predictor, int rowsPerStrip, int kind, uint32_t seed) {
  const size_t rowBytes = (static_cast<size_t>(width) * samples * bits + 7) / 8;
  Bytes pixels = SampleData(kind, rowBytes * height, seed);
  TIFF* out = TIFFOpen(path.c_str(), "wb");  // big-endian, so 16-bit samples are stored as PDF stores them
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (samples == 4) {
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(out, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
  if (predictor != 1) TIFFSetField(out, TIFFTAG_PREDICTOR, predictor);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  for (int y = 0; y < height; ++y) {
    if (bits == 16) {
      // Scanlines are given in host order; libtiff swaps them into the file's.
      Bytes row(pixels.begin() + y * rowBytes, pixels.begin() + (y + 1) * rowBytes);
      TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(row.data()), static_cast<tmsize_t>(rowBytes / 2));
      TIFFWriteScanline(out, row.data(), y, 0);
    } else {
      TIFFWriteScanline(out, pixels.data() + y * rowBytes, y, 0);
    }
  }
  TIFFClose(out);

  std::vector<Strip> strips;
  TIFF* in = TIFFOpen(path.c_str(), "r");
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(in); ++s) {
    Strip strip;
    strip.raw.resize(TIFFRawStripSize(in, s));
    strip.raw.resize(TIFFReadRawStrip(in, s, strip.raw.data(), static_cast<tmsize_t>(strip.raw.size())));
    strip.decoded.resize(TIFFStripSize(in));
    tmsize_t n = TIFFReadEncodedStrip(in, s, strip.decoded.data(), static_cast<tmsize_t>(strip.decoded.size()));
    strip.decoded.resize(n < 0 ? 0 : n);
    if (bits == 16) {
      TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(strip.decoded.data()),
                           static_cast<tmsize_t>(strip.decoded.size() / 2));
    }
    strips.push_back(std::move(strip));
  }
  TIFFClose(in);
  return strips;
}

// Packs codes of the given widths most significant bit first.
Bytes PackCodes(const std::vector<std::pair<int, int>>& codes) {
  Bytes out;
  uint32_t buffer = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    buffer = (buffer << width) | static_cast<uint32_t>(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(buffer >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits) out.push_back(static_cast<uint8_t>(buffer << (8 - bits)));
  return out;
}

Bytes Lzw(const Bytes& data, int earlyChange = 1, ReadMode mode = ReadMode::kBlock) {
  return Decode(new PdfLzwDecoder(Source(data), 1, 1, 1, 8, earlyChange), mode);
}

}  // namespace

TEST(PdfLzwDecoder, StripsWrittenByLibtiffDecodeToItsPixels) {
  testsupport::ScratchDir dir;
  struct Case {
    int width, height, samples, bits, predictor, rowsPerStrip, kind;
  };
  const Case cases[] = {
      {300, 200, 1, 8, 1, 200, 0},  // incompressible: the table fills and is cleared many times
      {300, 200, 1, 8, 1, 7, 1},   {512, 300, 3, 8, 1, 64, 2}, {257, 101, 3, 8, 2, 16, 3},
      {1000, 50, 1, 8, 2, 50, 1},  {123, 77, 4, 8, 2, 11, 3},  {200, 60, 3, 16, 2, 20, 3},
      {64, 64, 1, 16, 2, 64, 0},   {2000, 200, 3, 8, 1, 200, 1}};
  uint32_t seed = 0;
  for (const Case& c : cases) {
    ++seed;
    auto strips = TiffStrips(dir.File("lzw.tif"), c.width, c.height, c.samples, c.bits, COMPRESSION_LZW, c.predictor,
                             c.rowsPerStrip, c.kind, seed);
    ASSERT_FALSE(strips.empty());
    for (size_t s = 0; s < strips.size(); ++s) {
      ReadMode mode = static_cast<ReadMode>((seed + s) % 3);
      PdfStream* d = new PdfLzwDecoder(Source(strips[s].raw), c.predictor, c.width, c.samples, c.bits, 1);
      EXPECT_EQ(Decode(d, mode, seed), strips[s].decoded)
          << "case " << seed << " strip " << s << " predictor " << c.predictor << " bits " << c.bits;
    }
  }
}

TEST(PdfRunLengthDecoder, PackBitsStripsWrittenByLibtiffDecodeToItsPixels) {
  testsupport::ScratchDir dir;
  for (int kind = 0; kind < 4; ++kind) {
    auto strips = TiffStrips(dir.File("packbits.tif"), 700, 90, 1, 8, COMPRESSION_PACKBITS, 1, 30, kind, kind + 1);
    for (const Strip& s : strips) {
      EXPECT_EQ(Decode(new PdfRunLengthDecoder(Source(s.raw)), static_cast<ReadMode>(kind % 3), kind), s.decoded)
          << kind;
    }
  }
}

TEST(PdfRunLengthDecoder, LengthBytes) {
  struct Case {
    Bytes in, out;
  };
  const Case cases[] = {
      {{0, 'a', 128, 'z'}, {'a'}},             // 0 copies one byte; 128 ends the data
      {{255, 'b'}, {'b', 'b'}},                // 255 repeats twice
      {{129, 'c'}, Bytes(128, 'c')},           // 129 repeats 128 times
      {{2, 'x', 'y'}, {'x', 'y', 0xff}},       // a missing byte inside a run reads as 0xFF
      {{200}, Bytes(57, 0xff)},                // so does a missing repeated byte
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(new PdfRunLengthDecoder(Source(c.in)), ReadMode::kChar), c.out);
    EXPECT_EQ(Decode(new PdfRunLengthDecoder(Source(c.in)), ReadMode::kMixed), c.out);
  }
}

TEST(PdfLzwDecoder, CodeWidthGrowsWithEarlyChange) {
  // 253 literals after a clear add entries 258..510; the code after them is 10 bits wide with EarlyChange 1
  // (nextCode 511) and still 9 bits with EarlyChange 0 (until nextCode reaches 512).
  for (int earlyChange : {1, 0}) {
    std::vector<std::pair<int, int>> codes = {{256, 9}};
    Bytes expected;
    for (int i = 0; i < 254; ++i) {
      codes.push_back({i, 9});
      expected.push_back(static_cast<uint8_t>(i));
    }
    // Entry 511 is added by this code: with EarlyChange 0 the width changes after it.
    codes.push_back({'A', earlyChange ? 10 : 9});
    expected.push_back('A');
    codes.push_back({'B', 10});
    expected.push_back('B');
    codes.push_back({257, 10});
    EXPECT_EQ(Lzw(PackCodes(codes), earlyChange), expected) << earlyChange;
  }
}

TEST(PdfLzwDecoder, TableRules) {
  // The string not yet in the table (code == nextCode) is the previous one plus its first byte.
  EXPECT_EQ(Lzw(PackCodes({{256, 9}, {'a', 9}, {'b', 9}, {259, 9}, {257, 9}})), (Bytes{'a', 'b', 'b', 'b'}));
  EXPECT_EQ(Lzw(PackCodes({{256, 9}, {'a', 9}, {258, 9}, {257, 9}})), (Bytes{'a', 'a', 'a'}));
  // A clear followed by the end code yields nothing more.
  EXPECT_EQ(Lzw(PackCodes({{'x', 9}, {256, 9}, {257, 9}, {'y', 9}})), (Bytes{'x'}));
  // A code beyond the next free one ends the data after what came before.
  EXPECT_EQ(Lzw(PackCodes({{256, 9}, {'p', 9}, {'q', 9}, {300, 9}, {'r', 9}})), (Bytes{'p', 'q'}));
  // Entries refer back through earlier entries.
  EXPECT_EQ(Lzw(PackCodes({{'a', 9}, {'b', 9}, {258, 9}, {260, 9}, {257, 9}})),
            (Bytes{'a', 'b', 'a', 'b', 'a', 'b', 'a'}));
  // The input end without an end code ends the data.
  EXPECT_EQ(Lzw(PackCodes({{'k', 9}})), (Bytes{'k'}));
}

TEST(PdfLzwDecoder, ResetGivesTheSameBytesAgain) {
  testsupport::ScratchDir dir;
  auto strips = TiffStrips(dir.File("again.tif"), 90, 40, 3, 8, COMPRESSION_LZW, 2, 40, 3, 9);
  PdfStream* d = new PdfLzwDecoder(Source(strips[0].raw), 2, 90, 3, 8, 1);
  d->Reset();
  uint8_t some[100];
  d->ReadBlock(some, sizeof some);
  d->Reset();
  EXPECT_EQ(ReadAll(d, ReadMode::kMixed, 3), strips[0].decoded);
  d->Reset();
  EXPECT_EQ(ReadAll(d, ReadMode::kChar), strips[0].decoded);
  delete d;
}
