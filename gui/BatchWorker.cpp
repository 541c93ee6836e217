#include "gui/BatchWorker.h"

#include <cctype>
#include <cstring>

#include "base/FolderChain.h"
#include "base/FreeFileName.h"
#include "convert/ConverterFiles.h"
#include "convert/ConverterHandle.h"
#include "gui/PageNames.h"
#include "gui/PathHelpers.h"
#include "platform/EndSignals.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

std::string NewFileName(const std::string& path) {
  return FirstFreeName(path, kNewNameBefore, kNewNameAfter, [](const std::string& name) { return FileExists(name); });
}

std::string SaveFilterOf(int32_t type) {
  switch (type) {
    case 2:
      return "JPEG File(*.jpg)|*.jpg||";
    case 5:
      return "TIFF File(*.tif)|*.tif||";
    case 10:
      return "JP2 File(*.j2k)|*.j2k||";
    case 11:
      return "JPC File(*.j2c)|*.j2c||";
    case 19:
      return "WMD File(*.emf)|*.emf||";
    case 37:
      return "VICAR File(*.vicar)|*.vicar||";
    default:
      break;
  }
  const std::string name = OutputTypeName(type);
  if (name.empty()) return "";
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name + " File(*." + lower + ")|*." + lower + "||";
}

namespace {

// Asks for the path to write in place of the existing candidate: empty when the user cancelled, else the folder
// and name picked with the output type's extension. Picking an existing file of that extension means "write
// here"; a picked name that leads to another existing file is written only once the user confirms it.
std::string AskOutputPath(const std::string& candidate, int32_t type, BatchObserver& observer) {
  for (;;) {
    const std::string picked = observer.AskSaveName(candidate, type);
    const std::string stem = PathStem(picked);
    if (stem.empty()) return std::string();
    const std::string written = platform::FolderOf(picked) + stem + OutputTypeExtension(type);
    if (written == picked || !platform::NameExists(written) || observer.ConfirmReplace(written)) return written;
  }
}

}  // namespace

bool ClaimsOutputNames(int32_t policy) { return policy != kExistsAsk && policy != kExistsOverwrite; }

std::string ResolveExistingOutput(const std::string& candidate, int32_t policy, int32_t type, BatchObserver& observer,
                                  bool* claimed, platform::UnfinishedFile* listing) {
  if (claimed) *claimed = false;
  // "Create new file" claims the name by creating it, never tests it and then writes: two runs into one folder
  // at the same time each get names of their own instead of writing over each other's pages. A name taken by
  // anything at all, a folder or a link too, is passed over.
  if (ClaimsOutputNames(policy)) {
    // Claimed and listed as unfinished in one step for the end signals.
    const platform::EndSignalsHeld held;
    bool created = false;
    std::string name = ClaimFreeName(candidate, kNewNameBefore, kNewNameAfter, nullptr, &created);
    if (created && listing) listing->List(name, platform::UnfinishedKind::kClaim);
    if (claimed) *claimed = created;
    return name;
  }
  if (!FileExists(candidate)) return candidate;
  if (policy == kExistsOverwrite) return candidate;
  if (policy == kExistsAsk) {
    const std::string chosen = AskOutputPath(candidate, type, observer);
    if (!chosen.empty()) return chosen;
  }
  return NewFileName(candidate);
}

std::string ResolveOutputInRun(const std::string& candidate, int32_t policy, int32_t type, BatchObserver& observer,
                               const WrittenFiles& written, bool* claimed, platform::UnfinishedFile* listing,
                               bool* diverted) {
  *diverted = false;
  if (policy != kExistsOverwrite || !written.Holds(candidate)) {
    return ResolveExistingOutput(candidate, policy, type, observer, claimed, listing);
  }
  const platform::EndSignalsHeld held;
  bool created = false;
  std::string name = written.ClaimNameBesideThem(candidate, kNewNameBefore, kNewNameAfter, &created);
  if (created && listing) listing->List(name, platform::UnfinishedKind::kClaim);
  if (claimed) *claimed = created;
  *diverted = name != candidate;
  return name;
}

void RecordWrittenFile(WrittenFiles& written, int32_t policy, const std::string& path) {
  if (policy == kExistsOverwrite && !path.empty()) written.Add(path);
}

std::string OwnFileFailure(int32_t page, const std::string& path, const std::string& planned) {
  const std::string what = page > 0 ? "page " + std::to_string(page) + " is" : std::string("the pages are");
  return what + " kept as " + path + ", since this run has written " + planned + " already";
}

