#include "convert/DocumentConverter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ConvertTestSupport.h"
#include "convert/ConverterFiles.h"
#include "convert/ConverterHandle.h"
#include "convert/OutsideConverter.h"
#include "image/PixImageCodec.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace {

using converttest::Picture;
using converttest::Rgb;

std::string Corpus(const std::string& name) { return testsupport::SharedDir() + "/corpus/sample-files/" + name; }

// Three pages of 72 x 36 points (red, green, blue, each with a black square at the top left): 120 x 60 pixels at
// the default 120 dpi.
class ConverterFixture : public testing::Test {
 protected:
  void SetUp() override {
    pdf_ = dir_.File("doc.pdf");
    ASSERT_TRUE(converttest::MakePdf(pdf_, 72, 36, 3));
  }
  ConverterHandle Open() {
    ConverterHandle h = ConverterOpen(pdf_.c_str(), nullptr, nullptr);
    EXPECT_GT(h, 0);
    return h;
  }
  int32_t Set(ConverterHandle h, int32_t id, intptr_t number, const char* text = nullptr) {
    return ConverterSetOption(h, id, text, number, nullptr);
  }
  testsupport::ScratchDir dir_;
  std::string pdf_;
};

TEST(ConverterHandles, BadHandlesAnswerMinusTen) {
  for (ConverterHandle h : {0, -3, 987654}) {
    EXPECT_EQ(ConverterSetOption(h, kOptionZoom, nullptr, 100, nullptr), kConverterBadHandle);
    EXPECT_EQ(ConverterPageCount(h), kConverterBadHandle);
    EXPECT_EQ(ConverterConvertPage(h, 1), kConverterBadHandle);
    EXPECT_EQ(ConverterConvertPageAs(h, 1, "x"), kConverterBadHandle);
    EXPECT_EQ(ConverterSetPlateShift(h, 1, 2, 3), kConverterBadHandle);
    EXPECT_EQ(ConverterClose(h), kConverterBadHandle);
  }
}

TEST_F(ConverterFixture, ClosedHandlesAreDeadAndIdsAreNeverReused) {
  ConverterHandle first = Open();
  EXPECT_EQ(ConverterPageCount(first), 3);
  EXPECT_EQ(ConverterClose(first), kConverterOk);
  EXPECT_EQ(ConverterPageCount(first), kConverterBadHandle);
  EXPECT_EQ(ConverterConvertPage(first, 1), kConverterBadHandle);
  EXPECT_EQ(ConverterClose(first), kConverterBadHandle);
  ConverterHandle second = Open();
  EXPECT_GT(second, first);
  ConverterHandle third = Open();
  EXPECT_GT(third, second);
  EXPECT_EQ(ConverterClose(second), kConverterOk);
  EXPECT_EQ(ConverterPageCount(third), 3);
  EXPECT_EQ(ConverterClose(third), kConverterOk);
}

TEST_F(ConverterFixture, OpenResults) {
  EXPECT_EQ(ConverterOpen(nullptr, nullptr, nullptr), kConverterFileMissing);
  EXPECT_EQ(ConverterOpen("", nullptr, nullptr), kConverterFileMissing);
  EXPECT_EQ(ConverterOpen(dir_.File("missing.pdf").c_str(), nullptr, nullptr), kConverterFileMissing);
  EXPECT_EQ(ConverterOpen(dir_.path().c_str(), nullptr, nullptr), kConverterFileMissing);  // a folder
  const std::string text = dir_.File("notes.txt");
  testsupport::WriteFileBytes(text, "just some text\n", 15);
  EXPECT_EQ(ConverterOpen(text.c_str(), nullptr, nullptr), kConverterNotOpened);

  const std::string locked = Corpus("005-libreoffice-writer-password/libreoffice-writer-password.pdf");
  if (!platform::IsReadableFile(locked)) GTEST_FAIL() << "corpus missing";
  EXPECT_EQ(ConverterOpen(locked.c_str(), "wrong", "also wrong"), kConverterPasswordRefused);
  EXPECT_EQ(ConverterOpen(locked.c_str(), nullptr, nullptr), kConverterPasswordRefused);
  for (auto [owner, user] : {std::pair{"", "openpassword"}, std::pair{"permissionpassword", ""}}) {
    ConverterHandle h = ConverterOpen(locked.c_str(), owner, user);
    ASSERT_GT(h, 0) << owner << "/" << user;
    EXPECT_EQ(ConverterPageCount(h), 1);
    EXPECT_EQ(ConverterClose(h), kConverterOk);
  }
}

