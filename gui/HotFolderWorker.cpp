#include "gui/HotFolderWorker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/AsciiCase.h"
#include "base/FolderChain.h"
#include "base/PdfFolderWalk.h"
#include "convert/ConverterFiles.h"
#include "convert/ConverterHandle.h"
#include "gui/PageNames.h"
#include "gui/PathHelpers.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
// Where a complete PDF keeps its end-of-file marker.
constexpr int64_t kTailBytes = 1024;

// One plate of a CMYK separation: its name suffix, the colour offsets that make it, and whether it is always gray.
struct SeparationPlate {
  const char* suffix;
  int32_t r, g, b;
  bool gray;
};
constexpr SeparationPlate kPlates[] = {
    {"_c", 0, 255, 255, false},
    {"_m", 207, 0, 112, false},
    {"_y", 255, 255, 0, false},
    {"_k", -1, -1, -1, true},
};

bool IsSetAsideFolder(const std::string& name) {
  return EqualsIgnoringAsciiCase(name, kConvertedFolder) || EqualsIgnoringAsciiCase(name, kFailedFolder);
}

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// True when the last bytes of the file hold "%%EOF", as those of a PDF that has been written to its end do. What
// has taken the name since the scan looked at it and is no regular file (a named pipe) is never waited on.
bool HasEndMarker(const std::string& path, int64_t size) {
  FILE* file = platform::OpenRegularFileForReading(path.c_str());
  if (file == nullptr) return false;
  char tail[kTailBytes];
  const int64_t offset = std::max<int64_t>(0, size - kTailBytes);
  const int64_t got = platform::ReadFileAt(file, tail, std::min(size, kTailBytes), offset);
  fclose(file);
  if (got < 5) return false;
  const char marker[] = "%%EOF";
  return std::search(tail, tail + got, marker, marker + 5) != tail + got;
}

bool SameFile(const HotFolderFile& seen, const platform::FileFacts& now) {
  return seen.size == now.size && seen.changedNanos == now.changedNanos;
}

}  // namespace

HotFolderWorker::HotFolderWorker(const HotFolderSettings& settings, const ItemSettings& item, RunLog& log,
                                 BatchObserver& observer, const std::atomic<int>& stop,
                                 std::function<void(const std::string&)> status, std::function<void()> waitSecond)
    : settings_(settings),
      item_(item),
      log_(log),
      observer_(observer),
      stop_(stop),
      status_(std::move(status)),
      waitSecond_(std::move(waitSecond)) {
  // Relative folders are those under the working folder, named in full from here on: the log says where the files
  // went. An empty output folder leaves each PDF's own folder to the names and the files alike.
  for (std::string* folder : {&settings_.input, &settings_.output}) {
    if (!folder->empty()) *folder = WithTrailingSlash(platform::AbsolutePath(*folder));
  }
}

bool HotFolderWorker::Rested(const std::string& path, const platform::FileFacts& facts, int64_t nowNanos) const {
  const int64_t age = nowNanos - facts.changedNanos;
  if (age < settings_.settleSeconds * kNanosPerSecond) return false;
  return age >= settings_.unfinishedSeconds * kNanosPerSecond || HasEndMarker(path, facts.size);
}

std::vector<HotFolderFile> HotFolderWorker::Scan(int32_t* unrested) const {
  std::vector<HotFolderFile> found;
  if (unrested != nullptr) *unrested = 0;
  const int64_t now = NowNanos();
  PdfWalkOptions options;
  options.subfolders = settings_.subdir == 1;
  options.skipFolder = IsSetAsideFolder;
  if (settings_.repeat == 1) {
    options.beforeFolder = [](const std::string& folder) {
      CreateDirectoryChain(folder + kConvertedFolder + "/");
      CreateDirectoryChain(folder + kFailedFolder + "/");
    };
  }
  WalkPdfFolder(settings_.input, options, [&](const std::string& path) {
    platform::FileFacts facts;
    if (!platform::ReadFileFacts(path, &facts)) return;
    if (Rested(path, facts, now)) {
      found.push_back({path, facts.size, facts.changedNanos});
    } else if (unrested != nullptr) {
      ++*unrested;
    }
  });
  return found;
}

