// The fax decoder: the corpus files and bitmaps that libtiff codes in every fax variant decode, as
// CCITTFaxDecode streams in a PDF, to libtiff's own pixels; the parameter rules on hand-made codes; damaged data
// ends cleanly.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
#include <string>

#include "DecoderTestSupport.h"
#include "engine/streams/PdfCcittFaxDecoder.h"
#include "support/TestSupport.h"
#include "tests/engine/document/PdfFileBuilder.h"

using namespace decodertest;

namespace {

struct FaxParams {
  int k = 0;
  bool endOfLine = false;
  bool byteAlign = false;
  int columns = 1728;
  int rows = 0;
  bool endOfBlock = true;
  bool blackIs1 = false;
};

std::string ParamsText(const FaxParams& p) {
  auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
  return "<< /K " + std::to_string(p.k) + " /EndOfLine " + b(p.endOfLine) + " /EncodedByteAlign " + b(p.byteAlign) +
         " /Columns " + std::to_string(p.columns) + " /Rows " + std::to_string(p.rows) + " /EndOfBlock " +
         b(p.endOfBlock) + " /BlackIs1 " + b(p.blackIs1) + " >>";
}

// Decodes data as the only stream of a small PDF whose dictionary names the filter with these parameters.
Bytes DecodeInPdf(const Bytes& data, const FaxParams& p) {
  pdftest::PdfFileBuilder b;
  b.Stream(1, "/Filter /CCITTFaxDecode /DecodeParms " + ParamsText(p), std::string(data.begin(), data.end()));
  b.ClassicXref("");
  pdftest::MemoryXref xref(b.Data());
  PdfValue object;
  xref->Fetch(1, 0, &object, 0);
  if (!object.IsStream()) return Bytes{0xde, 0xad};
  PdfStream* s = object.GetStream();
  if (s->GetKind() != kCcittFax) return Bytes{0xbe, 0xef};
  s->Reset();
  Bytes out = ReadAll(s, ReadMode::kMixed, static_cast<uint32_t>(data.size()));
  s->Close();
  return out;
}

Bytes DecodeDirect(const Bytes& data, const FaxParams& p, ReadMode mode = ReadMode::kChar) {
  return Decode(new PdfCcittFaxDecoder(Source(data), p.k, p.endOfLine, p.byteAlign, p.columns, p.rows, p.endOfBlock,
                                       p.blackIs1),
                mode);
}

struct TiffStrip {
  Bytes raw;
  Bytes pixels;  // libtiff's decoding: 1 = black (min-is-white)
  FaxParams params;
};

// Every strip of a fax-coded TIFF with the filter parameters that describe it.
std::vector<TiffStrip> ReadFaxTiff(const std::string& path) {
  std::vector<TiffStrip> strips;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return strips;
  uint32_t width = 0, height = 0, rowsPerStrip = 0;
  uint16_t compression = 0;
  uint32_t options = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
  if (compression == COMPRESSION_CCITTFAX3) TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &options);
  const size_t rowBytes = (width + 7) / 8;
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
    TiffStrip strip;
    strip.raw.resize(TIFFRawStripSize(t, s));
    strip.raw.resize(TIFFReadRawStrip(t, s, strip.raw.data(), static_cast<tmsize_t>(strip.raw.size())));
    uint32_t rows = std::min(rowsPerStrip, height - s * rowsPerStrip);
    strip.pixels.resize(rowBytes * rows);
    TIFFReadEncodedStrip(t, s, strip.pixels.data(), static_cast<tmsize_t>(strip.pixels.size()));
    // Bits past the row end are not pixels; the decoder leaves them 0 (1 after BlackIs1's inversion: 0 here).
    if (width % 8) {
      for (uint32_t r = 0; r < rows; ++r) strip.pixels[r * rowBytes + rowBytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
    }
    FaxParams& p = strip.params;
    p.columns = static_cast<int>(width);
    p.rows = static_cast<int>(rows);
    p.blackIs1 = true;
    if (compression == COMPRESSION_CCITTFAX4) {
      p.k = -1;
    } else if (compression == COMPRESSION_CCITTRLE) {
      p.byteAlign = true;
    } else {
      p.k = (options & GROUP3OPT_2DENCODING) ? 1 : 0;
      p.endOfLine = true;
    }
    strips.push_back(strip);
  }
  TIFFClose(t);
  return strips;
}

