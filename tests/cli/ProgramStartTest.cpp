// vellumorcmd as started by a shell: with some of its standard descriptors closed (`>&-`, `<&-`) it runs as with
// them on the null device: its own pipes and files never take their numbers, so no message is written into one
// and no byte of one is read as a signal. An input that is a named pipe is passed over at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Folders.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

std::string ReadText(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// text with every from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// How a run ended and what it left, its own name in every text replaced by "RUN".
struct Outcome {
  std::string status;
  std::vector<std::string> files;  // "name size"
  std::string report;
  std::string out;  // what went to its standard output and error, when they were open
  std::string err;
};

// Runs the program with args plus its own output folder and report, standard input on the null device and
// standard output and error in files, but for the descriptors in closed; killed when it has not ended in limit.
Outcome RunWithDescriptors(const std::string& dir, const std::string& name, std::vector<std::string> args,
                           const std::vector<int>& closed, std::chrono::seconds limit = std::chrono::seconds(300)) {
  const std::string base = dir + "/" + name;
  mkdir((base + "-out").c_str(), 0755);
  for (const std::string& extra : {std::string("-o"), base + "-out", std::string("-l"), base + ".log"}) {
    args.push_back(extra);
  }
  const std::string program = platform::FolderOf(platform::ModulePath()) + "vellumorcmd";
  std::vector<std::string> argStore = {program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStore) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, (base + ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, (base + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (int fd : closed) posix_spawn_file_actions_addclose(&files, fd);
  Outcome run;
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    run.status = "not started";
    return run;
  }
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.status = "hung";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.status = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                 : "ended by signal " + std::to_string(WTERMSIG(status));
  for (const std::string& file : testsupport::RelativeFilesUnder(base + "-out")) {
    run.files.push_back(file + " " + std::to_string(testsupport::ReadFileBytes(base + "-out/" + file).size()));
  }
  run.report = Replaced(ReadText(base + ".log"), name, "RUN");
  run.out = Replaced(ReadText(base + ".stdout"), name, "RUN");
  run.err = Replaced(ReadText(base + ".stderr"), name, "RUN");
  return run;
}

bool Contains(const std::vector<int>& list, int value) {
  for (int v : list) {
    if (v == value) return true;
  }
  return false;
}

// A damaged PDF first, so that a warning is written while the run's end-signal pipe is open, then 20 pages: every
// combination of closed descriptors ends as the run with all of them open does, exit status, pages, report and
// the messages on what stayed open.
TEST(ProgramStartTest, ClosedStandardDescriptorsCostTheirMessagesOnly) {
  testsupport::ScratchDir dir;
  testsupport::WritePagesPdf(dir.File("doc20.pdf"), std::vector<int>(20, 100));
  const std::vector<unsigned char> whole = testsupport::ReadFileBytes(dir.File("doc20.pdf"));
  testsupport::WriteFileBytes(dir.File("cut.pdf"), whole.data(), 200);
  const std::vector<std::string> args = {
      "-i", dir.File("cut.pdf"), "-i", dir.File("doc20.pdf"), "-t", "png", "-x", "72", "-y", "72", "-a"};

  const Outcome allOpen = RunWithDescriptors(dir.path(), "allopen", args, {});
  ASSERT_EQ(allOpen.status, "exit 1") << allOpen.err;
  ASSERT_EQ(allOpen.files.size(), 20u);
  EXPECT_NE(allOpen.err.find("cut.pdf"), std::string::npos) << "the damaged PDF is warned of\n" << allOpen.err;
  EXPECT_NE(allOpen.report.find("Status=Completed.\r\n"), std::string::npos) << allOpen.report;

  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {1, 2}, {0, 2}, {0, 1, 2}};
  int index = 0;
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE("closed: " + testing::PrintToString(closed));
    const Outcome run = RunWithDescriptors(dir.path(), "closed" + std::to_string(index++), args, closed);
    EXPECT_EQ(run.status, allOpen.status) << run.err;
    EXPECT_EQ(run.files, allOpen.files);
    EXPECT_EQ(run.report, allOpen.report);
    EXPECT_EQ(run.out, Contains(closed, 1) ? "" : allOpen.out);
    EXPECT_EQ(run.err, Contains(closed, 2) ? "" : allOpen.err);
  }
}

// A named pipe as an input, named directly or lying in an input folder beside a PDF, is passed over with the
// usual message: the run does not wait for a writer.
TEST(ProgramStartTest, ANamedPipeAmongTheInputsIsPassedOverAtOnce) {
  testsupport::ScratchDir dir;
  mkdir(dir.File("in").c_str(), 0755);
  testsupport::WritePagesPdf(dir.File("in/a.pdf"), {100});
  const std::string pipe = dir.File("in/pipe.pdf");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);

  // Refused at once; the bound is for a run that waits on the pipe.
  const std::chrono::seconds limit(60);
  const Outcome named = RunWithDescriptors(dir.path(), "named", {"-i", pipe, "-t", "png", "-a"}, {}, limit);
  EXPECT_EQ(named.status, "exit 2") << named.err;
  EXPECT_NE(named.err.find("Not a file or folder: " + pipe), std::string::npos) << named.err;
  EXPECT_EQ(named.files, std::vector<std::string>());

  const Outcome folder =
      RunWithDescriptors(dir.path(), "folder", {"-i", dir.File("in"), "-t", "png", "-x", "72", "-a"}, {}, limit);
  EXPECT_EQ(folder.status, "exit 0") << folder.err;
  ASSERT_EQ(folder.files.size(), 1u);
  EXPECT_EQ(folder.files[0].rfind("a0001.png ", 0), 0u) << folder.files[0];
}

}  // namespace