void HotFolderWorker::Run() {
  if (settings_.repeat != 1) {
    // One pass takes every PDF that is there when it starts: it waits, a second at a time, for those still
    // arriving, at most as long as a file without its end marker may take to rest.
    int32_t unrested = 0;
    for (int32_t s = 0; s <= settings_.settleSeconds + settings_.unfinishedSeconds && stop_.load() != 1; ++s) {
      Scan(&unrested);
      if (unrested == 0) break;
      waitSecond_();
    }
  }
  for (;;) {
    ++passes_;
    written_.Clear();
    bool stopped = false;
    const std::vector<HotFolderFile> files = Scan();
    for (const HotFolderFile& file : files) {
      if (stop_.load() == 1) {
        stopped = true;
        break;
      }
      // Changed since the scan: still being written, a later pass takes it.
      platform::FileFacts facts;
      if (!platform::ReadFileFacts(file.path, &facts) || !SameFile(file, facts)) continue;
      status_(file.path);
      const Outcome outcome = ConvertPdf(file.path);
      if (outcome == Outcome::kAborted) {
        stopped = true;
        break;
      }
      Dispose(file, outcome);
    }
    if (files.empty()) status_(settings_.repeat == 1 ? "Please add more supported files to the folder!" : "");
    if (settings_.repeat != 1 || stopped || stop_.load() == 1) break;
    for (int32_t s = 0; s < settings_.interval && stop_.load() != 1; ++s) waitSecond_();
    if (stop_.load() == 1) break;
  }
  if (settings_.repeat != 1) status_("");
}

int32_t HotFolderWorker::LogState(int32_t state) {
  if (state == kStatusCompleted || state == kStatusFailed || state == kStatusAborted || state == kStatusPathTooLong) {
    log_.AppendLine(kLogState, BatchWorker::StatusText(state));
  }
  return state;
}

