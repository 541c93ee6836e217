#include "convert/OutsideConverter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ConvertTestSupport.h"
#include "convert/ConverterTypes.h"
#include "convert/PageWriter.h"
#include "image/PixImageCodec.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace {

using Args = std::vector<std::string>;

Args Arguments(int32_t format, int32_t compression, int32_t dpiX = 120, int32_t dpiY = 120, bool resized = false,
               int32_t quality = 75) {
  return OutsideConverterArguments({format, compression, dpiX, dpiY, resized, quality}, "in.tif", "out.x");
}

// The argument vector the stand-in library recorded for an output path.
Args Recorded(const std::string& output) {
  std::istringstream lines(std::string(reinterpret_cast<const char*>(testsupport::ReadFileBytes(output + ".args").data()),
                                       testsupport::ReadFileBytes(output + ".args").size()));
  std::string line;
  Args args;
  std::getline(lines, line);
  const int count = line.empty() ? 0 : std::stoi(line);
  while (std::getline(lines, line)) args.push_back(line);
  EXPECT_EQ(static_cast<int>(args.size()), count);
  return args;
}

// The name the library is given to write the page file at path under: a temporary one beside it, ending with
// the same extension, which is renamed to path once the library has written it.
std::string Temporary(const std::string& path) { return path + ".part" + path.substr(path.rfind('.')); }

// Loads the stand-in library for one test and unloads it afterwards.
class StubLibrary {
 public:
  StubLibrary() { loaded_ = LoadOutsideConverterFrom(KESTRUNE_STUB_DIR) == 1; }
  ~StubLibrary() { UnloadOutsideConverter(); }
  bool loaded() const { return loaded_; }

 private:
  bool loaded_;
};

TEST(OutsideConverter, ArgumentVectorsFollowTheFormatTable) {
  const Args head = {"kestrune.dll", "convert", "in.tif"};
  auto with = [&](Args middle) {
    Args all = head;
    all.insert(all.end(), middle.begin(), middle.end());
    all.push_back("out.x");
    return all;
  };
  // Formats without options: quality only (six arguments).
  EXPECT_EQ(Arguments(22, 19999), with({"-quality", "75"}));
  EXPECT_EQ(Arguments(kFormatDcx, 2, 120, 120, false, 33), with({"-quality", "33"}));
  struct Case {
    int32_t format;
    std::vector<std::pair<int32_t, const char*>> compressions;
  };
  const Case cases[] = {
      {kFormatMng, {{2, "JPEG"}, {1, "ZIP"}, {19999, "ZIP"}}},
      {kFormatPalm, {{5, "Fax"}, {6, "RLE"}, {0, "None"}, {2, "None"}}},
      {kFormatPict, {{2, "JPEG"}, {0, "RLE"}, {19999, "RLE"}}},
      {kFormatPtif,
       {{0, "None"}, {5, "Fax"}, {4, "Group4"}, {1, "LZW"}, {3, "RLE"}, {6, "RLE"}, {7, "Zip"}, {2, "JPEG"},
        {19999, "JPEG"}}},
      {kFormatPs2, {{5, "Fax"}, {2, "JPEG"}, {1, "LZW"}, {6, "RLE"}, {7, "None"}, {19999, "None"}}},
      {kFormatEps2, {{5, "Fax"}, {3, "None"}}},
      {kFormatPs3, {{5, "Fax"}, {2, "JPEG"}, {1, "LZW"}, {7, "Zip"}, {6, "RLE"}, {4, "None"}}},
      {kFormatEps3, {{7, "Zip"}, {19999, "None"}}},
  };
  for (const Case& c : cases)
    for (auto [code, name] : c.compressions) {
      SCOPED_TRACE(testing::Message() << "format " << c.format << " code " << code);
      Args expected = {"-compress", name};
      if (c.format >= kFormatPs && c.format <= kFormatEps3) {
        expected.push_back("-density");
        expected.push_back("120x120");
      }
      expected.push_back("-quality");
      expected.push_back("75");
      EXPECT_EQ(Arguments(c.format, code), with(expected));
    }
  // The PostScript family gives the density, 72 x 72 when the page is resized.
  EXPECT_EQ(Arguments(kFormatPs, 19999, 150, 300), with({"-density", "150x300", "-quality", "75"}));
  EXPECT_EQ(Arguments(kFormatEps, 19999, 150, 300, true), with({"-density", "72x72", "-quality", "75"}));
}

TEST(OutsideConverter, LoadsOnceAndHandsTheVectorToTheExport) {
  UnloadOutsideConverter();
  EXPECT_FALSE(HaveOutsideConverter());
  EXPECT_FALSE(CallOutsideConverter({"kestrune.dll", "convert", "a", "b"}));
  // The program folder of the test has no library.
  EXPECT_EQ(LoadOutsideConverter(), 0);
  EXPECT_EQ(LoadOutsideConverterFrom("/no/such/folder"), 0);
  {
    StubLibrary stub;
    ASSERT_TRUE(stub.loaded());
    EXPECT_EQ(LoadOutsideConverterFrom(KESTRUNE_STUB_DIR), 0);  // already loaded
    EXPECT_TRUE(HaveOutsideConverter());
    testsupport::ScratchDir dir;
    const std::string input = dir.File("in.tif");
    testsupport::WriteFileBytes(input, "data", 4);
    const Args args = {"kestrune.dll", "convert", input, "-quality", "75", dir.File("out with space.ps")};
    ASSERT_TRUE(CallOutsideConverter(args));
    EXPECT_EQ(Recorded(dir.File("out with space.ps")), args);
    EXPECT_TRUE(platform::IsReadableFile(dir.File("out with space.ps")));
  }
  EXPECT_FALSE(HaveOutsideConverter());
}

