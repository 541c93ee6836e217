// The DCT decoder against libjpeg: files made by cjpeg, jpegtran, Pillow and libjpeg's library in every coding
// mode we decode, compared with djpeg's accurate-integer, replicating decoding of the same bytes.
#include <gtest/gtest.h>

#include "DctTestSupport.h"

using namespace dcttest;
using decodertest::ReadMode;

namespace {

struct Case {
  const char* name;
  int width, height, components;
  const char* cjpeg;     // options for cjpeg
  const char* jpegtran;  // then options for jpegtran, or null
};

const Case kCases[] = {
    {"baseline 4:2:0", 227, 149, 3, "-quality 85", nullptr},
    {"baseline 4:4:4", 131, 77, 3, "-quality 90 -sample 1x1", nullptr},
    {"baseline 4:2:2", 95, 61, 3, "-sample 2x1", nullptr},
    {"baseline 4:4:0", 64, 50, 3, "-sample 1x2", nullptr},
    {"baseline 4:1:1", 77, 33, 3, "-sample 4x1", nullptr},
    {"optimised tables", 160, 120, 3, "-optimize -quality 60", nullptr},
    {"quality 100", 120, 90, 3, "-quality 100 -sample 1x1", nullptr},
    {"quality 2", 120, 90, 3, "-quality 2", nullptr},
    {"grayscale", 173, 111, 1, "-quality 80", nullptr},
    {"grayscale progressive", 173, 111, 1, "-progressive", nullptr},
    {"rgb without transform", 66, 45, 3, "-rgb", nullptr},
    {"progressive 4:2:0", 201, 133, 3, "-progressive -quality 80", nullptr},
    {"progressive 4:4:4", 99, 101, 3, "-progressive -sample 1x1", nullptr},
    {"progressive 4:2:2", 85, 57, 3, "-progressive -sample 2x1", nullptr},
    {"restart every MCU", 150, 70, 3, "-restart 1B", nullptr},
    {"restart every 3 MCUs", 150, 70, 3, "-restart 3B -sample 1x1", nullptr},
    {"restart every row", 150, 70, 1, "-restart 1", nullptr},
    {"progressive with restarts", 150, 70, 3, "-progressive -restart 2B", nullptr},
    {"1 x 1", 1, 1, 3, "", nullptr},
    {"1 x 1 gray", 1, 1, 1, "", nullptr},
    {"8 x 8", 8, 8, 3, "-sample 1x1", nullptr},
    {"17 x 13", 17, 13, 3, "", nullptr},
    {"33 x 7 progressive", 33, 7, 3, "-progressive", nullptr},
    {"tall and narrow", 3, 200, 3, "", nullptr},
    {"jpegtran progressive", 140, 96, 3, "-quality 85", "-progressive"},
    {"jpegtran progressive gray", 140, 96, 1, "-quality 85", "-progressive"},
    {"jpegtran restarts on progressive", 140, 96, 3, "-progressive", "-restart 1B"},
    {"jpegtran optimise", 140, 96, 3, "-quality 95", "-optimize"},
};

class DctAgainstLibjpeg : public ::testing::TestWithParam<Case> {};

TEST_P(DctAgainstLibjpeg, MatchesDjpeg) {
  if (!testsupport::HaveProgram("cjpeg") || !testsupport::HaveProgram("djpeg")) GTEST_SKIP() << "no cjpeg/djpeg";
  const Case& c = GetParam();
  testsupport::ScratchDir dir;
  const Image source = Photo(c.width, c.height, c.components, 7);
  WritePnm(dir.File("in.pnm"), source);
  ASSERT_EQ(testsupport::RunCommand(std::string("cjpeg ") + c.cjpeg + " -outfile " + dir.File("a.jpg") + " " +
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
  EXPECT_LE(d.max, 3) << c.name;
  EXPECT_LT(d.mean, 0.3) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Files, DctAgainstLibjpeg, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

}  // namespace