HotFolderWorker::Outcome HotFolderWorker::ConvertPdf(const std::string& path) {
  log_.AppendLine(kLogTime, RunLog::CurrentTimeText());
  log_.AppendLine(kLogInput, path);
  const int32_t handle = OpenWithPassword(path, item_.password);
  if (handle <= 0) {
    LogState(kStatusFailed);
    return Outcome::kFailed;
  }
  ApplyItemOptions(handle, item_);
  KeepUnplacedPagesAsNewFiles(handle);
  const int32_t pageCount = ConverterPageCount(handle);
  const std::string stem = PathStem(path);
  // The one folder where the names are checked and claimed and where the converter writes.
  std::string folder = settings_.output.empty() ? platform::FolderOf(path) : settings_.output;
  if (settings_.keepSub == 1 && !settings_.output.empty()) {
    const std::string dir = platform::FolderOf(path);
    if (dir.compare(0, settings_.input.size(), settings_.input) == 0) folder += dir.substr(settings_.input.size());
  }
  if (settings_.folderPerPdf == 1) folder += stem + "/";
  if (folder.size() > kMaxOutputPath) {
    log_.AppendLine(kLogOutput, folder);
    ConverterClose(handle);
    LogState(kStatusPathTooLong);
    return Outcome::kKept;
  }
  // A folder that cannot be made takes no page: it is named once, with the system's reason.
  if (const int error = MakeFolderChain(folder)) {
    log_.AppendLine(kLogOutput, folder);
    log_.AppendLine(kLogError, FolderFailure(folder, error));
    ConverterClose(handle);
    LogState(kStatusFailed);
    return Outcome::kFailed;
  }
  ConverterSetOption(handle, kOptionOutputFolder, folder.c_str(), 0, nullptr);
  const std::vector<int32_t> pages = BuildPageList(item_, pageCount);
  if (pages.empty()) {
    ConverterClose(handle);
    LogState(kStatusFailed);
    return Outcome::kFailed;
  }
  const int32_t count = static_cast<int32_t>(pages.size());
  PageRun run;
  bool pattern = false;  // pattern names join first and last with "-", ordinal names with " - "
  if (item_.type == kTypeTif && item_.cmyk == 1) {
    run = ConvertPlates(handle, folder, stem, pages);
  } else if (OutputTypeMultipage(item_.type) && item_.multpage == 1) {
    ConverterSetOption(handle, kOptionMultipage, nullptr, 1, nullptr);
    const std::string file = folder + stem + OutputTypeExtension(item_.type);
    if (file.size() > kMaxOutputPath) {
      run.outcome = Outcome::kKept;
      run.states.push_back(kStatusPathTooLong);
      run.tooLong = file;
    } else {
      bool claimed = false;
      bool diverted = false;
      platform::UnfinishedFile listing;
      const std::string target = ResolveOutputInRun(file, settings_.existsPolicy, item_.type, observer_, written_,
                                                    &claimed, &listing, &diverted);
      // The converter adds the extension to a multipage file's base name.
      ConverterSetOption(handle, kOptionBaseName, PathStem(UseOutputPath(handle, target)).c_str(), 0, nullptr);
      const std::string written = WrittenName(folder, target);
      run = RunPages(
          count, [](int32_t) { return std::string(); },
          [&](int32_t j) {
            const int32_t result = ConverterConvertPage(handle, pages[j]);
            PageWrite page;
            if (result == kConverterOk) page.written = written;
            if (std::string failure = PageResult(handle, pages[j], result, target).failure; !failure.empty()) {
              page.failures.push_back(std::move(failure));
            }
            AddPageNotices(handle, pages[j], &page.notices);
            return page;
          });
      std::erase(run.written, std::string());
      // One file holds every page. It replaces what is at its name only when it holds every page; otherwise, or
      // when the rename fails, its pages are kept under a free name and the PDF has failed, so it is neither
      // deleted nor moved to "_converted". Without a page a claimed name goes.
      char kept[4096] = "";
      const bool whole = run.outcome == Outcome::kConverted;
      if (ConverterFinishFile(handle, whole ? 1 : 0, kNewNameBefore, kNewNameAfter, kept, sizeof kept) !=
          kConverterOk) {
        if (std::string failure = MultipageKeptFailure(handle, target, kept); !failure.empty()) {
          run.failures.push_back(std::move(failure));
        }
        run.written.clear();
        if (kept[0] != '\0') run.written.push_back(WrittenName(folder, kept));
        if (run.outcome == Outcome::kConverted) {
          run.outcome = Outcome::kFailed;
          run.states.back() = kStatusFailed;
        }
        RecordWrittenFile(written_, settings_.existsPolicy, kept);
      } else if (!run.written.empty()) {
        RecordWrittenFile(written_, settings_.existsPolicy, target);
        // Under a free name though "Overwrite" was chosen: kept beside a file of this pass.
        if (diverted) {
          run.failures.push_back(OwnFileFailure(0, target, file));
          if (run.outcome == Outcome::kConverted) {
            run.outcome = Outcome::kFailed;
            run.states.back() = kStatusFailed;
          }
        }
      }
      if (!run.written.empty()) run.written.resize(1);
      else ReleaseUnwrittenOutput(target, claimed, &listing);
    }
  } else {
    const std::vector<std::string> names = PageFileNames(item_, path, count);
    pattern = item_.rename == 1;
    run = RunPages(
        count, [&](int32_t j) { return folder + names[j]; },
        [&](int32_t j) {
          bool claimed = false;
          bool diverted = false;
          platform::UnfinishedFile listing;
          const std::string planned = folder + names[j];
          const std::string target = ResolveOutputInRun(planned, settings_.existsPolicy, item_.type, observer_,
                                                        written_, &claimed, &listing, &diverted);
          // Ended while the save dialog asked for the page's name: the page is not written, under no name.
          if (stop_.load() == 1) {
            ReleaseUnwrittenOutput(target, claimed, &listing);
            return PageWrite{};
          }
          const int32_t result = ConverterConvertPageAs(handle, pages[j], UseOutputPath(handle, target).c_str());
          if (result != kConverterOk) ReleaseUnwrittenOutput(target, claimed, &listing);
          PageOutcome outcome = PageResult(handle, pages[j], result, target);
          RecordWrittenFile(written_, settings_.existsPolicy, outcome.path);
          PageWrite page;
          if (!outcome.path.empty()) page.written = WrittenName(folder, outcome.path);
          if (!outcome.failure.empty()) page.failures.push_back(std::move(outcome.failure));
          // Under a free name though "Overwrite" was chosen: kept beside a page of this pass.
          if (result == kConverterOk && diverted) page.failures.push_back(OwnFileFailure(pages[j], target, planned));
          AddPageNotices(handle, pages[j], &page.notices);
          return page;
        });
  }
  ConverterClose(handle);
  // The files written, each where it is (with none, the first name that was too long, or else the folder alone),
  // then the states.
  const std::string text = WrittenFilesText(folder, run.written, pattern ? "-" : " - ");
  log_.AppendLine(kLogOutput, !text.empty() ? text : !run.tooLong.empty() ? run.tooLong : folder);
  for (const std::string& notice : run.notices) log_.AppendLine(kLogNotice, notice);
  for (const std::string& failure : run.failures) log_.AppendLine(kLogError, failure);
  for (int32_t state : run.states) LogState(state);
  return run.outcome;
}