// A page through the page writer, the temporary TIFF and the stand-in library.
TEST(OutsideConverter, PageWriterHandsATemporaryTiffToTheLibrary) {
  testsupport::ScratchDir dir;
  const std::string temp = dir.File("tmp");
  ASSERT_TRUE(platform::CreateFolder(temp));
  testsupport::ScopedEnv tmpdir("TMPDIR", temp.c_str());
  std::vector<uint8_t> bmp = converttest::MakePageBmp(40, 30);
  auto write = [&](int32_t format, int32_t depth, int32_t compression, const std::string& out, int32_t multipage = 0) {
    PageWriter writer;
    writer.Setup(40, 30, depth, 0, 0, 0, format, nullptr, bmp.data(), static_cast<int64_t>(bmp.size()), multipage,
                 0);
    writer.SetCompression(compression);
    writer.SetQuality(80);
    writer.SetDpiX(150);
    writer.SetDpiY(300);
    return writer.Write(out);
  };

  // Without the library these formats report the page unwritten.
  UnloadOutsideConverter();
  EXPECT_EQ(write(kFormatPs, 24, 19999, dir.File("nolib.ps")), kConverterWriteFailed);
  EXPECT_FALSE(platform::IsReadableFile(dir.File("nolib.ps")));

  StubLibrary stub;
  ASSERT_TRUE(stub.loaded());
  // The temporary TIFF needs the TIFF codec, which every build has.
  ASSERT_NE(FindPixImageCodec(kPixTIF), nullptr);
  const std::string ps = dir.File("page.ps");
  ASSERT_EQ(write(kFormatPs, 24, 19999, ps), kConverterOk);
  EXPECT_TRUE(platform::IsReadableFile(ps));
  EXPECT_FALSE(platform::NameExists(Temporary(ps)));
  Args args = Recorded(Temporary(ps));
  ASSERT_EQ(args.size(), 8u);
  const std::string prefix = temp + "/kestrune";
  ASSERT_EQ(args[2].rfind(prefix, 0), 0u) << args[2];
  const std::string number = args[2].substr(prefix.size(), args[2].size() - prefix.size() - 4);
  EXPECT_FALSE(number.empty());
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << args[2];
  EXPECT_EQ(args[2].substr(args[2].size() - 4), ".tif");
  EXPECT_FALSE(platform::IsReadableFile(args[2]));  // removed after the call
  EXPECT_EQ(Args(args.begin() + 3, args.end()),
            (Args{"-density", "150x300", "-quality", "80", Temporary(ps)}));

  // The stand-in copies the temporary TIFF: Group 4 for 1-bit targets, LZW otherwise.
  const bool tiffinfo = testsupport::HaveProgram("tiffinfo");
  for (auto [depth, scheme] : {std::pair{1, "CCITT Group 4"}, std::pair{8, "LZW"}, std::pair{24, "LZW"}}) {
    const std::string out = dir.File("page" + std::to_string(depth) + ".ptif");
    ASSERT_EQ(write(kFormatPtif, depth, 2, out), kConverterOk);
    EXPECT_EQ(Recorded(Temporary(out))[4], "JPEG");
    if (!tiffinfo) continue;
    std::string info;
    ASSERT_EQ(converttest::Run("tiffinfo '" + out + "'", &info), 0) << info;
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + scheme), std::string::npos) << info;
  }

  // The temporary TIFF is a finished single page even when the multipage flag is on.
  const std::string mng = dir.File("page.mng");
  ASSERT_EQ(write(kFormatMng, 24, 2, mng, 1), kConverterOk);
  EXPECT_EQ(Recorded(Temporary(mng))[4], "JPEG");
  if (tiffinfo) {
    std::string info;
    ASSERT_EQ(converttest::Run("tiffinfo '" + mng + "'", &info), 0) << info;
    EXPECT_NE(info.find("Subfile Type: (0 = 0x0)"), std::string::npos) << info;
  }

  // A library that leaves no output file: the page is not written, and an older file of the name stays whole.
  testsupport::WriteFileBytes(dir.File("no-output.ps"), "older", 5);
  EXPECT_EQ(write(kFormatPs, 24, 19999, dir.File("no-output.ps")), kConverterWriteFailed);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("no-output.ps")).size(), 5u);
  EXPECT_FALSE(platform::NameExists(Temporary(dir.File("no-output.ps"))));
  std::string listing;
  converttest::Run("ls '" + temp + "'", &listing);
  EXPECT_EQ(listing, "");
}

}  // namespace
