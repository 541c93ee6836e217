// What the tests of the windowed program's workers and files share: a scoped working folder, a call that must not
// wait on a named pipe, a small PDF whose second page raises the renderer's page notices (a font whose program is
// damaged, pattern fills beyond the work bound), and the files at a page's name that a run may not replace.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace workerfixtures {

// Makes folder the process's working folder for one scope and puts the old one back.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::string& folder) {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) old_ = buffer;
    EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
  }
  ~ScopedWorkingFolder() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_;
  }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  std::string old_;
};

// Runs call on a thread of its own: true when it returned within the bound. One that still waits then (in the
// open of one of the named pipes at pipes) is let go, so that the failure ends the test instead of hanging it: a
// reader by a writer that closes at once (the reader meets the end), a writer by a reader that stays until the
// call is over (the writer's bytes go into the pipe).
inline bool ReturnsWithoutWaitingOnPipes(const std::vector<std::string>& pipes, const std::function<void()>& call) {
  auto done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return true;
  std::vector<int> readers;
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    for (const std::string& pipe : pipes) {
      const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) close(writer);
      if (readers.size() < 64) {
        const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader >= 0) readers.push_back(reader);
      }
    }
  }
  for (int reader : readers) close(reader);
  return false;
}

// The notices of the second page of WriteNoticePdf, as the renderer words them.
inline const std::vector<std::string>& NoticePdfNotices() {
  static const std::vector<std::string> notices = {
      "text in font 'Damaged?Font' left undrawn: its font program is damaged.",
      "pattern fills left undrawn: they need more work than one page may spend on patterns."};
  return notices;
}

// Two pages: the first a plain fill, the second text in a font whose program is damaged and a fill with a
// pattern whose cells lie a millionth of a point apart. No cross-reference table: the reader rebuilds it.
inline void WriteNoticePdf(const std::string& path) {
  const std::string plain = "0 0 50 50 re f";
  const std::string noticed = "BT /D 24 Tf 10 70 Td (Hag) Tj ET /Pattern cs /P scn 0 0 200 200 re f";
  const std::string cell = "0 0 1 1 re f";
  const std::string damaged(3000, 'Z');
  const auto stream = [](const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + "/Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R "
      "/Resources << /Font << /D 7 0 R >> /Pattern << /P 9 0 R >> >> >>",
      stream("", plain),
      stream("", noticed),
      "<< /Type /Font /Subtype /TrueType /BaseFont /Damaged\x01"
      "Font /FontDescriptor << /Type /FontDescriptor /FontName /Damaged /Flags 32 /FontFile2 8 0 R >> >>",
      stream("", damaged),
      stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.000001 0.000001] "
             "/XStep 0.000001 /YStep 0.000001 /Resources << >> ",
             cell),
  };
  std::string pdf = "%PDF-1.4\n";
  for (size_t i = 0; i < objects.size(); ++i) {
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  pdf += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  testsupport::WriteFileBytes(path, pdf.data(), pdf.size());
}

// What stands at a page's name, or at the multipage file's, when a run as nobody meets it under "Overwrite" in a
// folder everyone may write: root's file, which nobody may not write, or another user's named pipe, device or
// socket, which the rename could take there (mode 0644 each).
struct ForeignFile {
  const char* what;
  bool special;
  testsupport::SpecialFile kind;
  bool multipage;
};

inline constexpr uid_t kForeignOwner = 65533;

inline const std::vector<ForeignFile>& ForeignFiles() {
  using testsupport::SpecialFile;
  static const std::vector<ForeignFile> files = {
      {"root's page", false, SpecialFile::kPipe, false},
      {"a pipe", true, SpecialFile::kPipe, false},
      {"a device", true, SpecialFile::kDevice, false},
      {"a socket", true, SpecialFile::kSocket, false},
      {"a pipe at the multipage file's name", true, SpecialFile::kPipe, true},
      {"a socket at the multipage file's name", true, SpecialFile::kSocket, true},
  };
  return files;
}

// Puts it at path; false when it cannot be made here (a device, without the right to make one).
inline bool PutForeignFile(const ForeignFile& file, const std::string& path) {
  if (file.special) return testsupport::MakeSpecialFile(path, file.kind, kForeignOwner, 0644);
  testsupport::WriteFileBytes(path, "root's", 6);
  return chmod(path.c_str(), 0644) == 0;
}

// The log's lines, up to the PDF's "[State]", on the file kept as kept since it could not replace the one at there:
// the first page (after the PDF's "[Output]" line, output) or the multipage file.
inline std::string KeptLogLines(const ForeignFile& file, const std::string& there, const std::string& kept,
                                const std::string& output) {
  const std::string why = " cannot be replaced: " +
                          std::string(file.special ? "not a regular file (Permission denied)" : "Permission denied") +
                          "\r\n[State]: Failed\r\n";
  if (file.multipage) return "[Error]: the pages are kept as " + kept + ", since " + there + why;
  return "[Output]: " + output + "\r\n[Error]: page 1 is kept as " + kept + ", since " + there + why;
}

// The file at path is still what PutForeignFile put there.
inline void ExpectForeignFileStays(const ForeignFile& file, const std::string& path) {
  struct stat st = {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, file.special ? kForeignOwner : 0u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(S_ISREG(st.st_mode), !file.special);
  if (!file.special) {
    const std::vector<unsigned char> older = testsupport::ReadFileBytes(path);
    EXPECT_EQ(std::string(older.begin(), older.end()), "root's");
  }
}

}  // namespace workerfixtures