HotFolderWorker::PageRun HotFolderWorker::ConvertPlates(int32_t handle, const std::string& folder,
                                                        const std::string& stem, const std::vector<int32_t>& pages) {
  const int32_t count = static_cast<int32_t>(pages.size());
  ConverterSetOption(handle, kOptionSeparation, nullptr, 1, nullptr);
  ConverterSetOption(handle, kOptionColorDepth, nullptr, 4, nullptr);
  const std::string extension = OutputTypeExtension(kTypeTif);
  const std::vector<std::string> names = OrdinalPageNames(stem, count);
  const int32_t gray = ColorChoiceOf(item_.scolor).grayscale ? 1 : 0;
  // The names each page's plates were written under, and whether any plate took another name than its own.
  std::vector<std::vector<std::string>> plateNames(count);
  bool renamed = false;
  // The four plates of a page share one name length, so the cyan plate's name stands for all of them. Each plate's
  // name meets the if-exists policy as every page's does. The log names a page by its ordinal name while every
  // plate took its own.
  PageRun run = RunPages(
      count, [&](int32_t j) { return folder + names[j] + kPlates[0].suffix + extension; },
      [&](int32_t j) {
        PageWrite page;
        ConverterSetOption(handle, kOptionGrayscale, nullptr, gray, nullptr);
        for (const SeparationPlate& plate : kPlates) {
          const std::string planned = folder + names[j] + plate.suffix + extension;
          bool claimed = false;
          bool diverted = false;
          platform::UnfinishedFile listing;
          const std::string target = ResolveOutputInRun(planned, settings_.existsPolicy, kTypeTif, observer_,
                                                        written_, &claimed, &listing, &diverted);
          // Ended while the save dialog asked for the plate's name: it is written nowhere, and the page ends with
          // the plates written before it.
          if (stop_.load() == 1) {
            ReleaseUnwrittenOutput(target, claimed, &listing);
            page.stopped = true;
            if (!plateNames[j].empty()) {
              page.written = names[j] + extension;
              renamed = true;
            }
            return page;
          }
          ConverterSetPlateShift(handle, plate.r, plate.g, plate.b);
          if (plate.gray) ConverterSetOption(handle, kOptionGrayscale, nullptr, 1, nullptr);
          const int32_t result = ConverterConvertPageAs(handle, pages[j], UseOutputPath(handle, target).c_str());
          // Every plate is the same page drawn again: the first tells what the drawing met, once.
          if (&plate == &kPlates[0]) AddPageNotices(handle, pages[j], &page.notices);
          // A plate not written, or kept under a free name, ends its page's plates: the page has failed.
          if (result != kConverterOk) {
            ReleaseUnwrittenOutput(target, claimed, &listing);
            PageOutcome outcome = PageResult(handle, pages[j], result, target);
            RecordWrittenFile(written_, settings_.existsPolicy, outcome.path);
            if (!outcome.failure.empty()) page.failures.push_back(std::move(outcome.failure));
            return page;
          }
          RecordWrittenFile(written_, settings_.existsPolicy, target);
          plateNames[j].push_back(WrittenName(folder, target));
          if (target != planned) renamed = true;
          // Under a free name though "Overwrite" was chosen: kept beside a plate of this pass.
          if (diverted) page.failures.push_back(OwnFileFailure(pages[j], target, planned));
        }
        page.written = names[j] + extension;
        return page;
      });
  // A plate under another name than its own: every page is named by its plates as written.
  if (renamed) {
    std::vector<std::string> written;
    for (size_t k = 0; k < run.written.size(); ++k) {
      if (run.written[k].empty()) {
        written.emplace_back();
        continue;
      }
      for (const std::string& name : plateNames[run.writtenPage[k]]) written.push_back(name);
    }
    run.written = std::move(written);
  }
  return run;
}

