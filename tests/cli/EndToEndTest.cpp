// vellumorcmd as a user runs it: the built program (beside this test program) on the shipped sample, on folder
// trees, on damaged and encrypted files, with wrong options; its files, report, messages and exit status are
// checked, the images by outside readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "convert/GeneratedPages.h"
#include "image/PixImage.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "support/TestSupport.h"

namespace {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

std::string ReadText(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string ProgramBesideTests() { return platform::FolderOf(platform::ModulePath()) + "vellumorcmd"; }

std::string Sample() { return testsupport::SourceDir() + "/examples/sample.pdf"; }

// Runs the program in cwd with no desktop, unless env says otherwise ("NAME=value ..." put before the program).
CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd, const std::string& env = "",
           const std::string& program = ProgramBesideTests()) {
  CliRun run;
  if (!Exists(program)) {
    ADD_FAILURE() << program << " is missing: build the vellumorcmd target";
    return run;
  }
  const std::string errFile = cwd + "/.stderr";
  std::string command = "cd " + ShellQuote(cwd) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + env + " " +
                        ShellQuote(program);
  for (const std::string& arg : args) {
    command += ' ';
    command += ShellQuote(arg);
  }
  command += " 2>" + ShellQuote(errFile);
  run.status = testsupport::RunCommand(command, &run.out);
  run.err = ReadText(errFile);
  std::remove(errFile.c_str());
  return run;
}

std::string Describe(const CliRun& run) {
  return "status " + std::to_string(run.status) + "\nstdout:\n" + run.out + "stderr:\n" + run.err;
}

void Copy(const std::string& from, const std::string& to) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(from);
  testsupport::WriteFileBytes(to, bytes.data(), bytes.size());
}

// Image size as Pillow reads it, "WxH", or the error it gave.
std::string ImageSize(const std::string& path) {
  std::string out;
  testsupport::RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                          "im.load(); print('%dx%d' % im.size)\" " + ShellQuote(path) + " 2>&1",
                          &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Quick runs: the sample's A5 pages at 72 dpi.
std::vector<std::string> Quick(std::vector<std::string> args) {
  for (const char* extra : {"-x", "72", "-y", "72"}) args.push_back(extra);
  return args;
}

TEST(EndToEnd, ReadmeCommandWritesEverySamplePage) {
  testsupport::ScratchDir dir;
  const CliRun run = RunCli({"-i", Sample(), "-o", "out", "-t", "png", "-l", "off"}, dir.path());
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(run.out, "Vellumor Command Line: Completed.\n");
  EXPECT_EQ(run.err, "");
  for (const char* name : {"sample0001.png", "sample0002.png", "sample0003.png"}) {
    const std::string page = dir.File(std::string("out/") + name);
    // A5 at the default 150 dpi.
    EXPECT_EQ(ImageSize(page), "874x1240") << name;
    if (testsupport::HaveProgram("pngcheck")) {
      EXPECT_EQ(testsupport::RunCommand("pngcheck -q " + ShellQuote(page) + " >/dev/null 2>&1"), 0) << name;
    }
  }
  EXPECT_FALSE(Exists(dir.File("out/sample0004.png")));
}

// Every page in each native format the image library writes, at each depth the help offers, reads back in an outside reader to
// the pixels our own decoder finds (native_formats.py says which reader takes which format).
TEST(EndToEnd, NativeFormatsAtEveryDepthReadBackInOutsideReaders) {
  testsupport::ScratchDir dir;
  std::string listing;
  int files = 0;
  // The JPEG 2000 family knows gray and colour only, and JBG and PGX have one depth each.
  const std::vector<std::string> allDepths = {"1", "3", "4", "7", "8", "24"};
  const std::vector<std::pair<const char*, std::vector<std::string>>> formats = {
      {"gif", allDepths}, {"ico", allDepths},   {"tga", allDepths},   {"pcx", allDepths}, {"wbmp", allDepths},
      {"ska", allDepths}, {"jp2", {"7", "24"}}, {"jpc", {"7", "24"}}, {"pnm", {"7", "24"}}, {"ras", {"7", "24"}},
      {"pgx", {"24"}},    {"jbg", {"24"}}};
  int expected = 0;
  for (const auto& [format, depths] : formats) {
    for (const std::string& depth : depths) {
      ++expected;
      SCOPED_TRACE(std::string(format) + " at " + depth);
      const std::string out = std::string("out_") + format + "_" + depth;
      const CliRun run = RunCli(Quick({"-i", Sample(), "-o", out, "-t", format, "-b", depth, "-l", "off"}), dir.path());
      ASSERT_EQ(run.status, 0) << Describe(run);
      for (const char* page : {"sample0001", "sample0002", "sample0003"}) {
        const std::string path = dir.File(out + "/" + page + "." + format);
        PixImage image;
        ASSERT_TRUE(image.Load(path.c_str(), kPixUnknown)) << path << ": " << image.GetLastError();
        ASSERT_TRUE(image.Save((path + ".ours.png").c_str(), kPixPNG)) << path;
        listing += path + " " + path + ".ours.png\n";
        ++files;
      }
    }
  }
  EXPECT_EQ(files, expected * 3);
  const std::string listFile = dir.File("listing.txt");
  testsupport::WriteFileBytes(listFile, listing.data(), listing.size());
  std::string report;
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + testsupport::SourceDir() + "/tests/cli/native_formats.py " +
                                        listFile + " 2>&1",
                                    &report),
            0)
      << report;
}

TEST(EndToEnd, FolderTreeIsMirroredUnderTheOutputFolder) {
  testsupport::ScratchDir dir;
  for (const char* folder : {"in", "in/a", "in/b", "in/b/in"}) mkdir(dir.File(folder).c_str(), 0777);
  Copy(Sample(), dir.File("in/top.pdf"));
  Copy(Sample(), dir.File("in/a/x.pdf"));
  // A subfolder named like the input folder: only the leading input folder is replaced.
  Copy(Sample(), dir.File("in/b/in/y.pdf"));

  const CliRun mirrored = RunCli(Quick({"-i", "in", "-d", "-#", "-o", "out", "-e", "first", "-a", "-l", "off"}),
                              dir.path());
  ASSERT_EQ(mirrored.status, 0) << Describe(mirrored);
  EXPECT_EQ(mirrored.out, "");
  EXPECT_TRUE(Exists(dir.File("out/top0001.jpg")));
  EXPECT_TRUE(Exists(dir.File("out/a/x0001.jpg")));
  EXPECT_TRUE(Exists(dir.File("out/b/in/y0001.jpg")));
  EXPECT_EQ(ImageSize(dir.File("out/a/x0001.jpg")), "420x595");

  // Without -# everything lands in the output folder itself; without -d only the folder's own PDFs.
  const CliRun flat = RunCli(Quick({"-i", "in", "-d", "-o", "flat", "-e", "first", "-l", "off"}), dir.path());
  ASSERT_EQ(flat.status, 0) << Describe(flat);
  for (const char* name : {"top0001.jpg", "x0001.jpg", "y0001.jpg"}) EXPECT_TRUE(Exists(dir.File(std::string("flat/") + name)));
  const CliRun shallow = RunCli(Quick({"-i", "in", "-o", "shallow", "-e", "first", "-l", "off"}), dir.path());
  ASSERT_EQ(shallow.status, 0) << Describe(shallow);
  EXPECT_TRUE(Exists(dir.File("shallow/top0001.jpg")));
  EXPECT_FALSE(Exists(dir.File("shallow/x0001.jpg")));
}

