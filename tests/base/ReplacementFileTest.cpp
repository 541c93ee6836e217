// A file that replaces another whole or not at all: written under a temporary name beside it, renamed over it on
// Commit, removed otherwise; a foreign file under the temporary name is left alone, and a name near the system's
// limit still gets a temporary name. The temporary file is private until complete; the new file keeps all the old
// one had (mode, owner, access list, attributes, labels); a file the user may not write is not replaced (a pipe,
// device or socket only by its own user), and where
// the new file cannot be given all the old one had, or the rename is refused, the page is written into a file the
// user may write that has no other name, once the room for it is reserved; a second end signal removes a temporary
// file not yet committed.
#include "base/ReplacementFile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/EndSignals.h"
#include "platform/Folders.h"
#include "platform/SmallExt2Disk.h"
#include "support/TestSupport.h"

namespace {

std::string Text(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(ReplacementFileTest, ReplacesOnCommitOnlyAndLeavesNoTemporaryFile) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("page.png");
  testsupport::WriteFileBytes(path, "older", 5);
  testsupport::WriteFileBytes(path + ".part", "foreign", 7);
  {
    ReplacementFile file(path);
    ASSERT_TRUE(file.Create("w+b"));
    EXPECT_EQ(file.TemporaryPath(), dir.File("page.png.001.part"));
    std::fputs("newer", file.File());
    EXPECT_EQ(Text(path), "older");
  }
  EXPECT_EQ(Text(path), "older") << "not committed";
  EXPECT_FALSE(platform::NameExists(dir.File("page.png.001.part")));
  {
    ReplacementFile file(path);
    ASSERT_TRUE(file.Create("w+b"));
    std::fputs("newer", file.File());
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(Text(path), "newer");
  EXPECT_EQ(Text(path + ".part"), "foreign");
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), (std::vector<std::string>{"page.png", "page.png.part"}));
}

TEST(ReplacementFileTest, AFailedRenameLeavesThePathAsItWas) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("taken");
  ASSERT_TRUE(platform::CreateFolder(path));
  testsupport::WriteFileBytes(path + "/inside", "x", 1);
  ReplacementFile file(path);
  ASSERT_TRUE(file.Create("w+b"));
  std::fputs("page", file.File());
  EXPECT_FALSE(file.Commit());
  EXPECT_NE(file.LastError(), 0) << std::strerror(file.LastError());
  EXPECT_TRUE(platform::IsFolder(path));
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), (std::vector<std::string>{"taken/inside"}));
}

// CommitOrKeep keeps a finished file that cannot take its name under the first free name, and says why; where
// nothing is in the way it commits as Commit does.
TEST(ReplacementFileTest, AFileThatCannotTakeItsNameIsKeptUnderAFreeName) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("taken.png");
  ASSERT_TRUE(platform::CreateFolder(path));
  testsupport::WriteFileBytes(path + "/inside", "x", 1);
  testsupport::WriteFileBytes(dir.File("taken_001.png"), "other", 5);
  {
    ReplacementFile file(path);
    ASSERT_TRUE(file.Create("w+b"));
    std::fputs("page", file.File());
    EXPECT_FALSE(file.CommitOrKeep("_", ""));
    EXPECT_NE(file.LastError(), 0);
    EXPECT_EQ(file.KeptPath(), dir.File("taken_002.png"));
  }
  EXPECT_EQ(Text(dir.File("taken_002.png")), "page");
  EXPECT_EQ(Text(dir.File("taken_001.png")), "other");
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()),
            (std::vector<std::string>{"taken.png/inside", "taken_001.png", "taken_002.png"}));
  ReplacementFile free(dir.File("free.png"));
  ASSERT_TRUE(free.Create("w+b"));
  std::fputs("page", free.File());
  EXPECT_TRUE(free.CommitOrKeep("_", ""));
  EXPECT_TRUE(free.KeptPath().empty());
  EXPECT_EQ(Text(dir.File("free.png")), "page");
}