// A named pipe put where a listed PDF was (between a file list's pick and its conversion, or a hot folder's scan and
// its conversion) is no document: the open answers at once instead of waiting for a writer, and with it the worker.
TEST_F(ConverterFixture, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
  const std::string pipe = dir_.File("pipe.pdf");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
  auto opened = std::async(std::launch::async, [&] { return ConverterOpen(pipe.c_str(), nullptr, nullptr); });
  if (opened.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // Let the waiting open go (it reads an empty file), so that the failure ends the test instead of hanging it.
    const int writer = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    if (writer >= 0) close(writer);
    const ConverterHandle late = opened.get();
    if (late > 0) ConverterClose(late);
    FAIL() << "the open waited for a writer to the pipe";
  }
  const ConverterHandle handle = opened.get();
  EXPECT_LT(handle, 0);
  if (handle > 0) ConverterClose(handle);
}

TEST_F(ConverterFixture, OptionsAreClampedAndUnknownIdsRefused) {
  DocumentConverter c;
  struct Case {
    void (DocumentConverter::*set)(int64_t);
    int64_t value;
    int32_t (DocumentConverter::*get)() const;
    int32_t stored;
  };
  const Case cases[] = {
      {&DocumentConverter::SetZoom, 5, &DocumentConverter::GetZoom, 10},
      {&DocumentConverter::SetZoom, 500, &DocumentConverter::GetZoom, 200},
      {&DocumentConverter::SetZoom, int64_t{1} << 40, &DocumentConverter::GetZoom, 200},
      {&DocumentConverter::SetDpiX, 50, &DocumentConverter::GetDpiX, 72},
      {&DocumentConverter::SetDpiX, 5000, &DocumentConverter::GetDpiX, 1200},
      {&DocumentConverter::SetDpiY, -(int64_t{1} << 40), &DocumentConverter::GetDpiY, 72},
      {&DocumentConverter::SetFormat, 0, &DocumentConverter::GetFormat, 1},
      {&DocumentConverter::SetFormat, 53, &DocumentConverter::GetFormat, 1},
      {&DocumentConverter::SetFormat, (int64_t{1} << 32) + 3, &DocumentConverter::GetFormat, 1},
      {&DocumentConverter::SetFormat, 38, &DocumentConverter::GetFormat, 38},
      {&DocumentConverter::SetResizeWidth, 800, &DocumentConverter::GetResizeWidth, 800},
      {&DocumentConverter::SetResizeWidth, 0, &DocumentConverter::GetResizeWidth, 800},  // earlier value stays
      {&DocumentConverter::SetResizeHeight, -4, &DocumentConverter::GetResizeHeight, 0},
  };
  for (const Case& k : cases) {
    (c.*k.set)(k.value);
    EXPECT_EQ((c.*k.get)(), k.stored) << k.value;
  }

  ConverterHandle h = Open();
  EXPECT_EQ(Set(h, kOptionMultipage, 7), kConverterOk);
  EXPECT_EQ(Set(h, kOptionGrayscale, -1), kConverterOk);
  for (int32_t id : {17, 0, -1, 41, 94, 1000}) EXPECT_EQ(Set(h, id, 1), kConverterBadOption) << id;
  for (int32_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 40, 91, 92, 93})
    EXPECT_EQ(ConverterSetOption(h, id, nullptr, 0, nullptr), kConverterOk) << id;
  EXPECT_EQ(ConverterClose(h), kConverterOk);
}

TEST_F(ConverterFixture, OutputFolderAndBaseNameComeFromThePathUnlessSet) {
  DocumentConverter plain;
  ASSERT_EQ(plain.Open(pdf_.c_str(), nullptr, nullptr), kConverterOk);
  EXPECT_EQ(plain.GetOutputFolder(), dir_.path() + "/");
  EXPECT_EQ(plain.GetBaseName(), "doc");
  plain.SetFormat(kFormatJpg);
  EXPECT_EQ(plain.OutputPath(3, nullptr), dir_.path() + "/doc00003.jpg");
  EXPECT_EQ(plain.OutputPath(2, "p.JPG"), dir_.path() + "/p.JPG");
  EXPECT_EQ(plain.OutputPath(2, "p.png"), dir_.path() + "/p.png.jpg");
  EXPECT_EQ(plain.OutputPath(2, "p"), dir_.path() + "/p.jpg");
  plain.SetFormat(38);
  EXPECT_EQ(plain.OutputPath(1, nullptr), dir_.path() + "/doc00001.VICAR");
  plain.SetFormat(kFormatJp2);
  EXPECT_EQ(plain.OutputPath(1, "x"), dir_.path() + "/x.jp2");
  plain.SetFormat(kFormatJpc);
  EXPECT_EQ(plain.OutputPath(1, "x"), dir_.path() + "/x.jpc");
  plain.SetFormat(kFormatTif);
  plain.SetMultipage(true);
  EXPECT_EQ(plain.OutputPath(2, "ignored"), dir_.path() + "/doc.tif");

  // A relative folder set before the open becomes absolute with a trailing "/" and is kept.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  DocumentConverter set;
  set.SetOutputFolder("out/sub");
  set.SetBaseName("name");
  set.SetOutputFolder("");
  set.SetBaseName(nullptr);
  const int32_t opened = set.Open("doc.pdf", nullptr, nullptr);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_EQ(opened, kConverterOk);
  EXPECT_EQ(set.GetOutputFolder(), dir_.path() + "/out/sub/");
  EXPECT_EQ(set.GetBaseName(), "name");
}

