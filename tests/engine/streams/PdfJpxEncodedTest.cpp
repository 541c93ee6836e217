// Codestreams the outside encoder makes with the features real files use (precinct partitions, every
// progression order, progression changes, tiles and offsets, sub-sampled components, deep and signed samples,
// layers, code-block styles, region-of-interest shifts, markers in the packets), decoded by us and by the
// outside decoder.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "JpxTestSupport.h"

namespace {

using namespace jpxtest;

enum class Source { kRgb8, kGray12, kSigned12, kSigned8 };

// A smooth picture with some noise, written as PPM, PGM or raw signed samples.
std::string WriteSource(Source kind, const testsupport::ScratchDir& dir, int w, int h) {
  std::mt19937 rng(5);
  Bytes out;
  std::string name;
  auto put = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
  if (kind == Source::kRgb8) {
    name = dir.File("in.ppm");
    put("P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n");
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        out.push_back(static_cast<uint8_t>(x * 2 + y + static_cast<int>(rng() % 10)));
        out.push_back(static_cast<uint8_t>((x * y) / 13 + 40));
        out.push_back(static_cast<uint8_t>(x < w / 2 ? 200 - y : 30 + y));
      }
    }
  } else if (kind == Source::kSigned8) {
    name = dir.File("in.raw");
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) out.push_back(static_cast<uint8_t>((x * 5 + y * 3 + static_cast<int>(rng() % 9)) % 256 - 128));
    }
  } else {
    name = dir.File(kind == Source::kGray12 ? "in.pgm" : "in.raw");
    if (kind == Source::kGray12) put("P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n4095\n");
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int v = (x * 40 + y * 17 + static_cast<int>(rng() % 50)) % 4096;
        if (kind == Source::kSigned12) v -= 2048;
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
      }
    }
  }
  testsupport::WriteFileBytes(name, out.data(), out.size());
  return name;
}

struct Case {
  const char* what;
  Source source;
  const char* options;
  int tolerance;
};

const Case kCases[] = {
    {"precinct partitions and small code-blocks", Source::kRgb8, "-n 3 -c [16,16],[8,8] -b 8,8", 0},
    {"RPCL with precincts", Source::kRgb8, "-p RPCL -c [32,32],[16,16],[8,8] -n 3", 0},
    {"PCRL with tiles, tile and image offsets", Source::kRgb8, "-p PCRL -c [16,16] -n 4 -t 40,30 -T 5,3 -d 7,9", 0},
    {"CPRL with sub-sampled components", Source::kRgb8, "-p CPRL -s 2,1 -n 2", 0},
    {"RLCP with layers", Source::kRgb8, "-p RLCP -r 20,5,1 -n 4", 0},
    {"irreversible with layers", Source::kRgb8, "-I -r 40,20,10 -n 5", 1},
    {"irreversible, tiles with offsets", Source::kRgb8, "-I -r 15 -n 4 -t 33,27 -T 2,3 -d 3,5", 1},
    {"progression changes", Source::kRgb8, "-POC T1=0,0,1,3,3,CPRL/T1=0,0,3,4,3,LRCP -n 3 -r 10,5,1", 0},
    {"every code-block style with layers", Source::kRgb8, "-M 63 -r 8,2,1", 0},
    {"bypass, irreversible", Source::kRgb8, "-M 1 -I -r 20,5", 1},
    {"region of interest", Source::kRgb8, "-ROI c=0,U=3", 0},
    {"start of packet and end of header markers", Source::kRgb8, "-SOP -EPH -r 5,1", 0},
    {"tile parts by resolution", Source::kRgb8, "-TP R", 0},
    {"12-bit gray", Source::kGray12, "-n 4", 0},
    {"12-bit gray, irreversible", Source::kGray12, "-I -r 5", 1},
    {"signed 12-bit gray", Source::kSigned12, "-F 97,61,1,12,s -n 3", 0},
    // Tiles keep their final samples apart from the working planes, a single tile narrows them in place.
    {"12-bit gray in tiles", Source::kGray12, "-n 2 -t 40,24", 0},
    {"12-bit gray in tiles, irreversible", Source::kGray12, "-I -r 5 -n 2 -t 40,24", 1},
    {"signed 12-bit gray in tiles", Source::kSigned12, "-F 97,61,1,12,s -n 2 -t 32,32", 0},
    {"signed 8-bit gray", Source::kSigned8, "-F 97,61,1,8,s -n 3", 0},
    {"signed 8-bit gray in tiles, irreversible", Source::kSigned8, "-F 97,61,1,8,s -I -r 5 -n 2 -t 32,32", 1},
};