HotFolderWorker::PageRun HotFolderWorker::RunPages(int32_t count, const std::function<std::string(int32_t)>& fileOf,
                                                   const std::function<PageWrite(int32_t)>& convert) {
  PageRun run;
  bool skipped = false;
  bool failed = false;
  const auto abort = [&] {
    run.states.push_back(kStatusAborted);
    run.outcome = Outcome::kAborted;
    return run;
  };
  for (int32_t j = 0; j < count; ++j) {
    if (stop_.load() == 1) return abort();
    if (const std::string file = fileOf(j); file.size() > kMaxOutputPath) {
      if (!skipped) run.tooLong = file;
      skipped = true;
      run.states.push_back(kStatusPathTooLong);
      continue;
    }
    PageWrite page = convert(j);
    for (std::string& notice : page.notices) run.notices.push_back(std::move(notice));
    // A page that is not where it was meant to go (not written, or kept under a free name) fails the PDF; the
    // pages after it are still converted.
    for (std::string& failure : page.failures) {
      run.failures.push_back(std::move(failure));
      failed = true;
    }
    if (page.stopped || (page.written.empty() && stop_.load() == 1)) {
      if (!page.written.empty()) {
        run.written.push_back(std::move(page.written));
        run.writtenPage.push_back(j);
      }
      return abort();
    }
    if (page.written.empty()) failed = true;
    // A page not written leaves a gap among the names written.
    run.written.push_back(std::move(page.written));
    run.writtenPage.push_back(j);
    // Only the last page's state is an end state: "Completed", unless a page failed.
    run.states.push_back(static_cast<int32_t>(int64_t{100} * (j + 1) / count));
  }
  if (failed) {
    run.outcome = Outcome::kFailed;
    if (!run.states.empty() && run.states.back() == kStatusCompleted) {
      run.states.back() = kStatusFailed;
    } else {
      run.states.push_back(kStatusFailed);
    }
    return run;
  }
  run.outcome = skipped ? Outcome::kPartlyConverted : Outcome::kConverted;
  return run;
}

void HotFolderWorker::Dispose(const HotFolderFile& file, Outcome outcome) {
  if (outcome == Outcome::kKept || outcome == Outcome::kAborted) return;
  // A PDF written to while it was converted is still arriving: it stays for a later pass.
  platform::FileFacts facts;
  if (!platform::ReadFileFacts(file.path, &facts) || !SameFile(file, facts)) return;
  if (outcome == Outcome::kFailed) {
    if (settings_.repeat == 1) MoveInto(file.path, kFailedFolder);
    return;
  }
  if (settings_.deleteSuccess == 1 && outcome == Outcome::kConverted) {
    platform::RemoveFile(file.path);
  } else if (settings_.repeat == 1) {
    // Also a PDF that may not be deleted goes aside: left in place, every later pass would convert it again.
    MoveInto(file.path, kConvertedFolder);
  }
}

void HotFolderWorker::MoveInto(const std::string& path, const char* subfolder) {
  const std::string target = platform::FolderOf(path) + subfolder + "/" + PathStem(path) + ".pdf";
  if (platform::MoveFileNoReplace(path, target)) return;
  // The name is taken there by an earlier PDF of that name, which is kept; a PDF that cannot be moved at all stays
  // and is tried again by the next pass.
  if (platform::NameExists(target)) platform::MoveFileNoReplace(path, NewFileName(target));
}