TEST_F(ConverterFixture, PagesAreWrittenUnderTheirNamesAtTheRenderedSize) {
  ASSERT_NE(FindPixImageCodec(kPixJPG), nullptr) << "every build has the JPEG codec";
  ConverterHandle h = Open();
  const std::string out = dir_.File("one/two/three");  // created level by level
  ASSERT_EQ(Set(h, kOptionOutputFolder, 0, out.c_str()), kConverterOk);
  ASSERT_EQ(Set(h, kOptionFormat, kFormatJpg), kConverterOk);
  // Page 0 and page count + 1 write nothing and create no folder.
  EXPECT_EQ(ConverterConvertPage(h, 0), kConverterPageFailed);
  EXPECT_EQ(ConverterConvertPage(h, 4), kConverterPageFailed);
  EXPECT_FALSE(DirectoryExists(dir_.File("one")));

  ASSERT_EQ(ConverterConvertPage(h, 3), kConverterOk);
  Picture p = converttest::ReadWithPillow(out + "/doc00003.jpg");
  EXPECT_EQ(p.format, "JPEG");
  EXPECT_EQ(p.width, 120);
  EXPECT_EQ(p.height, 60);
  // Page 3 is blue with the black square at its top left.
  Rgb blue = p.At(100, 40), black = p.At(3, 3);
  EXPECT_LT(blue.r, 30);
  EXPECT_GT(blue.b, 220);
  EXPECT_LT(black.r + black.g + black.b, 60);

  ASSERT_EQ(ConverterConvertPageAs(h, 2, "p.JPG"), kConverterOk);
  ASSERT_EQ(ConverterConvertPageAs(h, 2, "p.png"), kConverterOk);
  ASSERT_EQ(ConverterConvertPageAs(h, 2, "p"), kConverterOk);
  for (const char* name : {"p.JPG", "p.png.jpg", "p.jpg"})
    EXPECT_EQ(converttest::ReadWithPillow(out + "/" + name).format, "JPEG") << name;

  // Zoom 150 at 120 dpi renders at 180 dpi; a resize wins over both.
  ASSERT_EQ(Set(h, kOptionFormat, kFormatPng), kConverterOk);
  ASSERT_EQ(Set(h, kOptionZoom, 150), kConverterOk);
  ASSERT_EQ(ConverterConvertPageAs(h, 1, "zoomed"), kConverterOk);
  p = converttest::ReadWithPillow(out + "/zoomed.png");
  EXPECT_EQ(p.width, 180);
  EXPECT_EQ(p.height, 90);
  ASSERT_EQ(Set(h, kOptionResizeWidth, 50), kConverterOk);
  ASSERT_EQ(Set(h, kOptionResizeHeight, 40), kConverterOk);
  ASSERT_EQ(Set(h, kOptionRotation, -90), kConverterOk);
  ASSERT_EQ(ConverterConvertPageAs(h, 1, "resized"), kConverterOk);
  p = converttest::ReadWithPillow(out + "/resized.png");
  EXPECT_EQ(p.width, 50);
  EXPECT_EQ(p.height, 40);
  EXPECT_EQ(ConverterClose(h), kConverterOk);
}

TEST_F(ConverterFixture, LongPathsAreNeitherCutNorRefused) {
  const std::string segment(120, 'f');
  const std::string folder = dir_.File(segment + "/" + segment + "/" + segment);
  const std::string name(150, 'n');
  ConverterHandle h = Open();
  ASSERT_EQ(Set(h, kOptionOutputFolder, 0, folder.c_str()), kConverterOk);
  ASSERT_EQ(Set(h, kOptionBaseName, 0, name.c_str()), kConverterOk);
  ASSERT_EQ(Set(h, kOptionFormat, kFormatBmp), kConverterOk);
  ASSERT_EQ(ConverterConvertPage(h, 2), kConverterOk);
  const std::string path = folder + "/" + name + "00002.bmp";
  ASSERT_GT(path.size(), 500u);
  EXPECT_TRUE(platform::IsReadableFile(path));
  EXPECT_EQ(ConverterClose(h), kConverterOk);
}

