/*
 * Tests the output-name formatter by making real files in a scratch folder, passing each path and
 * a pattern to SetSource, and comparing what Format(counter) returns. A run of '#' becomes the
 * zero-padded counter, and each upper-case '$' token becomes a fact taken from the path or read
 * from the file: name, extension, type, size, or one of its times. Facts are read when SetSource
 * is called, so one object formats any number of counters until it is given a new source. Tests
 * that print times set TZ through ScopedTimeZone, so the local-time text they expect is fixed.
 */
#include "convert/OutputNamePattern.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/TestSupport.h"

namespace {

// Fills the file with exactly size bytes, so that $S and $K report a known size.
std::string MakeFile(const testsupport::ScratchDir& dir, const std::string& name, size_t size) {
  const std::string path = dir.File(name);
  const std::string bytes(size, 'x');
  testsupport::WriteFileBytes(path, bytes.data(), bytes.size());
  return path;
}

// Uses a fresh formatter for every call, so no facts carry over from one file to the next;
// SetSource has to come before Format.
std::string Name(const std::string& path, const std::string& pattern, int32_t counter) {
  OutputNamePattern names;
  names.SetSource(path, pattern);
  return names.Format(counter);
}

// Runs a test body with the local time zone set, restoring the one the process had.
class ScopedTimeZone {
 public:
  // TZ is saved before it is overwritten, and tzset makes the C library's local-time functions
  // read the new zone.
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Puts back the process's own zone, or removes TZ if it had none, and calls tzset again so later
  // tests are not left in the test zone.
  ~ScopedTimeZone() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Separates an unset TZ from an empty one, so the destructor can unset it instead of setting it
  // to an empty string.
  bool hadOld_ = false;
  std::string old_;
};

TEST(OutputNamePattern, CountersAndNameTokens) {
  testsupport::ScratchDir dir;
  const std::string report = MakeFile(dir, "report.pdf", 500);
  struct Case {
    const char* pattern;
    int32_t counter;
    const char* name;
  };
  // The width of a '#' run is a minimum that includes the sign: -5 in four places gives "-005",
  // and 12345 in four places is not cut. An empty pattern formats like "$F####".
  const Case cases[] = {
      {"$F####", 7, "report0007"},
      {"$F####", 12345, "report12345"},
      {"", 7, "report0007"},  // the default pattern
      {"##-$F-#", 3, "03-report-3"},
      {"####", 5, "0005"},
      {"#", 0, "0"},
      {"$F##", -5, "report-5"},
      {"$F####", -5, "report-005"},
      {"$N", 1, "report.pdf"},
      {"$O", 1, ".pdf"},
      {"$T", 1, "PDF File"},
      {"$S", 1, "500"},
      {"$K", 1, "1KB"},
      {"page", 1, "page"},
      {"page", 99, "page"},
      {"$f$X$$F$", 1, "$f$X$report$"},  // unknown and lower-case tokens stay as they are
      {"$F_$N_$O", 2, "report_report.pdf_.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " with " + std::to_string(c.counter));
    EXPECT_EQ(Name(report, c.pattern, c.counter), c.name);
  }
}

TEST(OutputNamePattern, OnePatternServesEveryCounter) {
  testsupport::ScratchDir dir;
  OutputNamePattern names;
  names.SetSource(MakeFile(dir, "a.pdf", 1), "$F-###");
  EXPECT_EQ(names.Format(1), "a-001");
  EXPECT_EQ(names.Format(10), "a-010");
  EXPECT_EQ(names.Format(1000), "a-1000");
  // A new source replaces every fact and the pattern.
  names.SetSource(MakeFile(dir, "b.pdf", 1), "");
  EXPECT_EQ(names.Format(2), "b0002");
  EXPECT_EQ(OutputNamePattern().Format(1), "");
}

TEST(OutputNamePattern, SizesInBytesAndKilobytes) {
  testsupport::ScratchDir dir;
  struct Case {
    size_t size;
    const char* bytes;
    const char* kilobytes;
  };
  // Kilobytes are rounded down, but any size that is not zero shows at least 1KB: 500 and 2047
  // both give 1KB, and 2048 gives 2KB.
  const Case cases[] = {{0, "0", "0KB"},       {1, "1", "1KB"},       {500, "500", "1KB"},
                        {1023, "1023", "1KB"}, {1024, "1024", "1KB"}, {2047, "2047", "1KB"},
                        {2048, "2048", "2KB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string path = MakeFile(dir, std::string("f") + std::to_string(c.size) + ".pdf", c.size);
    EXPECT_EQ(Name(path, "$S", 0), c.bytes);
    EXPECT_EQ(Name(path, "$K", 0), c.kilobytes);
  }
}

TEST(OutputNamePattern, SizesBeyondTwoGigabytesAreNotWrapped) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("big.pdf");
  testsupport::WriteFileBytes(path, "", 0);
  // A sparse file: the size is real but takes no room on disk.
  ASSERT_EQ(truncate(path.c_str(), 5000000000LL), 0);
  // 5000000000 / 1024 is 4882812.5, printed as 4882812, which is rounded down like the smaller
  // sizes; both numbers need more than 32 bits.
  EXPECT_EQ(Name(path, "$S $K", 0), "5000000000 4882812KB");
}

TEST(OutputNamePattern, FileTimesInLocalTime) {
  testsupport::ScratchDir dir;
  const std::string path = MakeFile(dir, "times.pdf", 10);
  // Accessed 2009-03-04 05:06:07 UTC, modified 2012-11-30 23:59:58 UTC.
  const struct timespec times[2] = {{1236143167, 0}, {1354319998, 0}};
  // The two timespecs set the access time and then the modification time.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  {
    ScopedTimeZone zone("UTC0");
    // Times print as month-day-year and hour:minute:second; the hour is not zero-padded.
    EXPECT_EQ(Name(path, "$A|$I", 0), "03-04-2009 5:06:07|11-30-2012 23:59:58");
  }
  {
    // In the POSIX form "XST-3", the offset -3 puts the zone three hours east of UTC, so the
    // modification time moves onto the next day and the date has to roll over with it.
    ScopedTimeZone zone("XST-3");  // three hours east of UTC, no summer time
    EXPECT_EQ(Name(path, "$A|$I", 0), "03-04-2009 8:06:07|12-01-2012 2:59:58");
  }
  // The creation time is whatever the file system recorded; it has the same form and is not in the future.
  ScopedTimeZone zone("UTC0");
  const std::string created = Name(path, "$C", 0);
  std::tm t{};
  // The creation time is checked only for its form and bounds: not after now plus a second, and
  // not before the modification time set above, because the file was made during the test.
  ASSERT_NE(strptime(created.c_str(), "%m-%d-%Y %H:%M:%S", &t), nullptr) << created;
  EXPECT_LE(timegm(&t), std::time(nullptr) + 1) << created;
  EXPECT_GE(timegm(&t), 1354319998) << created;
}

TEST(OutputNamePattern, TodaysDateInLocalTime) {
  testsupport::ScratchDir dir;
  const std::string path = MakeFile(dir, "today.pdf", 1);
  // Read the date before and after, so a run across midnight still has one answer to match.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const time_t before = std::time(nullptr);
    const std::string name = Name(path, "$U|$Y|$M|$D", 0);
    const time_t after = std::time(nullptr);
    std::tm a{}, b{};
    localtime_r(&before, &a);
    localtime_r(&after, &b);
    // The day changed during the call, so the expected text is not known; the loop tries again.
    if (a.tm_mday != b.tm_mday) continue;
    const std::string y = std::to_string(a.tm_year + 1900);
    const std::string m = std::to_string(a.tm_mon + 1);
    const std::string d = std::to_string(a.tm_mday);
    // $U joins year, month and day with no separators, and none of the three is zero-padded.
    EXPECT_EQ(name, y + m + d + "|" + y + "|" + m + "|" + d);
    return;
  }
  FAIL() << "the date kept changing";
}