// With BlackIs1 the decoder's padding bits come out as 1; clears them for comparison.
Bytes ClearPadding(Bytes data, int width) {
  if (width % 8 == 0) return data;
  const size_t rowBytes = (width + 7) / 8;
  for (size_t r = 0; r + 1 <= data.size() / rowBytes; ++r) {
    data[r * rowBytes + rowBytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
  }
  return data;
}

// A bitmap of one of a few shapes: text-like blocks, noise, long runs wider than the longest make-up code,
// single-pixel alternation (the worst case for two-dimensional coding).
Bytes MakeBitmap(int kind, int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  const int rowBytes = (width + 7) / 8;
  Bytes bits(static_cast<size_t>(rowBytes) * height, 0);
  auto set = [&](int x, int y) { bits[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool black = false;
      switch (kind) {
        case 0:
          black = ((x / 7 + y / 11) % 3 == 0) && (x % 7 < 5) && (y % 11 < 8) && rng() % 9 != 0;
          break;
        case 1:
          black = rng() % 2;
          break;
        case 2:
          black = (x > 3000 && x < 5900) || (x + y) % 2700 < 3;
          break;
        default:
          black = (x + y) % 2;
          break;
      }
      if (black) set(x, y);
    }
  }
  return bits;
}

// Codes a 1-bit min-is-white bitmap with libtiff into one strip and returns its raw bytes.
Bytes LibtiffFax(const std::string& path, const Bytes& bits, int width, int height, int compression,
                 uint32_t options) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, options);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
  const int rowBytes = (width + 7) / 8;
  Bytes row(rowBytes);
  for (int y = 0; y < height; ++y) {
    std::copy(bits.begin() + y * rowBytes, bits.begin() + (y + 1) * rowBytes, row.begin());
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
  t = TIFFOpen(path.c_str(), "r");
  Bytes raw(TIFFRawStripSize(t, 0));
  raw.resize(TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size())));
  TIFFClose(t);
  return raw;
}

}  // namespace

TEST(PdfCcittFaxDecoder, CorpusFilesDecodeToLibtiffPixels) {
  const std::string dir = testsupport::SharedDir() + "/corpus/decoders/ccitt-tiff/";
  const char* files[] = {"ccitt3.tiff",         "ccitt3_1d_fill.tiff", "ccitt3_2d.tiff", "ccitt3_2d_fill.tiff",
                         "ccitt3_no_tags.tiff", "ccitt4.tiff",         "ccitt_rle.tiff"};
  for (const char* name : files) {
    std::vector<TiffStrip> strips = ReadFaxTiff(dir + name);
    ASSERT_FALSE(strips.empty()) << name;
    for (size_t i = 0; i < strips.size(); ++i) {
      TiffStrip& s = strips[i];
      // Once with the row count ending the data, once ended by the data (or its end-of-block code) alone.
      for (bool endOfBlock : {false, true}) {
        FaxParams p = s.params;
        p.endOfBlock = endOfBlock;
        Bytes got = ClearPadding(DecodeInPdf(s.raw, p), p.columns);
        if (endOfBlock && got.size() > s.pixels.size()) got.resize(s.pixels.size());  // trailing fill rows
        EXPECT_EQ(got, s.pixels) << name << " strip " << i << " endOfBlock " << endOfBlock;
      }
    }
  }
}

TEST(PdfCcittFaxDecoder, LibtiffCodedBitmapsRoundTrip) {
  struct Variant {
    const char* name;
    int compression;
    uint32_t options;
    FaxParams params;
  };
  FaxParams g31d, g32d, g3fill, g4, rle;
  g31d.endOfLine = true;
  g32d.k = 1;
  g32d.endOfLine = true;
  g3fill.k = 1;
  g3fill.endOfLine = true;
  g4.k = -1;
  rle.byteAlign = true;
  const Variant variants[] = {
      {"group 3, 1-D", COMPRESSION_CCITTFAX3, 0, g31d},
      {"group 3, 2-D", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, g32d},
      {"group 3, 2-D, fill", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, g3fill},
      {"group 4", COMPRESSION_CCITTFAX4, 0, g4},
      {"modified Huffman", COMPRESSION_CCITTRLE, 0, rle},
  };
  struct Shape {
    int kind, width, height;
  } shapes[] = {{0, 203, 61}, {1, 64, 40}, {2, 6000, 9}, {3, 31, 17}, {0, 1, 5}};
  testsupport::ScratchDir dir;
  for (const Variant& v : variants) {
    for (const Shape& sh : shapes) {
      Bytes bits = MakeBitmap(sh.kind, sh.width, sh.height, static_cast<uint32_t>(sh.width));
      Bytes raw = LibtiffFax(dir.File("t.tif"), bits, sh.width, sh.height, v.compression, v.options);
      FaxParams p = v.params;
      p.columns = sh.width;
      p.rows = sh.height;
      p.blackIs1 = true;
      Bytes got = ClearPadding(DecodeDirect(raw, p), sh.width);
      got.resize(std::min(got.size(), bits.size()));
      EXPECT_EQ(got, bits) << v.name << " shape " << sh.kind << " " << sh.width << "x" << sh.height;
      p.endOfBlock = false;
      EXPECT_EQ(ClearPadding(DecodeDirect(raw, p, ReadMode::kBlock), sh.width), bits)
          << v.name << " shape " << sh.kind << " with Rows";
    }
  }
}