TEST_F(ConverterFixture, MultipageTiffAndCompressionByDepth) {
  ASSERT_NE(FindPixImageCodec(kPixTIF), nullptr) << "every build has the TIFF codec";
  if (!testsupport::HaveProgram("tiffinfo")) GTEST_FAIL() << "tiffinfo missing";
  ConverterHandle h = Open();
  ASSERT_EQ(Set(h, kOptionOutputFolder, 0, dir_.File("tif").c_str()), kConverterOk);
  ASSERT_EQ(Set(h, kOptionMultipage, 1), kConverterOk);
  for (int32_t page = 1; page <= 3; ++page) ASSERT_EQ(ConverterConvertPageAs(h, page, "ignored"), kConverterOk);
  EXPECT_FALSE(platform::IsReadableFile(dir_.File("tif/ignored.tif")));
  EXPECT_EQ(ConverterClose(h), kConverterOk);  // finishes the file
  std::string info;
  ASSERT_EQ(converttest::Run("tiffinfo '" + dir_.File("tif/doc.tif") + "'", &info), 0) << info;
  size_t directories = 0;
  for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1))
    ++directories;
  EXPECT_EQ(directories, 3u) << info;
  EXPECT_NE(info.find("Page Number: 2-2"), std::string::npos) << info;
  EXPECT_NE(info.find("PageName: Page 3"), std::string::npos) << info;

  struct Case {
    int32_t depth, compression;
    const char* scheme;
    const char* bits;
  };
  const Case cases[] = {
      {24, kCompressionNotSet, "JPEG", "Bits/Sample: 8"},
      {8, kCompressionNotSet, "LZW", "Bits/Sample: 8"},
      {4, kCompressionNotSet, "LZW", "Bits/Sample: 4"},
      {1, kCompressionNotSet, "CCITT Group 4", "Bits/Sample: 1"},
      {4, kCompressionPackBits, "PackBits", "Bits/Sample: 4"},
      {24, kCompressionZip, "JPEG", "Bits/Sample: 8"},
      {8, kCompressionJpeg, "JPEG", "Bits/Sample: 8"},
      // JPEG cannot hold 1 or 4 bits: those targets are still reduced and written.
      {1, kCompressionJpeg, "CCITT Group 4", "Bits/Sample: 1"},
      {4, kCompressionJpeg, "LZW", "Bits/Sample: 4"},
      {1, kCompressionRle, "CCITT RLE", "Bits/Sample: 1"},
  };
  h = Open();
  ASSERT_EQ(Set(h, kOptionOutputFolder, 0, dir_.File("single").c_str()), kConverterOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " bits, code " << c.compression);
    ASSERT_EQ(Set(h, kOptionColorDepth, c.depth), kConverterOk);
    ASSERT_EQ(Set(h, kOptionCompression, c.compression), kConverterOk);
    const std::string name = std::string("d") + std::to_string(c.depth) + "c" + std::to_string(c.compression);
    ASSERT_EQ(ConverterConvertPageAs(h, 1, name.c_str()), kConverterOk);
    ASSERT_EQ(converttest::Run("tiffinfo '" + dir_.File("single/" + name + ".tif") + "'", &info), 0) << info;
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find(c.bits), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 120, 120 pixels/inch"), std::string::npos) << info;
  }
  EXPECT_EQ(ConverterClose(h), kConverterOk);
}

std::atomic<int32_t> gQueryAnswer{0};
std::atomic<int32_t> gNotified{-1};
int32_t CancelQuery() { return gQueryAnswer.load(); }
void CancelNotify(int32_t value) { gNotified = value; }

TEST_F(ConverterFixture, CancelQueryStopsAfterThePageIsWritten) {
  ConverterHandle h = Open();
  ASSERT_EQ(Set(h, kOptionFormat, kFormatBmp), kConverterOk);
  gQueryAnswer = 2;
  gNotified = -1;
  // The query alone is not enough.
  ASSERT_EQ(Set(h, kOptionCancelQuery, reinterpret_cast<intptr_t>(&CancelQuery)), kConverterOk);
  EXPECT_EQ(ConverterConvertPageAs(h, 1, "a"), kConverterOk);
  EXPECT_EQ(gNotified, -1);
  ASSERT_EQ(Set(h, kOptionCancelNotify, reinterpret_cast<intptr_t>(&CancelNotify)), kConverterOk);
  ASSERT_EQ(Set(h, kOptionCancelNotify, 0), kConverterOk);  // null keeps the function set
  EXPECT_EQ(ConverterConvertPageAs(h, 2, "b"), kConverterCancelled);
  EXPECT_EQ(gNotified, 0);
  EXPECT_TRUE(platform::IsReadableFile(dir_.File("b.bmp")));
  gQueryAnswer = 1;
  EXPECT_EQ(ConverterConvertPageAs(h, 3, "c"), kConverterOk);
  EXPECT_EQ(ConverterClose(h), kConverterOk);
}

