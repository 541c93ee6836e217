#include "gui/HotFolderWorker.h"

#include <algorithm>
#include <cstdio>

#include "base/AsciiCase.h"
#include "convert/ConverterFiles.h"
#include "convert/ConverterHandle.h"
#include "convert/OutputNamePattern.h"
#include "gui/PathHelpers.h"
#include "platform/Folders.h"
#include "platform/Time.h"

namespace {

constexpr int kMaxDepth = 64;

std::string Stem(const std::string& path) {
  std::string name = platform::FileNameOf(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

bool IsPdfName(const std::string& name) {
  return name.size() > 4 && EqualsIgnoringAsciiCase(std::string_view(name).substr(name.size() - 4), ".pdf");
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
      waitSecond_(std::move(waitSecond)) {}

std::vector<std::string> HotFolderWorker::Scan() const {
  std::vector<std::string> found;
  const int64_t now = platform::CalendarSeconds();
  std::function<void(const std::string&, int)> walk = [&](const std::string& folder, int depth) {
    if (settings_.repeat == 1) {
      CreateDirectoryChain(folder + kConvertedFolder + "/");
      CreateDirectoryChain(folder + kFailedFolder + "/");
    }
    std::vector<std::string> names;
    int error = 0;
    if (!platform::ListFolder(folder, &names, &error)) return;
    std::vector<std::string> files;
    std::vector<std::string> dirs;
    for (const std::string& name : names) {
      if (name == kConvertedFolder || name == kFailedFolder) continue;
      const std::string path = folder + name;
      const platform::PathKind kind = platform::KindOfEntry(path);
      platform::FileFacts facts;
      if (kind == platform::PathKind::kFolder) {
        dirs.push_back(path + "/");
      } else if (kind == platform::PathKind::kFile && IsPdfName(name) && platform::ReadFileFacts(path, &facts) &&
                 now - facts.modified >= settings_.settleSeconds) {
        files.push_back(path);
      }
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    found.insert(found.end(), files.begin(), files.end());
    if (settings_.subdir != 1 || depth >= kMaxDepth) return;
    for (const std::string& sub : dirs) walk(sub, depth + 1);
  };
  walk(settings_.input, 0);
  return found;
}

void HotFolderWorker::Run() {
  for (;;) {
    ++passes_;
    bool stopped = false;
    const std::vector<std::string> files = Scan();
    for (const std::string& path : files) {
      if (stop_.load() == 1) {
        stopped = true;
        break;
      }
      // A file that changed since the scan is still being written: the next pass takes it.
      platform::FileFacts before;
      if (!platform::ReadFileFacts(path, &before)) continue;
      if (platform::CalendarSeconds() - before.modified < settings_.settleSeconds) continue;
      status_(path);
      const int32_t state = ConvertPdf(path);
      if (state == kStatusAborted) {
        stopped = true;
        break;
      }
      Dispose(path, state);
    }
    if (files.empty()) status_(settings_.repeat == 1 ? "Please add more supported files to the folder!" : "");
    if (settings_.repeat != 1 || stopped || stop_.load() == 1) break;
    for (int32_t s = 0; s < settings_.interval && stop_.load() != 1; ++s) waitSecond_();
    if (stop_.load() == 1) break;
  }
  if (settings_.repeat != 1) status_("");
}

int32_t HotFolderWorker::ConvertPdf(const std::string& path) {
  pageSkipped_ = false;
  log_.AppendLine(kLogTime, RunLog::CurrentTimeText());
  log_.AppendLine(kLogInput, path);
  const int32_t handle = OpenWithPassword(path, item_.password);
  auto state = [this](int32_t value) {
    if (value == kStatusCompleted || value == kStatusFailed || value == kStatusAborted || value == kStatusPathTooLong) {
      log_.AppendLine(kLogState, BatchWorker::StatusText(value));
    }
    return value;
  };
  if (handle <= 0) return state(kStatusFailed);
  ApplyItemOptions(handle, item_);
  const int32_t count = ConverterPageCount(handle);
  const std::string name = Stem(path);
  std::string folder = settings_.output;
  if (settings_.keepSub == 1) {
    const std::string dir = platform::FolderOf(path);
    if (dir.compare(0, settings_.input.size(), settings_.input) == 0) folder += dir.substr(settings_.input.size());
  }
  if (settings_.folderPerPdf == 1) folder += name + "/";
  if (folder.size() > kMaxOutputPath) {
    log_.AppendLine(kLogOutput, folder);
    ConverterClose(handle);
    return state(kStatusPathTooLong);
  }
  CreateDirectoryChain(folder);
  ConverterSetOption(handle, kOptionOutputFolder, folder.c_str(), 0, nullptr);
  const std::vector<int32_t> pages = BuildPageList(item_, count);
  if (pages.empty()) {
    ConverterClose(handle);
    return state(kStatusFailed);
  }
  const int32_t c = static_cast<int32_t>(pages.size());
  const std::string extension = OutputTypeExtension(item_.type);
  int32_t result = kStatusCompleted;
  if (OutputTypeMultipage(item_.type) && item_.multpage == 1) {
    ConverterSetOption(handle, kOptionMultipage, nullptr, 1, nullptr);
    const std::string file = folder + name + extension;
    log_.AppendLine(kLogOutput, file);
    if (file.size() > kMaxOutputPath) {
      ConverterClose(handle);
      pageSkipped_ = true;
      return state(kStatusPathTooLong);
    }
    const std::string chosen = ResolveExistingOutput(file, settings_.existsPolicy, item_.type, observer_);
    ConverterSetOption(handle, kOptionBaseName, Stem(chosen).c_str(), 0, nullptr);
    for (int32_t j = 0; j < c; ++j) {
      if (stop_.load() == 1) {
        result = kStatusAborted;
        break;
      }
      ConverterConvertPage(handle, pages[j]);
    }
  } else {
    OutputNamePattern pattern;
    if (item_.rename == 1) pattern.SetSource(path, item_.pattern);
    auto nameOf = [&](int32_t j) {
      if (item_.rename == 1) return pattern.Format(item_.counter + j);
      char number[32];
      snprintf(number, sizeof number, "%04d", j + 1);
      return name + number;
    };
    log_.AppendLine(kLogOutput, c == 1 ? folder + nameOf(0) + extension
                                       : folder + nameOf(0) + (item_.rename == 1 ? "-" : " - ") + nameOf(c - 1) + extension);
    for (int32_t j = 0; j < c; ++j) {
      if (stop_.load() == 1) {
        result = kStatusAborted;
        break;
      }
      const std::string file = folder + nameOf(j) + extension;
      if (file.size() > kMaxOutputPath) {
        pageSkipped_ = true;
        log_.AppendLine(kLogState, BatchWorker::StatusText(kStatusPathTooLong));
        continue;
      }
      const std::string chosen = ResolveExistingOutput(file, settings_.existsPolicy, item_.type, observer_);
      ConverterConvertPageAs(handle, pages[j], Stem(chosen).c_str());
    }
  }
  ConverterClose(handle);
  return state(result);
}

void HotFolderWorker::Dispose(const std::string& path, int32_t state) {
  const std::string dir = platform::FolderOf(path);
  const std::string target = Stem(path) + ".pdf";
  if (state == kStatusFailed) {
    if (settings_.repeat == 1) rename(path.c_str(), (dir + kFailedFolder + "/" + target).c_str());
    return;
  }
  if (state == kStatusPathTooLong) return;  // never deleted nor moved
  const bool mayDelete = state == kStatusCompleted && !pageSkipped_;
  if (settings_.deleteSuccess == 1 && mayDelete) {
    remove(path.c_str());
  } else if (settings_.repeat == 1) {
    // A name taken in "_converted" leaves the PDF where it is, to be found again.
    const std::string moved = dir + kConvertedFolder + "/" + target;
    if (!FileExists(moved)) rename(path.c_str(), moved.c_str());
  }
}
