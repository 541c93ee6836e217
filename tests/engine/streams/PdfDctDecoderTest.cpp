// The DCT decoder against libjpeg: files made by cjpeg, jpegtran, Pillow and libjpeg's library in every coding
// mode we decode, compared with djpeg's accurate-integer, replicating decoding of the same bytes.
#include <gtest/gtest.h>

#include "DctTestSupport.h"
#include "engine/streams/PdfFlateDecoder.h"

using namespace dcttest;
using decodertest::ReadMode;

namespace {

struct Case {
  const char* name;
  int width, height, components;
  const char* cjpeg;     // options for cjpeg
  const char* jpegtran;  // then options for jpegtran, or null
  const char* scans;     // a scan script for cjpeg, or null
};

// Separate-component sequential scans, and progressive scripts that refine DC and AC over several bits, send
// DC per component and split the spectrum finely.
const char kSequentialSeparate[] = "0;\n1;\n2;\n";
const char kSequentialChromaPair[] = "0;\n1 2;\n";
const char kDeepApproximation[] =
    "0,1,2: 0-0, 0, 3;\n0: 1-9, 0, 3;\n0: 10-63, 0, 3;\n1: 1-63, 0, 2;\n2: 1-63, 0, 2;\n0: 1-63, 3, 2;\n"
    "0: 1-63, 2, 1;\n0: 1-63, 1, 0;\n0,1,2: 0-0, 3, 2;\n0,1,2: 0-0, 2, 1;\n0,1,2: 0-0, 1, 0;\n"
    "1: 1-63, 2, 1;\n1: 1-63, 1, 0;\n2: 1-63, 2, 1;\n2: 1-63, 1, 0;\n";
const char kSeparateDcFineBands[] =
    "0: 0-0, 0, 0;\n1: 0-0, 0, 0;\n2: 0-0, 0, 0;\n0: 1-1, 0, 0;\n0: 2-5, 0, 0;\n0: 6-20, 0, 0;\n"
    "0: 21-63, 0, 0;\n2: 1-63, 0, 0;\n1: 1-63, 0, 0;\n";

const Case kCases[] = {
    {"sequential separate scans", 123, 81, 3, "-sample 2x2,1x1,1x1", nullptr, kSequentialSeparate},
    {"sequential chroma pair", 123, 81, 3, "-sample 2x1,1x1,1x1", nullptr, kSequentialChromaPair},
    {"successive approximation", 141, 99, 3, "-progressive -quality 92", nullptr, kDeepApproximation},
    {"separate DC and fine bands", 141, 99, 3, "-progressive -sample 1x1", nullptr, kSeparateDcFineBands},
    {"separate scans with restarts", 123, 81, 3, "-restart 2B", nullptr, kSequentialSeparate},
    {"baseline 4:2:0", 227, 149, 3, "-quality 85", nullptr, nullptr},
    {"baseline 4:4:4", 131, 77, 3, "-quality 90 -sample 1x1", nullptr, nullptr},
    {"baseline 4:2:2", 95, 61, 3, "-sample 2x1", nullptr, nullptr},
    {"baseline 4:4:0", 64, 50, 3, "-sample 1x2", nullptr, nullptr},
    {"baseline 4:1:1", 77, 33, 3, "-sample 4x1", nullptr, nullptr},
    {"optimised tables", 160, 120, 3, "-optimize -quality 60", nullptr, nullptr},
    {"quality 100", 120, 90, 3, "-quality 100 -sample 1x1", nullptr, nullptr},
    {"quality 2", 120, 90, 3, "-quality 2", nullptr, nullptr},
    {"grayscale", 173, 111, 1, "-quality 80", nullptr, nullptr},
    {"grayscale progressive", 173, 111, 1, "-progressive", nullptr, nullptr},
    {"rgb without transform", 66, 45, 3, "-rgb", nullptr, nullptr},
    {"progressive 4:2:0", 201, 133, 3, "-progressive -quality 80", nullptr, nullptr},
    {"progressive 4:4:4", 99, 101, 3, "-progressive -sample 1x1", nullptr, nullptr},
    {"progressive 4:2:2", 85, 57, 3, "-progressive -sample 2x1", nullptr, nullptr},
    {"restart every MCU", 150, 70, 3, "-restart 1B", nullptr, nullptr},
    {"restart every 3 MCUs", 150, 70, 3, "-restart 3B -sample 1x1", nullptr, nullptr},
    {"restart every row", 150, 70, 1, "-restart 1", nullptr, nullptr},
    {"progressive with restarts", 150, 70, 3, "-progressive -restart 2B", nullptr, nullptr},
    {"1 x 1", 1, 1, 3, "", nullptr, nullptr},
    {"1 x 1 gray", 1, 1, 1, "", nullptr, nullptr},
    {"8 x 8", 8, 8, 3, "-sample 1x1", nullptr, nullptr},
    {"17 x 13", 17, 13, 3, "", nullptr, nullptr},
    {"33 x 7 progressive", 33, 7, 3, "-progressive", nullptr, nullptr},
    {"tall and narrow", 3, 200, 3, "", nullptr, nullptr},
    {"jpegtran progressive", 140, 96, 3, "-quality 85", "-progressive", nullptr},
    {"jpegtran progressive gray", 140, 96, 1, "-quality 85", "-progressive", nullptr},
    {"jpegtran restarts on progressive", 140, 96, 3, "-progressive", "-restart 1B", nullptr},
    {"jpegtran optimise", 140, 96, 3, "-quality 95", "-optimize", nullptr},
};

class DctAgainstLibjpeg : public ::testing::TestWithParam<Case> {};

TEST_P(DctAgainstLibjpeg, MatchesDjpeg) {
  if (!testsupport::HaveProgram("cjpeg") || !testsupport::HaveProgram("djpeg")) GTEST_FAIL() << "no cjpeg/djpeg";
  const Case& c = GetParam();
  testsupport::ScratchDir dir;
  const Image source = Photo(c.width, c.height, c.components, 7);
  WritePnm(dir.File("in.pnm"), source);
  std::string options = c.cjpeg;
  if (c.scans) {
    testsupport::WriteFileBytes(dir.File("scans.txt"), c.scans, std::strlen(c.scans));
    options += " -scans " + dir.File("scans.txt");
  }
  ASSERT_EQ(testsupport::RunCommand(std::string("cjpeg ") + options + " -outfile " + dir.File("a.jpg") + " " +
                                    dir.File("in.pnm")),
            0);
  std::string jpeg = dir.File("a.jpg");
  if (c.jpegtran) {
    ASSERT_EQ(testsupport::RunCommand(std::string("jpegtran ") + c.jpegtran + " -outfile " + dir.File("b.jpg") + " " +
                                      jpeg),
              0);
    jpeg = dir.File("b.jpg");
  }
  const Bytes data = testsupport::ReadFileBytes(jpeg);
  const Image reference = Djpeg(jpeg, dir);
  ASSERT_EQ(reference.width, c.width);
  const Image ours = Ours(data);
  EXPECT_EQ(ours.width, c.width);
  EXPECT_EQ(ours.height, c.height);
  EXPECT_EQ(ours.components, reference.components);
  const Difference d = Compare(ours, reference);
  printf("%-34s max %d mean %.4f\n", c.name, d.max, d.mean);
  // The two integer transforms differ by at most one level; the colour conversion can widen that to three.
  const bool converted = c.components == 3 && !std::strstr(c.cjpeg, "-rgb");
  EXPECT_LE(d.max, converted ? 3 : 1) << c.name;
  EXPECT_LT(d.mean, 0.25) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Files, DctAgainstLibjpeg, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

}  // namespace

namespace {

// Runs /usr/bin/python3 with a script; false when Pillow is not there or the script fails.
bool RunPython(const std::string& script, const testsupport::ScratchDir& dir) {
  testsupport::WriteFileBytes(dir.File("make.py"), script.data(), script.size());
  return testsupport::RunCommand("/usr/bin/python3 " + dir.File("make.py") + " 2>/dev/null") == 0;
}

Bytes MakeJpeg(const char* options, const Image& source, const testsupport::ScratchDir& dir) {
  WritePnm(dir.File("in.pnm"), source);
  testsupport::RunCommand(std::string("cjpeg ") + options + " -outfile " + dir.File("made.jpg") + " " +
                          dir.File("in.pnm"));
  return testsupport::ReadFileBytes(dir.File("made.jpg"));
}

// Position of the first marker `code` (the 0xFF before it), or npos.
size_t FindMarker(const Bytes& data, uint8_t code, size_t from = 0) {
  for (size_t i = from; i + 1 < data.size(); ++i) {
    if (data[i] == 0xFF && data[i + 1] == code) return i;
  }
  return std::string::npos;
}

// The file without its first segment of marker `code`.
Bytes WithoutSegment(const Bytes& data, uint8_t code) {
  const size_t at = FindMarker(data, code);
  if (at == std::string::npos) return data;
  const size_t length = (data[at + 2] << 8) | data[at + 3];
  Bytes out(data.begin(), data.begin() + at);
  out.insert(out.end(), data.begin() + at + 2 + length, data.end());
  return out;
}

// A segment inserted right after SOI.
Bytes WithSegmentAfterSoi(const Bytes& data, uint8_t code, const Bytes& payload) {
  Bytes out(data.begin(), data.begin() + 2);
  out.push_back(0xFF);
  out.push_back(code);
  out.push_back(static_cast<uint8_t>((payload.size() + 2) >> 8));
  out.push_back(static_cast<uint8_t>(payload.size() + 2));
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), data.begin() + 2, data.end());
  return out;
}

}  // namespace

