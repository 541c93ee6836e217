// ./run.sh, run with stand-ins for cmake and the package query: it must build both programs and the probe the
// README names, under target names that this build tree knows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

void WriteScript(const std::string& path, const std::string& text) {
  testsupport::WriteFileBytes(path, text.data(), text.size());
  fs::permissions(path, fs::perms::owner_all);
}

// The build tree this test program belongs to (its folder's parent).
std::string OwnBuildTree() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string(); }

TEST(RunScriptTest, BuildsBothProgramsAndTheProbe) {
  testsupport::ScratchDir dir;
  const std::string top = dir.File("project");
  fs::create_directories(top + "/scripts");
  fs::create_directories(dir.File("fake"));
  for (const char* name : {"run.sh", "scripts/install-deps.sh", "scripts/ccache-env.sh", "scripts/packages.txt"}) {
    fs::copy_file(testsupport::SourceDir() + "/" + name, top + "/" + name);
  }
  // cmake writes down its arguments, and its build step leaves a program that says it ran; every package counts
  // as installed.
  WriteScript(dir.File("fake/cmake"),
              "#!/bin/sh\necho \"$@\" >> '" + dir.File("cmake.log") + "'\n"
              "if [ \"$1\" = --build ]; then mkdir -p \"$2/bin\" && printf '#!/bin/sh\\necho ran \"$@\"\\n' > "
              "\"$2/bin/vellumorcmd\" && chmod +x \"$2/bin/vellumorcmd\"; fi\n");
  WriteScript(dir.File("fake/dpkg-query"), "#!/bin/sh\nprintf 'install ok installed'\n");
  std::string out;
  const int status = testsupport::RunCommand(
      "PATH='" + dir.File("fake") + "':\"$PATH\" '" + top + "/run.sh' -h 2>/dev/null", &out);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "ran -h\n");

  std::set<std::string> targets;
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(dir.File("cmake.log"));
  std::istringstream log(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("--build ", 0) != 0) continue;
    std::istringstream words(line);
    bool target = false;
    for (std::string word; words >> word;) {
      if (target && word.rfind("-", 0) == 0) target = false;
      if (target) targets.insert(word);
      if (word == "--target") target = true;
    }
  }
  EXPECT_EQ(targets, (std::set<std::string>{"vellumorcmd", "vellumor_program", "pdfprobe"}));

  // Each is a target of the real build, and vellumor_program is the program called vellumor.
  std::string help;
  testsupport::RunCommand("ninja -C '" + OwnBuildTree() + "' -t targets all", &help);
  for (const std::string& t : targets) EXPECT_NE(help.find(t + ":"), std::string::npos) << t;
  EXPECT_TRUE(fs::exists(OwnBuildTree() + "/bin/vellumor"));
}

}  // namespace
