// The hot-folder run: converts every PDF found in the input folder (and its subfolders where set) with one set
// of settings into the output folder, once, or pass after pass until stopped; converted PDFs are moved into
// "_converted" (or deleted), those that fail into "_failed", and a single pass only deletes. A PDF whose size or
// time changed since the scan, or that was written in the last seconds, is left for a later pass, so a file
// still being copied in is never taken half-written.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/BatchWorker.h"
#include "gui/ItemSettings.h"
#include "gui/RunLog.h"

struct HotFolderSettings {
  std::string input;   // ends with "/"
  std::string output;  // ends with "/"
  int32_t subdir = 0;
  int32_t deleteSuccess = 0;
  int32_t keepSub = 0;
  int32_t folderPerPdf = 0;
  int32_t repeat = 0;    // 1: pass after pass
  int32_t interval = 5;  // seconds between passes
  int32_t existsPolicy = kExistsNewName;
  // Files younger than this many seconds wait for the next pass.
  int32_t settleSeconds = 2;
};

class HotFolderWorker {
 public:
  // status shows the PDF being converted ("" clears it); wait sleeps one second between polls of the stop flag.
  HotFolderWorker(const HotFolderSettings& settings, const ItemSettings& item, RunLog& log, BatchObserver& observer,
                  const std::atomic<int>& stop, std::function<void(const std::string&)> status,
                  std::function<void()> waitSecond);

  // Runs one pass, or passes until the stop flag is raised.
  void Run();
  // The PDFs one pass would take now, in scan order.
  std::vector<std::string> Scan() const;
  int32_t Passes() const { return passes_; }

 private:
  // Converts one PDF; its end state.
  int32_t ConvertPdf(const std::string& path);
  void Dispose(const std::string& path, int32_t state);

  HotFolderSettings settings_;
  ItemSettings item_;
  RunLog& log_;
  BatchObserver& observer_;
  const std::atomic<int>& stop_;
  std::function<void(const std::string&)> status_;
  std::function<void()> waitSecond_;
  int32_t passes_ = 0;
  bool pageSkipped_ = false;
};

inline constexpr const char* kConvertedFolder = "_converted";
inline constexpr const char* kFailedFolder = "_failed";
