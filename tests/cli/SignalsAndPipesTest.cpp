// vellumorcmd ended by signals and writing into closed pipes. A second end signal ends a run wherever it is (here:
// inside the outside library's call, which a FIFO holds up) and leaves nothing the run made, neither in TMPDIR
// (font copies, a spilled page, the library's TIFF) nor beside its pages; a single one still ends the run after
// its page. A closed standard output or error costs the messages only: the run writes the same files, report and
// exit status as with its messages going to a file. Every run has a TMPDIR of its own, checked to be left empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/Messages.h"
#include "cli/Program.h"
#include "convert/GeneratedPages.h"
#include "convert/PageWriter.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

std::string ReadText(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string BuiltProgram() { return platform::FolderOf(platform::ModulePath()) + "vellumorcmd"; }

// The environment of a run: TMPDIR of its own, no desktop to open things on.
std::vector<std::string> RunEnvironment(const std::string& tmp) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (text.rfind("TMPDIR=", 0) == 0 || text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0) {
      continue;
    }
    env.push_back(text);
  }
  env.push_back("TMPDIR=" + tmp);
  return env;
}

// Starts program with args as from a terminal (the end signals and SIGPIPE at their default actions, none held),
// its standard output into out and its standard error into err.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& tmp, int out,
            int err) {
  std::vector<std::string> argStore = {program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<std::string> envStore = RunEnvironment(tmp);
  std::vector<char*> argv, envp;
  for (std::string& arg : argStore) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : envStore) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&signals, s);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, out, 1);
  posix_spawn_file_actions_adddup2(&files, err, 2);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// Runs RunProgram in a child process, as vellumorcmd's main does, with every page spilled to a temporary file
// (pages that big would be slow to draw under the sanitizers) and the outside library's stand-in loaded.
pid_t ForkWithEveryPageSpilled(const std::vector<std::string>& args, const std::string& tmp, int out, int err) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("TMPDIR", tmp.c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  dup2(out, 1);
  dup2(err, 2);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  PageWriter::SetSpillBytes(1);
  Messages messages(std::cout, std::cerr);
  const int status = RunProgram(args, std::string(KESTRUNE_STUB_DIR) + "/", messages);
  std::cout.flush();
  std::cerr.flush();
  _exit(status);
}

