#include "gui/BatchWorker.h"

#include <cctype>
#include <cstdio>

#include "convert/ConverterFiles.h"
#include "convert/ConverterHandle.h"
#include "gui/PageNames.h"
#include "platform/Folders.h"

namespace {

std::string ExtensionOf(const std::string& path) {
  const std::string name = platform::FileNameOf(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
}

}  // namespace

std::string NewFileName(const std::string& path) {
  const std::string folder = platform::FolderOf(path);
  const std::string stem = PathStem(path);
  const std::string extension = ExtensionOf(path);
  for (int k = 1;; ++k) {
    char number[32];
    snprintf(number, sizeof number, "(NEW%03d)", k);
    const std::string candidate = folder + stem + number + extension;
    if (!FileExists(candidate) || k >= 100000) return candidate;
  }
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

std::string ResolveExistingOutput(const std::string& candidate, int32_t policy, int32_t type,
                                  BatchObserver& observer) {
  if (!FileExists(candidate)) return candidate;
  if (policy == kExistsOverwrite) return candidate;
  if (policy == kExistsAsk) {
    const std::string chosen = observer.AskSaveName(candidate, type);
    if (!chosen.empty()) return chosen;
  }
  return NewFileName(candidate);
}

std::string UseOutputPath(int32_t handle, const std::string& path) {
  ConverterSetOption(handle, kOptionOutputFolder, platform::FolderOf(path).c_str(), 0, nullptr);
  return PathStem(path);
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

std::string BatchWorker::AfterActionFolder() const {
  if (settings_.outputMode == 1) return settings_.destination;
  return items_.empty() ? std::string() : platform::FolderOf(items_[0].path);
}

void BatchWorker::Run() {
  if (settings_.outputMode == 1) CreateDirectoryChain(settings_.destination);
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
  const int32_t pageCount = ConverterPageCount(handle);
  const std::string name = PathStem(item.path);

  std::string folder;
  if (settings_.outputMode == 1) {
    folder = settings_.destination;
  } else {
    folder = platform::FolderOf(item.path);
  }
  if (settings_.folderPerPdf == 1) {
    folder += name + "/";
    CreateDirectoryChain(folder);
  }
  if (settings_.outputMode == 1 || settings_.folderPerPdf == 1) {
    ConverterSetOption(handle, kOptionOutputFolder, folder.c_str(), 0, nullptr);
  }
  if (folder.size() > kMaxOutputPath) {
    log_.AppendLine(kLogOutput, folder);
    SetItemStatus(row, kStatusPathTooLong);
    ConverterClose(handle);
    return;
  }
  const std::vector<int32_t> pages = BuildPageList(item.settings, pageCount);
  if (pages.empty()) {
    SetItemStatus(row, kStatusFailed);
    ConverterClose(handle);
    return;
  }
  ConvertPages(row, handle, folder, name, pages);
  ConverterClose(handle);
}

void BatchWorker::ConvertPages(int row, int32_t handle, const std::string& folder, const std::string& name,
                               const std::vector<int32_t>& pages) {
  ConversionItem& item = items_[row];
  const ItemSettings& s = item.settings;
  const std::string extension = OutputTypeExtension(s.type);
  const int32_t count = static_cast<int32_t>(pages.size());
  auto abort = [&] {
    SetItemStatus(row, kStatusAborted);
    item.processed = 0;
  };
  auto progress = [&](int32_t done) { return static_cast<int32_t>(int64_t{100} * done / count); };

  if (OutputTypeMultipage(s.type) && s.multpage == 1) {
    ConverterSetOption(handle, kOptionMultipage, nullptr, 1, nullptr);
    const std::string file = folder + name + extension;
    log_.AppendLine(kLogOutput, file);
    if (file.size() > kMaxOutputPath) {
      SetItemStatus(row, kStatusPathTooLong);
      return;
    }
    const std::string chosen = ResolveExistingOutput(file, settings_.existsPolicy, s.type, observer_);
    ConverterSetOption(handle, kOptionBaseName, UseOutputPath(handle, chosen).c_str(), 0, nullptr);
    for (int32_t j = 1; j <= count; ++j) {
      if (stop_.load() == 1) return abort();
      ConverterConvertPage(handle, pages[j - 1]);
      SetItemStatus(row, progress(j));
    }
    return;
  }

  // The names of the pages, by position in the page list.
  const std::vector<std::string> names = PageBaseNames(s, item.path, count);
  log_.AppendLine(kLogOutput, OutputRangeText(folder, names, s.rename == 1, extension));
  for (int32_t j = 0; j < count; ++j) {
    if (stop_.load() == 1) return abort();
    const std::string file = folder + names[j] + extension;
    if (file.size() > kMaxOutputPath) {
      SetItemStatus(row, kStatusPathTooLong);
      return;
    }
    const std::string chosen = ResolveExistingOutput(file, settings_.existsPolicy, s.type, observer_);
    ConverterConvertPageAs(handle, pages[j], UseOutputPath(handle, chosen).c_str());
    SetItemStatus(row, progress(j + 1));
  }
}