// The shortened temporary name is the start of the name in whole characters: a two-byte character that the cut
// would halve is left out.
TEST(ReplacementFileTest, ANameNearTheLimitStillGetsATemporaryName) {
  std::string accented = "n";
  for (int i = 0; i < 125; ++i) accented += "\xC3\xA9";  // U+00E9, two bytes each: 251 bytes
  struct Case {
    std::string name;
    std::string start;  // of the temporary name
  } cases[] = {{std::string(250, 'n'), std::string(160, 'n')}, {accented, accented.substr(0, 159)}};
  for (const Case& c : cases) {
    testsupport::ScratchDir dir;
    const std::string path = dir.File(c.name + ".eps");
    ReplacementFile file(path, ".eps");
    ASSERT_TRUE(file.Create("w+b"));
    EXPECT_EQ(file.TemporaryPath(), dir.File(c.start + ".part.eps"));
    std::fputs("page", file.File());
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Text(path), "page");
    EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()).size(), 1u);
  }
}

// Ctrl-C twice while one page is half-written and another has replaced its older file: the program ends at
// once, the half-written temporary file goes with it, the older file it was to replace stays, and the committed
// page stays.
TEST(ReplacementFileTest, ASecondEndSignalRemovesTheTemporaryFileNotYetCommitted) {
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("half.png"), "older", 5);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplacementFile committed(dir.File("whole.png"));
    if (!committed.Create("w+b") || std::fputs("whole", committed.File()) < 0 || !committed.Commit()) _exit(2);
    ReplacementFile half(dir.File("half.png"));
    if (!half.Create("w+b") || std::fputs("half", half.File()) < 0 || std::fflush(half.File()) != 0) _exit(3);
    platform::EndSignalWatcher watcher;
    std::promise<void> first;
    if (!watcher.Start([&](int) { first.set_value(); })) _exit(4);
    raise(SIGINT);
    if (first.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) _exit(5);
    raise(SIGINT);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), (std::vector<std::string>{"half.png", "whole.png"}));
  EXPECT_EQ(Text(dir.File("half.png")), "older");
  EXPECT_EQ(Text(dir.File("whole.png")), "whole");
}

