// Settings.ini: the INI rules the program relies on, the 42 keys with their defaults, a full round trip, and
// hand-edited or damaged files that must load with the defaults and never crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ios>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "convert/ConverterFiles.h"
#include "gui/IniFile.h"
#include "gui/SettingsFile.h"
#include "support/TestSupport.h"

namespace {

// Writes the string's bytes by size rather than up to a NUL, so the damaged file below keeps its
// NUL bytes on disk.
void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteFileBytes(path, text.data(), text.size());
}

// Reads the whole file back as bytes, so the tests can check exact line endings.
std::string ReadText(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Section and key names match whatever their case ("Settings", "SETTINGS", "spaced" against "
// Spaced  "). Spaces around keys and values are trimmed, and surrounding quotes are removed. The
// first of two duplicate keys wins, and a line without '=' is no key.
TEST(IniFileTest, ReadsWithTheRulesOfPrivateProfiles) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("a.ini");
  WriteText(path,
            "; comment\r\n"
            "[Other]\r\n"
            "key=other\r\n"
            "[settings]\r\n"
            "  Spaced  =  value with spaces  \r\n"
            "QUOTED=\"quoted text\"\r\n"
            "dup=first\n"
            "DUP=second\n"
            "empty=\n"
            "number=42abc\n"
            "negative= -17\n"
            "text=abc\n"
            "huge=99999999999999\n"
            "noequals\n");
  const IniFile ini(path);
  EXPECT_EQ(ini.Read("Settings", "spaced").value_or("?"), "value with spaces");
  EXPECT_EQ(ini.Read("SETTINGS", "quoted").value_or("?"), "quoted text");
  EXPECT_EQ(ini.Read("Settings", "dup").value_or("?"), "first");
  EXPECT_EQ(ini.Read("Settings", "key"), std::nullopt) << "keys of another section are not seen";
  EXPECT_EQ(ini.Read("Settings", "noequals"), std::nullopt);

  struct IntCase {
    const char* key;
    int32_t expected;
  };
  // "missing" and "empty" give the default 7, but "abc" and "dup" (which reads "first") give 0.
  // "42abc" reads its leading digits as 42, and 99999999999999 is clamped to INT32_MAX.
  const IntCase cases[] = {{"missing", 7}, {"empty", 7},     {"number", 42},       {"negative", -17},
                           {"text", 0},    {"huge", INT32_MAX}, {"dup", 0}};
  for (const IntCase& c : cases) EXPECT_EQ(ini.ReadInt("Settings", c.key, 7), c.expected) << c.key;

  // The size 5 cuts "value with spaces" to its first five characters, "value".
  EXPECT_EQ(ini.ReadString("Settings", "spaced", "d", 5), "value");
  EXPECT_EQ(ini.ReadString("Settings", "missing", "d", 5), "d");
  EXPECT_EQ(IniFile(dir.File("none.ini")).ReadInt("Settings", "x", 3), 3);
}

// Each write goes to the file at once; a first write to a missing file makes the section with LF
// line endings.
TEST(IniFileTest, WritesThroughKeepingTheOtherLines) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("a.ini");
  const IniFile ini(path);
  ASSERT_TRUE(ini.Write("Settings", "a", "1"));
  EXPECT_EQ(ReadText(path), "[Settings]\na=1\n");

  // The write below rewrites only the first "a" (case ignored, so "A=old" becomes "a=new") and
  // keeps "a=dup". A new key lands after the section's last key, before the blank line. A new
  // section goes at the end of the file.
  WriteText(path, "; keep me\n[Other]\nx=1\n[Settings]\nA=old\na=dup\n\n[Third]\ny=2\n");
  ASSERT_TRUE(ini.Write("settings", "a", "new"));
  ASSERT_TRUE(ini.Write("Settings", "b", "added"));
  ASSERT_TRUE(ini.Write("Fourth", "z", "3"));
  EXPECT_EQ(ReadText(path), "; keep me\n[Other]\nx=1\n[Settings]\na=new\na=dup\nb=added\n\n[Third]\ny=2\n[Fourth]\nz=3\n");

  // A value cannot smuggle in lines of its own.
  ASSERT_TRUE(ini.Write("Settings", "b", "one\r\n[Evil]\nc=2"));
  // Reading back gives only the part before the first line break, and no [Evil] section appears.
  EXPECT_EQ(ini.Read("Settings", "b").value_or("?"), "one");
  EXPECT_EQ(ini.Read("Evil", "c"), std::nullopt);

  // Write reports false when the folder for the file does not exist.
  EXPECT_FALSE(IniFile(dir.File("missing/folder/a.ini")).Write("Settings", "a", "1"));
}