std::string FolderFailure(const std::string& folder, int error) {
  return "the folder " + folder + " could not be made: " + SystemErrorText(error);
}

void ReleaseUnwrittenOutput(const std::string& path, bool claimed, platform::UnfinishedFile* listing) {
  // In one step for the end signals: a listing left a moment longer might meet another run's claim of the name.
  const platform::EndSignalsHeld held;
  if (claimed) ReleaseUnwrittenName(path);
  if (listing) listing->Forget();
}

std::string UseOutputPath(int32_t handle, const std::string& path) {
  ConverterSetOption(handle, kOptionOutputFolder, platform::FolderOf(path).c_str(), 0, nullptr);
  return platform::FileNameOf(path);
}

namespace {

// ": REASON" for the handle's last write to path (the system's words, and that what stands there is not a regular
// file where that is so), or nothing when there is none.
std::string WriteReason(int32_t handle, const std::string& path) {
  const std::string reason = WriteFailureReason(ConverterLastWriteError(handle), path);
  return reason.empty() ? reason : ": " + reason;
}

}  // namespace

void KeepUnplacedPagesAsNewFiles(int32_t handle) { ConverterKeepUnplacedPages(handle, kNewNameBefore, kNewNameAfter); }

void AddPageNotices(int32_t handle, int32_t page, std::vector<std::string>* lines) {
  const int32_t count = ConverterPageNotice(handle, 0, nullptr, 0);
  for (int32_t k = 0; k < count; ++k) {
    char text[1024] = "";
    ConverterPageNotice(handle, k, text, sizeof text);
    lines->push_back("page " + std::to_string(page) + ": " + text);
  }
}

PageOutcome PageResult(int32_t handle, int32_t page, int32_t result, const std::string& path) {
  const std::string which = "page " + std::to_string(page);
  switch (result) {
    case kConverterOk:
      return {path, ""};
    case kConverterKeptElsewhere: {
      char kept[4096] = "";
      ConverterKeptPath(handle, kept, sizeof kept);
      return {kept, which + " is kept as " + kept + ", since " + path + " cannot be replaced" + WriteReason(handle, path)};
    }
    case kConverterWriteFailed:
      return {"", which + " could not be written to " + path + WriteReason(handle, path)};
    default:
      return {};
  }
}

std::string MultipageKeptFailure(int32_t handle, const std::string& path, const std::string& kept) {
  const std::string reason = WriteReason(handle, path);
  if (reason.empty()) return std::string();
  if (kept.empty()) return path + " could not be written" + reason;
  return "the pages are kept as " + kept + ", since " + path + " cannot be replaced" + reason;
}

int32_t OpenWithPassword(const std::string& path, const std::string& password) {
  int32_t handle = ConverterOpen(path.c_str(), nullptr, nullptr);
  if (handle == kConverterPasswordRefused) handle = ConverterOpen(path.c_str(), password.c_str(), nullptr);
  if (handle == kConverterPasswordRefused) handle = ConverterOpen(path.c_str(), nullptr, password.c_str());
  return handle;
}

BatchWorker::BatchWorker(std::vector<ConversionItem>& items, const BatchSettings& settings, RunLog& log,
                         BatchObserver& observer, const std::atomic<int>& stop)
    : items_(items), settings_(settings), log_(log), observer_(observer), stop_(stop) {}

std::string BatchWorker::StatusText(int32_t value) {
  switch (value) {
    case kStatusCompleted:
      return "Completed";
    case kStatusFailed:
      return "Failed";
    case kStatusAborted:
      return "Aborted";
    case kStatusPathTooLong:
      return "Path too long";
    default:
      return std::to_string(value);
  }
}

void BatchWorker::SetItemStatus(int row, int32_t value) {
  if (value >= 0 && value != lastShown_) {
    observer_.SetStatusText(row, std::to_string(value));
    lastShown_ = value;
  }
  if (value == kStatusCompleted || value == kStatusFailed || value == kStatusAborted || value == kStatusPathTooLong) {
    observer_.SetStatusText(row, StatusText(value));
    log_.AppendLine(kLogState, StatusText(value));
  }
}

bool BatchWorker::UsesDestination() const {
  // A field of blanks only is an empty one, as a command line of blanks is an empty line.
  return settings_.outputMode == 1 && settings_.destination.find_first_not_of(" \t") != std::string::npos;
}

