// What -f and the free names do to the files already in an output folder, as users on a shared machine meet them:
// vellumorcmd (beside this test program) run as root or as other users (setpriv) over pages of other users and
// groups, pages with access lists, attributes and labels, hard links, a disk that cannot reserve room, and names
// near the system's limit. Files are read back by Pillow.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/SmallExt2Disk.h"
#include "support/TestSupport.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kSomeoneElse = 65533;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

std::string Text(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

struct Outcome {
  int status = -1;
  std::string err;
};

// One run of the program in folder on the sample's first pages at 72 dpi, with its report in folder/reports; as
// the user runner (with the group of that number alone) unless it is root.
Outcome ConvertAs(const std::string& folder, const std::string& pdf, std::vector<std::string> args, uid_t runner) {
  const std::string program = platform::FolderOf(platform::ModulePath()) + "vellumorcmd";
  std::string command = "cd ";
  command += Quoted(folder);
  command += " && env -u DISPLAY -u WAYLAND_DISPLAY ";
  if (runner != 0) {
    const std::string id = std::to_string(runner);
    command += "setpriv --reuid=";
    command += id;
    command += " --regid=";
    command += id;
    command += " --clear-groups ";
  }
  command += Quoted(program);
  for (const char* extra : {"-x", "72", "-y", "72", "-a", "-o", "out", "-l"}) args.emplace_back(extra);
  args.push_back(folder + "/reports/report.log");
  args.insert(args.begin(), {"-i", pdf});
  for (const std::string& arg : args) {
    command += ' ';
    command += Quoted(arg);
  }
  const std::string errFile = folder + "/.stderr";
  Outcome outcome;
  outcome.status = testsupport::RunCommand(command + " >/dev/null 2>" + Quoted(errFile));
  outcome.err = Text(errFile);
  std::remove(errFile.c_str());
  return outcome;
}

// As ConvertAs, as root or as nobody.
Outcome Convert(const std::string& folder, const std::string& pdf, std::vector<std::string> args, bool asNobody) {
  return ConvertAs(folder, pdf, std::move(args), asNobody ? kNobody : 0);
}

// The number of pages Pillow reads from the file, or -1 when it cannot read it.
int Frames(const std::string& path) {
  std::string out;
  testsupport::RunCommand(
      "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "for k in range(getattr(im, 'n_frames', 1)): im.seek(k); im.load()\n"
      "print(getattr(im, 'n_frames', 1))\" " +
          Quoted(path) + " 2>/dev/null",
      &out);
  return out.empty() ? -1 : std::stoi(out);
}

// A scratch folder nobody may enter and write in: the sample as sample.pdf, out/ (with the mode given), reports/.
struct SharedFolder {
  explicit SharedFolder(mode_t outMode) {
    EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::vector<unsigned char> pdf =
        testsupport::ReadFileBytes(testsupport::SourceDir() + "/examples/sample.pdf");
    testsupport::WriteFileBytes(Pdf(), pdf.data(), pdf.size());
    for (const char* folder : {"out", "reports"}) EXPECT_TRUE(platform::CreateFolder(dir.File(folder)));
    EXPECT_EQ(chmod(dir.File("out").c_str(), outMode), 0);
    EXPECT_EQ(chmod(dir.File("reports").c_str(), 0777), 0);
  }
  std::string Pdf() const { return dir.File("sample.pdf"); }
  std::string Out(const std::string& name) const { return dir.File("out/" + name); }
  std::vector<std::string> OutFiles() const { return testsupport::RelativeFilesUnder(dir.File("out")); }
  std::string Report() const { return Text(dir.File("reports/report.log")); }
  testsupport::ScratchDir dir;
};

bool CanRunAsNobody() { return testsupport::HaveProgram("setpriv"); }

// Run as nobody in a folder everyone may write, -f does not replace root's pages, which nobody could not have
// written in place: the page (or the multipage file) is kept under the next free name, with the warning, the
// report's Output= line and exit status 1 that a folder at the name gets; root's files stay root's and as they were.
// So it is for another user's named pipe, device or socket at the name, which is never opened to write the page
// into it, and which the rename would replace in a folder without the sticky bit: the warning says it is not a
// regular file, and gives why it stays (nobody may not write it; or it is not nobody's, though anybody may open it).
TEST(ReplacedFiles, OverwriteKeepsAFileTheUserMayNotWriteAndWritesTheNextFreeName) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "setpriv (util-linux) is missing: nothing can run as another user";
  using testsupport::SpecialFile;
  const std::vector<std::string> page = {"-t", "png", "-e", "1"};
  const std::vector<std::string> multipage = {"-t", "tif", "-m", "-e", "1-2"};
  const char* const pageWarning = "page 1 is kept as ";
  const char* const multipageWarning = "the pages written do not replace ";
  const char* const mayNotWrite = "cannot be replaced: not a regular file (Permission denied)\n";
  struct Case {
    const char* what;
    bool multipage;
    bool special;
    SpecialFile kind;
    mode_t folderMode;
    mode_t mode;
    const char* reason;
  } cases[] = {
      {"root's page", false, false, SpecialFile::kPipe, 0777, 0644, "cannot be replaced: Permission denied\n"},
      {"root's multipage file", true, false, SpecialFile::kPipe, 0777, 0644, "cannot be replaced: Permission denied\n"},
      {"a pipe anybody may open, in a sticky folder", false, true, SpecialFile::kPipe, 01777, 0666,
       "cannot be replaced: not a regular file (Operation not permitted)\n"},
      {"a pipe anybody may open, in a sticky folder, multipage", true, true, SpecialFile::kPipe, 01777, 0666,
       "cannot be replaced: not a regular file (Operation not permitted)\n"},
      {"a pipe", false, true, SpecialFile::kPipe, 0777, 0644, mayNotWrite},
      {"a pipe, multipage", true, true, SpecialFile::kPipe, 0777, 0644, mayNotWrite},
      {"a device", false, true, SpecialFile::kDevice, 0777, 0644, mayNotWrite},
      {"a device, multipage", true, true, SpecialFile::kDevice, 0777, 0644, mayNotWrite},
      {"a socket", false, true, SpecialFile::kSocket, 0777, 0644, mayNotWrite},
      {"a socket, multipage", true, true, SpecialFile::kSocket, 0777, 0644, mayNotWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.multipage ? "sample.tif" : "sample0001.png";
    const std::string kept = c.multipage ? "sample_001.tif" : "sample0001_001.png";
    SharedFolder folder(c.folderMode);
    const std::string there = folder.Out(name);
    if (c.special) {
      if (!testsupport::MakeSpecialFile(there, c.kind, kSomeoneElse, c.mode)) {
        ASSERT_EQ(c.kind, SpecialFile::kDevice);
        continue;  // no device can be made here
      }
    } else {
      testsupport::WriteFileBytes(there, "root's", 6);
      ASSERT_EQ(chmod(there.c_str(), c.mode), 0);
    }
    std::vector<std::string> args = c.multipage ? multipage : page;
    args.push_back("-f");
    const Outcome run = Convert(folder.dir.path(), folder.Pdf(), args, true);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.multipage ? multipageWarning : pageWarning), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(kept + ", since "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_NE(folder.Report().find("Output=" + folder.Out(kept) + "\r\n"), std::string::npos) << folder.Report();
    struct stat st = {};
    ASSERT_EQ(lstat(there.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.special ? kSomeoneElse : 0u);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (c.special) {
      EXPECT_FALSE(S_ISREG(st.st_mode));
      EXPECT_EQ(folder.OutFiles(), (std::vector<std::string>{kept}));  // regular files only
    } else {
      EXPECT_EQ(Text(there), "root's");
      EXPECT_EQ(folder.OutFiles(), (std::vector<std::string>{name, kept}));
    }
    EXPECT_EQ(Frames(folder.Out(kept)), c.multipage ? 2 : 1);
  }
}

// In a sticky shared folder one user has hard-linked another user's world-writable notes under a page's name; a
// third user's -f may not rename over it, and does not copy the page into it either, which would change the notes:
// the page goes to the next free name (warning, exit status 1).
TEST(ReplacedFiles, OverwriteNeverWritesAPageIntoAFileWithAnotherName) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "setpriv (util-linux) is missing: nothing can run as another user";
  SharedFolder folder(01777);
  const std::string notes = folder.Out("notes.txt");
  testsupport::WriteFileBytes(notes, "notes", 5);
  ASSERT_EQ(chown(notes.c_str(), kSomeoneElse, kSomeoneElse), 0);
  ASSERT_EQ(chmod(notes.c_str(), 0666), 0);
  ASSERT_EQ(link(notes.c_str(), folder.Out("sample0001.png").c_str()), 0);
  const Outcome run = Convert(folder.dir.path(), folder.Pdf(), {"-t", "png", "-e", "1", "-f"}, true);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("sample0001_001.png, since "), std::string::npos) << run.err;
  EXPECT_EQ(Text(notes), "notes");
  EXPECT_EQ(Text(folder.Out("sample0001.png")), "notes");
  EXPECT_EQ(Frames(folder.Out("sample0001_001.png")), 1);
  EXPECT_EQ(folder.OutFiles(), (std::vector<std::string>{"notes.txt", "sample0001.png", "sample0001_001.png"}));
}