struct stat Stat(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

bool CommitText(const std::string& path, const char* text) {
  ReplacementFile file(path);
  if (!file.Create("w+b")) return false;
  std::fputs(text, file.File());
  return file.Commit();
}

constexpr uid_t kNobody = 65534;
constexpr uid_t kSomeoneElse = 65533;

// Runs work in a child process as the user user with the group of the same number and no other; root (0) stays
// root. Its result is the child's exit status.
int AsUser(uid_t user, const std::function<int()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    if (user != 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0)) {
      _exit(100);
    }
    _exit(work());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int AsNobody(const std::function<int()>& work) { return AsUser(kNobody, work); }

// What -f does to a page's mode as the in-place write did: the old file's permission bits (without set-id and
// sticky bits) and, for root, its owner and group; a link at the name and a new name get the mode of a new file.
TEST(ReplacementFileTest, AReplacementKeepsTheOldFilesModeAndOwner) {
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t fresh = 0666 & ~mask;
  struct Case {
    const char* what;
    mode_t mode;           // of the old file; 0 when there is none
    bool link;             // the name is a link to that file
    uid_t owner;
    mode_t expected;       // 0: the mode of a new file
    uid_t expectedOwner;
  } cases[] = {
      {"private", 0600, false, 0, 0600, 0},
      {"read-only", 0444, false, 0, 0444, 0},
      {"set-id and sticky bits", 07755, false, 0, 0755, 0},
      {"another user's", 0640, false, kNobody, 0640, kNobody},
      {"a link to a private file", 0600, true, kNobody, 0, 0},
      {"a new name", 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    const std::string path = dir.File("page.png");
    const std::string old = c.link ? dir.File("target") : path;
    if (c.mode != 0) {
      testsupport::WriteFileBytes(old, "older", 5);
      ASSERT_EQ(chown(old.c_str(), c.owner, c.owner), 0);
      ASSERT_EQ(chmod(old.c_str(), c.mode), 0);
      if (c.link) {
        ASSERT_EQ(symlink(old.c_str(), path.c_str()), 0);
      }
    }
    ASSERT_TRUE(CommitText(path, "newer"));
    const struct stat st = Stat(path);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.expected != 0 ? c.expected : fresh);
    EXPECT_EQ(st.st_uid, c.expectedOwner);
    EXPECT_EQ(st.st_gid, c.expectedOwner);
    EXPECT_EQ(Text(path), "newer");
    if (c.link) {
      EXPECT_EQ(Text(old), "older");
      EXPECT_EQ(Stat(old).st_mode & 07777, c.mode);
    }
  }
}

// In a sticky folder a user may not rename over another user's file: one the user may write is written in place
// (whole, cut to the new length, its owner and mode kept), unless it has another name (a hard link someone made to
// their own file), which would change with it; one the user may not write is not replaced at all. The reason is
// the refusal; no temporary file is left either way.
TEST(ReplacementFileTest, ARefusedRenameWritesIntoAFileTheUserMayWriteWithNoOtherName) {
  testsupport::ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string shared = dir.File("shared");
  ASSERT_TRUE(platform::CreateFolder(shared));
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  struct Case {
    const char* what;
    mode_t mode;
    bool linked;
    bool replaced;
    int error;
  } cases[] = {{"writable by all", 0666, false, true, 0},
               {"writable by all, with a second name", 0666, true, false, EPERM},
               {"readable only", 0644, false, false, EACCES}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = shared + "/page.png";
    const std::string other = shared + "/notes.txt";
    testsupport::WriteFileBytes(path, "an older, longer page", 21);
    ASSERT_EQ(chown(path.c_str(), kSomeoneElse, kSomeoneElse), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.linked) {
      ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    }
    const ino_t inode = Stat(path).st_ino;
    const int status = AsNobody([&] {
      ReplacementFile file(path);
      if (!file.Create("w+b")) return 10;
      std::fputs("newer", file.File());
      const bool committed = file.Commit();
      if (committed != c.replaced) return 11;
      return file.LastError() == c.error ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
    const struct stat st = Stat(path);
    EXPECT_EQ(Text(path), c.replaced ? "newer" : "an older, longer page");
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_uid, kSomeoneElse);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (c.linked) {
      EXPECT_EQ(Text(other), "an older, longer page");
    }
    EXPECT_EQ(testsupport::RelativeFilesUnder(shared).size(), c.linked ? 2u : 1u);
    std::remove(path.c_str());
    std::remove(other.c_str());
  }
}

// -f run by a user in a folder everyone may write replaces only what that user could have written in place: not
// root's page, not another user's private page (which its owner could no longer read), not the user's own
// read-only page; the user's own writable page is replaced. The refusal is EACCES and nothing is left behind.
TEST(ReplacementFileTest, AFileTheUserMayNotWriteIsNotReplaced) {
  testsupport::ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
    bool replaced;
  } cases[] = {{"root's page", 0, 0644, false},
               {"another user's private page", kSomeoneElse, 0600, false},
               {"the user's own read-only page", kNobody, 0444, false},
               {"the user's own page", kNobody, 0644, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("page.png");
    testsupport::WriteFileBytes(path, "older", 5);
    ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const int status = AsNobody([&] {
      ReplacementFile file(path);
      if (!file.Create("w+b")) return 10;
      std::fputs("newer", file.File());
      if (file.Commit() != c.replaced) return 11;
      return file.LastError() == (c.replaced ? 0 : EACCES) ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
    const struct stat st = Stat(path);
    EXPECT_EQ(Text(path), c.replaced ? "newer" : "older");
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), (std::vector<std::string>{"page.png"}));
    std::remove(path.c_str());
  }
}

// A named pipe, a device or a socket at the name gives way only to its own user, who may write it: in a folder
// everyone may write (no sticky bit, so the rename itself would be allowed) another user's stays, whether the
// runner may write it (EPERM) or not (EACCES), and so does it for root's run. Nothing is opened to find out (a
// pipe would hold the open) and nothing is left behind.
TEST(ReplacementFileTest, APipeDeviceOrSocketIsReplacedOnlyByItsOwnUser) {
  testsupport::ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  using testsupport::SpecialFile;
  struct Case {
    const char* what;
    SpecialFile kind;
    uid_t runner;
    uid_t owner;
    mode_t mode;
    int error;  // 0: replaced
  } cases[] = {
      {"another user's pipe", SpecialFile::kPipe, kNobody, kSomeoneElse, 0644, EACCES},
      {"another user's pipe that everyone may write", SpecialFile::kPipe, kNobody, kSomeoneElse, 0666, EPERM},
      {"another user's device", SpecialFile::kDevice, kNobody, kSomeoneElse, 0644, EACCES},
      {"another user's socket", SpecialFile::kSocket, kNobody, kSomeoneElse, 0644, EACCES},
      {"another user's pipe, in root's run", SpecialFile::kPipe, 0, kSomeoneElse, 0644, EPERM},
      {"the user's own read-only pipe", SpecialFile::kPipe, kNobody, kNobody, 0444, EACCES},
      {"the user's own pipe", SpecialFile::kPipe, kNobody, kNobody, 0644, 0},
      {"root's own device, in root's run", SpecialFile::kDevice, 0, 0, 0644, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("page.png");
    if (!testsupport::MakeSpecialFile(path, c.kind, c.owner, c.mode)) {
      ASSERT_EQ(c.kind, SpecialFile::kDevice) << std::strerror(errno);
      continue;  // no device can be made here
    }
    const int status = AsUser(c.runner, [&] {
      ReplacementFile file(path);
      if (!file.Create("w+b")) return 10;
      std::fputs("newer", file.File());
      if (file.Commit() != (c.error == 0)) return 11;
      return file.LastError() == c.error ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
    const struct stat st = Stat(path);
    if (c.error == 0) {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(Text(path), "newer");
      EXPECT_EQ(st.st_uid, c.runner);
    } else {
      EXPECT_FALSE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_uid, c.owner);
      EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()),
              c.error == 0 ? std::vector<std::string>{"page.png"} : std::vector<std::string>{});
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

mode_t ModeOf(const std::string& path) { return Stat(path).st_mode & 07777; }

// While a page is written nobody can read it: the temporary file (a single page's, or the multipage file's made
// by CreateTemporaryBeside) is the owner's alone whatever the umask and the older file, and takes its final mode
// only once complete: the older file's, or that of a new file. Pages kept under a free name get that of a new
// file too.
TEST(ReplacementFileTest, TheTemporaryFileIsPrivateUntilItIsComplete) {
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t fresh = 0666 & ~mask;
  for (const mode_t old : {mode_t{0644}, mode_t{0600}, mode_t{0}}) {
    SCOPED_TRACE(old);
    testsupport::ScratchDir dir;
    const std::string path = dir.File("page.bmp");
    if (old != 0) {
      testsupport::WriteFileBytes(path, "older", 5);
      ASSERT_EQ(chmod(path.c_str(), old), 0);
    }
    ReplacementFile file(path);
    ASSERT_TRUE(file.Create("w+b"));
    EXPECT_EQ(ModeOf(file.TemporaryPath()), 0600u);
    std::fputs("newer", file.File());
    ASSERT_TRUE(file.CloseFile());
    EXPECT_EQ(ModeOf(file.TemporaryPath()), 0600u);
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ModeOf(path), old != 0 ? old : fresh);
  }
  testsupport::ScratchDir dir;
  const std::string path = dir.File("doc.tif");
  testsupport::WriteFileBytes(path, "older", 5);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  FILE* part = nullptr;
  const std::string temporary = CreateTemporaryBeside(path, "", "w+b", &part);
  ASSERT_NE(part, nullptr);
  std::fclose(part);
  EXPECT_EQ(ModeOf(temporary), 0600u);
  EXPECT_EQ(KeepUnderFreeName(temporary, path, "_", ""), dir.File("doc_001.tif"));
  EXPECT_EQ(ModeOf(dir.File("doc_001.tif")), fresh);
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), (std::vector<std::string>{"doc.tif", "doc_001.tif"}));
}

std::string Shown(const std::string& command) {
  std::string out;
  testsupport::RunCommand(command + " 2>&1", &out);
  return out;
}

// A page with an access control list and an extended attribute comes back from -f as it was: getfacl and getfattr
// show what they showed before, and the owning group, whose bits held the list's mask, gains nothing. A new name
// in a folder with a default list gets what any new file there gets; an older file there without a list keeps
// none.
TEST(ReplacementFileTest, AReplacementKeepsTheOldFilesAccessListAndAttributes) {
  if (!testsupport::HaveProgram("setfacl") || !testsupport::HaveProgram("setfattr")) {
    GTEST_SKIP() << "setfacl or setfattr (Debian's acl and attr) is missing";
  }
  testsupport::ScratchDir dir;
  const std::string path = dir.File("page.png");
  testsupport::WriteFileBytes(path, "older", 5);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::string quoted = "'" + path + "'";
  if (testsupport::RunCommand("setfacl -m u:65533:rw- " + quoted + " 2>/dev/null") != 0 ||
      testsupport::RunCommand("setfattr -n user.note -v kept " + quoted + " 2>/dev/null") != 0) {
    GTEST_SKIP() << "the scratch folder's file system keeps no access lists or user attributes";
  }
  const std::string getfacl = "cd '" + dir.path() + "' && getfacl -c page.png";
  const std::string getfattr = "cd '" + dir.path() + "' && getfattr -d page.png";
  const std::string list = Shown(getfacl);
  const std::string attributes = Shown(getfattr);
  ASSERT_NE(list.find("user:65533:rw-"), std::string::npos) << list;
  ASSERT_NE(attributes.find("user.note=\"kept\""), std::string::npos) << attributes;
  ASSERT_TRUE(CommitText(path, "newer"));
  EXPECT_EQ(Text(path), "newer");
  EXPECT_EQ(Shown(getfacl), list);
  EXPECT_EQ(Shown(getfattr), attributes);
  EXPECT_EQ(ModeOf(path), 0660u) << "the group bits hold the mask, as before";

  const std::string inheriting = dir.File("inheriting");
  ASSERT_TRUE(platform::CreateFolder(inheriting));
  ASSERT_EQ(testsupport::RunCommand("setfacl -d -m u:65533:rwx,g::r-x,o::r-- '" + inheriting + "'"), 0);
  testsupport::WriteFileBytes(inheriting + "/plain.png", "plain", 5);
  ASSERT_TRUE(CommitText(inheriting + "/page.png", "newer"));
  const std::string plain = Shown("cd '" + inheriting + "' && getfacl -c plain.png");
  EXPECT_NE(plain.find("user:65533:rwx"), std::string::npos) << plain;
  EXPECT_EQ(Shown("cd '" + inheriting + "' && getfacl -c page.png"), plain);

  // An older file there without a list of its own (taken off it) gets none from the folder through its
  // replacement: the named user gains nothing.
  ASSERT_EQ(testsupport::RunCommand("setfacl -b '" + inheriting + "/plain.png'"), 0);
  ASSERT_EQ(chmod((inheriting + "/plain.png").c_str(), 0644), 0);
  const std::string bare = Shown("cd '" + inheriting + "' && getfacl -c plain.png");
  ASSERT_TRUE(CommitText(inheriting + "/plain.png", "newer"));
  EXPECT_EQ(Shown("cd '" + inheriting + "' && getfacl -c plain.png"), bare);
  EXPECT_EQ(ModeOf(inheriting + "/plain.png"), 0644u);
}

constexpr uid_t kFirstUser = 2001;
constexpr uid_t kSecondUser = 2002;
constexpr gid_t kOtherGroup = 3000;

// What getfacl and getfattr (every namespace) show of a file, as root sees it.
std::string AccessAndAttributes(const std::string& folder, const std::string& name) {
  return Shown("cd '" + folder + "' && getfacl -c " + name + " && getfattr -d -m - " + name);
}

// A page is renamed over only when the new file can be given all the old one had; else it is written into the old
// file, which keeps its owner, group, access list, attributes and label. The runner's own plain page, its own page
// with a list and an attribute and root's run over a labelled page are renamed (a new file, the old one's
// all); another user's page the runner may write through a list, the runner's own page of a group it is not in and
// a labelled page of a runner who may not set labels are written in place.
TEST(ReplacementFileTest, AFileIsRenamedOverOnlyWhenItCanHaveAllTheOldOneHad) {
  for (const char* program : {"setfacl", "setfattr", "getfattr"}) {
    if (!testsupport::HaveProgram(program)) GTEST_SKIP() << program << " (Debian's acl and attr) is missing";
  }
  testsupport::ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  struct Case {
    const char* what;
    uid_t runner;
    uid_t owner;
    gid_t group;
    mode_t mode;
    const char* setfacl;  // -m's entries, or null
    const char* setfattr;  // -n and -v, or null
    bool renamed;
  } cases[] = {
      {"the runner's own page", kSecondUser, kSecondUser, kSecondUser, 0644, nullptr, nullptr, true},
      {"the runner's own page with a list and an attribute", kSecondUser, kSecondUser, kSecondUser, 0640, "u:2001:rw-",
       "-n user.note -v kept", true},
      {"another user's page the list lets the runner write", kSecondUser, kFirstUser, kFirstUser, 0640, "u:2002:rw-",
       nullptr, false},
      {"the runner's own page of a group the runner is not in", kSecondUser, kSecondUser, kOtherGroup, 0640, nullptr,
       nullptr, false},
      {"the runner's own labelled page", kSecondUser, kSecondUser, kSecondUser, 0644, nullptr,
       "-n security.SMACK64 -v page", false},
      {"root's run over another user's labelled page", 0, kFirstUser, kFirstUser, 0640, "u:2002:rw-",
       "-n security.selinux -v system_u:object_r:page_t:s0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("page.png");
    testsupport::WriteFileBytes(path, "an older, longer page", 21);
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if ((c.setfacl && testsupport::RunCommand("setfacl -m " + std::string(c.setfacl) + " '" + path + "'") != 0) ||
        (c.setfattr && testsupport::RunCommand("setfattr " + std::string(c.setfattr) + " '" + path + "'") != 0)) {
      GTEST_SKIP() << "the scratch folder's file system keeps no access lists or such attributes";
    }
    const std::string before = AccessAndAttributes(dir.path(), "page.png");
    const ino_t inode = Stat(path).st_ino;
    const mode_t mode = ModeOf(path);  // the list's mask in the group bits
    const int status = AsUser(c.runner, [&] {
      ReplacementFile file(path);
      if (!file.Create("w+b")) return 10;
      std::fputs("newer", file.File());
      return file.Commit() ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
    const struct stat st = Stat(path);
    EXPECT_EQ(Text(path), "newer");
    EXPECT_EQ(st.st_ino != inode, c.renamed);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(AccessAndAttributes(dir.path(), "page.png"), before);
    EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), (std::vector<std::string>{"page.png"}));
    std::remove(path.c_str());
  }
}

// Another user's page in a sticky folder, written in place, on a disk with too little room for both the new page
// and its copy: where the room for the whole copy cannot be reserved (a full disk, or ext2, which reserves
// nothing) the old file is not touched, the refusal gives the reason, and CommitOrKeep keeps the page whole under
// the next free name.
TEST(ReplacementFileTest, AnInPlaceWriteWithoutReservedRoomLeavesTheOldFileWhole) {
  testsupport::ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string older(2048, 'o');
  const std::string newer(40 * 1024, 'n');
  struct Case {
    const char* what;
    bool ext2;
    int error;
  } cases[] = {{"a file system that reserves nothing", true, EOPNOTSUPP}, {"a full disk", false, ENOSPC}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string disk = dir.File(c.ext2 ? "ext2" : "tmpfs");
    std::unique_ptr<testsupport::ScopedExt2Disk> ext2;
    std::unique_ptr<testsupport::ScopedTmpfs> tmpfs;
    if (c.ext2) {
      ext2 = std::make_unique<testsupport::ScopedExt2Disk>(dir.File("ext2.img"), disk, 1024);
      if (!ext2->Mounted()) GTEST_SKIP() << ext2->Why();
    } else {
      tmpfs = std::make_unique<testsupport::ScopedTmpfs>(disk, "size=512k");
      if (!tmpfs->Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    const std::string shared = disk + "/shared";
    ASSERT_TRUE(platform::CreateFolder(shared));
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string path = shared + "/page.png";
    testsupport::WriteFileBytes(path, older.data(), older.size());
    ASSERT_EQ(chown(path.c_str(), kFirstUser, kFirstUser), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    // Room for the new page, not for it and its copy too.
    ASSERT_TRUE(testsupport::FillUntilFree(disk, 60));
    const int status = AsUser(kSecondUser, [&] {
      ReplacementFile file(path);
      if (!file.Create("w+b")) return 10;
      if (std::fwrite(newer.data(), 1, newer.size(), file.File()) != newer.size()) return 11;
      if (file.CommitOrKeep("_", "")) return 12;
      if (file.LastError() != c.error) return 13;
      return file.KeptPath() == shared + "/page_001.png" ? 0 : 14;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Text(path), older);
    EXPECT_EQ(Stat(path).st_uid, kFirstUser);
    EXPECT_EQ(ModeOf(path), 0666u);
    EXPECT_EQ(Text(shared + "/page_001.png"), newer);
    EXPECT_EQ(testsupport::RelativeFilesUnder(shared), (std::vector<std::string>{"page.png", "page_001.png"}));
  }
}

}  // namespace
