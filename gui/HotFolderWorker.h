// The hot-folder run: converts every PDF found in the input folder (and its subfolders where set) with one set
// of settings into the output folder, once, or pass after pass until stopped; converted PDFs are moved into
// "_converted" (or deleted), those that fail into "_failed", and a single pass only deletes. A PDF is taken only
// once it has rested: unchanged for a few seconds, and for longer while its end-of-file marker is missing; one
// that changes while it is converted is neither moved nor deleted, so a file still arriving is never lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/WrittenFiles.h"
#include "gui/BatchWorker.h"
#include "gui/ItemSettings.h"
#include "gui/RunLog.h"
#include "platform/Folders.h"

struct HotFolderSettings {
  std::string input;   // ends with "/"; relative: under the working folder
  std::string output;  // ends with "/"; relative: under the working folder; empty: beside each PDF
  int32_t subdir = 0;
  int32_t deleteSuccess = 0;
  int32_t keepSub = 0;
  int32_t folderPerPdf = 0;
  int32_t repeat = 0;    // 1: pass after pass
  int32_t interval = 5;  // seconds between passes
  int32_t existsPolicy = kExistsNewName;
  // A PDF changed less than this many seconds ago may still be being written: a later pass takes it.
  int32_t settleSeconds = 2;
  // A PDF without its end-of-file marker waits this long after its last change, for writers that pause
  // between pieces; then it is taken as it is (a damaged one fails).
  int32_t unfinishedSeconds = 60;
};

// A PDF found by a scan, with its size and last change then.
struct HotFolderFile {
  std::string path;
  int64_t size = 0;
  int64_t changedNanos = 0;
};

class HotFolderWorker {
 public:
  // status shows the PDF being converted ("" clears it); wait sleeps one second between polls of the stop flag.
  HotFolderWorker(const HotFolderSettings& settings, const ItemSettings& item, RunLog& log, BatchObserver& observer,
                  const std::atomic<int>& stop, std::function<void(const std::string&)> status,
                  std::function<void()> waitSecond);

  // Runs one pass, or passes until the stop flag is raised.
  void Run();
  // The PDFs one pass would take now, in scan order: each folder's own, then its subfolders' trees; with
  // unrested, how many PDFs must rest longer first.
  std::vector<HotFolderFile> Scan(int32_t* unrested = nullptr) const;
  int32_t Passes() const { return passes_; }

 private:
  enum class Outcome {
    kFailed,           // not opened, no page to convert, or a page not written: "_failed"
    kKept,             // output path too long, nothing written: stays
    kAborted,          // stopped: stays, and the pass ends
    kConverted,        // every page written
    kPartlyConverted,  // done, with pages skipped for too long a name: never deleted
  };

  // What writing one page gave: the name (WrittenName's) it was written under, empty when it was not, for a page
  // whose file could not be written, or was kept under a free name, the log's lines that say why, what the
  // renderer told about the page (AddPageNotices), and whether the stop flag ended it part way (its plates written
  // so far then have a name).
  struct PageWrite {
    std::string written;
    std::vector<std::string> failures;
    std::vector<std::string> notices;
    bool stopped = false;
  };
  // What the page loop of one PDF did: its outcome, the names (WrittenName's) the pages were written under (with
  // the place of each page in the list, and an empty name for one not written), the renderer's notices, the lines
  // on pages that could not be written and the states, to log after the "[Output]" line, and the first file name
  // that was too long to write.
  struct PageRun {
    Outcome outcome = Outcome::kConverted;
    std::vector<std::string> written;
    std::vector<int32_t> writtenPage;
    std::vector<std::string> notices;
    std::vector<std::string> failures;
    std::vector<int32_t> states;
    std::string tooLong;
  };

  bool Rested(const std::string& path, const platform::FileFacts& facts, int64_t nowNanos) const;
  Outcome ConvertPdf(const std::string& path);
  PageRun ConvertPlates(int32_t handle, const std::string& folder, const std::string& stem,
                        const std::vector<int32_t>& pages);
  // The page loop: the stop flag before each page, a page whose file name is too long skipped, a page that is
  // not written fails the PDF while the pages after it are still converted. fileOf gives the name to check
  // (empty: none), convert writes page j; one that gives up on its page because the stop flag was raised
  // meanwhile (in the save dialog) ends the loop as a stop before the page does.
  PageRun RunPages(int32_t count, const std::function<std::string(int32_t)>& fileOf,
                   const std::function<PageWrite(int32_t)>& convert);
  void Dispose(const HotFolderFile& file, Outcome outcome);
  // Moves a PDF into the subfolder of its folder, under a free "(NEW001)" name when its own is taken there.
  void MoveInto(const std::string& path, const char* subfolder);
  int32_t LogState(int32_t state);

  HotFolderSettings settings_;
  ItemSettings item_;
  RunLog& log_;
  BatchObserver& observer_;
  const std::atomic<int>& stop_;
  std::function<void(const std::string&)> status_;
  std::function<void()> waitSecond_;
  int32_t passes_ = 0;
  // The files the pass has written, kept under "Overwrite" only: a page never replaces one of them. A later pass
  // replaces them as it replaces any, so that a PDF dropped again updates its pages.
  WrittenFiles written_;
};

inline constexpr const char* kConvertedFolder = "_converted";
inline constexpr const char* kFailedFolder = "_failed";