// A mirrored subfolder that cannot be made (a file in its way, a folder this user may not write in) is named with
// the system's reason, once for its PDF, whose pages are then not converted; the other PDFs are.
TEST(EndToEnd, AMirroredFolderThatCannotBeMadeIsNamedWithItsReason) {
  if (!testsupport::HaveProgram("setpriv")) GTEST_SKIP() << "setpriv (util-linux) is missing";
  testsupport::ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  for (const char* folder : {"in", "in/a", "in/b", "in/b/c", "out", "out/b"}) mkdir(dir.File(folder).c_str(), 0755);
  ASSERT_EQ(chmod(dir.File("out").c_str(), 0777), 0);
  Copy(Sample(), dir.File("in/top.pdf"));
  Copy(Sample(), dir.File("in/a/x.pdf"));
  Copy(Sample(), dir.File("in/b/c/y.pdf"));
  testsupport::WriteFileBytes(dir.File("out/a"), "in the way", 10);
  const CliRun run = RunCli(Quick({"-i", "in", "-d", "-#", "-o", "out", "-e", "1-2", "-a", "-l", "off"}), dir.path(),
                            "-- setpriv --reuid=65534 --regid=65534 --clear-groups");
  EXPECT_EQ(run.status, 1) << Describe(run);
  const std::string prefix = "Vellumor Command Line: ";
  EXPECT_NE(run.err.find(prefix + dir.File("in/a/x.pdf") + ": its pages are not converted, since the folder " +
                         dir.File("out/a/") + " could not be made: Not a directory\n"),
            std::string::npos)
      << Describe(run);
  EXPECT_NE(run.err.find(prefix + dir.File("in/b/c/y.pdf") + ": its pages are not converted, since the folder " +
                         dir.File("out/b/c/") + " could not be made: Permission denied\n"),
            std::string::npos)
      << Describe(run);
  EXPECT_EQ(run.err.find("could not be written"), std::string::npos) << Describe(run);
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.File("out")),
            (std::vector<std::string>{"a", "top0001.jpg", "top0002.jpg"}));
}

TEST(EndToEnd, ExistingOutputGetsTheNextFreeNameUnlessOverwriting) {
  testsupport::ScratchDir dir;
  const std::vector<std::string> args = Quick({"-i", Sample(), "-o", "out", "-t", "png", "-e", "2", "-l", "r.log"});
  ASSERT_EQ(RunCli(args, dir.path()).status, 0);
  ASSERT_EQ(RunCli(args, dir.path()).status, 0);
  ASSERT_EQ(RunCli(args, dir.path()).status, 0);
  EXPECT_TRUE(Exists(dir.File("out/sample0001.png")));
  EXPECT_TRUE(Exists(dir.File("out/sample0001_001.png")));
  EXPECT_TRUE(Exists(dir.File("out/sample0001_002.png")));
  // The report names the first file as it would be without renaming.
  const std::string report = ReadText(dir.File("r.log"));
  const std::string output = "Output=" + dir.File("out/sample0001.png") + "\r\n";
  size_t count = 0;
  for (size_t at = report.find(output); at != std::string::npos; at = report.find(output, at + 1)) ++count;
  EXPECT_EQ(count, 3u) << report;

  std::vector<std::string> overwrite = args;
  overwrite.push_back("-f");
  ASSERT_EQ(RunCli(overwrite, dir.path()).status, 0);
  EXPECT_FALSE(Exists(dir.File("out/sample0001_003.png")));
}

TEST(EndToEnd, PageListsSelectAndNumberByPosition) {
  testsupport::ScratchDir dir;
  ASSERT_EQ(RunCli(Quick({"-i", Sample(), "-o", "all", "-t", "png", "-l", "off"}), dir.path()).status, 0);
  struct Case {
    const char* selection;
    std::vector<int> pages;  // the page each numbered file must hold
  };
  const Case cases[] = {{"3,1", {3, 1}}, {"2,2", {2, 2}}, {"even", {2}}, {"last", {3}}, {"9-", {3}}, {"-2", {1, 2}}};
  int folder = 0;
  for (const Case& c : cases) {
    const std::string out = "sel" + std::to_string(folder++);
    const CliRun run = RunCli(Quick({"-i", Sample(), "-o", out, "-t", "png", "-e", c.selection, "-l", "off"}), dir.path());
    ASSERT_EQ(run.status, 0) << c.selection << "\n" << Describe(run);
    for (size_t i = 0; i < c.pages.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/sample%04zu.png", i + 1);
      char reference[32];
      std::snprintf(reference, sizeof reference, "all/sample%04d.png", c.pages[i]);
      EXPECT_EQ(testsupport::ReadFileBytes(dir.File(out + name)), testsupport::ReadFileBytes(dir.File(reference)))
          << c.selection << " file " << i + 1;
    }
    char next[32];
    std::snprintf(next, sizeof next, "/sample%04zu.png", c.pages.size() + 1);
    EXPECT_FALSE(Exists(dir.File(out + next))) << c.selection;
  }
}

TEST(EndToEnd, MultipageTiffHoldsEverySelectedPage) {
  testsupport::ScratchDir dir;
  const CliRun run = RunCli(Quick({"-i", Sample(), "-o", "out", "-t", "tif", "-m", "-l", "r.log"}), dir.path());
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_FALSE(Exists(dir.File("out/sample0001.tif")));
  const std::string tif = dir.File("out/sample.tif");
  ASSERT_TRUE(Exists(tif));
  if (testsupport::HaveProgram("tiffinfo")) {
    std::string info;
    testsupport::RunCommand("tiffinfo " + ShellQuote(tif) + " 2>&1", &info);
    size_t directories = 0;
    for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1)) {
      ++directories;
    }
    EXPECT_EQ(directories, 3u) << info;
  }
  EXPECT_NE(ReadText(dir.File("r.log")).find("Output=" + tif + "\r\n"), std::string::npos);

  // A second run does not write over it.
  ASSERT_EQ(RunCli(Quick({"-i", Sample(), "-o", "out", "-t", "tif", "-m", "-e", "1", "-l", "off"}), dir.path()).status, 0);
  EXPECT_TRUE(Exists(dir.File("out/sample_001.tif")));
}

// A PDF of count small pages (200 points square), each a square of its own gray.
void WritePagesPdf(const std::string& path, int32_t count) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t page = 3 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    const std::string content = std::to_string(i % 10) + " 0.1 mul g 20 20 160 160 re f";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(page + 1) +
                      " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  const std::string pdf = generatedpages::PdfOfObjects(objects);
  testsupport::WriteFileBytes(path, pdf.data(), pdf.size());
}