TEST(PdfDctDecoder, AdobeCmykFromPillow) {
  testsupport::ScratchDir dir;
  const std::string script =
      "from PIL import Image\n"
      "import numpy as np\n"
      "y,x=np.mgrid[0:90,0:130]\n"
      "a=np.stack([(x*2)%256,(y*3)%256,((x+y)*1.5)%256,(np.sin(x/9.0)*60+80)],-1).astype('uint8')\n"
      "Image.fromarray(a,'CMYK').save('" + dir.File("cmyk.jpg") + "',quality=90)\n"
      "Image.fromarray(a,'CMYK').save('" + dir.File("cmyk-progressive.jpg") + "',quality=80,progressive=True)\n";
  if (!RunPython(script, dir)) GTEST_FAIL() << "Pillow is not available";
  for (const char* name : {"cmyk.jpg", "cmyk-progressive.jpg"}) {
    const Bytes data = testsupport::ReadFileBytes(dir.File(name));
    ASSERT_NE(FindMarker(data, 0xEE), std::string::npos) << "Pillow writes an Adobe segment";
    int transform = -1;
    const Difference d = Compare(Ours(data, -1, ReadMode::kBlock, 1, &transform), LibjpegDecode(data));
    EXPECT_EQ(transform, 0) << "Adobe transform 0: CMYK as coded";
    EXPECT_LE(d.max, 1) << name;
    EXPECT_LT(d.mean, 0.25) << name;
  }
}