TEST(SettingsFileTest, HasTheFortyTwoKeysWithTheirDefaults) {
  const std::vector<SettingKey>& keys = AllSettingKeys();
  EXPECT_EQ(keys.size(), 42u);
  std::set<std::string> names;
  for (const SettingKey& k : keys) names.insert(k.name);
  // A set of the names as large as the list shows that no name appears twice.
  EXPECT_EQ(names.size(), 42u);

  testsupport::ScratchDir dir;
  const SettingsFile file(dir.File("Settings.ini"));  // no file at all
  struct Default {
    const char* key;
    const char* text;
  };
  const Default defaults[] = {
      {"input", ""},      {"doutput", ""},   {"subdir", "0"},      {"del_success", "0"}, {"keepsub", "0"},
      {"doto", "0"},      {"runsec", "0"},   {"second", "5"},      {"winstart", "0"},    {"autorun", "0"},
      {"outMode", "0"},   {"output", ""},    {"oto", "0"},         {"OpenFile", "/"},    {"openDir", "/"},
      {"isSet", "0"},     {"after", "0"},    {"exists", "2"},      {"priority", "2"},    {"log", "0"},
      {"logpath", ""},    {"password", ""},  {"selPages", "0"},    {"pagecustom", ""},   {"sizecustom", "0"},
      {"sizetype", "A4"}, {"width", "594"},  {"height", "842"},    {"xdpi", "120"},      {"ydpi", "120"},
      {"rotate", "0"},    {"rename", "0"},   {"pattern", "$F####"}, {"counter", "0"},    {"type", "5"},
      {"color", "0"},     {"scolor", "High Color (24bits)"},       {"compression", "2"}, {"multpage", "0"},
      {"jpg_pos", "75"},  {"tif_pos", "75"}, {"cmyk", "0"},
  };
  // The table covers every key, so each default is checked once.
  ASSERT_EQ(std::size(defaults), 42u);
  for (const Default& d : defaults) {
    ASSERT_NE(FindSettingKey(d.key), nullptr) << d.key;
    EXPECT_EQ(file.Text(d.key), d.text) << d.key;
  }
  EXPECT_EQ(file.Int("second"), 5);
  EXPECT_EQ(file.Int("counter"), 0);
}

// A valid value other than the default for every key.
std::string OtherValue(const SettingKey& k) {
  if (k.kind == SettingKind::kText) return std::string("x/") + k.name;
  int32_t v = k.defaultNumber == k.max ? k.min : k.max;
  // rotate gets 180 instead, a value it keeps (45 is refused below).
  if (std::string(k.name) == "rotate") v = 180;
  return std::to_string(v);
}