TEST_F(ConverterFixture, PagesThatCannotBeWrittenReportMinusSeven) {
  ConverterHandle h = Open();
  // The output folder cannot be made: a file stands where it should be.
  testsupport::WriteFileBytes(dir_.File("blocker"), "x", 1);
  ASSERT_EQ(Set(h, kOptionOutputFolder, 0, dir_.File("blocker/out").c_str()), kConverterOk);
  ASSERT_EQ(Set(h, kOptionFormat, kFormatBmp), kConverterOk);
  EXPECT_EQ(ConverterConvertPage(h, 1), kConverterWriteFailed);
  // An outside format without the outside library.
  UnloadOutsideConverter();
  ASSERT_EQ(Set(h, kOptionOutputFolder, 0, dir_.path().c_str()), kConverterOk);
  ASSERT_EQ(Set(h, kOptionFormat, kFormatPsd), kConverterOk);
  EXPECT_EQ(ConverterConvertPage(h, 1), kConverterWriteFailed);
  EXPECT_FALSE(platform::IsReadableFile(dir_.File("doc00001.psd")));
  // With the stand-in library the same page is written, and its arguments carry the quality.
  ASSERT_EQ(LoadOutsideConverterFrom(KESTRUNE_STUB_DIR), 1);
  ASSERT_EQ(Set(h, kOptionQuality, 90), kConverterOk);
  const int32_t result = ConverterConvertPage(h, 1);
  UnloadOutsideConverter();
  if (FindPixImageCodec(kPixTIF)) {
    EXPECT_EQ(result, kConverterOk);
    EXPECT_TRUE(platform::IsReadableFile(dir_.File("doc00001.psd")));
  } else {
    EXPECT_EQ(result, kConverterWriteFailed);
  }
  EXPECT_EQ(ConverterClose(h), kConverterOk);
}

// The handle says why a page's file could not be written: the system's error number of the step that failed, for
// single pages and the multipage TIFF alike, and 0 again once a page is written or when the cause is the
// program's own.
TEST_F(ConverterFixture, PagesThatCannotBeWrittenGiveTheSystemsReason) {
  const std::string disk = dir_.File("disk");
  testsupport::ScopedTmpfs tmpfs(disk, "size=64k");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  testsupport::WriteFileBytes(dir_.File("blocker"), "x", 1);
  ASSERT_TRUE(platform::CreateFolder(dir_.File("taken")));
  ASSERT_TRUE(platform::CreateFolder(dir_.File("taken/page.bmp")));
  struct Case {
    const char* what;
    std::string folder;
    const char* name;  // null: the automatic name
    int32_t format;
    int32_t multipage;
    int32_t dpi;
    int32_t error;
  };
  const std::string tooLong(300, 'n');
  const Case cases[] = {
      {"full disk", disk, nullptr, kFormatBmp, 0, 600, ENOSPC},
      {"full disk, multipage TIFF", disk, nullptr, kFormatTif, 1, 600, ENOSPC},
      {"name too long", dir_.path(), tooLong.c_str(), kFormatBmp, 0, 120, ENAMETOOLONG},
      {"folder at the name", dir_.File("taken"), "page", kFormatBmp, 0, 120, EISDIR},
      {"folder that cannot be made", dir_.File("blocker/out"), nullptr, kFormatPng, 0, 120, ENOTDIR},
      {"multipage TIFF that cannot be made", dir_.File("blocker/out"), nullptr, kFormatTif, 1, 120, ENOTDIR},
      {"no outside library", dir_.path(), nullptr, kFormatPsd, 0, 120, 0},
  };
  UnloadOutsideConverter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConverterHandle h = Open();
    ASSERT_EQ(Set(h, kOptionOutputFolder, 0, c.folder.c_str()), kConverterOk);
    ASSERT_EQ(Set(h, kOptionFormat, c.format), kConverterOk);
    ASSERT_EQ(Set(h, kOptionCompression, kCompressionNone), kConverterOk);
    ASSERT_EQ(Set(h, kOptionMultipage, c.multipage), kConverterOk);
    ASSERT_EQ(Set(h, kOptionDpiX, c.dpi), kConverterOk);
    ASSERT_EQ(Set(h, kOptionDpiY, c.dpi), kConverterOk);
    EXPECT_EQ(ConverterConvertPageAs(h, 1, c.name), kConverterWriteFailed);
    EXPECT_EQ(ConverterLastWriteError(h), c.error) << std::strerror(ConverterLastWriteError(h));
    // A page that is written clears it.
    ASSERT_EQ(Set(h, kOptionOutputFolder, 0, dir_.File("fine").c_str()), kConverterOk);
    ASSERT_EQ(Set(h, kOptionFormat, kFormatPng), kConverterOk);
    ASSERT_EQ(Set(h, kOptionDpiX, 72), kConverterOk);
    ASSERT_EQ(Set(h, kOptionDpiY, 72), kConverterOk);
    EXPECT_EQ(ConverterConvertPageAs(h, 2, nullptr), kConverterOk);
    EXPECT_EQ(ConverterLastWriteError(h), 0);
    EXPECT_EQ(ConverterClose(h), kConverterOk);
  }
  EXPECT_TRUE(testsupport::RelativeFilesUnder(disk).empty()) << "no temporary file is left";
}