TEST(PdfDctDecoder, YcckToCmyk) {
  const Image source = Photo(97, 71, 4, 3);
  for (bool progressive : {false, true}) {
    const Bytes data = LibjpegEncode(source, JCS_CMYK, JCS_YCCK, 88, progressive);
    int transform = -1;
    const Image reference = LibjpegDecode(data);
    ASSERT_EQ(reference.components, 4);
    const Difference d = Compare(Ours(data, -1, ReadMode::kBlock, 1, &transform), reference);
    EXPECT_EQ(transform, 2) << "Adobe transform 2: YCCK";
    EXPECT_LE(d.max, 3) << progressive;
    EXPECT_LT(d.mean, 0.25) << progressive;
  }
}

// Who decides the colour transform: the Adobe segment over the parameter, the parameter over the data, and
// without either three components are YCbCr, whatever their identifiers say.
TEST(PdfDctDecoder, ColourTransformDecision) {
  if (!testsupport::HaveProgram("cjpeg")) GTEST_FAIL() << "no cjpeg";
  testsupport::ScratchDir dir;
  const Image source = Photo(48, 32, 3, 5);
  const Bytes ycc = MakeJpeg("-sample 1x1", source, dir);  // JFIF, ids 1 2 3
  const Bytes rgb = MakeJpeg("-rgb", source, dir);          // Adobe transform 0, ids R G B
  ASSERT_NE(FindMarker(rgb, 0xEE), std::string::npos);

  // Adobe transform 0 wins over ColorTransform 1.
  EXPECT_LE(Compare(Ours(rgb, 1), LibjpegDecode(rgb)).max, 1);
  // Without any segment, R G B identifiers are YCbCr too (other readers convert them); the parameter 0 still
  // keeps the samples as coded. Identifiers 1 2 3 mean YCbCr.
  const Bytes bareRgb = WithoutSegment(rgb, 0xEE);
  EXPECT_GT(Compare(Ours(bareRgb), Ours(rgb)).mean, 5);
  EXPECT_LE(Compare(Ours(bareRgb, 0), Ours(rgb)).max, 0);
  const Bytes bareYcc = WithoutSegment(ycc, 0xE0);
  EXPECT_LE(Compare(Ours(bareYcc), LibjpegDecode(ycc)).max, 3);
  // The parameter 0 keeps a JFIF file's YCbCr as coded: the first sample is then the luma.
  const Image raw = Ours(ycc, 0);
  const Image converted = Ours(ycc, -1);
  ASSERT_EQ(raw.pixels.size(), converted.pixels.size());
  EXPECT_GT(Compare(raw, converted).mean, 5);
  // With identifiers R G B, a JFIF segment changes nothing: the transform applies either way.
  Bytes jfifRgb = WithSegmentAfterSoi(bareRgb, 0xE0, Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  EXPECT_LE(Compare(Ours(jfifRgb), Ours(bareRgb)).max, 0);
}

TEST(PdfDctDecoder, HeadersThatMakeTheStreamEmpty) {
  if (!testsupport::HaveProgram("cjpeg")) GTEST_FAIL() << "no cjpeg";
  testsupport::ScratchDir dir;
  const Image source = Photo(40, 24, 3, 9);
  const Bytes good = MakeJpeg("", source, dir);
  ASSERT_EQ(Ours(good).pixels.size(), 40u * 24 * 3);

  // An APP14 segment that is not Adobe's.
  EXPECT_TRUE(Ours(WithSegmentAfterSoi(good, 0xEE, Bytes{'O', 't', 'h', 'e', 'r', 0, 0, 0, 0, 0, 0, 1})).pixels.empty());
  // 12-bit precision.
  Bytes twelve = good;
  twelve[FindMarker(twelve, 0xC0) + 4] = 12;
  EXPECT_TRUE(Ours(twelve).pixels.empty());
  // Lossless and arithmetic coding.
  Bytes lossless = good;
  lossless[FindMarker(lossless, 0xC0) + 1] = 0xC3;
  EXPECT_TRUE(Ours(lossless).pixels.empty());
  const Bytes arithmetic = MakeJpeg("-arithmetic", source, dir);
  ASSERT_NE(FindMarker(arithmetic, 0xC9), std::string::npos);
  EXPECT_TRUE(Ours(arithmetic).pixels.empty());
  // No frame, no data, only the start marker.
  EXPECT_TRUE(Ours(Bytes{}).pixels.empty());
  EXPECT_TRUE(Ours(Bytes{0xFF, 0xD8}).pixels.empty());
  EXPECT_TRUE(Ours(WithoutSegment(good, 0xC0)).pixels.empty());
}

TEST(PdfDctDecoder, RestartMarkers) {
  if (!testsupport::HaveProgram("cjpeg")) GTEST_FAIL() << "no cjpeg";
  testsupport::ScratchDir dir;
  // 4:4:4, 12 MCUs per row and a marker after every MCU: the markers cycle D0 to D7 many times.
  const Image source = Photo(96, 64, 3, 11);
  const Bytes data = MakeJpeg("-sample 1x1 -restart 1B", source, dir);
  const Image reference = LibjpegDecode(data);
  EXPECT_LE(Compare(Ours(data), reference).max, 3);

  // Removing the marker before the 30th MCU (in MCU row 2) ends the image after the two complete MCU rows.
  size_t at = 0;
  for (int i = 0; i < 29; ++i) at = FindMarker(data, static_cast<uint8_t>(0xD0 + i % 8), at + 2);
  ASSERT_NE(at, std::string::npos);
  Bytes skipped(data.begin(), data.begin() + at);
  skipped.insert(skipped.end(), data.begin() + at + 2, data.end());
  const Image cut = Ours(skipped);
  ASSERT_EQ(cut.pixels.size(), 96u * 16 * 3);
  Image top = reference;
  top.pixels.resize(cut.pixels.size());
  EXPECT_LE(Compare(cut, top).max, 3);
}

TEST(PdfDctDecoder, TruncatedProgressiveKeepsEveryRow) {
  if (!testsupport::HaveProgram("cjpeg")) GTEST_FAIL() << "no cjpeg";
  testsupport::ScratchDir dir;
  const Image source = Photo(120, 80, 3, 13);
  const Bytes data = MakeJpeg("-progressive", source, dir);
  const Image full = LibjpegDecode(data);
  // The last scan refines the luma's lowest bit. Without it (cut at its header, EOI added) libjpeg gives the
  // picture a cut inside it must show below the cut; above the cut it must show the full picture.
  size_t lastScan = 0;
  for (size_t at = 0; (at = FindMarker(data, 0xDA, at + 1)) != std::string::npos;) lastScan = at;
  Bytes withoutLast(data.begin(), data.begin() + lastScan);
  withoutLast.insert(withoutLast.end(), {0xFF, 0xD9});
  const Image partial = LibjpegDecode(withoutLast);
  EXPECT_LE(Compare(Ours(withoutLast), partial).max, 3);

  const Image ours = Ours(Bytes(data.begin(), data.begin() + lastScan + (data.size() - lastScan) / 2));
  ASSERT_EQ(ours.pixels.size(), full.pixels.size());
  int nearFull = 0, nearPartial = 0, neither = 0;
  for (size_t i = 0; i < ours.pixels.size(); ++i) {
    const bool a = std::abs(ours.pixels[i] - full.pixels[i]) <= 3;
    const bool b = std::abs(ours.pixels[i] - partial.pixels[i]) <= 3;
    nearFull += a && !b;
    nearPartial += b && !a;
    neither += !a && !b;
  }
  EXPECT_EQ(neither, 0);
  EXPECT_GT(nearFull, 0);
  EXPECT_GT(nearPartial, 0);

  // Cut before the second scan: still every row, from the DC values alone.
  const size_t secondScan = FindMarker(data, 0xDA, FindMarker(data, 0xDA) + 2);
  EXPECT_EQ(Ours(Bytes(data.begin(), data.begin() + secondScan)).pixels.size(), full.pixels.size());
}

// Byte by byte, in blocks and with peeks mixed in, a second Reset, and reads after Close.
TEST(PdfDctDecoder, ReadingPatterns) {
  if (!testsupport::HaveProgram("cjpeg")) GTEST_FAIL() << "no cjpeg";
  testsupport::ScratchDir dir;
  const Image source = Photo(75, 41, 3, 17);
  for (const char* options : {"", "-progressive", "-grayscale -restart 1B"}) {
    const Bytes data = MakeJpeg(options, source, dir);
    const Image whole = Ours(data);
    ASSERT_FALSE(whole.pixels.empty()) << options;
    EXPECT_EQ(Ours(data, -1, ReadMode::kChar).pixels, whole.pixels) << options;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      EXPECT_EQ(Ours(data, -1, ReadMode::kMixed, seed).pixels, whole.pixels) << options;
    }
    auto* decoder = new PdfDctDecoder(decodertest::Source(data), -1);
    decoder->Reset();
    uint8_t some[100];
    decoder->ReadBlock(some, sizeof some);
    decoder->Reset();
    EXPECT_EQ(decodertest::ReadAll(decoder, ReadMode::kBlock), whole.pixels) << options;
    decoder->Close();
    EXPECT_EQ(decoder->ReadChar(), -1);
    EXPECT_EQ(decoder->PeekChar(), -1);
    EXPECT_EQ(decoder->ReadBlock(some, sizeof some), 0);
    delete decoder;
  }
}

