// A reference count changed under a lock of its own: CMaps and Unicode maps are shared through the settings
// object's caches, so fonts on other threads may add and drop references at the same time.
#pragma once

#include <cstdint>

#include "platform/Lock.h"

class PdfLockedRefCount {
 public:
  void Increment() {
    platform::CriticalSectionLock lock(&lock_);
    ++count_;
  }
  // True when the reference dropped was the last: the owner then deletes itself, outside the lock.
  bool Decrement() {
    platform::CriticalSectionLock lock(&lock_);
    return count_-- == 1;
  }
  int32_t Get() const { return count_; }

 private:
  int32_t count_ = 1;
  platform::CriticalSection lock_;
};