// A multipage TIFF whose name fits but whose temporary name would not is still written; one that cannot take its
// name says why.
TEST_F(ConverterFixture, AMultipageTiffNearTheNameLimitIsWrittenAndARefusedOneSaysWhy) {
  const std::string base(251, 'b');  // "<base>.tif" is 255 bytes, "<base>.tif.part" too long
  ConverterHandle h = Open();
  ASSERT_EQ(Set(h, kOptionOutputFolder, 0, dir_.File("long").c_str()), kConverterOk);
  ASSERT_EQ(Set(h, kOptionBaseName, 0, base.c_str()), kConverterOk);
  ASSERT_EQ(Set(h, kOptionMultipage, 1), kConverterOk);
  for (int32_t page = 1; page <= 3; ++page) EXPECT_EQ(ConverterConvertPage(h, page), kConverterOk);
  char kept[4096] = "";
  EXPECT_EQ(ConverterFinishFile(h, 1, nullptr, nullptr, kept, sizeof kept), kConverterOk);
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir_.File("long")), (std::vector<std::string>{base + ".tif"}));
  EXPECT_EQ(ConverterClose(h), kConverterOk);

  ASSERT_TRUE(platform::CreateFolder(dir_.File("doc.tif")));
  h = Open();
  ASSERT_EQ(Set(h, kOptionMultipage, 1), kConverterOk);
  EXPECT_EQ(ConverterConvertPage(h, 1), kConverterOk);
  EXPECT_EQ(ConverterFinishFile(h, 1, nullptr, nullptr, kept, sizeof kept), kConverterWriteFailed);
  EXPECT_EQ(ConverterLastWriteError(h), EISDIR);
  EXPECT_EQ(std::string(kept), dir_.File("doc_001.tif"));
  EXPECT_EQ(ConverterClose(h), kConverterOk);
}

// A page whose finished file cannot take its name (here a folder holds it) is not written until the driver asks
// the converter to keep such pages: then it is kept whole under the first free name numbered as the driver says,
// and the handle gives that name and why the page's own could not be replaced. The outside library's pages, made
// under a temporary name of their own extension, are kept the same way.
TEST_F(ConverterFixture, APageThatCannotTakeItsNameIsKeptUnderAFreeNameWhenAsked) {
  EXPECT_EQ(ConverterKeepUnplacedPages(0, "(NEW", ")"), kConverterBadHandle);
  EXPECT_EQ(ConverterKeptPath(987654, nullptr, 0), kConverterBadHandle);
  struct Case {
    int32_t format;
    const char* before;  // null: the default numbering
    const char* after;
    const char* taken;
    const char* kept;
    const char* read;  // Pillow's format of the kept file
  };
  const Case cases[] = {
      {kFormatPng, "(NEW", ")", "page.png", "page(NEW001).png", "PNG"},
      {kFormatPng, nullptr, nullptr, "page.png", "page_001.png", "PNG"},
      // The stand-in library copies the TIFF it is given.
      {kFormatPsd, "(NEW", ")", "page.psd", "page(NEW001).psd", "TIFF"},
  };
  ASSERT_EQ(LoadOutsideConverterFrom(KESTRUNE_STUB_DIR), 1);
  // The files in folder but the stand-in library's records of its calls.
  const auto pages = [](const std::string& folder) {
    std::vector<std::string> files = testsupport::RelativeFilesUnder(folder);
    std::erase_if(files, [](const std::string& file) { return file.ends_with(".args"); });
    return files;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    if (c.format == kFormatPsd && !FindPixImageCodec(kPixTIF)) continue;
    const std::string out = dir_.File("out/");
    std::filesystem::remove_all(out);
    CreateDirectoryChain(out + c.taken + "/");
    ASSERT_TRUE(DirectoryExists(out + c.taken));
    ConverterHandle h = Open();
    ASSERT_EQ(Set(h, kOptionOutputFolder, 0, out.c_str()), kConverterOk);
    ASSERT_EQ(Set(h, kOptionFormat, c.format), kConverterOk);
    char kept[4096] = "unchanged";
    // Not asked: the page is written nowhere.
    EXPECT_EQ(ConverterConvertPageAs(h, 1, "page"), kConverterWriteFailed);
    EXPECT_EQ(ConverterLastWriteError(h), EISDIR);
    EXPECT_EQ(ConverterKeptPath(h, kept, sizeof kept), 0);
    EXPECT_EQ(std::string(kept), "");
    EXPECT_EQ(pages(out), std::vector<std::string>());

    ASSERT_EQ(ConverterKeepUnplacedPages(h, c.before, c.after), kConverterOk);
    EXPECT_EQ(ConverterConvertPageAs(h, 1, "page"), kConverterKeptElsewhere);
    EXPECT_EQ(ConverterLastWriteError(h), EISDIR);
    EXPECT_EQ(ConverterKeptPath(h, kept, sizeof kept), static_cast<int32_t>((out + c.kept).size()));
    EXPECT_EQ(std::string(kept), out + c.kept);
    // A short buffer gets the start of the name.
    char start[5] = "";
    ConverterKeptPath(h, start, sizeof start);
    EXPECT_EQ(std::string(start), out.substr(0, 4));
    const Picture p = converttest::ReadWithPillow(out + c.kept);
    EXPECT_EQ(p.format, c.read);
    EXPECT_EQ(p.width, 120);
    // The next page written under its own name clears both.
    EXPECT_EQ(ConverterConvertPageAs(h, 2, "free"), kConverterOk);
    EXPECT_EQ(ConverterKeptPath(h, nullptr, 0), 0);
    EXPECT_EQ(ConverterLastWriteError(h), 0);
    EXPECT_EQ(ConverterClose(h), kConverterOk);
    const std::string free = std::string("free.") + (c.format == kFormatPsd ? "psd" : "png");
    EXPECT_EQ(pages(out), (std::vector<std::string>{free, c.kept})) << "nothing else, no temporary file";
  }
  UnloadOutsideConverter();
  // A name that cannot be made at all has nothing at it to keep the page beside: the page is not written.
  ConverterHandle h = Open();
  ASSERT_EQ(Set(h, kOptionOutputFolder, 0, dir_.File("long").c_str()), kConverterOk);
  ASSERT_EQ(ConverterKeepUnplacedPages(h, "(NEW", ")"), kConverterOk);
  EXPECT_EQ(ConverterConvertPageAs(h, 1, std::string(300, 'n').c_str()), kConverterWriteFailed);
  EXPECT_EQ(ConverterLastWriteError(h), ENAMETOOLONG);
  EXPECT_EQ(ConverterKeptPath(h, nullptr, 0), 0);
  EXPECT_EQ(ConverterClose(h), kConverterOk);
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir_.File("long")), std::vector<std::string>());
}

