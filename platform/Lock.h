// A lock that its holder may take again, as the engine's shared caches need (a CMap parsed under the cache
// lock can ask the same cache for another CMap).
#pragma once

#include <mutex>

namespace platform {

class CriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a CriticalSection for one scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection* section) : section_(section) { section_->Enter(); }
  ~CriticalSectionLock() { section_->Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection* section_;
};

}  // namespace platform
