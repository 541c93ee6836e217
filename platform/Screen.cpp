/*
 * Keeps one process-wide ScreenMetrics behind a mutex, starting from kVirtualScreen. Readers get a
 * copy, so a later SetScreenMetrics leaves metrics already returned unchanged.
 */
#include "platform/Screen.h"

#include <mutex>

namespace platform {

namespace {

std::mutex& ScreenLock() {
  static std::mutex lock;
  return lock;
}

ScreenMetrics& CurrentScreen() {
  static ScreenMetrics metrics = kVirtualScreen;
  return metrics;
}

}  // namespace

ScreenMetrics GetScreenMetrics() {
  std::lock_guard<std::mutex> hold(ScreenLock());
  return CurrentScreen();
}

bool SetScreenMetrics(const ScreenMetrics& metrics) {
  // Checked before locking, so a refused value never takes the lock.
  if (metrics.widthPixels < 1 || metrics.heightPixels < 1 || metrics.widthMm < 1 || metrics.heightMm < 1)
    return false;
  std::lock_guard<std::mutex> hold(ScreenLock());
  CurrentScreen() = metrics;
  return true;
}

}  // namespace platform