// Every file of folder as Pillow reads it, one "NAME FRAMES" line each ("NAME unreadable" for a file it cannot read).
std::vector<std::string> FramesOfFiles(const std::string& folder) {
  std::string out;
  testsupport::RunCommand(
      "/usr/bin/python3 -c \"import os, sys\nfrom PIL import Image\n"
      "for name in sorted(os.listdir(sys.argv[1])):\n"
      "    try:\n"
      "        im = Image.open(os.path.join(sys.argv[1], name)); n = getattr(im, 'n_frames', 1)\n"
      "        for k in range(n): im.seek(k); im.load()\n"
      "        print(name, n)\n"
      "    except Exception:\n"
      "        print(name, 'unreadable')\n\" " +
          ShellQuote(folder) + " 2>/dev/null",
      &out);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

// Four runs at once on one PDF into one folder, without -f: each page of each run gets a file of its own, whole,
// and every run says it converted everything. The same with one multipage TIFF per run.
TEST(EndToEnd, RunsAtOnceIntoOneFolderNeverWriteOverEachOther) {
  testsupport::ScratchDir dir;
  WritePagesPdf(dir.File("pages.pdf"), 20);
  struct Case {
    const char* out;
    std::vector<std::string> options;
    size_t files;
    const char* frames;
  };
  const Case cases[] = {{"single", {"-t", "png"}, 80, " 1"}, {"multi", {"-t", "tif", "-m"}, 4, " 20"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY " + ShellQuote(ProgramBesideTests()) + " -i pages.pdf -o " +
                      c.out + " -x 72 -y 72 -a -l off";
    for (const std::string& option : c.options) run += " " + option;
    const std::string command =
        "cd " + ShellQuote(dir.path()) + " && for n in 1 2 3 4; do (" + run + " >/dev/null 2>&1; echo $?) & done; wait";
    std::string statuses;
    testsupport::RunCommand(command, &statuses);
    EXPECT_EQ(statuses, "0\n0\n0\n0\n");
    const std::vector<std::string> files = FramesOfFiles(dir.File(c.out));
    EXPECT_EQ(files.size(), c.files);
    for (const std::string& file : files) {
      EXPECT_EQ(file.substr(file.find(' ')), c.frames) << file;
      EXPECT_EQ(file.find(".part"), std::string::npos) << file;
    }
  }
}

// With -m and -f, a file of the PDF's name is replaced only by a file holding every page: on a disk too small for
// one page the older file stays as it is; when only some pages fit it stays too, and the pages written are kept
// under the first free name, which the report and the message give.
TEST(EndToEnd, MultipageOverwriteOnAFullDiskLeavesTheOlderFileWhole) {
  testsupport::ScratchDir dir;
  const std::string out = dir.File("disk");
  testsupport::ScopedTmpfs disk(out, "size=3m");
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  struct Case {
    const char* dpi;  // an A5 page, uncompressed: 300 dpi needs 13 MB, 120 dpi 2.1 MB
    std::vector<std::string> frames;
    const char* output;
  };
  const Case cases[] = {{"300", {"sample.tif 3"}, "sample.tif"},
                        {"120", {"sample.tif 3", "sample_001.tif 1"}, "sample_001.tif"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    const CliRun first = RunCli(Quick({"-i", Sample(), "-o", out, "-t", "tif", "-m", "-f", "-l", "off"}), dir.path());
    ASSERT_EQ(first.status, 0) << Describe(first);
    const std::vector<unsigned char> older = testsupport::ReadFileBytes(out + "/sample.tif");
    std::remove(dir.File("r.log").c_str());
    const CliRun run = RunCli({"-i", Sample(), "-o", out, "-t", "tif", "-m", "-f", "-c", "NONE", "-x", c.dpi, "-y",
                               c.dpi, "-l", dir.File("r.log"), "-a"},
                              dir.path());
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_EQ(testsupport::ReadFileBytes(out + "/sample.tif"), older);
    // Pillow reads copies: it may leave a file beside the one it reads.
    testsupport::RunCommand("rm -rf " + ShellQuote(dir.File("copy")) + " && mkdir " + ShellQuote(dir.File("copy")) +
                            " && cp " + ShellQuote(out) + "/*.tif " + ShellQuote(dir.File("copy/")));
    EXPECT_EQ(FramesOfFiles(dir.File("copy")), c.frames);
    EXPECT_EQ(testsupport::RelativeFilesUnder(out).size(), c.frames.size());
    const std::string report = ReadText(dir.File("r.log"));
    EXPECT_NE(report.find("Output=" + out + "/" + c.output + "\r\nStatus=One or more pages false.\r\n"),
              std::string::npos)
        << report;
    if (c.frames.size() > 1) {
      EXPECT_NE(run.err.find("the pages written do not replace " + out + "/sample.tif (not every page was written); "
                             "they are kept as " + out + "/" + c.output + "."),
                std::string::npos)
          << Describe(run);
    }
  }
}

// A multipage TIFF whose name is taken by a folder: without -f the folder is passed over like any taken name;
// with -f the rename fails, and the pages are kept under a free name while the run says the PDF failed.
TEST(EndToEnd, AMultipageTiffThatCannotTakeItsNameKeepsItsPagesAndFails) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(platform::CreateFolder(dir.File("out")));
  ASSERT_TRUE(platform::CreateFolder(dir.File("out/sample.tif")));
  const std::string out = dir.File("out/");
  struct Case {
    bool overwrite;
    int status;
    const char* status_line;
  } cases[] = {{false, 0, "Status=Completed."}, {true, 1, "Status=One or more pages false."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overwrite);
    std::vector<std::string> args = Quick({"-i", Sample(), "-o", "out", "-t", "tif", "-m", "-l", "r.log"});
    if (c.overwrite) args.push_back("-f");
    std::remove(dir.File("r.log").c_str());
    const CliRun run = RunCli(args, dir.path());
    EXPECT_EQ(run.status, c.status) << Describe(run);
    EXPECT_EQ(FramesOfFiles(dir.File("out")),
              (std::vector<std::string>{"sample.tif unreadable", "sample_001.tif 3"}));
    EXPECT_TRUE(platform::IsFolder(out + "sample.tif"));
    EXPECT_NE(ReadText(dir.File("r.log")).find("Output=" + out + "sample_001.tif\r\n" + c.status_line + "\r\n"),
              std::string::npos)
        << ReadText(dir.File("r.log"));
    if (c.overwrite) {
      EXPECT_EQ(run.out.find("Completed."), std::string::npos) << Describe(run);
      EXPECT_NE(run.err.find("the pages written do not replace " + out + "sample.tif; they are kept as " + out +
                             "sample_001.tif, since it cannot be replaced: Is a directory\n"),
                std::string::npos)
          << Describe(run);
    }
    std::remove((out + "sample_001.tif").c_str());
  }
}

// With -f a page whose name a folder holds is kept under the next free name, as the pages of a multipage file
// are: the warning says where and why, the report gives it in an Output= line of its own, and the run exits 1.
TEST(EndToEnd, APageThatCannotTakeItsNameIsKeptUnderAFreeName) {
  testsupport::ScratchDir dir;
  const std::string out = dir.File("out/");
  ASSERT_TRUE(platform::CreateFolder(dir.File("out")));
  ASSERT_TRUE(platform::CreateFolder(out + "sample0001.png"));
  const CliRun run =
      RunCli(Quick({"-i", Sample(), "-o", "out", "-t", "png", "-e", "1-2", "-f", "-l", "r.log", "-a"}), dir.path());
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_NE(run.err.find(": page 1 is kept as " + out + "sample0001_001.png, since " + out +
                         "sample0001.png cannot be replaced: Is a directory\n"),
            std::string::npos)
      << Describe(run);
  EXPECT_EQ(FramesOfFiles(dir.File("out")),
            (std::vector<std::string>{"sample0001.png unreadable", "sample0001_001.png 1", "sample0002.png 1"}));
  const std::string report = ReadText(dir.File("r.log"));
  EXPECT_NE(report.find("Output=" + out + "sample0001 - sample0002.png\r\nOutput=" + out +
                        "sample0001_001.png\r\nStatus=One or more pages false.\r\n"),
            std::string::npos)
      << report;
}

// With -f a page whose name a page of the same run holds already (two x.pdf from two folders into one -o, two long
// names cut to one stem) takes the next free name instead of replacing it, as a page kept beside a name it cannot
// take does: a warning, an Output= line of its own in the report, and exit status 1. Running the same line again
// replaces the files of the first run, as -f always does, under the same names.
TEST(EndToEnd, ARunNeverReplacesAPageItWroteItself) {
  testsupport::ScratchDir dir;
  const std::string out = dir.File("out/");
  const std::string stem(247, 'n');
  const std::string shortened(243, 'n');
  // A file of the second PDF, the name it did not take, and how its warning starts after the PDF's path.
  struct Kept {
    std::string file;
    std::string taken;
    const char* what;
  };
  struct Case {
    const char* what;
    std::string first;   // the sample's pages
    std::string second;  // three small square pages
    std::vector<std::string> options;
    std::vector<std::string> files;  // under out/ afterwards, each with its frames
    std::vector<Kept> kept;
  };
  const Case cases[] = {
      {"two x.pdf", "a/x.pdf", "b/x.pdf", {"-t", "png"},
       {"x0001.png 1", "x0001_001.png 1", "x0002.png 1", "x0002_001.png 1", "x0003.png 1", "x0003_001.png 1"},
       {{"x0001_001.png", "x0001.png", ": page 1 is"},
        {"x0002_001.png", "x0002.png", ": page 2 is"},
        {"x0003_001.png", "x0003.png", ": page 3 is"}}},
      {"multipage files", "a/x.pdf", "b/x.pdf", {"-t", "tif", "-m"}, {"x.tif 3", "x_001.tif 3"},
       {{"x_001.tif", "x.tif", ": the pages are"}}},
      {"names cut to one stem", "a/" + stem + "x.pdf", "a/" + stem + "y.pdf", {"-t", "png", "-e", "1"},
       {shortened + "0001_001.png 1", stem + "0001.png 1"},
       {{shortened + "0001_001.png", stem + "0001.png", ": page 1 is"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.File("a"));
    std::filesystem::remove_all(dir.File("b"));
    std::filesystem::remove_all(out);
    for (const char* folder : {"a", "b"}) mkdir(dir.File(folder).c_str(), 0755);
    Copy(Sample(), dir.File(c.first));
    WritePagesPdf(dir.File(c.second), 3);
    std::vector<std::string> args = {"-i", c.first, "-i", c.second, "-o", "out", "-f", "-a", "-l", "r.log"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      std::remove(dir.File("r.log").c_str());
      const CliRun run = RunCli(Quick(args), dir.path());
      EXPECT_EQ(run.status, 1) << Describe(run);
      EXPECT_EQ(FramesOfFiles(out), c.files);
      const std::string report = ReadText(dir.File("r.log"));
      std::string keptLines;
      for (const Kept& kept : c.kept) {
        EXPECT_EQ(ImageSize(out + kept.file), "200x200") << kept.file;
        EXPECT_EQ(ImageSize(out + kept.taken), "420x595") << kept.taken;
        EXPECT_NE(run.err.find(dir.File(c.second) + kept.what + " kept as " + out + kept.file +
                               ", since this run has written " + out + kept.taken + " already.\n"),
                  std::string::npos)
            << Describe(run);
        keptLines += "Output=" + out + kept.file + "\r\n";
      }
      EXPECT_NE(report.find(keptLines + "Status=One or more pages false.\r\n"), std::string::npos) << report;
      EXPECT_NE(report.find("[0000]\r\nInput=" + dir.File(c.first)), std::string::npos) << report;
      ASSERT_NE(report.find("Status=Completed."), std::string::npos) << report;
      EXPECT_EQ(report.find("Status=Completed."), report.rfind("Status=Completed.")) << "the first PDF alone";
    }
  }
}

// Every page that cannot be written says why, in the system's words: a full disk, a name too long, a rename
// refused in a shared folder (then the page is kept under a free name), a folder the user may not write.
TEST(EndToEnd, AFailedPageSaysWhyInTheSystemsWords) {
  testsupport::ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  Copy(Sample(), dir.File("sample.pdf"));
  // An output folder whose path leaves no room for a page's name in the system's limit of a path.
  std::string deep = dir.File("long");
  while (deep.size() + 201 <= 4090) deep += "/" + std::string(200, 'd');
  if (deep.size() + 1 < 4090) deep += "/" + std::string(4090 - deep.size() - 1, 'd');
  const std::string disk = dir.File("disk");
  testsupport::ScopedTmpfs tmpfs(disk, "size=256k");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  ASSERT_TRUE(platform::CreateFolder(dir.File("shared")));
  ASSERT_EQ(chmod(dir.File("shared").c_str(), 01777), 0);
  ASSERT_TRUE(platform::CreateFolder(dir.File("closed")));
  ASSERT_EQ(chmod(dir.File("closed").c_str(), 0555), 0);
  Copy(Sample(), dir.File("closed/sample.pdf"));
  // Another user's page in the shared folder, which this user may not write.
  testsupport::WriteFileBytes(dir.File("shared/sample0001.bmp"), "theirs", 6);
  ASSERT_EQ(chown(dir.File("shared/sample0001.bmp").c_str(), 65533, 65533), 0);
  const bool otherUser = testsupport::HaveProgram("setpriv");
  const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  struct Case {
    const char* what;
    std::string pdf;
    std::string out;  // the -o folder, empty: the PDF's own
    std::string env;
    std::string message;
  };
  const Case cases[] = {
      {"full disk", dir.File("sample.pdf"), disk, "",
       "page 1 could not be written to " + disk + "/sample0001.bmp: No space left on device\n"},
      {"path too long", dir.File("sample.pdf"), deep, "",
       "page 1 could not be written to " + deep + "/sample0001.bmp: File name too long\n"},
      {"rename refused", dir.File("sample.pdf"), dir.File("shared"), asNobody,
       "page 1 is kept as " + dir.File("shared/sample0001_001.bmp") + ", since " + dir.File("shared/sample0001.bmp") +
           " cannot be replaced: Permission denied\n"},
      {"folder not writable", dir.File("closed/sample.pdf"), "", asNobody,
       "page 1 could not be written to " + dir.File("closed/sample0001.bmp") + ": Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.env.empty() && !otherUser) continue;
    std::vector<std::string> args = {"-i", c.pdf, "-t", "bmp", "-e", "1", "-f", "-l", "off", "-a"};
    if (!c.out.empty()) args.insert(args.end(), {"-o", c.out});
    // setpriv goes before the program: RunCli puts env in front of it.
    const CliRun run = RunCli(args, dir.path(), c.env.empty() ? "" : "-- " + c.env);
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << Describe(run);
  }
  EXPECT_EQ(ReadText(dir.File("shared/sample0001.bmp")), "theirs");
  EXPECT_TRUE(testsupport::RelativeFilesUnder(disk).empty()) << "no temporary file is left";
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.File("closed")), (std::vector<std::string>{"sample.pdf"}));
}

// -f as the in-place write did: a private page stays private and keeps its owner; in a shared sticky folder a
// page of another user that this user may write is written into, not refused.
TEST(EndToEnd, OverwriteKeepsAPagesModeAndOwner) {
  testsupport::ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  Copy(Sample(), dir.File("sample.pdf"));
  ASSERT_TRUE(platform::CreateFolder(dir.File("out")));
  ASSERT_EQ(chmod(dir.File("out").c_str(), 01777), 0);
  const std::vector<std::string> args = Quick({"-i", dir.File("sample.pdf"), "-o", "out", "-t", "png", "-e", "1-2",
                                               "-l", "off", "-a"});
  ASSERT_EQ(RunCli(args, dir.path()).status, 0);
  const std::string first = dir.File("out/sample0001.png");
  const std::string second = dir.File("out/sample0002.png");
  const std::vector<unsigned char> page = testsupport::ReadFileBytes(first);
  const std::vector<unsigned char> secondPage = testsupport::ReadFileBytes(second);
  testsupport::WriteFileBytes(first, "older", 5);
  testsupport::WriteFileBytes(second, "an older page, longer than the new one is not", 46);
  ASSERT_EQ(chown(first.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(first.c_str(), 0600), 0);
  ASSERT_EQ(chown(second.c_str(), 65533, 65533), 0);
  ASSERT_EQ(chmod(second.c_str(), 0666), 0);
  std::vector<std::string> overwrite = args;
  overwrite.push_back("-f");
  const CliRun run = RunCli(overwrite, dir.path());
  EXPECT_EQ(run.status, 0) << Describe(run);
  struct stat st = {};
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(testsupport::ReadFileBytes(first), page);
  if (!testsupport::HaveProgram("setpriv")) {
    GTEST_SKIP() << "setpriv (Debian's util-linux) is missing: the run as another user is not checked";
  }
  // As nobody: the rename over the other user's page is refused, and the page is written into it.
  const CliRun shared = RunCli(overwrite, dir.path(), "-- setpriv --reuid=65534 --regid=65534 --clear-groups");
  EXPECT_EQ(shared.status, 0) << Describe(shared);
  ASSERT_EQ(stat(second.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65533u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(testsupport::ReadFileBytes(second), secondPage);
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.File("out")),
            (std::vector<std::string>{"sample0001.png", "sample0002.png"}));
}

// A PDF named with 247 characters: its multipage TIFF's name fits, its temporary name would not, and the file is
// written all the same.
TEST(EndToEnd, AMultipageTiffOfAPdfNamedNearTheLimitIsWritten) {
  testsupport::ScratchDir dir;
  const std::string name(247, 'p');
  Copy(Sample(), dir.File(name + ".pdf"));
  const CliRun run = RunCli(Quick({"-i", dir.File(name + ".pdf"), "-o", "out", "-t", "tif", "-m", "-l", "off", "-a"}),
                            dir.path());
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(FramesOfFiles(dir.File("out")), (std::vector<std::string>{name + ".tif 3"}));
}

// -f replaces each page file whole, as a new user tries it: on a full disk the older files stay as they were,
// and page names that are links are replaced themselves: the file a link leads to, outside the output folder,
// is left alone, and a dangling link creates nothing.
TEST(EndToEnd, OverwriteNeverLosesAnOlderFileNorWritesThroughALink) {
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("precious"), "precious", 8);
  ASSERT_TRUE(platform::CreateFolder(dir.File("links")));
  ASSERT_EQ(symlink(dir.File("precious").c_str(), dir.File("links/sample0001.png").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("links/sample0002.png").c_str()), 0);
  const CliRun linked = RunCli(Quick({"-i", Sample(), "-o", "links", "-t", "png", "-e", "1-2", "-f", "-l", "off"}),
                               dir.path());
  EXPECT_EQ(linked.status, 0) << Describe(linked);
  EXPECT_EQ(ReadText(dir.File("precious")), "precious");
  EXPECT_FALSE(Exists(dir.File("nowhere")));
  EXPECT_EQ(FramesOfFiles(dir.File("links")), (std::vector<std::string>{"sample0001.png 1", "sample0002.png 1"}));

  const std::string out = dir.File("disk");
  testsupport::ScopedTmpfs disk(out, "size=3m");  // three BMP pages of 750 kB fit
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  for (const char* type : {"png", "jpg", "gif", "tif", "bmp"}) {
    SCOPED_TRACE(type);
    const CliRun first = RunCli(Quick({"-i", Sample(), "-o", out, "-t", type, "-l", "off"}), dir.path());
    ASSERT_EQ(first.status, 0) << Describe(first);
    const std::vector<std::string> files = testsupport::RelativeFilesUnder(out);
    ASSERT_EQ(files.size(), 3u);
    std::vector<std::vector<unsigned char>> older;
    for (const std::string& file : files) older.push_back(testsupport::ReadFileBytes(out + "/" + file));
    testsupport::RunCommand("dd if=/dev/zero of=" + ShellQuote(out + "/filler") + " bs=4k 2>/dev/null");
    const CliRun run = RunCli({"-i", Sample(), "-o", out, "-t", type, "-f", "-l", "off", "-a"}, dir.path());
    EXPECT_EQ(run.status, 1) << Describe(run);
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(testsupport::ReadFileBytes(out + "/" + files[i]), older[i]) << files[i];
    }
    std::vector<std::string> after = files;
    after.insert(after.begin(), "filler");
    EXPECT_EQ(testsupport::RelativeFilesUnder(out), after);
    testsupport::RunCommand("rm -f " + ShellQuote(out) + "/*");
  }
}

// Whole-page fills and strokes, slow to draw on a 600-point page.
std::string SlowContent(int operations) {
  std::string slow = "0 0 1 rg";
  for (int i = 0; i < operations; ++i) slow += i % 2 ? " 0 0 600 600 re f" : " 0 0 600 600 re S";
  return slow;
}

void WritePdf(const std::string& path, const std::string& pdf) {
  testsupport::WriteFileBytes(path, pdf.data(), pdf.size());
}

// Three pages, the second slow to draw (hundreds of fills of the whole page), the others quick.
void WriteSlowMiddlePagePdf(const std::string& path) {
  WritePdf(path, generatedpages::SquarePagesPdf(
                     {{50, "0 0 0 rg 10 10 20 20 re f"}, {600, SlowContent(400)}, {50, "1 0 0 rg 10 10 20 20 re f"}}));
}

// Starts the program with the end signals' default actions, as from a terminal, its standard output and error
// going to the file messages.
pid_t SpawnFromTerminal(std::vector<std::string> args, const std::string& messages) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, s);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0].c_str(), &files, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// A run ended by SIGTERM, SIGINT or SIGHUP while a page is drawn ends after that page: no empty file stays under
// a claimed name and no temporary file beside it, an older file stays whole, the report is written, and the
// program exits with 128 and the signal's number.
TEST(EndToEnd, ARunEndedBySignalLeavesNoEmptyOrTemporaryFile) {
  testsupport::ScratchDir dir;
  WriteSlowMiddlePagePdf(dir.File("slow.pdf"));
  struct Case {
    int signal;
    std::vector<std::string> options;
    const char* drawing;  // there once the slow page is being drawn
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {SIGTERM, {"-t", "png"}, "slow0002.png", {"slow0001.png", "slow0002.png"}},
      {SIGINT, {"-t", "tif", "-m"}, "slow.tif.part", {"slow.tif"}},
      {SIGHUP, {"-t", "tif", "-m", "-f"}, "slow.tif.part", {"slow.tif", "slow_001.tif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    const std::string out = dir.File("out" + std::to_string(c.signal));
    ASSERT_TRUE(platform::CreateFolder(out));
    if (c.files.size() == 2 && c.files[1] == "slow_001.tif") testsupport::WriteFileBytes(out + "/slow.tif", "older", 5);
    std::vector<std::string> args = {ProgramBesideTests(), "-i", dir.File("slow.pdf"), "-o", out, "-l",
                                     dir.File("r" + std::to_string(c.signal) + ".log"), "-a"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string messages = dir.File("messages");
    const pid_t pid = SpawnFromTerminal(args, messages);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 600 && !Exists(out + "/" + c.drawing); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << ReadText(messages);
    EXPECT_NE(ReadText(messages).find("Ended by signal " + std::to_string(c.signal)), std::string::npos)
        << ReadText(messages);
    EXPECT_EQ(testsupport::RelativeFilesUnder(out), c.files);
    for (const std::string& file : c.files) {
      EXPECT_GT(testsupport::ReadFileBytes(out + "/" + file).size(), 0u) << file;
    }
    if (c.signal == SIGHUP) {
      EXPECT_EQ(ReadText(out + "/slow.tif"), "older");
    }
    const std::string report = ReadText(dir.File("r" + std::to_string(c.signal) + ".log"));
    EXPECT_NE(report.find("Status=One or more pages false.\r\n"), std::string::npos) << report;
  }
}

// A second end signal soon after the first (Ctrl-C pressed twice; TERM, then TERM 20 ms later) ends the run at
// once, without waiting for the page being drawn: nothing of it stays behind, neither an empty file under a
// claimed name nor a temporary file beside one, for single pages and for a multipage file alike. The moment of
// the first signal moves a little from run to run.
TEST(EndToEnd, ASecondEndSignalLeavesNoEmptyOrTemporaryFile) {
  testsupport::ScratchDir dir;
  WritePdf(dir.File("many.pdf"), generatedpages::SquarePagesPdf(
                                     std::vector<std::pair<int, std::string>>(12, {600, SlowContent(40)})));
  const std::vector<std::vector<std::string>> optionSets = {{"-t", "png"}, {"-t", "tif", "-m"}};
  int run = 0;
  for (const std::vector<std::string>& options : optionSets) {
    int endedAtOnceRuns = 0;
    for (int i = 0; i < 5; ++i, ++run) {
      const int signal = run % 2 ? SIGINT : SIGTERM;
      SCOPED_TRACE(options[1] + " run " + std::to_string(i) + ", signal " + std::to_string(signal));
      const std::string out = dir.File("out" + std::to_string(run));
      ASSERT_TRUE(platform::CreateFolder(out));
      std::vector<std::string> args = {ProgramBesideTests(), "-i", dir.File("many.pdf"), "-o", out, "-l", "off", "-a"};
      args.insert(args.end(), options.begin(), options.end());
      const std::string messages = dir.File("messages");
      const pid_t pid = SpawnFromTerminal(args, messages);
      ASSERT_GT(pid, 0);
      // The run is under way once its first name is claimed.
      for (int wait = 0; wait < 3000 && testsupport::RelativeFilesUnder(out).empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + 97 * i));
      kill(pid, signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(pid, signal);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      // Ended at once by the second signal; or, when the signals came too late, by the first after its page, or
      // not at all on a machine quick enough to finish first.
      const bool endedAtOnce = WIFSIGNALED(status) && WTERMSIG(status) == signal;
      endedAtOnceRuns += endedAtOnce ? 1 : 0;
      const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      EXPECT_TRUE(endedAtOnce || exitStatus == 128 + signal || exitStatus == 0) << status << " " << ReadText(messages);
      for (const std::string& file : testsupport::RelativeFilesUnder(out)) {
        EXPECT_EQ(file.find(".part"), std::string::npos) << file;
        EXPECT_GT(testsupport::ReadFileBytes(out + "/" + file).size(), 0u) << file;
      }
    }
    EXPECT_GT(endedAtOnceRuns, 0) << options[1] << ": no run was still drawing at the second signal";
  }
}

// A file that has the name a multipage TIFF is written under until it is finished belongs to someone else: it is
// left as it is, and the TIFF is still written whole under its own name.
TEST(EndToEnd, MultipageTiffLeavesAForeignPartFileAlone) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(platform::CreateFolder(dir.File("out")));
  testsupport::WriteFileBytes(dir.File("out/sample.tif.part"), "someone's data", 14);
  const CliRun run = RunCli(Quick({"-i", Sample(), "-o", "out", "-t", "tif", "-m", "-l", "off"}), dir.path());
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(ReadText(dir.File("out/sample.tif.part")), "someone's data");
  EXPECT_EQ(FramesOfFiles(dir.File("out")), (std::vector<std::string>{"sample.tif 3", "sample.tif.part unreadable"}));
}

// A page is refused before it is drawn only when its bitmap would pass 2 GB or its output format cannot hold
// it, and the message names the bound. A page 32768 pixels wide is converted to PNG, not to WMF.
TEST(EndToEnd, PageTooLargeIsRefusedWithAMessageThatSaysSo) {
  testsupport::ScratchDir dir;
  auto onePage = [&](const std::string& name, const std::string& box) {
    const std::string content = "0 0 1 rg 0 0 14400 14400 re f";
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                            "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                            "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Contents 4 0 R >>\nendobj\n"
                            "4 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                            "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    testsupport::WriteFileBytes(dir.File(name), pdf.data(), pdf.size());
  };
  onePage("huge.pdf", "0 0 14400 14400");
  onePage("wide.pdf", "0 0 7864.32 72");
  struct Case {
    const char* pdf;
    const char* type;
    const char* dpi;
    const char* output;
    const char* why;  // null: converted
  } cases[] = {
      {"huge.pdf", "png", "600", "out/huge0001.png", "(a page bitmap holds at most 2 GB)"},
      {"wide.pdf", "png", "300", "out/wide0001.png", nullptr},
      {"wide.pdf", "wmf", "300", "out/wide0001.wmf", "(WMF holds at most 32767 pixels on a side and a page bitmap "
                                                      "at most 2 GB)"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli({"-i", dir.File(c.pdf), "-o", "out", "-t", c.type, "-x", c.dpi, "-y", c.dpi, "-l", "off"},
                              dir.path());
    EXPECT_EQ(run.status, c.why ? 1 : 0) << c.output << Describe(run);
    EXPECT_EQ(Exists(dir.File(c.output)), !c.why) << c.output << Describe(run);
    if (!c.why) {
      EXPECT_EQ(ImageSize(dir.File(c.output)), "32768x300");
      continue;
    }
    EXPECT_NE((run.out + run.err).find("page 1 is too large to convert at this resolution and zoom " +
                                       std::string(c.why) + "; it was not rendered."),
              std::string::npos)
        << Describe(run);
  }
}

TEST(EndToEnd, ABoundThatStopsDrawingIsToldAsTheProgramsOwnMessage) {
  // Pattern cells a millionth of a point apart: the page's pattern fills are left undrawn, which the run says
  // once, naming the file and page; the page is still written and the run completes as before.
  testsupport::ScratchDir dir;
  const std::string cell = "0 0 1 1 re f";
  const std::string content = "/Pattern cs /P scn 0 0 200 200 re f";
  const std::string pdf =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
      "/Resources << /Pattern << /P 5 0 R >> >> >>\nendobj\n"
      "4 0 obj\n<< /Length " +
      std::to_string(content.size()) + " >>\nstream\n" + content +
      "\nendstream\nendobj\n"
      "5 0 obj\n<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.000001 0.000001] "
      "/XStep 0.000001 /YStep 0.000001 /Resources << >> /Length " +
      std::to_string(cell.size()) + " >>\nstream\n" + cell + "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  testsupport::WriteFileBytes(dir.File("fine.pdf"), pdf.data(), pdf.size());
  const CliRun run = RunCli({"-i", dir.File("fine.pdf"), "-o", "out", "-t", "png", "-l", "off"}, dir.path());
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(run.out, "Vellumor Command Line: Completed.\n");
  EXPECT_EQ(run.err, "Vellumor Command Line: " + dir.File("fine.pdf") +
                         ": page 1: pattern fills left undrawn: they need more work than one page may spend on "
                         "patterns.\n");
  EXPECT_TRUE(Exists(dir.File("out/fine0001.png")));
}

// A well-formed PDF whose page tree is empty.
void WriteDocumentWithoutPages(const std::string& path) {
  const char* objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < 2; ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 3\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  testsupport::WriteFileBytes(path, pdf.data(), pdf.size());
}

// A file cut after its page-tree root, and the same root closed but without Kids: no page to convert, as outside
// renderers agree, rather than a blank page reported as done.
TEST(EndToEnd, PageTreeRootWithoutKidsHasNoPages) {
  testsupport::ScratchDir dir;
  const std::string head = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages";
  const std::string files[][2] = {{"cut.pdf", head}, {"closed.pdf", head + " /Count 1 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n"}};
  for (const auto& [name, pdf] : files) {
    testsupport::WriteFileBytes(dir.File(name), pdf.data(), pdf.size());
    const CliRun run = RunCli(Quick({"-i", name, "-o", "out", "-t", "png", "-l", "off"}), dir.path());
    EXPECT_EQ(run.status, 1) << name << "\n" << Describe(run);
    EXPECT_NE(run.err.find(dir.File(name) + " has no pages."), std::string::npos) << name << "\n" << Describe(run);
    EXPECT_EQ(run.err.find("Completed."), std::string::npos) << name << "\n" << Describe(run);
  }
  EXPECT_FALSE(Exists(dir.File("out/cut0001.png")));
  EXPECT_FALSE(Exists(dir.File("out/closed0001.png")));
}

class MixedInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    Copy(Sample(), dir_.File("good.pdf"));
    const std::string damaged = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >> endobj\ntrailer << >>\n";
    testsupport::WriteFileBytes(dir_.File("damaged.pdf"), damaged.data(), damaged.size());
    WriteDocumentWithoutPages(dir_.File("empty.pdf"));
    haveEncrypted_ = testsupport::HaveProgram("qpdf") &&
                     testsupport::RunCommand("qpdf --encrypt usr own 128 --use-aes=y -- " + ShellQuote(Sample()) +
                                             " " + ShellQuote(dir_.File("locked.pdf")) + " 2>&1") == 0;
  }

  testsupport::ScratchDir dir_;
  bool haveEncrypted_ = false;
};

TEST_F(MixedInputs, ReportHasExactlyItsLinesForGoodDamagedEmptyAndEncryptedFiles) {
  if (!haveEncrypted_) GTEST_FAIL() << "qpdf is needed to encrypt the sample";
  const CliRun run = RunCli(Quick({"-i", "good.pdf", "-i", "damaged.pdf", "-i", "empty.pdf", "-i", "locked.pdf", "-o",
                                   "out", "-t", "png", "-l", "logs/report.log"}),
                            dir_.path());
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Vellumor Command Line: " + dir_.File("damaged.pdf") + " is damaged or not a PDF."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Vellumor Command Line: " + dir_.File("locked.pdf") + " is encrypted"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Vellumor Command Line: " + dir_.File("empty.pdf") + " has no pages."), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Vellumor Command Line: One or more files false.\n"), std::string::npos) << run.err;

  // The PDF without pages gets no status line, and the batch goes on after it.
  const std::string expected = "[vellumor]\r\nCount=4\r\n"
                               "[0000]\r\nInput=" + dir_.File("good.pdf") + "\r\n"
                               "Output=" + dir_.File("out/good0001 - good0003.png") + "\r\n"
                               "Status=Completed.\r\n"
                               "[0001]\r\nInput=" + dir_.File("damaged.pdf") + "\r\n"
                               "Status=False, damaged or restricted.\r\n"
                               "[0002]\r\nInput=" + dir_.File("empty.pdf") + "\r\n"
                               "[0003]\r\nInput=" + dir_.File("locked.pdf") + "\r\n"
                               "Status=False, damaged or restricted.\r\n";
  EXPECT_EQ(ReadText(dir_.File("logs/report.log")), expected);

  // Either password in either option opens the encrypted file; a later run appends its own section.
  for (const std::vector<std::string>& passwords :
       {std::vector<std::string>{"-u", "own"}, {"-n", "own"}, {"-u", "usr", "-n", "wrong"}, {"-u", "wrong", "-n", "usr"}}) {
    std::vector<std::string> args = Quick({"-i", "locked.pdf", "-o", "unlocked", "-t", "png", "-e", "1", "-f",
                                           "-l", "logs/report.log"});
    args.insert(args.end(), passwords.begin(), passwords.end());
    const CliRun opened = RunCli(args, dir_.path());
    EXPECT_EQ(opened.status, 0) << passwords[1] << "\n" << Describe(opened);
  }
  EXPECT_EQ(ImageSize(dir_.File("unlocked/locked0001.png")), "420x595");
  const std::string report = ReadText(dir_.File("logs/report.log"));
  const std::string section = "[vellumor]\r\nCount=1\r\n[0000]\r\nInput=" + dir_.File("locked.pdf") + "\r\nOutput=" +
                              dir_.File("unlocked/locked0001.png") + "\r\nStatus=Completed.\r\n";
  EXPECT_EQ(report.substr(expected.size()), section + section + section + section);
}