std::string BatchWorker::AfterActionFolder() const {
  if (UsesDestination()) return settings_.destination;
  return items_.empty() ? std::string() : platform::FolderOf(items_[0].path);
}

void BatchWorker::Run() {
  // A relative destination is the one under the working folder, named in full from here on: the log says where
  // the files went. An empty one leaves each PDF's own folder to the names and the files alike.
  if (UsesDestination()) {
    settings_.destination = WithTrailingSlash(platform::AbsolutePath(settings_.destination));
    CreateDirectoryChain(settings_.destination);
  }
  written_.Clear();
  for (size_t row = 0; row < items_.size() && stop_.load() != 1; ++row) {
    observer_.SelectRow(static_cast<int>(row));
    lastShown_ = 0;
    if (settings_.continueRun && items_[row].processed == 1) continue;
    ConvertItem(static_cast<int>(row));
  }
}

void BatchWorker::ConvertItem(int row) {
  ConversionItem& item = items_[row];
  item.processed = 1;
  log_.AppendLine(kLogTime, RunLog::CurrentTimeText());
  log_.AppendLine(kLogInput, item.path);
  const int32_t handle = OpenWithPassword(item.path, item.settings.password);
  if (handle <= 0) {
    SetItemStatus(row, kStatusFailed);
    return;
  }
  ApplyItemOptions(handle, item.settings);
  KeepUnplacedPagesAsNewFiles(handle);
  const int32_t pageCount = ConverterPageCount(handle);
  const std::string name = PathStem(item.path);

  // The one folder where the names are checked and claimed and where the converter writes.
  std::string folder =
      UsesDestination() ? settings_.destination : platform::FolderOf(platform::AbsolutePath(item.path));
  if (settings_.folderPerPdf == 1) {
    folder += name + "/";
    CreateDirectoryChain(folder);
  }
  ConverterSetOption(handle, kOptionOutputFolder, folder.c_str(), 0, nullptr);
  if (folder.size() > kMaxOutputPath) {
    log_.AppendLine(kLogOutput, folder);
    SetItemStatus(row, kStatusPathTooLong);
    ConverterClose(handle);
    return;
  }
  // A folder that cannot be made takes no page: it is named once, with the system's reason.
  if (const int error = MakeFolderChain(folder)) {
    log_.AppendLine(kLogOutput, folder);
    log_.AppendLine(kLogError, FolderFailure(folder, error));
    observer_.SetImagesText(row, "");
    SetItemStatus(row, kStatusFailed);
    ConverterClose(handle);
    return;
  }
  const std::vector<int32_t> pages = BuildPageList(item.settings, pageCount);
  if (pages.empty()) {
    SetItemStatus(row, kStatusFailed);
    ConverterClose(handle);
    return;
  }
  const int32_t end = ConvertPages(row, handle, folder, name, pages);
  ConverterClose(handle);
  SetItemStatus(row, end);
}

