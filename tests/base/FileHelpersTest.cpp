/*
 * Tests the path and file helpers: directory names, absolute and joined paths of any length, the
 * home folder, Latin-1 to UTF-8, line reads bounded by a buffer size, UTF-8 file names and
 * temporary files. Temporary files are made in the folder named by TMPDIR. The tests check that
 * each one is created private to its owner and never through a name that already exists. They also
 * check that creation fails once every nearby candidate name is taken.
 */
#include "base/FileHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/TestSupport.h"

using testsupport::ScopedEnv;

namespace {

// Sets an environment variable for one scope.
std::string Str(const ByteString& s) { return std::string(s.GetData(), static_cast<size_t>(s.GetLength())); }

}  // namespace

TEST(FileHelpers, GetDirName) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // A forward slash wins over a backslash: "a/b\c" cuts at its slash to "a". A backslash counts
  // only where there is no slash, a drive's "C:" is kept whole, and a path whose only slash is the
  // first character gives an empty name.
  const Case cases[] = {
      {"file.pdf", ""},         {"/a/b/c.pdf", "/a/b"},      {"a\\b\\c", "a\\b"},       {"C:", "C:"},
      {"C:file", "C:"},         {"a/b\\c", "a"},             {"/root", ""},             {"dir/", "dir"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(*GetDirName(c.path)), c.expected) << c.path;
}

TEST(FileHelpers, AbsolutePathsHaveNoLengthLimit) {
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  std::string cwd = here;
  std::free(here);

  // The ".." is folded away against the working folder even though "sub" need not exist; an empty
  // path stays empty.
  ByteString rel("sub/../x.pdf");
  EXPECT_EQ(Str(*MakePathAbsolute(&rel)), cwd + "/x.pdf");
  ByteString empty("");
  EXPECT_EQ(Str(*MakePathAbsolute(&empty)), "");

  std::string deep = "/nowhere";
  // 40 levels under a folder that does not exist make 8 + 10 x 8 + 30 x 9 = 358 bytes, and the
  // path comes back unchanged.
  for (int i = 0; i < 40; ++i) deep += "/folder" + std::to_string(i);
  ByteString longPath(deep.c_str());
  EXPECT_EQ(Str(*MakePathAbsolute(&longPath)), deep);
  ByteString joined(deep.c_str());
  JoinPath(&joined, "font.ttf");
  EXPECT_EQ(Str(joined), deep + "/font.ttf");
  ByteString up("/usr/share/fonts");
  EXPECT_EQ(Str(*JoinPath(&up, "../cmap")), "/usr/share/cmap");
}

TEST(FileHelpers, HomeDirComesFromTheEnvironment) {
  {
    ScopedEnv home("HOME", "/home/somebody");
    EXPECT_EQ(Str(*GetHomeDir()), "/home/somebody");
  }
  ScopedEnv home("HOME", nullptr);
  // With HOME given a null value, a nonempty directory still comes back from another source.
  EXPECT_FALSE(Str(*GetHomeDir()).empty());
}

TEST(FileHelpers, Latin1ToUtf8) {
  EXPECT_EQ(Str(*Latin1ToUtf8("abc")), "abc");
  // Each byte from 0x80 up becomes two bytes: 0xE9 becomes C3 A9, 0xFF becomes C3 BF and 0x80
  // becomes C2 80.
  EXPECT_EQ(Str(*Latin1ToUtf8("caf\xe9 \xff\x80")), "caf\xc3\xa9 \xc3\xbf\xc2\x80");
}

