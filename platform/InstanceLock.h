// A lock named after a program that only one process of a user holds at a time, so that a second copy of the
// program can find the first and step aside. The lock dies with the process that holds it.
#pragma once

#include <string>

namespace platform {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock of name. True when this object holds it now; false when another process holds it (or the
  // lock file cannot be made, which also lets the caller run).
  bool Acquire(const std::string& name);
  // True when Acquire failed because another process holds the lock.
  bool HeldElsewhere() const { return heldElsewhere_; }

  // The lock file of name: "/tmp/NAME-UID.lock" whatever the environment says, so there is one per user.
  static std::string LockPath(const std::string& name);

 private:
  int fd_ = -1;
  bool heldElsewhere_ = false;
};

}  // namespace platform