TEST(PdfJpxEncoded, OutsideEncodersFeaturesMatchTheOutsideDecoder) {
  ASSERT_TRUE(testsupport::HaveProgram("opj_compress"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    const std::string in = WriteSource(c.source, dir, 97, 61);
    const std::string out = dir.File("out.j2k");
    std::string log;
    ASSERT_EQ(testsupport::RunCommand("opj_compress -i " + in + " -o " + out + " " + c.options + " 2>&1", &log), 0)
        << log;
    const Bytes cs = ReadFile(out);
    const Picture theirs = DecodeOutside(cs, dir);
    ASSERT_FALSE(theirs.planes.empty());
    const Picture ours = DecodeOurs(cs);
    int plane = -1;
    const int diff = MaxDifference(ours, theirs, &plane);
    EXPECT_GE(diff, 0) << ours.width << "x" << ours.height << " vs " << theirs.width << "x" << theirs.height;
    EXPECT_LE(diff, c.tolerance) << "component " << plane;
  }
}

// Moves the packet headers of a codestream written with SOP and EPH markers into PPT segments of the tile-part
// headers, or into one PPM segment of the main header: each packet runs from its SOP marker through its header
// and EPH marker to the next SOP.
Bytes PackHeaders(const Bytes& cs, bool mainHeader) {
  auto u16 = [](const Bytes& d, size_t i) { return static_cast<size_t>((d[i] << 8) | d[i + 1]); };
  auto u32 = [](const Bytes& d, size_t i) {
    return (static_cast<size_t>(d[i]) << 24) | (static_cast<size_t>(d[i + 1]) << 16) | (static_cast<size_t>(d[i + 2]) << 8) | d[i + 3];
  };
  auto put16 = [](Bytes* o, size_t v) { o->push_back(static_cast<uint8_t>(v >> 8)), o->push_back(static_cast<uint8_t>(v)); };
  auto put32 = [&](Bytes* o, size_t v) { put16(o, v >> 16), put16(o, v & 0xFFFF); };
  size_t pos = 2;
  while (!(cs[pos] == 0xFF && cs[pos + 1] == 0x90)) pos += 2 + u16(cs, pos + 2);
  const Bytes mainPart(cs.begin(), cs.begin() + static_cast<std::ptrdiff_t>(pos));
  Bytes ppm, parts;
  std::map<size_t, int> pptCount;
  while (cs[pos] == 0xFF && cs[pos + 1] == 0x90) {
    const size_t psot = u32(cs, pos + 6);
    size_t sod = pos + 12;
    while (!(cs[sod] == 0xFF && cs[sod + 1] == 0x93)) sod += 2 + u16(cs, sod + 2);
    const size_t end = pos + psot;
    Bytes headers, bodies;
    for (size_t p = sod + 2; p < end;) {
      // SOP, header, EPH, body.
      size_t eph = p + 6;
      while (!(cs[eph] == 0xFF && cs[eph + 1] == 0x92)) ++eph;
      size_t next = eph + 2;
      while (next < end && !(cs[next] == 0xFF && cs[next + 1] == 0x91)) ++next;
      bodies.insert(bodies.end(), cs.begin() + static_cast<std::ptrdiff_t>(p), cs.begin() + static_cast<std::ptrdiff_t>(p + 6));
      headers.insert(headers.end(), cs.begin() + static_cast<std::ptrdiff_t>(p + 6), cs.begin() + static_cast<std::ptrdiff_t>(eph + 2));
      bodies.insert(bodies.end(), cs.begin() + static_cast<std::ptrdiff_t>(eph + 2), cs.begin() + static_cast<std::ptrdiff_t>(next));
      p = next;
    }
    Bytes header(cs.begin() + static_cast<std::ptrdiff_t>(pos), cs.begin() + static_cast<std::ptrdiff_t>(sod));
    if (mainHeader) {
      put32(&ppm, headers.size());
      ppm.insert(ppm.end(), headers.begin(), headers.end());
    } else if (!headers.empty()) {
      header.push_back(0xFF), header.push_back(0x61);
      put16(&header, 3 + headers.size());
      // Zppt counts the tile's PPT segments.
      header.push_back(static_cast<uint8_t>(pptCount[u16(cs, pos + 4)]++));
      header.insert(header.end(), headers.begin(), headers.end());
    }
    header.push_back(0xFF), header.push_back(0x93);
    const size_t length = header.size() + bodies.size();
    for (int i = 0; i < 4; ++i) header[6 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    parts.insert(parts.end(), header.begin(), header.end());
    parts.insert(parts.end(), bodies.begin(), bodies.end());
    pos = end;
  }
  Bytes out = mainPart;
  if (mainHeader) {
    out.push_back(0xFF), out.push_back(0x60);
    put16(&out, 3 + ppm.size());
    out.push_back(0);
    out.insert(out.end(), ppm.begin(), ppm.end());
  }
  out.insert(out.end(), parts.begin(), parts.end());
  out.push_back(0xFF), out.push_back(0xD9);
  return out;
}

TEST(PdfJpxEncoded, PacketHeadersPackedIntoTheHeadersDecodeAlike) {
  for (const char* options : {"-SOP -EPH -r 10,3,1 -t 50,40", "-SOP -EPH -TP R -n 3 -c [16,16]"}) {
    SCOPED_TRACE(options);
    testsupport::ScratchDir dir;
    const std::string in = WriteSource(Source::kRgb8, dir, 97, 61);
    const std::string out = dir.File("out.j2k");
    ASSERT_EQ(testsupport::RunCommand("opj_compress -i " + in + " -o " + out + " " + options + " >/dev/null 2>&1"), 0);
    const Bytes cs = ReadFile(out);
    const Picture plain = DecodeOurs(cs);
    ASSERT_FALSE(plain.planes.empty());
    for (bool mainHeader : {false, true}) {
      SCOPED_TRACE(mainHeader ? "PPM" : "PPT");
      const Bytes packed = PackHeaders(cs, mainHeader);
      // The outside decoder reads the converted stream to the same picture, and so do we.
      EXPECT_EQ(MaxDifference(DecodeOutside(packed, dir), plain), 0);
      EXPECT_EQ(MaxDifference(DecodeOurs(packed), plain), 0);
    }
  }
}

}  // namespace

// A flat picture codes to a few hundred bytes whatever its size (the background layer of a scanned page): it
// decodes in full, as no bound may ask more bytes of the data than a valid file needs.
TEST(PdfJpxEncoded, FlatPicturesOfFewBytesDecode) {
  ASSERT_TRUE(testsupport::HaveProgram("opj_compress"));
  testsupport::ScratchDir dir;
  const int side = 3000;
  const std::string in = dir.File("flat.pgm"), out = dir.File("flat.j2k");
  Bytes pgm;
  const std::string head = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
  pgm.insert(pgm.end(), head.begin(), head.end());
  pgm.resize(pgm.size() + static_cast<size_t>(side) * side, 0xB4);
  testsupport::WriteFileBytes(in, pgm.data(), pgm.size());
  ASSERT_EQ(testsupport::RunCommand("opj_compress -i " + in + " -o " + out + " >/dev/null 2>&1"), 0);
  const Bytes coded = ReadFile(out);
  ASSERT_LT(coded.size(), 1000u);
  Bytes raw;
  const Picture p = DecodeOurs(coded, &raw);
  EXPECT_EQ(p.width, side);
  EXPECT_EQ(p.height, side);
  ASSERT_EQ(raw.size(), static_cast<size_t>(side) * side);
  EXPECT_EQ(std::count(raw.begin(), raw.end(), 0xB4), static_cast<std::ptrdiff_t>(raw.size()));
}
