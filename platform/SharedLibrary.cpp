/*
 * Wraps dlopen, dlsym and dlclose around one handle. Open and the destructor go through Close, so
 * an object holds at most one library.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::~SharedLibrary() { Close(); }

bool SharedLibrary::Open(const std::string& path) {
  Close();
  // dlopen searches the library paths for a name without "/", so such names are refused.
  if (path.find('/') == std::string::npos) return false;
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void* FindLoadedExport(const char* name) { return name != nullptr ? dlsym(RTLD_DEFAULT, name) : nullptr; }

void* SharedLibrary::Find(const char* name) const { return handle_ && name ? dlsym(handle_, name) : nullptr; }

void SharedLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace platform