// Every DCT image of the shared corpus, taken out of its PDF by qpdf (with any filter before DCT undone by
// Python's zlib), decodes as libjpeg decodes the same bytes; through our own Flate stage too. One of them is a
// PNG file under a DCT filter, which neither decoder takes.
TEST(PdfDctDecoder, CorpusImagesAsLibjpegDecodesThem) {
  if (!testsupport::HaveProgram("qpdf")) GTEST_FAIL() << "qpdf is not installed";
  testsupport::ScratchDir dir;
  const std::string corpus = testsupport::SharedDir() + "/corpus/";
  const char* const files[] = {
      "sample-files/007-imagemagick-images/imagemagick-images.pdf",
      "sample-files/003-pdflatex-image/pdflatex-image.pdf",
      "sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf",
      "pdf-differences/UnknownFilter/UnknownFilter-ICC.pdf",
      "pdf-differences/UnknownFilter/382252277877c00a92f3bb54daef1413bafe5557e2f5f7c32c23e800cd9bdcd4.pdf",
  };
  const std::string script =
      "import base64,json,subprocess,sys,zlib\n"
      "out=sys.argv[1]\n"
      "n=0\n"
      "for path in sys.argv[2:]:\n"
      "  r=subprocess.run(['qpdf','--json=2','--json-stream-data=inline','--decode-level=none',path,'-'],"
      "capture_output=True)\n"
      "  j=json.loads(r.stdout)\n"
      "  for key,obj in j['qpdf'][1].items():\n"
      "    s=obj.get('stream') if isinstance(obj,dict) else None\n"
      "    if not s or 'data' not in s: continue\n"
      "    f=s['dict'].get('/Filter'); p=s['dict'].get('/DecodeParms')\n"
      "    if isinstance(f,str): f=[f]; p=[p]\n"
      "    if not f or f[-1] not in ('/DCTDecode','/DCT'): continue\n"
      "    if not isinstance(p,list): p=[None]*len(f)\n"
      "    if any(x not in ('/FlateDecode','/Fl') for x in f[:-1]): continue\n"
      "    raw=base64.b64decode(s['data'])\n"
      "    data=raw\n"
      "    for x in f[:-1]: data=zlib.decompress(data)\n"
      "    ct=p[-1].get('/ColorTransform',-1) if isinstance(p[-1],dict) else -1\n"
      "    if not isinstance(ct,int): ct=-1\n"
      "    open('%s/%d.jpg'%(out,n),'wb').write(data)\n"
      "    open('%s/%d.raw'%(out,n),'wb').write(raw)\n"
      "    open('%s/%d.txt'%(out,n),'w').write('%d %d %s %s'%(ct,len(f)-1,key.replace(' ','_'),path))\n"
      "    n+=1\n"
      "print(n)\n";
  testsupport::WriteFileBytes(dir.File("extract.py"), script.data(), script.size());
  std::string command = "/usr/bin/python3 " + dir.File("extract.py") + " " + dir.path();
  for (const char* f : files) command += " '" + corpus + f + "'";
  std::string printed;
  ASSERT_EQ(testsupport::RunCommand(command, &printed), 0);
  const int count = std::atoi(printed.c_str());
  EXPECT_GE(count, 25);
  int refused = 0;
  for (int i = 0; i < count; ++i) {
    const Bytes about = testsupport::ReadFileBytes(dir.File(std::to_string(i) + ".txt"));
    const std::string text(about.begin(), about.end());
    int colourTransform = -1, flateStages = 0;
    std::sscanf(text.c_str(), "%d %d", &colourTransform, &flateStages);
    const Bytes jpeg = testsupport::ReadFileBytes(dir.File(std::to_string(i) + ".jpg"));
    const Image reference = LibjpegDecode(jpeg);
    const Image ours = Ours(jpeg, colourTransform);
    if (reference.pixels.empty()) {
      EXPECT_TRUE(ours.pixels.empty()) << text;
      ++refused;
      continue;
    }
    EXPECT_EQ(ours.width, reference.width) << text;
    EXPECT_EQ(ours.height, reference.height) << text;
    const Difference d = Compare(ours, reference);
    EXPECT_LE(d.max, reference.components == 1 ? 1 : 3) << text;
    EXPECT_LT(d.mean, 0.25) << text;
    if (flateStages == 1) {
      const Bytes raw = testsupport::ReadFileBytes(dir.File(std::to_string(i) + ".raw"));
      auto* chain = new PdfDctDecoder(new PdfFlateDecoder(decodertest::Source(raw), 1, 1, 1, 8), colourTransform);
      EXPECT_EQ(decodertest::Decode(chain, ReadMode::kMixed, static_cast<uint32_t>(i)), ours.pixels) << text;
    }
  }
  EXPECT_LE(refused, 1);
}