TEST(SettingsFileTest, RoundTripsEveryKey) {
  testsupport::ScratchDir dir;
  const SettingsFile file(dir.File("Settings.ini"));
  for (const SettingKey& k : AllSettingKeys()) {
    if (k.kind == SettingKind::kInt) {
      ASSERT_TRUE(file.SetInt(k.name, std::stoi(OtherValue(k))));
    } else {
      ASSERT_TRUE(file.SetText(k.name, OtherValue(k)));
    }
  }
  for (const SettingKey& k : AllSettingKeys()) EXPECT_EQ(file.Text(k.name), OtherValue(k)) << k.name;

  // Writing the defaults back gives the defaults again, in one file of 42 lines under one section.
  for (const SettingKey& k : AllSettingKeys()) {
    if (k.kind == SettingKind::kInt) {
      file.SetInt(k.name, k.defaultNumber);
    } else {
      file.SetText(k.name, k.defaultText);
    }
  }
  // A SettingsFile at a path with no file gives only defaults, the reference for the values
  // written back.
  const SettingsFile fresh(dir.File("none.ini"));
  for (const SettingKey& k : AllSettingKeys()) EXPECT_EQ(file.Text(k.name), fresh.Text(k.name)) << k.name;
  const std::string text = ReadText(file.Path());
  // 43 newlines are the section header plus one line per key, so no key was written twice.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 43);
}

TEST(SettingsFileTest, HandEditedValuesFallBackToTheDefaults) {
  struct Case {
    const char* line;
    const char* key;
    const char* expected;
  };
  const std::string longName(40, 'Z');
  const std::string longText(400, 'p');
  // A number out of a key's range, or no number, gives the default back as text for most keys. For
  // counter and second, Text keeps what was written, while Int below gives 0.
  const Case cases[] = {
      {"type=999", "type", "5"},
      {"type=-1", "type", "5"},
      {"type=", "type", "5"},
      {"xdpi=5", "xdpi", "120"},
      {"xdpi=abc", "xdpi", "120"},  // reads as 0, outside the resolutions
      {"ydpi=1200", "ydpi", "1200"},
      {"rotate=45", "rotate", "0"},
      {"rotate=270", "rotate", "270"},
      {"outMode=7", "outMode", "0"},
      {"exists=-3", "exists", "2"},
      {"after=12", "after", "0"},
      {"jpg_pos=101", "jpg_pos", "75"},
      {"compression=8", "compression", "2"},
      {"selPages=6", "selPages", "0"},
      {"counter=12345", "counter", "12345"},  // kept as text; its number is out of range
      {"second=abc", "second", "abc"},
      {"log=1\nlog=0", "log", "1"},        // the first of duplicated keys
      {"log=7\nlog=1", "log", "0"},        // the first one counts even when it is wrong
      {"LOG=1", "log", "1"},
      {"sizetype=" "\"Letter\"", "sizetype", "Letter"},
  };
  testsupport::ScratchDir dir;
  const std::string path = dir.File("Settings.ini");
  for (const Case& c : cases) {
    WriteText(path, std::string("[Settings]\n") + c.line + "\n");
    EXPECT_EQ(SettingsFile(path).Text(c.key), c.expected) << c.line;
  }
  // second=abc gives Int 0, not the default 5, although Text keeps "abc".
  EXPECT_EQ([&] {
    WriteText(path, "[Settings]\nsecond=abc\n");
    return SettingsFile(path).Int("second");
  }(), 0) << "an interval that is no number is 0 seconds";
  WriteText(path, "[Settings]\ncounter=12345\n");
  EXPECT_EQ(SettingsFile(path).Int("counter"), 0);

  // An overlong sizetype (40 chars) or scolor (80 chars) falls back to its default, while pattern
  // (400 chars) is cut to its first 255.
  WriteText(path, "[Settings]\nsizetype=" + longName + "\nscolor=" + longName + longName + "\npattern=" + longText + "\n");
  const SettingsFile file(path);
  EXPECT_EQ(file.Text("sizetype"), "A4");
  EXPECT_EQ(file.Text("scolor"), "High Color (24bits)");
  EXPECT_EQ(file.Text("pattern"), longText.substr(0, 255));
}

