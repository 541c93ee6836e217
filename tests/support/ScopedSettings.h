// The process-wide engine settings for one scope: made by the first document user from a scratch home folder
// whose settings file holds the given text, and released again at the end of the scope.
#pragma once

#include <memory>
#include <string>

#include "support/TestSupport.h"

namespace testsupport {

class ScopedSettings {
 public:
  explicit ScopedSettings(const std::string& configText = "");
  ~ScopedSettings();
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;
  const ScratchDir& Dir() const { return dir_; }

 private:
  ScratchDir dir_;
  std::unique_ptr<ScopedEnv> home_;
};

}  // namespace testsupport