TEST(PdfCcittFaxDecoder, ParameterRulesOnHandMadeCodes) {
  const std::string eol = "000000000001";
  struct Case {
    const char* name;
    std::string bits;
    FaxParams params;
    Bytes expected;
  };
  FaxParams cols8;
  cols8.columns = 8;
  FaxParams cols8Black = cols8;
  cols8Black.blackIs1 = true;
  FaxParams cols10;
  cols10.columns = 10;
  FaxParams g4;
  g4.k = -1;
  g4.columns = 8;
  FaxParams rows2 = cols8;
  rows2.rows = 2;
  rows2.endOfBlock = false;
  FaxParams aligned = cols8;
  aligned.byteAlign = true;
  FaxParams cols0 = cols8;
  cols0.columns = 0;
  const Case cases[] = {
      // White run 8 is 10011.
      {"white row", "10011", cols8, {0xFF}},
      {"BlackIs1", "10011", cols8Black, {0x00}},
      // White 3 (1000), black 7 (00011): the last 6 bits of the row's second byte are fill.
      {"row end inside a byte", "1000 00011", cols10, {0xE0, 0x00}},
      // V0 over an all-white reference gives a white row; end-of-block ends the data, what follows is ignored.
      {"group 4 end of block", "1 1 " + eol + eol + " 1 1 1", g4, {0xFF, 0xFF}},
      {"group 4 without end of block", "1 1 1", g4, {0xFF, 0xFF, 0xFF}},
      // Horizontal white 8 + black 0: the zero-length second run's code is still there and must be read,
      // else the next rows start inside it.
      {"horizontal run that fills the row",
       "001 10011 0000110111  001 0111 011 1  001 0111 011 1  001 0111 011 1 " + eol + eol, g4,
       {0xFF, 0xC3, 0xC3, 0xC3}},
      // A leading EOL turns EOL handling on: the EOLs between rows are then skipped.
      {"leading EOL", eol + "10011" + eol + "10011", cols8, {0xFF, 0xFF}},
      {"rows end the data", "10011 10011 10011", rows2, {0xFF, 0xFF}},
      // Each row starts on a byte boundary: the 1 bits before it are not read as codes.
      {"encoded byte align", "10011 111 0111 0010", aligned, {0xFF, 0xC0}},
      // Columns 0 works as 1: white run 1 is 000111.
      {"columns 0", "000111 000111", cols0, {0x80, 0x80}},
      // A white run past the row end is cut at the row end.
      {"run past the row end", "01100100", cols8, {0xFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeDirect(BitsOf(c.bits), c.params), c.expected) << c.name;
  }
}

TEST(PdfCcittFaxDecoder, HugeColumnsCostNothingUntilUsed) {
  // The largest Columns value allocates no row-sized arrays up front; a short white row then decodes.
  FaxParams p;
  p.columns = 0x7FFFFFFF;
  p.k = -1;
  p.rows = 1;
  p.endOfBlock = false;
  Bytes data = BitsOf("1");
  PdfStream* s = new PdfCcittFaxDecoder(Source(data), p.k, p.endOfLine, p.byteAlign, p.columns, p.rows,
                                        p.endOfBlock, p.blackIs1);
  s->Reset();
  uint8_t buf[4096];
  EXPECT_EQ(s->ReadBlock(buf, sizeof buf), 4096);
  EXPECT_EQ(buf[4095], 0xFF);
  s->Close();
  delete s;
}

TEST(PdfCcittFaxDecoder, DamagedDataEndsCleanly) {
  // Truncated and bit-flipped copies of every corpus strip decode to at most as many rows as their input has
  // bits: no crash, no hang, no growth past that.
  const std::string dir = testsupport::SharedDir() + "/corpus/decoders/ccitt-tiff/";
  const char* files[] = {"ccitt3.tiff", "ccitt3_1d_fill.tiff", "ccitt3_2d_fill.tiff", "ccitt4.tiff", "ccitt_rle.tiff"};
  std::mt19937 rng(5);
  for (const char* name : files) {
    for (const TiffStrip& s : ReadFaxTiff(dir + name)) {
      for (int m = 0; m < 24; ++m) {
        Bytes data = s.raw;
        if (m < 6) {
          data.resize(data.size() * m / 6);
        } else {
          for (int f = 0; f < 1 + m % 4; ++f) data[rng() % data.size()] ^= static_cast<uint8_t>(1 << (rng() % 8));
        }
        for (bool endOfBlock : {true, false}) {
          FaxParams p = s.params;
          p.endOfBlock = endOfBlock;
          const size_t rowBytes = (p.columns + 7) / 8;
          Bytes out = DecodeDirect(data, p, ReadMode::kBlock);
          EXPECT_LE(out.size(), (data.size() * 8 + 1) * rowBytes) << name << " mutation " << m;
        }
      }
    }
  }
}