TEST_F(MixedInputs, EveryFileFailingSaysFalse) {
  Copy(dir_.File("damaged.pdf"), dir_.File("damaged2.pdf"));
  const CliRun run = RunCli(Quick({"-i", "damaged.pdf", "-i", "damaged2.pdf", "-l", "off"}), dir_.path());
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_NE(run.err.find("Vellumor Command Line: False.\n"), std::string::npos) << run.err;
  // -a leaves the final message out, but not the reasons.
  const CliRun quiet = RunCli(Quick({"-i", "damaged.pdf", "-l", "off", "-a"}), dir_.path());
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err.find("False."), std::string::npos) << quiet.err;
  EXPECT_NE(quiet.err.find("damaged or not a PDF"), std::string::npos) << quiet.err;
}

TEST(EndToEnd, UserMistakesGiveAClearMessageAndTheRightStatus) {
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("file"), "x", 1);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // expected on standard error
  };
  const Case cases[] = {
      {{"-i", Sample(), "-k", "-t", "png"}, 2, "Unknown option \"-k\"."},
      {{"-i", Sample(), "-tpng"}, 2, "put a space between -t and its value"},
      {{"-i", Sample(), "-t", "pgn"}, 2, "Unknown output format \"pgn\"."},
      {{Sample()}, 2, "is not an option (give input files and folders with -i)"},
      {{"-i", Sample(), "\"x y\""}, 2, ": \"\"x y\"\" is not an option (give input files and folders with -i).\n"
                                         "Vellumor Command Line: Nothing was converted"},
      {{"-i", Sample(), "-e", "1-x"}, 2, "Page selection \"1-x\""},
      {{"-i", Sample(), "-t", "psd"}, 2, "outside conversion library"},
      {{"-o", "out"}, 2, "No input: name PDF files or folders with -i."},
      {{"-i", "missing.pdf"}, 2, "Input not found: " + dir.File("missing.pdf")},
      {{"-i", "missing.pdf", "-i", Sample(), "-o", "out", "-e", "1"}, 1, "One or more files false."},
      {{"-i", dir.path()}, 2, "No PDF file to convert."},
      {{"-i", Sample(), "-o", dir.File("file/sub")}, 2, "Invalid output path. " + dir.File("file/sub/")},
      {{"-i", Sample(), "-o", "file"}, 2, "Invalid output path."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("-l");
    args.push_back(dir.File("report.log"));
    const CliRun run = RunCli(args, dir.path());
    EXPECT_EQ(run.status, c.status) << c.args[0] << "\n" << Describe(run);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << Describe(run);
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
  }
  // Only the run that converted something wrote a report.
  const std::string report = ReadText(dir.File("report.log"));
  EXPECT_EQ(report.find("[vellumor]"), report.rfind("[vellumor]"));
  EXPECT_NE(report.find("Count=1\r\n"), std::string::npos);
}