// Each file must load with every int inside its min and max and every text within its maxLength. A
// later SetInt must still work on it.
TEST(SettingsFileTest, DamagedFilesLoadWithoutCrashing) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("Settings.ini");
  std::vector<std::string> files = {
      "",
      "[Settings",
      "[]\n=\n==\n[Settings]\n=5\n",
      "type=3\n",  // no section
      std::string("[Settings]\ntype=1\0\0\0xdpi=300\n", 30),
      "[Settings]\n" + std::string(3 << 20, 'k') + "=1\ntype=3\n",  // past the size read
  };
  // The fixed seed makes the 60 junk files the same on every run, so a failure can be reproduced.
  std::mt19937 random(1234);
  for (int i = 0; i < 60; ++i) {
    std::string junk = "[Settings]\n";
    const size_t length = random() % 600;
    for (size_t j = 0; j < length; ++j) {
      const char pick[] = "[]=;\n\r \"'0123456789-+abcxyzTYPExdpi";
      // About one character in four is any byte value. The rest come from pick, where sizeof minus
      // 1 leaves out its closing NUL.
      junk += (random() % 4 == 0) ? static_cast<char>(random()) : pick[random() % (sizeof pick - 1)];
    }
    files.push_back(junk);
  }
  for (const std::string& text : files) {
    WriteText(path, text);
    const SettingsFile file(path);
    for (const SettingKey& k : AllSettingKeys()) {
      if (k.kind == SettingKind::kInt) {
        const int32_t v = file.Int(k.name);
        EXPECT_TRUE(v >= k.min && v <= k.max) << k.name;
      } else {
        EXPECT_LE(file.Text(k.name).size(), k.maxLength) << k.name;
      }
    }
    EXPECT_TRUE(file.SetInt("type", 3));
    EXPECT_EQ(file.Int("type"), 3);
  }
  // A new SettingsFile on the same path reads 3, so SetInt wrote to disk and not only to memory.
  EXPECT_EQ(SettingsFile(path).Int("type"), 3);
}

TEST(SettingsFileTest, LivesBesideTheProgramOrInTheConfigFolder) {
  testsupport::ScratchDir dir;
  // A writable program folder keeps Settings.ini beside the program.
  EXPECT_EQ(ResolveSettingsPath(dir.path() + "/"), dir.path() + "/Settings.ini");
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.File("config").c_str());
  // A folder that does not exist sends the file to XDG_CONFIG_HOME plus "vellumor", and that
  // folder is made on the way.
  EXPECT_EQ(ResolveSettingsPath("/nonexistent-vellumor-folder/"), dir.File("config") + "/vellumor/Settings.ini");
  EXPECT_TRUE(DirectoryExists(dir.File("config") + "/vellumor"));
}

TEST(SettingsFileTest, OnlyItsOwnerMayReadIt) {
  // It holds the default PDF password: a new file is made for its owner only, a looser one is tightened, and a
  // stricter one keeps its mode.
  testsupport::ScratchDir dir;
  const std::string path = dir.File("Settings.ini");
  const SettingsFile file(path);
  struct Case {
    int before;  // -1: no file yet
    int after;
  };
  // Each pair is the mode before SetText (-1: no file) and the mode expected after it. 0644 and
  // 0666 become 0600, while 0400 and 0600 stay.
  const Case cases[] = {{-1, 0600}, {0644, 0600}, {0666, 0600}, {0400, 0400}, {0600, 0600}};
  for (const Case& c : cases) {
    // Removing the file first gives each case its own starting mode, the first one no file at all.
    std::remove(path.c_str());
    if (c.before >= 0) {
      testsupport::WriteFileBytes(path, "[Settings]\n", 11);
      chmod(path.c_str(), static_cast<mode_t>(c.before));
    }
    ASSERT_TRUE(file.SetText(setting::kPassword, "secret"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the permission bits are compared; std::oct prints the failing case's mode in octal, as
    // it is written above.
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(c.after)) << std::oct << c.before;
    EXPECT_EQ(file.Text(setting::kPassword), "secret");
  }
}

}  // namespace
