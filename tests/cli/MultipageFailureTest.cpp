// vellumorcmd writing TIFFs onto a disk that fills up part-way through a document: a multipage file keeps every
// page written before the failure, under its own name or a free one, and outside readers read it whole; every page
// that is not written says why in the system's words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/FullDisk.h"
#include "convert/GeneratedPages.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

constexpr int32_t kPages = 20;

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

struct CliRun {
  int status = -1;
  std::vector<std::string> warnings;  // the lines of standard error
};

// Runs the program beside this test program in folder, with no desktop and no report.
CliRun RunCli(const std::string& arguments, const std::string& folder) {
  const std::string program = platform::FolderOf(platform::ModulePath()) + "vellumorcmd";
  std::string err;
  CliRun run;
  run.status = testsupport::RunCommand("cd " + Quote(folder) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                           Quote(program) + " -a -l off " + arguments + " 2>&1 >/dev/null",
                                       &err);
  for (size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos; start = end + 1)
    run.warnings.push_back(err.substr(start, end - start));
  return run;
}

std::string Describe(const CliRun& run) {
  std::string text = "status " + std::to_string(run.status) + "\n";
  for (const std::string& line : run.warnings) text += line + "\n";
  return text;
}

// A document of A4 pages, each with a line of text of its own: mostly white, so its JPEG strips are small and
// several fit in the system's buffer, which then meets the full disk only when it is flushed.
void WriteDocument(const std::string& path) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int32_t page = 1; page <= kPages; ++page) {
    const size_t object = objects.size() + 1;
    kids += std::to_string(object) + " 0 R ";
    const std::string content = "BT /F1 9 Tf 40 800 Td (Page " + std::to_string(page) +
                                " of a document that fills the disk, its words set out along one line) Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(object + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
  const std::string pdf = generatedpages::PdfOfObjects(objects);
  testsupport::WriteFileBytes(path, pdf.data(), pdf.size());
}

// The pages the run says it could not write; every such line must end with the system's reason.
int32_t FailedPages(const CliRun& run) {
  int32_t failed = 0;
  for (const std::string& line : run.warnings) {
    if (line.find(" could not be written to ") == std::string::npos) continue;
    ++failed;
    const std::string reason = ": No space left on device";
    EXPECT_TRUE(line.size() > reason.size() && line.compare(line.size() - reason.size(), reason.size(), reason) == 0)
        << line;
  }
  return failed;
}

// A resolution and the room left on the disk.
struct Room {
  int32_t dpi;
  int64_t kb;
};

// The whole document as one multipage TIFF at folder/doc20.tif at dpi, made off the small disk.
std::vector<unsigned char> WholeDocument(const std::string& folder, const std::string& scratch, int32_t dpi = 72) {
  const std::string resolution = std::to_string(dpi);
  const CliRun whole = RunCli("-i doc20.pdf -o " + Quote(folder) + " -t tif -m -x " + resolution + " -y " +
                                  resolution + " -f",
                              scratch);
  EXPECT_EQ(whole.status, 0) << Describe(whole);
  return testsupport::ReadFileBytes(folder + "/doc20.tif");
}

// The room left on the disk: none, a part of one page, a few pages (the 47 and 245 KB of the report among them).
// Then the room where the disk fills within the last strip of a page, whose data the system's buffer still holds
// when the TIFF library seeks to the file's end for the page's directory: at a resolution where that strip ends
// just past a 4 KB block (the disk's unit), for the first page of a file of its own (single) or for a later page
// of the multipage file, whose earlier pages are then whole.
std::vector<Room> RoomToLeave(const std::string& scratch, bool single) {
  std::vector<Room> room = {{72, 0}, {72, 8}, {72, 47}, {72, 100}, {72, 245}};
  for (int32_t dpi = 72; dpi <= 120; ++dpi) {
    WholeDocument(scratch + "/probe", scratch, dpi);
    const std::vector<int64_t> offsets = fulldisk::DirectoryOffsets(scratch + "/probe/doc20.tif");
    for (size_t page = single ? 0 : 1; page < (single ? 1 : offsets.size()); ++page) {
      const int64_t block = offsets[page] / 4096 * 4096;
      if (offsets[page] - block < 100 && (page == 0 || block > offsets[page - 1] + 4096)) {
        room.push_back({dpi, block / 1024});
        return room;
      }
    }
  }
  ADD_FAILURE() << "no resolution fills the disk within a page's last strip";
  return room;
}