TEST(EndToEnd, EmptyLineAndHelpPrintTheUsage) {
  testsupport::ScratchDir dir;
  const CliRun empty = RunCli({}, dir.path());
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.out.rfind("Usage: vellumorcmd", 0), 0u) << empty.out;
  // A line of spaces is an empty line, however the shell split it.
  for (const std::vector<std::string>& blank : {std::vector<std::string>{"   "}, std::vector<std::string>{"", " "}}) {
    const CliRun run = RunCli(blank, dir.path());
    EXPECT_EQ(run.status, empty.status);
    EXPECT_EQ(run.out, empty.out);
    EXPECT_EQ(run.err, empty.err);
  }
  const CliRun help = RunCli({"-?"}, dir.path());
  EXPECT_EQ(help.status, 0) << Describe(help);
  EXPECT_EQ(help.out, empty.out);
  EXPECT_EQ(help.err, "");
  // Help with work to do: the work is still done.
  const CliRun both = RunCli(Quick({"-?", "-i", Sample(), "-o", "out", "-e", "1", "-l", "off"}), dir.path());
  EXPECT_EQ(both.status, 0);
  EXPECT_TRUE(Exists(dir.File("out/sample0001.jpg")));
}

TEST(EndToEnd, HelpPageAndOutputFolderOpenOnlyOnADesktop) {
  testsupport::ScratchDir dir;
  // A stand-in opener that notes what it was asked to open and then holds on until the test releases it, which
  // happens only after the program has returned: a program that waited for it (or kept its output open) would
  // only return once the opener gave up, and the opener notes that.
  mkdir(dir.File("bin").c_str(), 0777);
  const std::string opener = "#!/bin/sh\necho \"$1\" >> " + ShellQuote(dir.File("opened")) +
                             "\ni=0\nwhile [ ! -e " + ShellQuote(dir.File("released")) +
                             " ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n[ -e " +
                             ShellQuote(dir.File("released")) + " ] || echo \"waited for $1\" >> " +
                             ShellQuote(dir.File("opened")) + "\necho x >> " + ShellQuote(dir.File("finished")) + "\n";
  testsupport::WriteFileBytes(dir.File("bin/xdg-open"), opener.data(), opener.size());
  chmod(dir.File("bin/xdg-open").c_str(), 0755);
  const std::string path = "PATH=" + ShellQuote(dir.File("bin") + ":" + std::string(getenv("PATH")));

  const CliRun headless = RunCli(Quick({"-?", "-i", Sample(), "-o", "out", "-e", "1", "-v", "-l", "off"}), dir.path(), path);
  EXPECT_EQ(headless.status, 0) << Describe(headless);
  EXPECT_NE(headless.out.find("Vellumor Command Line: Output folder: " + dir.File("out/")), std::string::npos)
      << headless.out;
  EXPECT_FALSE(Exists(dir.File("opened")));

  const CliRun desktop = RunCli(Quick({"-?", "-i", Sample(), "-o", "out", "-e", "1", "-v", "-l", "off"}), dir.path(),
                             path + " DISPLAY=:99");
  EXPECT_EQ(desktop.status, 0) << Describe(desktop);
  EXPECT_EQ(desktop.out.find("Output folder:"), std::string::npos);
  // Release the detached openers and let both finish; the bound only keeps a broken run from hanging.
  testsupport::WriteFileBytes(dir.File("released"), "x", 1);
  for (int i = 0; i < 3000 && ReadText(dir.File("finished")).size() < 4; ++i) usleep(20000);
  const std::string opened = ReadText(dir.File("opened"));
  EXPECT_EQ(ReadText(dir.File("finished")), "x\nx\n");
  EXPECT_NE(opened.find(platform::FolderOf(ProgramBesideTests()) + "help.html\n"), std::string::npos) << opened;
  EXPECT_NE(opened.find(dir.File("out/") + "\n"), std::string::npos) << opened;
  EXPECT_EQ(opened.find("waited for"), std::string::npos) << opened;
}