int32_t BatchWorker::ConvertPages(int row, int32_t handle, const std::string& folder, const std::string& name,
                                  const std::vector<int32_t>& pages) {
  ConversionItem& item = items_[row];
  const ItemSettings& s = item.settings;
  const int32_t count = static_cast<int32_t>(pages.size());
  const bool multipage = OutputTypeMultipage(s.type) && s.multpage == 1;
  // The file names planned for the pages, by position in the page list, and those they were written under.
  const std::vector<std::string> planned = multipage ? std::vector<std::string>{name + OutputTypeExtension(s.type)}
                                                     : PageFileNames(s, item.path, count);
  std::vector<std::string> written;
  std::string multipageName;
  std::string multipagePath;
  std::string multipagePlanned;
  bool multipageClaimed = false;
  bool multipageDiverted = false;
  platform::UnfinishedFile multipageListing;
  std::string tooLong;
  if (multipage) ConverterSetOption(handle, kOptionMultipage, nullptr, 1, nullptr);

  int32_t end = kStatusCompleted;
  std::vector<std::string> notices;
  std::vector<std::string> failures;
  // A stopped item is retried by a continued run.
  const auto stopped = [&] {
    if (stop_.load() != 1) return false;
    item.processed = 0;
    end = kStatusAborted;
    return true;
  };
  for (int32_t j = 0; j < count; ++j) {
    if (stopped()) break;
    const std::string file = folder + planned[multipage ? 0 : j];
    if (file.size() > kMaxOutputPath) {
      tooLong = file;
      end = kStatusPathTooLong;
      break;
    }
    int32_t result;
    if (multipage) {
      if (j == 0) {
        multipagePlanned = file;
        multipagePath = ResolveOutputInRun(file, settings_.existsPolicy, s.type, observer_, written_,
                                           &multipageClaimed, &multipageListing, &multipageDiverted);
        // The converter adds the extension to a multipage file's base name.
        ConverterSetOption(handle, kOptionBaseName, PathStem(UseOutputPath(handle, multipagePath)).c_str(), 0,
                           nullptr);
        multipageName = WrittenName(folder, multipagePath);
        // Ended while the save dialog asked for the file's name: nothing is written under the name it gave.
        if (stopped()) break;
      }
      result = ConverterConvertPage(handle, pages[j]);
      AddPageNotices(handle, pages[j], &notices);
      if (result == kConverterOk && written.empty()) written.push_back(multipageName);
      if (std::string failure = PageResult(handle, pages[j], result, multipagePath).failure; !failure.empty()) {
        failures.push_back(std::move(failure));
      }
    } else {
      bool claimed = false;
      bool diverted = false;
      platform::UnfinishedFile listing;
      const std::string target = ResolveOutputInRun(file, settings_.existsPolicy, s.type, observer_, written_,
                                                    &claimed, &listing, &diverted);
      // Ended while the save dialog asked for the page's name: the page is not written, under no name.
      if (stopped()) {
        ReleaseUnwrittenOutput(target, claimed, &listing);
        break;
      }
      result = ConverterConvertPageAs(handle, pages[j], UseOutputPath(handle, target).c_str());
      AddPageNotices(handle, pages[j], &notices);
      PageOutcome page = PageResult(handle, pages[j], result, target);
      RecordWrittenFile(written_, settings_.existsPolicy, page.path);
      // Under a free name though "Overwrite" was chosen: kept beside a page of this run, as beside a name the
      // page could not take.
      if (result == kConverterOk && diverted) {
        page.failure = OwnFileFailure(pages[j], target, file);
        result = kConverterKeptElsewhere;
      }
      // A page not written leaves a gap among the names written; one kept under a free name is named there.
      written.push_back(page.path.empty() ? std::string() : WrittenName(folder, page.path));
      if (!page.failure.empty()) failures.push_back(std::move(page.failure));
      if (page.path != target) ReleaseUnwrittenOutput(target, claimed, &listing);
    }
    // A page the service could not render or write fails the item; the pages after it are still converted.
    if (result != kConverterOk) end = kStatusFailed;
    if (j + 1 < count) SetItemStatus(row, static_cast<int32_t>(int64_t{100} * (j + 1) / count));
  }
  // A multipage file replaces what is at its name only when it holds every page; otherwise, or when the rename
  // fails, its pages are kept under a free name, and the item has failed. With no page in it a claimed name goes.
  if (multipage) {
    char kept[4096] = "";
    if (ConverterFinishFile(handle, end == kStatusCompleted ? 1 : 0, kNewNameBefore, kNewNameAfter, kept,
                            sizeof kept) != kConverterOk) {
      if (std::string failure = MultipageKeptFailure(handle, multipagePath, kept); !failure.empty()) {
        failures.push_back(std::move(failure));
      }
      written.clear();
      if (kept[0] != '\0') written.push_back(WrittenName(folder, kept));
      if (end == kStatusCompleted) end = kStatusFailed;
      RecordWrittenFile(written_, settings_.existsPolicy, kept);
    } else if (!written.empty()) {
      RecordWrittenFile(written_, settings_.existsPolicy, multipagePath);
      // Under a free name though "Overwrite" was chosen: kept beside a file of this run.
      if (multipageDiverted) {
        failures.push_back(OwnFileFailure(0, multipagePath, multipagePlanned));
        if (end == kStatusCompleted) end = kStatusFailed;
      }
    }
    if (written.empty()) ReleaseUnwrittenOutput(multipagePath, multipageClaimed, &multipageListing);
  }
  // The files written, each where it is; with none, the name that was too long, or else the folder alone.
  const std::string text = WrittenFilesText(folder, written, s.rename == 1 && !multipage ? "-" : " - ");
  log_.AppendLine(kLogOutput, !text.empty() ? text : !tooLong.empty() ? tooLong : folder);
  for (const std::string& notice : notices) log_.AppendLine(kLogNotice, notice);
  for (const std::string& failure : failures) log_.AppendLine(kLogError, failure);
  if (written != planned) observer_.SetImagesText(row, WrittenFilesText("", written, "~"));
  return end;
}