// Waits for the child; false (after killing it) when it has not ended within the limit.
bool WaitFor(pid_t pid, int* status, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    const pid_t got = waitpid(pid, status, WNOHANG);
    if (got == pid) return true;
    if (got < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

// The names in folder, read while a run may be making and removing files there.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Waits until a file whose name starts with prefix is in folder; false after the limit.
bool WaitForFile(const std::string& folder, const std::string& prefix, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& file : NamesIn(folder)) {
      if (file.rfind(prefix, 0) == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Waits until signal, sent to pid, is no longer pending: the process has taken it, and the next one sent is a
// second signal, not one merged with the first.
bool WaitUntilTaken(pid_t pid, int signal, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  const unsigned long long bit = 1ull << (signal - 1);
  while (std::chrono::steady_clock::now() < end) {
    const std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
    bool pending = false;
    for (const char* field : {"\nSigPnd:", "\nShdPnd:"}) {
      const size_t at = status.find(field);
      if (at != std::string::npos && (std::strtoull(status.c_str() + at + 8, nullptr, 16) & bit) != 0) pending = true;
    }
    if (!pending) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string StatusText(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

// Two pages: the first writes text in kFonts TrueType fonts, each embedded with a font program of its own (written
// to TMPDIR and loaded from a repaired copy there; more of them than the font engine keeps), the second is plain.
constexpr int kFonts = 36;
constexpr char kFontProgram[] = "/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf";

std::string ManyFontsPdf() {
  const std::vector<unsigned char> program = testsupport::ReadFileBytes(kFontProgram);
  const std::string bytes(program.begin(), program.end());
  std::string fonts = "<< /Font << ";
  std::string text = "BT ";
  std::vector<std::string> extra;
  for (int i = 0; i < kFonts; ++i) {
    // Objects 7 on: font, descriptor and program of each font in turn.
    const int font = 7 + 3 * i;
    fonts += "/F" + std::to_string(i) + " " + std::to_string(font) + " 0 R ";
    text += "/F" + std::to_string(i) + " 9 Tf 1 0 0 1 " + std::to_string(10 + 15 * (i % 30)) + " " +
            std::to_string(700 - 20 * (i / 30)) + " Tm (Ab) Tj ";
    extra.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /NotoMono /Encoding /WinAnsiEncoding "
                    "/FontDescriptor " + std::to_string(font + 1) + " 0 R >>");
    extra.push_back("<< /Type /FontDescriptor /FontName /NotoMono /Flags 32 /FontBBox [0 -300 600 900] "
                    "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 " +
                    std::to_string(font + 2) + " 0 R >>");
    extra.push_back("<< /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream");
  }
  fonts += ">> >>";
  text += "ET";
  const std::string plain = "0 0 1 rg 10 10 50 50 re f";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + fonts + " /Contents 4 0 R >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 6 0 R >>",
      "<< /Length " + std::to_string(plain.size()) + " >>\nstream\n" + plain + "\nendstream",
  };
  objects.insert(objects.end(), extra.begin(), extra.end());
  return generatedpages::PdfOfObjects(objects);
}

// One or two end signals while the first page is in the outside library's hands: the library's stand-in writes
// its argument record beside its output first, and that record is a FIFO here, so the call waits until the test
// reads it. By then the fonts are loaded, the TIFF handed to the library is in TMPDIR (and, with every page
// spilled, the page's bitmap), and the page's temporary file and claimed name are in the output folder.
TEST(SignalsAndPipes, ASecondSignalEndsTheRunAtOnceAndRemovesEveryFileItMade) {
  const std::string stub = std::string(KESTRUNE_STUB_DIR) + "/libkestrune5.so";
  ASSERT_TRUE(std::filesystem::exists(stub)) << stub;
  struct Case {
    const char* what;
    bool spilled;   // RunProgram in a child with every page spilled, else the program
    int signal;
    int signals;    // 1: the run ends after the page; 2: at once
  };
  const Case cases[] = {
      {"the program, two TERMs", false, SIGTERM, 2},
      {"every page spilled, two INTs", true, SIGINT, 2},
      {"every page spilled, one HUP", true, SIGHUP, 1},
      {"the program, one TERM", false, SIGTERM, 1},
  };
  // The program loads the library from its own folder.
  testsupport::ScratchDir programDir;
  const std::string program = programDir.File("vellumorcmd");
  for (const std::string& file : {BuiltProgram(), stub}) {
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(file);
    const std::string copy = programDir.File(platform::FileNameOf(file));
    testsupport::WriteFileBytes(copy, bytes.data(), bytes.size());
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  }
  const std::string pdf = ManyFontsPdf();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    const std::string tmp = dir.File("tmp");
    const std::string out = dir.File("out");
    for (const std::string& folder : {tmp, out}) ASSERT_TRUE(platform::CreateFolder(folder));
    testsupport::WriteFileBytes(dir.File("doc.pdf"), pdf.data(), pdf.size());
    const std::string record = out + "/doc0001.psd.part.psd.args";
    ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);

    const std::vector<std::string> args = {"-i", dir.File("doc.pdf"), "-o", out, "-t", "psd", "-x", "72", "-y",
                                           "72", "-l", dir.File("report.log"), "-a"};
    const int messages = open(dir.File("messages").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(messages, 0);
    const pid_t pid = c.spilled ? ForkWithEveryPageSpilled(args, tmp, messages, messages)
                                : Spawn(program, args, tmp, messages, messages);
    close(messages);
    ASSERT_GT(pid, 0);
    if (!WaitForFile(tmp, "kestrune", std::chrono::seconds(120))) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the run never reached the outside library\n" << ReadText(dir.File("messages"));
    }
    const std::vector<std::string> during = NamesIn(tmp);
    for (int i = 0; i < c.signals; ++i) {
      kill(pid, c.signal);
      EXPECT_TRUE(WaitUntilTaken(pid, c.signal, std::chrono::seconds(60)));
    }
    // With one signal the run goes on with its page: the library's call goes on once the record has a reader (a
    // FIFO opened for reading and writing has one at once; the record fits its buffer).
    const int reader = c.signals == 1 ? open(record.c_str(), O_RDWR | O_CLOEXEC) : -1;
    int status = 0;
    // A bound for a hung run only: the run ends at once, or after its page.
    const bool ended = WaitFor(pid, &status, std::chrono::seconds(120));
    if (reader >= 0) close(reader);
    ASSERT_TRUE(ended) << "the run did not end";
    int fontFiles = 0, tiffs = 0, spilled = 0;
    for (const std::string& file : during) {
      fontFiles += file.rfind("vellumor-", 0) == 0 ? 1 : 0;
      tiffs += file.rfind("kestrune", 0) == 0 ? 1 : 0;
      spilled += file.rfind("kest_", 0) == 0 ? 1 : 0;
    }
    EXPECT_GT(fontFiles, 1);
    EXPECT_EQ(tiffs, 1);
    EXPECT_EQ(spilled, c.spilled ? 1 : 0);
    EXPECT_EQ(testsupport::RelativeFilesUnder(tmp), std::vector<std::string>()) << "left in TMPDIR";
    std::remove(record.c_str());
    if (c.signals == 2) {
      ASSERT_TRUE(WIFSIGNALED(status)) << StatusText(status) << "\n" << ReadText(dir.File("messages"));
      EXPECT_EQ(WTERMSIG(status), c.signal);
      EXPECT_EQ(testsupport::RelativeFilesUnder(out), std::vector<std::string>());
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << StatusText(status);
      EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << ReadText(dir.File("messages"));
      EXPECT_EQ(testsupport::RelativeFilesUnder(out), std::vector<std::string>{"doc0001.psd"});
      EXPECT_NE(ReadText(dir.File("report.log")).find("Status=One or more pages false.\r\n"), std::string::npos);
    }
  }
}

// How a run ended and what it left.
struct Outcome {
  int status = -1;
  std::vector<std::string> files;  // "name size", a file of no bytes and any temporary file among them
  std::string report;
  std::string messages;
  std::vector<std::string> tmpLeft;
};

std::vector<std::string> FilesWithSizes(const std::string& folder) {
  std::vector<std::string> files;
  for (const std::string& file : testsupport::RelativeFilesUnder(folder)) {
    files.push_back(file + " " + std::to_string(testsupport::ReadFileBytes(folder + "/" + file).size()));
  }
  return files;
}

// Runs the program into out (a fresh folder, or a fresh tmpfs of tmpfsSize), its standard output and error into
// a file, or into a pipe nobody reads any more (closed: "out", "err" or "both").
Outcome RunInto(const std::string& dir, const std::string& name, const std::vector<std::string>& options,
                const std::string& closed, const std::string& tmpfsSize) {
  Outcome outcome;
  const std::string out = dir + "/" + name;
  const std::string tmp = dir + "/" + name + "-tmp";
  platform::CreateFolder(tmp);
  std::unique_ptr<testsupport::ScopedTmpfs> disk;
  if (!tmpfsSize.empty()) {
    disk = std::make_unique<testsupport::ScopedTmpfs>(out, "size=" + tmpfsSize);
    if (!disk->Mounted()) return outcome;
  } else {
    platform::CreateFolder(out);
  }
  std::vector<std::string> args = options;
  for (const std::string& extra : {std::string("-o"), out, std::string("-l"), dir + "/" + name + ".log"}) {
    args.push_back(extra);
  }
  const std::string messagesPath = dir + "/" + name + ".messages";
  const int file = open(messagesPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int pipeEnds[2] = {-1, -1};
  if (file < 0 || pipe2(pipeEnds, O_CLOEXEC) != 0) return outcome;
  close(pipeEnds[0]);  // the reader is gone, as head is after its first line
  const int toOut = closed == "out" || closed == "both" ? pipeEnds[1] : file;
  const int toErr = closed == "err" || closed == "both" ? pipeEnds[1] : file;
  const pid_t pid = Spawn(BuiltProgram(), args, tmp, toOut, toErr);
  close(pipeEnds[1]);
  close(file);
  if (pid <= 0 || !WaitFor(pid, &outcome.status, std::chrono::seconds(300))) return outcome;
  outcome.files = FilesWithSizes(out);
  outcome.report = ReadText(dir + "/" + name + ".log");
  outcome.messages = ReadText(messagesPath);
  outcome.tmpLeft = testsupport::RelativeFilesUnder(tmp);
  return outcome;
}

// The same runs with their messages going to a file and into a closed pipe (all of them, or only standard output
// or only standard error) end alike: same status, same files, same report; none dies of SIGPIPE. On a full disk
// the pages that fail are warned of while a multipage file is open; a damaged PDF is warned of before the next
// one is converted; "Completed." is the last line before the report.
TEST(SignalsAndPipes, AClosedOutputPipeCostsTheMessagesOnly) {
  testsupport::ScratchDir dir;
  testsupport::WritePagesPdf(dir.File("doc.pdf"), std::vector<int>(12, 300));
  testsupport::WriteFileBytes(dir.File("bad.pdf"), "not a PDF", 9);
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* closed;
    const char* tmpfsSize;  // empty: an ordinary folder
    int status;             // with the messages going to a file
  };
  const std::string doc = dir.File("doc.pdf");
  const std::string bad = dir.File("bad.pdf");
  const Case cases[] = {
      {"multipage TIFF on a full disk", {"-i", doc, "-t", "tif", "-m", "-c", "NONE", "-x", "72", "-y", "72"},
       "both", "1m", 1},
      {"pages on a full disk", {"-i", doc, "-t", "bmp", "-x", "72", "-y", "72", "-a"}, "err", "1m", 1},
      {"a damaged PDF first", {"-i", bad, "-i", doc, "-t", "tif", "-m", "-x", "72", "-y", "72", "-a"}, "err", "",
       1},
      {"Completed. before the report", {"-i", doc, "-t", "png", "-x", "72", "-y", "72"}, "out", "", 0},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "run" + std::to_string(index++);
    const Outcome toFile = RunInto(dir.path(), name + "file", c.options, "", c.tmpfsSize);
    if (toFile.status == -1 && *c.tmpfsSize) {
      std::cout << "[  SKIPPED ] " << c.what << ": no tmpfs can be mounted here\n";
      continue;
    }
    const Outcome toPipe = RunInto(dir.path(), name + "pipe", c.options, c.closed, c.tmpfsSize);
    if (!WIFEXITED(toPipe.status)) {
      ADD_FAILURE() << StatusText(toPipe.status) << "; left: " << testing::PrintToString(toPipe.files);
      continue;
    }
    EXPECT_EQ(StatusText(toPipe.status), StatusText(toFile.status)) << toFile.messages;
    EXPECT_EQ(StatusText(toFile.status), "exit " + std::to_string(c.status)) << toFile.messages;
    EXPECT_EQ(toPipe.files, toFile.files);
    for (const std::string& file : toPipe.files) {
      EXPECT_EQ(file.find(".part"), std::string::npos) << file;
      EXPECT_NE(file.substr(file.size() - 2), " 0") << file;
    }
    std::string report = toPipe.report;
    for (size_t at = report.find(name + "pipe"); at != std::string::npos; at = report.find(name + "pipe", at)) {
      report.replace(at, name.size() + 4, name + "file");
    }
    EXPECT_EQ(report, toFile.report);
    EXPECT_NE(toFile.report.find("Status="), std::string::npos) << toFile.report;
    EXPECT_EQ(toPipe.tmpLeft, std::vector<std::string>());
    EXPECT_EQ(toFile.tmpLeft, std::vector<std::string>());
  }
}

}  // namespace