TEST(EndToEnd, DatedReportGoesBesideTheProgram) {
  testsupport::ScratchDir dir;
  // A copy of the program in a folder of its own, so the dated file lands there and not among the build's.
  mkdir(dir.File("bin").c_str(), 0777);
  const std::string program = dir.File("bin/vellumorcmd");
  Copy(ProgramBesideTests(), program);
  chmod(program.c_str(), 0755);
  const platform::LocalTime before = platform::CurrentLocalTime();
  const CliRun run = RunCli(Quick({"-i", Sample(), "-o", "out", "-e", "1"}), dir.path(), "", program);
  const platform::LocalTime after = platform::CurrentLocalTime();
  ASSERT_EQ(run.status, 0) << Describe(run);
  // The run may cross midnight: its file is named after the day it began or the day it ended.
  std::string report;
  for (const platform::LocalTime& day : {before, after}) {
    char name[32];
    std::snprintf(name, sizeof name, "bin/%d_%02d_%02d.log", day.year, day.month, day.day);
    if (Exists(dir.File(name))) report = ReadText(dir.File(name));
  }
  EXPECT_EQ(report, "[vellumor]\r\nCount=1\r\n[0000]\r\nInput=" + Sample() + "\r\nOutput=" + dir.File("out/sample0001.jpg") +
                        "\r\nStatus=Completed.\r\n");
}