TEST(FileHelpers, ReadFileLine) {
  testsupport::ScratchDir dir;
  struct Case {
    std::string bytes;
    int32_t size;
    std::vector<std::string> lines;
  };
  // The size counts the terminating NUL, so a line holds at most size - 1 bytes. At size 2, "\r\n"
  // comes back as "\r" then "\n"; at size 4, "abcdef" comes back as "abc" and "def"; at size 1
  // nothing is read. A lone "\r" ends a line just as "\n" does.
  const Case cases[] = {
      {"a\r\nb", 100, {"a\r\n", "b"}},
      {"\r\n", 2, {"\r", "\n"}},
      {"\r\n", 3, {"\r\n"}},
      {"a\rb\nc", 100, {"a\r", "b\n", "c"}},
      {"abcdef", 4, {"abc", "def"}},
      {"\r", 10, {"\r"}},
      {"", 10, {}},
      {"abc", 1, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string path = dir.File("lines" + std::to_string(n++));
    testsupport::WriteFileBytes(path, c.bytes.data(), c.bytes.size());
    FILE* f = OpenFileUtf8(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[100];
    std::vector<std::string> lines;
    while (char* line = ReadFileLine(buffer, c.size, f)) lines.emplace_back(line);
    std::fclose(f);
    EXPECT_EQ(lines, c.lines) << n;
  }
}

TEST(FileHelpers, OpenFileUtf8TakesTheNameAsItStands) {
  testsupport::ScratchDir dir;
  // Two-, three- and four-byte sequences, in a path past 260 characters.
  std::string folder = dir.path();
  for (int i = 0; i < 3; ++i) {
    // Three 120-character folders take the path well past 260 bytes before the name is added.
    folder += "/" + std::string(120, static_cast<char>('a' + i));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  std::string name = folder + "/r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.pdf";
  FILE* f = OpenFileUtf8(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("%PDF", f);
  std::fclose(f);
  EXPECT_EQ(testsupport::ReadFileBytes(name).size(), 4u);
  EXPECT_EQ(OpenFileUtf8(dir.File("missing").c_str(), "rb"), nullptr);
}

TEST(FileHelpers, OpenTempFileMakesANewFileInTheTemporaryFolder) {
  testsupport::ScratchDir dir;
  ScopedEnv tmp("TMPDIR", dir.path().c_str());
  std::unique_ptr<ByteString> first, second;
  FILE* f1 = nullptr;
  FILE* f2 = nullptr;
  ASSERT_TRUE(OpenTempFile(&first, &f1, "wb", ".ttf"));
  ASSERT_TRUE(OpenTempFile(&second, &f2, "wb", nullptr));
  std::string a = Str(*first), b = Str(*second);
  EXPECT_EQ(a.rfind(dir.path() + "/", 0), 0u) << a;
  EXPECT_EQ(a.substr(a.size() - 4), ".ttf");
  EXPECT_NE(a, b);
  std::fputs("data", f1);
  std::fclose(f1);
  std::fclose(f2);
  EXPECT_EQ(testsupport::ReadFileBytes(a).size(), 4u);
  struct stat st;
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // private to its owner
}

TEST(FileHelpers, OpenTempFileSkipsEveryExistingNameAndGivesUpAfterAThousand) {
  testsupport::ScratchDir dir;
  ScopedEnv tmp("TMPDIR", dir.path().c_str());
  std::unique_ptr<ByteString> name;
  FILE* f = nullptr;
  ASSERT_TRUE(OpenTempFile(&name, &f, "wb", ".x"));
  std::fclose(f);
  // The name is the prefix then the time plus a counter: occupy every candidate for the next minute.
  std::string made = Str(*name);
  // stem is the name up to and including its last '-', and t is the number after it.
  std::string stem = made.substr(0, made.rfind('-') + 1);
  long t = std::stol(made.substr(stem.size()));
  std::string victim = dir.File("victim");
  testsupport::WriteFileBytes(victim, "keep", 4);
  // This takes the names for t - 1 through t + 1059, 1061 names in all, wherever one is not
  // already there.
  for (long i = t - 1; i < t + 1060; ++i) {
    std::string candidate = stem + std::to_string(i) + ".x";
    // Links to a file elsewhere: a creation that followed them would clobber the victim.
    if (access(candidate.c_str(), F_OK) != 0) {
      ASSERT_EQ(symlink(victim.c_str(), candidate.c_str()), 0);
    }
  }
  std::unique_ptr<ByteString> none;
  FILE* g = reinterpret_cast<FILE*>(1);
  EXPECT_FALSE(OpenTempFile(&none, &g, "wb", ".x"));
  // On failure the name is left null.
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(victim).size(), 4u);
  // Another suffix is free again.
  ASSERT_TRUE(OpenTempFile(&none, &g, "wb", ".y"));
  std::fclose(g);
}

TEST(FileHelpers, OpenTempFileFailsWhenTheFolderIsMissing) {
  // A TMPDIR that does not exist makes OpenTempFile fail and leaves the name null.
  ScopedEnv tmp("TMPDIR", "/nonexistent-folder-for-vellumor-tests");
  std::unique_ptr<ByteString> name;
  FILE* f = nullptr;
  EXPECT_FALSE(OpenTempFile(&name, &f, "wb", nullptr));
  EXPECT_EQ(name, nullptr);
}