TEST(OutputNamePattern, MissingFileHasNamesButNoFacts) {
  // The parent folder does not exist, so every fact falls back: empty type, size 0, and the same
  // fixed time text for all three times, while the name tokens still come from the path text.
  const std::string path = "/nonexistent-folder/deep/minutes.pdf";
  EXPECT_EQ(Name(path, "$F####", 4), "minutes0004");
  EXPECT_EQ(Name(path, "$N|$O|$T|$S|$K", 0), "minutes.pdf|.pdf||0|0KB");
  EXPECT_EQ(Name(path, "$C|$A|$I", 0), "01-01-1601 0:00:00|01-01-1601 0:00:00|01-01-1601 0:00:00");

  // A folder is not a file: it has no size, times or type.
  testsupport::ScratchDir dir;
  // A folder gives an empty type and size 0, the same as a missing file.
  EXPECT_EQ(Name(dir.path(), "$T|$S", 0), "|0");
}

TEST(OutputNamePattern, NameSplitting) {
  struct Case {
    const char* path;
    const char* name;  // "$F|$N|$O"
  };
  // The extension starts at the last dot of the final path component only: a dot in a folder name
  // is ignored, a name that starts with a dot has no extension, and the case of the extension is
  // kept.
  const Case cases[] = {
      {"/in/report.pdf", "report|report.pdf|.pdf"},
      {"report.pdf", "report|report.pdf|.pdf"},
      {"/in/archive.tar.PDF", "archive.tar|archive.tar.PDF|.PDF"},
      {"/in/noextension", "noextension|noextension|"},
      {"/in.d/noextension", "noextension|noextension|"},
      {"/in/.hidden", ".hidden|.hidden|"},
      {"/in/back\\slash.pdf", "back\\slash|back\\slash.pdf|.pdf"},  // a backslash is part of a Linux name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Name(c.path, "$F|$N|$O", 0), c.name);
  }
}

TEST(OutputNamePattern, FactsAreNotReadAsTokensOrCounters) {
  // The file's own name may hold "$" tokens and "#": they are copied, never replaced or counted.
  testsupport::ScratchDir dir;
  const std::string path = MakeFile(dir, "$Dx #2.pdf", 3);
  // Each token is replaced once: the "$D" and '#' that come from the file name are copied as text.
  EXPECT_EQ(Name(path, "$F-##", 7), "$Dx #2-07");
  EXPECT_EQ(Name(path, "$N", 7), "$Dx #2.pdf");
  EXPECT_EQ(Name(path, "$T", 7), "PDF File");
}

TEST(OutputNamePattern, LongPathsAreNotCut) {
  testsupport::ScratchDir dir;
  std::string folder = dir.path();
  // Four nested folders with 100-character names make the path longer than 600 characters.
  for (int i = 0; i < 4; ++i) {
    folder += "/" + std::string(100, static_cast<char>('a' + i));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  }
  const std::string stem(200, 'r');
  const std::string path = MakeFile(dir, folder.substr(dir.path().size() + 1) + "/" + stem + ".pdf", 1234);
  ASSERT_GT(path.size(), 600u);
  // Counter 9 fills a single '#', and $S gives 1234 straight after it.
  EXPECT_EQ(Name(path, "$F#$S", 9), stem + "91234");
  EXPECT_EQ(Name(path, "$N", 0), stem + ".pdf");
}

}  // namespace