// In a sticky folder everyone may write (as /tmp), the report's link given with -l is followed only when it is the
// runner's or the folder owner's, as the system's own guard has it whether or not the machine has that guard on:
// another user's link, dangling or leading to root's notes, makes nothing and adds to nothing; the warning says
// why, and the run goes on (its page written, exit status 0). The links are made by their owners.
TEST(EndToEnd, TheReportFollowsALinkInASharedFolderOnlyWhenItsOwnerMayLeadIt) {
  if (!testsupport::HaveProgram("setpriv")) GTEST_SKIP() << "setpriv (util-linux) is missing";
  constexpr uid_t kNobody = 65534;
  constexpr uid_t kFolderOwner = 2001;
  const auto as = [](uid_t user) {
    const std::string id = std::to_string(user);
    return user == 0 ? std::string() : "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups ";
  };
  struct Case {
    const char* what;
    uid_t linkOwner;
    uid_t runner;
    uid_t folderOwner;
    bool existing;  // the link leads to root's notes, else nowhere yet
    bool followed;
  } cases[] = {
      {"another user's dangling link", kNobody, 0, 0, false, false},
      {"another user's link to root's notes", kNobody, 0, 0, true, false},
      {"the runner's own link", kNobody, kNobody, 0, false, true},
      {"the folder owner's link", kFolderOwner, 0, kFolderOwner, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string shared = dir.File("shared");
    const std::string targets = dir.File("targets");
    for (const std::string& folder : {shared, targets, dir.File("out")}) ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(targets.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.File("out").c_str(), 0777), 0);
    const std::string target = targets + "/notes.log";
    if (c.existing) {
      testsupport::WriteFileBytes(target, "root's notes\n", 13);
      ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    }
    const std::string link = shared + "/report.log";
    ASSERT_EQ(testsupport::RunCommand(as(c.linkOwner) + "ln -s " + ShellQuote(target) + " " + ShellQuote(link)), 0);
    Copy(Sample(), dir.File("sample.pdf"));
    ASSERT_EQ(chmod(dir.File("sample.pdf").c_str(), 0644), 0);
    const std::vector<std::string> args = {"-i", dir.File("sample.pdf"), "-o", "out", "-e", "1", "-a", "-l", link};
    const CliRun run = RunCli(Quick(args), dir.path(), as(c.runner));
    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(ImageSize(dir.File("out/sample0001.jpg")), "420x595");
    struct stat st = {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string notes = c.existing ? "root's notes\n" : "";
    if (c.followed) {
      EXPECT_EQ(ReadText(target).substr(0, notes.size() + 12), notes + "[vellumor]\r\n") << Describe(run);
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(Exists(target), c.existing);
      if (c.existing) {
        EXPECT_EQ(ReadText(target), notes);
      }
      EXPECT_NE(run.err.find("The report file " + link + " could not be written (a link that another user made in a "
                             "shared folder is not followed: Permission denied)."),
                std::string::npos)
          << Describe(run);
    }
  }
}

TEST(EndToEnd, NamesWithSpacesAndDotsSurviveTheCommandLine) {
  testsupport::ScratchDir dir;
  mkdir(dir.File("my pdfs").c_str(), 0777);
  Copy(Sample(), dir.File("my pdfs/annual report v1.2.pdf"));
  const CliRun run = RunCli(Quick({"-i", dir.File("my pdfs/annual report v1.2.pdf"), "-o", dir.File("out put"), "-t",
                                "bmp", "-e", "odd", "-l", "off"}),
                         dir.path());
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(ImageSize(dir.File("out put/annual report v1.20001.bmp")), "420x595");
  EXPECT_EQ(ImageSize(dir.File("out put/annual report v1.20002.bmp")), "420x595");
}

}  // namespace
