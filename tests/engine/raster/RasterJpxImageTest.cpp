// Pages with JPEG 2000 images rendered by pdfprobe and by MuPDF: the corpus files img2pdf embeds, and pages
// made here that leave the colour space and depth to the data or carry deep samples. Drawn at one sample per
// pixel, so that the comparison sees the decoded samples and not the two renderers' scaling filters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "RenderCompareSupport.h"
#include "support/TestSupport.h"

namespace {

using rendercompare::kPython;
using rendercompare::Pdfprobe;

std::string Corpus(const std::string& name) { return testsupport::SharedDir() + "/corpus/decoders/jpeg2000/" + name; }

void ExpectTools() {
  for (const char* tool : {"mutool", "qpdf", "img2pdf", "opj_compress"}) {
    ASSERT_TRUE(testsupport::HaveProgram(tool)) << tool;
  }
  ASSERT_EQ(testsupport::RunCommand(std::string(kPython) + " -c 'import numpy, PIL' 2>/dev/null"), 0);
  ASSERT_EQ(access(Pdfprobe().c_str(), X_OK), 0) << Pdfprobe();
}

// Mean difference at most 3 per channel, at most 2% of pixels off by more than 64, sizes within a pixel.
bool RenderCompare(const std::vector<std::string>& pages, std::string* out) {
  return rendercompare::RenderCompare(pages, 72, false, rendercompare::Limits(), out);
}

// make_jpx_pdf.py: the file embedded unchanged, the page the picture's size in points.
std::string MakePdf(const testsupport::ScratchDir& dir, const std::string& jp2, const std::string& name, int w,
                    int h, const std::string& space) {
  const std::string pdf = dir.File(name + ".pdf");
  EXPECT_EQ(testsupport::RunCommand(std::string(kPython) + " '" + testsupport::SourceDir() +
                                    "/tests/engine/raster/make_jpx_pdf.py' '" + jp2 + "' '" + pdf + "' " +
                                    std::to_string(w) + " " + std::to_string(h) + " " + space),
            0);
  return pdf;
}

TEST(RasterJpxImage, CorpusFilesEmbeddedByImg2pdfMatchMutool) {
  ExpectTools();
  testsupport::ScratchDir dir;
  // img2pdf refuses the files with alpha; the indexed one it labels DeviceGray, which does not describe the
  // palette indices the data hold, so it is left out.
  std::vector<std::string> pages;
  for (const char* name : {"buggie-gray.jpf", "kakadu-lossless-gray-u8-prog1-layers1-res6-icc.jp2",
                           "kakadu-lossless-gray-u8-prog1-layers1-res6.jp2",
                           "kakadu-lossless-lab-u8-prog1-layers1-res6.jp2",
                           "kakadu-lossless-rgb-u8-prog1-layers1-res6-mct.jp2"}) {
    const std::string pdf = dir.File(std::string(name) + ".pdf");
    ASSERT_EQ(testsupport::RunCommand("img2pdf '" + Corpus(name) + "' -o '" + pdf + "'"), 0) << name;
    pages.push_back(pdf);
  }
  std::string out;
  EXPECT_TRUE(RenderCompare(pages, &out)) << out;
}

TEST(RasterJpxImage, ColourSpaceAndDepthFromTheDataMatchMutool) {
  ExpectTools();
  testsupport::ScratchDir dir;
  // 16-bit RGB and 12-bit gray pictures of the outside encoder, in JP2 files.
  std::vector<uint8_t> rgb16, gray12;
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < 61; ++y) {
      for (int x = 0; x < 97; ++x) {
        const int v = (x * 600 + y * 300 + c * 20000) & 0xFFFF;
        rgb16.push_back(static_cast<uint8_t>(v >> 8));
        rgb16.push_back(static_cast<uint8_t>(v));
      }
    }
  }
  for (int y = 0; y < 61; ++y) {
    for (int x = 0; x < 97; ++x) {
      const int v = (x * 40 + y * 30) & 0xFFF;
      gray12.push_back(static_cast<uint8_t>(v >> 8));
      gray12.push_back(static_cast<uint8_t>(v));
    }
  }
  testsupport::WriteFileBytes(dir.File("rgb16.raw"), rgb16.data(), rgb16.size());
  testsupport::WriteFileBytes(dir.File("gray12.raw"), gray12.data(), gray12.size());
  ASSERT_EQ(testsupport::RunCommand("opj_compress -i " + dir.File("rgb16.raw") + " -F 97,61,3,16,u -o " +
                                    dir.File("rgb16.jp2") + " >/dev/null 2>&1"),
            0);
  ASSERT_EQ(testsupport::RunCommand("opj_compress -i " + dir.File("gray12.raw") + " -F 97,61,1,12,u -I -r 4 -o " +
                                    dir.File("gray12.jp2") + " >/dev/null 2>&1"),
            0);
  std::vector<std::string> pages = {
      // Neither ColorSpace nor BitsPerComponent in the image dictionary.
      MakePdf(dir, Corpus("buggie-gray.jpf"), "gray-from-data", 64, 138, "-"),
      MakePdf(dir, Corpus("kakadu-lossless-rgb-u8-prog1-layers1-res6-mct.jp2"), "rgb-from-data", 119, 101, "-"),
      MakePdf(dir, dir.File("rgb16.jp2"), "rgb16", 97, 61, "-"),
      MakePdf(dir, dir.File("gray12.jp2"), "gray12", 97, 61, "-"),
      // Palette images: the sRGB colours their palettes stand for.
      MakePdf(dir, Corpus("openjpeg-lossless-indexed-u8-rgb-u8.jp2"), "palette", 119, 101, "-"),
      MakePdf(dir, Corpus("indexed-small.jp2"), "palette-small", 3, 2, "-"),
      // Four components under DeviceRGB: the colours are read and the (opaque) alpha after them skipped.
      MakePdf(dir, Corpus("jasper-rgba-u8-solid-alpha-cbstyle-04-termall.jp2"), "rgb-of-rgba", 119, 101,
              "DeviceRGB"),
  };
  std::string out;
  EXPECT_TRUE(RenderCompare(pages, &out)) << out;
}

}  // namespace