TEST_F(ConverterFixture, APageTooLargeToRenderFailsWithoutAFile) {
  // 14400 points square at 1200 dpi and zoom 200: far beyond what a page bitmap may take.
  const std::string huge = dir_.File("huge.pdf");
  ASSERT_TRUE(converttest::MakePdf(huge, 14400, 14400, 1));
  ConverterHandle h = ConverterOpen(huge.c_str(), nullptr, nullptr);
  ASSERT_GT(h, 0);
  ASSERT_EQ(Set(h, kOptionFormat, kFormatBmp), kConverterOk);
  ASSERT_EQ(Set(h, kOptionDpiX, 1200), kConverterOk);
  ASSERT_EQ(Set(h, kOptionDpiY, 1200), kConverterOk);
  ASSERT_EQ(Set(h, kOptionZoom, 200), kConverterOk);
  EXPECT_EQ(ConverterConvertPage(h, 1), kConverterPageTooLarge);
  EXPECT_FALSE(platform::IsReadableFile(dir_.File("huge00001.bmp")));
  EXPECT_EQ(ConverterClose(h), kConverterOk);
}

// A page is refused for its size only where its output format cannot hold it (or its bitmap would pass 2 GB).
// Pages wider than a metafile's 16-bit coordinates are written as PNG and TIFF, and outside readers read them at
// their full size; a format's own bound refuses a page one pixel past it, before anything is drawn; a quarter
// turn or a resize changes what a picture format is asked to hold, but not what a metafile is.
TEST_F(ConverterFixture, PagesAreRefusedOnlyWhereTheirFormatCannotHoldThem) {
  for (const char* tool : {"pngtopnm", "djpeg", "tiffinfo", "pnmfile"}) {
    if (!testsupport::HaveProgram(tool)) GTEST_FAIL() << tool << " missing";
  }
  struct Case {
    const char* name;
    double width, height;  // points
    int32_t dpi, format, compression, rotation, resize;
    int32_t result;
    const char* reader;  // prints the file's size for an expected "W by H" or "Width: W Length: H"
    const char* size;
  } cases[] = {
      {"PNG 32768 wide", 7864.32, 72, 300, kFormatPng, kCompressionNotSet, 0, 0, kConverterOk,
       "pngtopnm '%s' | pnmfile", "32768 by 300"},
      {"TIFF in LZW 65501 wide", 7860.15, 36, 600, kFormatTif, kCompressionLzw, 0, 0, kConverterOk, "tiffinfo '%s'",
       "Width: 65501 Image Length: 300"},
      {"JPEG 65500 wide", 7860.0, 36, 600, kFormatJpg, kCompressionNotSet, 0, 0, kConverterOk,
       "djpeg -pnm '%s' | pnmfile", "65500 by 300"},
      {"TIFF in JPEG 65501 high", 36, 7860.15, 600, kFormatTif, kCompressionJpeg, 0, 0, kConverterOk,
       "tiffinfo '%s'", "Width: 300 Image Length: 65501"},
      {"WMF 32768 wide", 7864.32, 72, 300, kFormatWmf, kCompressionNotSet, 0, 0, kConverterPageTooLarge, nullptr,
       nullptr},
      {"WMF 32768 wide resized", 7864.32, 72, 300, kFormatWmf, kCompressionNotSet, 0, 1000, kConverterPageTooLarge,
       nullptr, nullptr},  // a metafile holds the page's own rectangle
      {"JPEG 65501 wide resized", 7860.15, 36, 600, kFormatJpg, kCompressionNotSet, 0, 1000, kConverterOk,
       "djpeg -pnm '%s' | pnmfile", "1000 by 100"},
      {"JPEG 65501 wide", 7860.15, 36, 600, kFormatJpg, kCompressionNotSet, 0, 0, kConverterPageTooLarge, nullptr,
       nullptr},
      {"TIFF in JPEG 65501 wide", 7860.15, 36, 600, kFormatTif, kCompressionNotSet, 0, 0, kConverterPageTooLarge,
       nullptr, nullptr},
      {"TIFF in JPEG 65501 high, turned", 36, 7860.15, 600, kFormatTif, kCompressionJpeg, 90, 0,
       kConverterPageTooLarge, nullptr, nullptr},
      {"GIF 65536 wide", 7864.32, 36, 600, kFormatGif, kCompressionNotSet, 0, 0, kConverterPageTooLarge, nullptr,
       nullptr},
      {"PCX 65535 wide at 24 bits", 7864.2, 36, 600, kFormatPcx, kCompressionNotSet, 0, 0, kConverterPageTooLarge,
       nullptr, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string pdf = dir_.File("page" + std::to_string(++n) + ".pdf");
    ASSERT_TRUE(converttest::MakePdf(pdf, c.width, c.height, 1)) << c.name;
    ConverterHandle h = ConverterOpen(pdf.c_str(), nullptr, nullptr);
    ASSERT_GT(h, 0) << c.name;
    ASSERT_EQ(Set(h, kOptionFormat, c.format), kConverterOk);
    ASSERT_EQ(Set(h, kOptionCompression, c.compression), kConverterOk);
    ASSERT_EQ(Set(h, kOptionDpiX, c.dpi), kConverterOk);
    ASSERT_EQ(Set(h, kOptionDpiY, c.dpi), kConverterOk);
    if (c.rotation) {
      ASSERT_EQ(Set(h, kOptionRotation, c.rotation), kConverterOk);
    }
    if (c.resize) {
      ASSERT_EQ(Set(h, kOptionResizeWidth, c.resize), kConverterOk);
      ASSERT_EQ(Set(h, kOptionResizeHeight, c.resize / 10), kConverterOk);
    }
    const std::string out = dir_.File("page" + std::to_string(n) + "00001." + FormatExtension(c.format));
    EXPECT_EQ(ConverterConvertPage(h, 1), c.result) << c.name;
    EXPECT_EQ(platform::IsReadableFile(out), c.result == kConverterOk) << c.name;
    EXPECT_EQ(ConverterClose(h), kConverterOk);
    if (c.reader && platform::IsReadableFile(out)) {
      char command[512];
      std::snprintf(command, sizeof command, c.reader, out.c_str());
      std::string text;
      EXPECT_EQ(converttest::Run(command, &text), 0) << c.name << ": " << text;
      EXPECT_NE(text.find(c.size), std::string::npos) << c.name << ": " << text;
    }
    platform::RemoveFile(out);
  }
}

TEST_F(ConverterFixture, HandlesSurviveUseFromSeveralThreads) {
  // Threads open, count, convert and close their own converters while one more thread closes handles it
  // never opened: every call answers, none reaches a freed converter.
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        ConverterHandle h = ConverterOpen(pdf_.c_str(), nullptr, nullptr);
        if (h <= 0) {
          ++failures;
          continue;
        }
        std::string name = "t";
        name += std::to_string(t);
        const std::string folder = dir_.File(name);
        ConverterSetOption(h, kOptionOutputFolder, folder.c_str(), 0, nullptr);
        ConverterSetOption(h, kOptionFormat, nullptr, kFormatBmp, nullptr);
        const int32_t count = ConverterPageCount(h);
        if (count != 3 && count != kConverterBadHandle) ++failures;
        const int32_t r = ConverterConvertPage(h, 1 + round);
        if (r != kConverterOk && r != kConverterBadHandle) ++failures;
        const int32_t c = ConverterClose(h);
        if (c != kConverterOk && c != kConverterBadHandle) ++failures;
      }
    });
  threads.emplace_back([] {
    for (ConverterHandle h = 1; h < 200; ++h) ConverterClose(h);
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