// -f over a page (and a multipage file) with an access list and an extended attribute: getfacl and getfattr show
// what they showed before, so the owning group, whose bits held the list's mask, gains no write and the named user
// keeps access.
TEST(ReplacedFiles, OverwriteKeepsAPagesAccessListAndAttributes) {
  if (!testsupport::HaveProgram("setfacl") || !testsupport::HaveProgram("setfattr")) {
    GTEST_SKIP() << "setfacl or setfattr (Debian's acl and attr) is missing";
  }
  for (const bool multipage : {false, true}) {
    SCOPED_TRACE(multipage ? "multipage" : "page");
    SharedFolder folder(0755);
    const std::vector<std::string> args = multipage ? std::vector<std::string>{"-t", "tif", "-m", "-e", "1-2"}
                                                    : std::vector<std::string>{"-t", "png", "-e", "1"};
    const std::string name = multipage ? "sample.tif" : "sample0001.png";
    ASSERT_EQ(Convert(folder.dir.path(), folder.Pdf(), args, false).status, 0);
    const std::string page = Quoted(folder.Out(name));
    ASSERT_EQ(chmod(folder.Out(name).c_str(), 0640), 0);
    if (testsupport::RunCommand("setfacl -m u:65533:rw- " + page + " 2>/dev/null") != 0 ||
        testsupport::RunCommand("setfattr -n user.note -v kept " + page + " 2>/dev/null") != 0) {
      GTEST_SKIP() << "the scratch folder's file system keeps no access lists or user attributes";
    }
    const std::string shown =
        "cd " + Quoted(folder.dir.File("out")) + " && getfacl -c " + name + " 2>&1 && getfattr -d " + name + " 2>&1";
    std::string before;
    testsupport::RunCommand(shown, &before);
    ASSERT_NE(before.find("user:65533:rw-"), std::string::npos) << before;
    std::vector<std::string> overwrite = args;
    overwrite.push_back("-f");
    const Outcome run = Convert(folder.dir.path(), folder.Pdf(), overwrite, false);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string after;
    testsupport::RunCommand(shown, &after);
    EXPECT_EQ(after, before);
    struct stat st = {};
    ASSERT_EQ(stat(folder.Out(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(Frames(folder.Out(name)), multipage ? 2 : 1);
    EXPECT_EQ(folder.OutFiles(), (std::vector<std::string>{name}));
  }
}

// PDFs named near the limit, converted twice without -f: the second run's free name loses the end of the PDF's
// name (whole characters: the accented name's cut falls inside one; a page keeps its number) so that NAME_001.ext
// fits 255 bytes, for a multipage TIFF and for single pages; every page is under a final name, none under a
// temporary one.
TEST(ReplacedFiles, AFreeNameNearTheLimitFitsAndNoPageStaysUnderATemporaryName) {
  std::string accented = "aa";
  for (int i = 0; i < 124; ++i) accented += "\xC3\xA9";  // U+00E9, two bytes each
  accented += "b";  // 251 bytes; byte 247 is the second of a character
  const std::string plain(247, 'p');
  struct Case {
    std::string base;
    std::vector<std::string> args;
    std::vector<std::string> files;  // after the second run
    int frames;
  } cases[] = {
      {accented, {"-t", "tif", "-m"}, {accented.substr(0, 246) + "_001.tif", accented + ".tif"}, 3},
      {plain, {"-t", "png", "-e", "1"}, {plain.substr(0, 243) + "0001_001.png", plain + "0001.png"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    SharedFolder folder(0755);
    const std::string pdf = folder.dir.File(c.base + ".pdf");
    ASSERT_EQ(std::rename(folder.Pdf().c_str(), pdf.c_str()), 0);
    for (int run = 0; run < 2; ++run) {
      const Outcome outcome = Convert(folder.dir.path(), pdf, c.args, false);
      EXPECT_EQ(outcome.status, 0) << "run " << run << ": " << outcome.err;
    }
    EXPECT_EQ(folder.OutFiles(), c.files);
    for (const std::string& file : c.files) EXPECT_EQ(Frames(folder.Out(file)), c.frames) << file;
    if (c.args[1] == "tif") {
      EXPECT_NE(folder.Report().find("Output=" + folder.Out(c.files[0]) + "\r\n"), std::string::npos);
    }
  }
}

constexpr uid_t kFirstUser = 2001;
constexpr uid_t kSecondUser = 2002;
constexpr gid_t kOtherGroup = 3000;

// The permission bits of the file at path.
mode_t ModeOf(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// What getfacl and getfattr (every namespace) show of a file in out/, as root sees it.
std::string AccessAndAttributes(const SharedFolder& folder, const std::string& name) {
  std::string shown;
  testsupport::RunCommand(
      "cd " + Quoted(folder.dir.File("out")) + " && getfacl -c " + name + " 2>&1 && getfattr -d -m - " + name + " 2>&1",
      &shown);
  return shown;
}

// -f over a page leaves it what writing the page into it would: the new image, with the old file's owner, group,
// mode, access list and security label, whoever runs it. Another user's page that a list lets the runner write
// stays that user's (its owner could no longer open it otherwise), a page of a group the runner is not in keeps
// its group, and root's run keeps a page's label.
TEST(ReplacedFiles, OverwriteKeepsThePagesOwnerGroupListAndLabel) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "setpriv (util-linux) is missing: nothing can run as another user";
  for (const char* program : {"setfacl", "setfattr", "getfattr"}) {
    if (!testsupport::HaveProgram(program)) GTEST_SKIP() << program << " (Debian's acl and attr) is missing";
  }
  struct Case {
    const char* what;
    uid_t runner;
    uid_t owner;
    gid_t group;
    const char* setfacl;  // -m's entries, or null
    const char* setfattr;  // -n and -v, or null
  } cases[] = {
      {"another user's page that a list lets the runner write", kSecondUser, kFirstUser, kFirstUser, "u:2002:rw-",
       nullptr},
      {"the runner's own page of a group the runner is not in", kSecondUser, kSecondUser, kOtherGroup, nullptr,
       nullptr},
      {"root's run over a labelled page", 0, 0, 0, nullptr, "-n security.selinux -v system_u:object_r:page_t:s0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedFolder folder(0777);
    const std::string page = folder.Out("sample0001.png");
    testsupport::WriteFileBytes(page, "an older page", 13);
    ASSERT_EQ(chown(page.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(page.c_str(), 0640), 0);
    if ((c.setfacl && testsupport::RunCommand("setfacl -m " + std::string(c.setfacl) + " " + Quoted(page)) != 0) ||
        (c.setfattr && testsupport::RunCommand("setfattr " + std::string(c.setfattr) + " " + Quoted(page)) != 0)) {
      GTEST_SKIP() << "the scratch folder's file system keeps no access lists or such attributes";
    }
    const std::string before = AccessAndAttributes(folder, "sample0001.png");
    const mode_t mode = ModeOf(page);  // the list's mask in the group bits
    const Outcome run = ConvertAs(folder.dir.path(), folder.Pdf(), {"-t", "png", "-e", "1", "-f"}, c.runner);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Frames(page), 1);
    struct stat st = {};
    ASSERT_EQ(stat(page.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(AccessAndAttributes(folder, "sample0001.png"), before);
    EXPECT_EQ(folder.OutFiles(), (std::vector<std::string>{"sample0001.png"}));
  }
}

// A disk that cannot reserve room ahead of a write (ext2, as NFSv3 and older ZFS), nearly full, with another
// user's world-writable page in a sticky folder: -f may not rename over it, and writing the larger page into it
// would run out of room half-way. The old page stays whole, the run fails with the system's reason, and the new
// page is kept under the next free name. (The page is kept by the conversion service, which keeps a page for
// every refusal.)
TEST(ReplacedFiles, OverwriteOnADiskThatCannotReserveLeavesTheOldPageWhole) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "setpriv (util-linux) is missing: nothing can run as another user";
  SharedFolder folder(0755);
  testsupport::ScopedExt2Disk disk(folder.dir.File("disk.img"), folder.dir.File("out"), 4096);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  ASSERT_EQ(chmod(folder.dir.File("out").c_str(), 01777), 0);
  // The size of the new page, from a run beside it.
  ASSERT_EQ(Convert(folder.dir.path(), folder.Pdf(), {"-t", "png", "-e", "1"}, false).status, 0);
  const int64_t pageBytes = static_cast<int64_t>(testsupport::ReadFileBytes(folder.Out("sample0001.png")).size());
  ASSERT_EQ(std::remove(folder.dir.File("reports/report.log").c_str()), 0);
  const std::string older(1024, 'o');
  const std::string page = folder.Out("sample0001.png");
  testsupport::WriteFileBytes(page, older.data(), older.size());
  ASSERT_EQ(chown(page.c_str(), kFirstUser, kFirstUser), 0);
  ASSERT_EQ(chmod(page.c_str(), 0666), 0);
  // Room for the new page, and not for it and its copy too.
  ASSERT_TRUE(testsupport::FillUntilFree(folder.dir.File("out"), pageBytes * 3 / 2 / 1024));
  const Outcome run = ConvertAs(folder.dir.path(), folder.Pdf(), {"-t", "png", "-e", "1", "-f"}, kSecondUser);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(": Operation not supported\n"), std::string::npos) << run.err;
  EXPECT_EQ(Text(page), older);
  struct stat st = {};
  ASSERT_EQ(stat(page.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kFirstUser);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(folder.OutFiles(), (std::vector<std::string>{"filler", "sample0001.png", "sample0001_001.png"}));
  EXPECT_EQ(Frames(folder.Out("sample0001_001.png")), 1);
  EXPECT_NE(folder.Report().find("Output=" + folder.Out("sample0001_001.png") + "\r\n"), std::string::npos)
      << folder.Report();
}

// A PDF named near the limit (a leading dash, spaces, a three-byte character where the cut falls) converted three
// times without -f: each page's free names keep its page number whole and lose the end of the PDF's name before it,
// in whole characters, so every name still says which page it holds.
TEST(ReplacedFiles, FreeNamesNearTheLimitKeepThePageNumber) {
  std::string base = "-";
  while (base.size() < 241) base += base.size() % 7 == 3 ? " " : "n";
  base += "\xE2\x82\xAC";  // U+20AC, bytes 241 to 243: the cut to 243 bytes falls inside it
  base += " x";
  base += "y";  // 247 bytes: "<base>0001.png" is 255
  ASSERT_EQ(base.size(), 247u);
  const std::string cut = base.substr(0, 241);
  SharedFolder folder(0755);
  const std::string pdf = folder.dir.File(base + ".pdf");
  ASSERT_EQ(std::rename(folder.Pdf().c_str(), pdf.c_str()), 0);
  for (int run = 0; run < 3; ++run) {
    const Outcome outcome = Convert(folder.dir.path(), pdf, {"-t", "png"}, false);
    EXPECT_EQ(outcome.status, 0) << "run " << run << ": " << outcome.err;
  }
  std::vector<std::string> expected;
  for (const char* number : {"0001", "0002", "0003"}) {
    for (const char* free : {"_001", "_002"}) expected.push_back(cut + number + free + ".png");
    expected.push_back(base + number + ".png");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.OutFiles(), expected);
  for (const std::string& file : expected) EXPECT_EQ(Frames(folder.Out(file)), 1) << file;
}

// PDFs whose names leave no room for a page's number and extension (a stem of 248 to 251 bytes; the cut inside a
// two- and a three-byte character) are converted: each page's name loses the end of the PDF's name before its
// number, in whole characters, and the report's Output= line names the files written. A PDF named with digits only,
// converted twice, keeps the page's number in its free name too.
TEST(ReplacedFiles, PageNamesNearTheLimitLoseTheEndOfThePdfsName) {
  std::string accented = "aa";
  for (int i = 0; i < 124; ++i) accented += "\xC3\xA9";
  accented += "b";  // 251 bytes; byte 247 is the second of a character
  const std::string a = accented.substr(0, 246);
  const std::string e(245, 'e');
  std::string digits;
  while (digits.size() < 247) digits += static_cast<char>('0' + digits.size() * 7 % 10);
  struct Case {
    std::string base;
    std::vector<std::string> args;
    int runs;
    std::vector<std::string> files;
    std::string output;  // the report's line, without "Output=" and the folder
  } cases[] = {
      {std::string(248, 'p'),
       {"-t", "png", "-e", "1"},
       1,
       {std::string(247, 'p') + "0001.png"},
       std::string(247, 'p') + "0001.png"},
      {std::string(251, 'q'),
       {"-t", "png", "-e", "3"},
       1,
       {std::string(247, 'q') + "0001.png"},
       std::string(247, 'q') + "0001.png"},
      {accented, {"-t", "png"}, 1, {a + "0001.png", a + "0002.png", a + "0003.png"}, a + "0001 - " + a + "0003.png"},
      {e + "\xE2\x82\xAC" + "zz", {"-t", "tif", "-e", "2"}, 1, {e + "0001.tif"}, e + "0001.tif"},
      {digits,
       {"-t", "png", "-e", "1"},
       2,
       {digits.substr(0, 243) + "0001_001.png", digits + "0001.png"},
       digits + "0001.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base.size());
    SharedFolder folder(0755);
    const std::string pdf = folder.dir.File(c.base + ".pdf");
    ASSERT_EQ(std::rename(folder.Pdf().c_str(), pdf.c_str()), 0);
    for (int run = 0; run < c.runs; ++run) {
      const Outcome outcome = Convert(folder.dir.path(), pdf, c.args, false);
      EXPECT_EQ(outcome.status, 0) << "run " << run << ": " << outcome.err;
    }
    std::vector<std::string> files = c.files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(folder.OutFiles(), files);
    for (const std::string& file : files) EXPECT_EQ(Frames(folder.Out(file)), 1) << file;
    EXPECT_NE(folder.Report().find("Output=" + folder.Out(c.output) + "\r\n"), std::string::npos) << folder.Report();
  }
}

}  // namespace