// -t tif -m onto a 3 MB disk with little room: the file renamed into place holds exactly the pages not reported
// failed, in order, and tiffinfo and Pillow read it; with no page written nothing is left, and no temporary file
// ever stays. With -f and an older file of the name, the older file stays whole and the pages written are kept
// under the first free name, as readable.
TEST(MultipageFailure, AFullDiskLeavesAReadableFileOfEveryPageWritten) {
  testsupport::ScratchDir dir;
  WriteDocument(dir.File("doc20.pdf"));
  const std::string disk = dir.File("disk");
  testsupport::ScopedTmpfs tmpfs(disk, "size=3m");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  // The older file for -f.
  const std::vector<unsigned char> older = WholeDocument(dir.File("whole"), dir.path());
  ASSERT_FALSE(older.empty());
  const std::vector<Room> rooms = RoomToLeave(dir.path(), false);
  for (const bool overwrite : {false, true}) {
    for (const Room& room : rooms) {
      SCOPED_TRACE(testing::Message() << room.kb << " KB free, " << room.dpi << " dpi"
                                      << (overwrite ? ", -f over an older file" : ""));
      fulldisk::Empty(disk);
      if (overwrite) testsupport::WriteFileBytes(disk + "/doc20.tif", older.data(), older.size());
      ASSERT_TRUE(fulldisk::LeaveFree(disk, room.kb));
      const std::string dpi = std::to_string(room.dpi);
      const CliRun run = RunCli("-i doc20.pdf -o disk -t tif -m -x " + dpi + " -y " + dpi +
                                    std::string(overwrite ? " -f" : ""),
                                dir.path());
      const int32_t written = kPages - FailedPages(run);
      EXPECT_EQ(run.status, written == kPages ? 0 : 1) << Describe(run);
      // An incomplete file replaces no older one.
      const bool keptApart = overwrite && written < kPages;
      std::vector<std::string> files = {"filler"};
      if (overwrite) {
        EXPECT_EQ(testsupport::ReadFileBytes(disk + "/doc20.tif"), older);
        files.insert(files.begin(), "doc20.tif");
      }
      const std::string pages = disk + (keptApart ? "/doc20_001.tif" : "/doc20.tif");
      if (written > 0 && (keptApart || !overwrite)) {
        files.insert(files.begin() + (keptApart ? 1 : 0), platform::FileNameOf(pages));
      }
      if (written > 0) {
        EXPECT_EQ(fulldisk::MultipageSeen(pages, dir.File("copy.tif")),
                  fulldisk::PageNames(written) + " pillow " + std::to_string(written))
            << Describe(run);
      }
      EXPECT_EQ(testsupport::RelativeFilesUnder(disk), files) << Describe(run);
    }
  }
}

// -t tif onto a disk with little room: each page is a file of its own; those written read whole, and each of the
// others says why it is not there.
TEST(MultipageFailure, SinglePageTiffsOnAFullDiskSayWhyEachMissingPageIsMissing) {
  testsupport::ScratchDir dir;
  WriteDocument(dir.File("doc20.pdf"));
  const std::string disk = dir.File("disk");
  testsupport::ScopedTmpfs tmpfs(disk, "size=3m");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  for (const Room& room : RoomToLeave(dir.path(), true)) {
    SCOPED_TRACE(testing::Message() << room.kb << " KB free, " << room.dpi << " dpi");
    fulldisk::Empty(disk);
    ASSERT_TRUE(fulldisk::LeaveFree(disk, room.kb));
    const std::string dpi = std::to_string(room.dpi);
    const CliRun run = RunCli("-i doc20.pdf -o disk -t tif -x " + dpi + " -y " + dpi, dir.path());
    const int32_t written = kPages - FailedPages(run);
    EXPECT_EQ(run.status, written == kPages ? 0 : 1) << Describe(run);
    const std::vector<std::string> files = testsupport::RelativeFilesUnder(disk);
    EXPECT_EQ(files.size(), static_cast<size_t>(written) + 1) << Describe(run);
    for (const std::string& file : files) {
      if (file == "filler") continue;
      EXPECT_EQ(fulldisk::MultipageSeen(disk + "/" + file, dir.File("copy.tif")), " pillow 1") << file;
    }
  }
}

}  // namespace
