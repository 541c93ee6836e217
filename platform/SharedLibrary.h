// Loading a shared library at run time and looking up one of its exports.
#pragma once

#include <string>

namespace platform {

// An open shared library, or none. Closed by its destructor.
class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the library at path (a path with a "/", so no search is made); false when it cannot be loaded.
  // A library already held is closed first.
  bool Open(const std::string& path);
  // The address of an export with C linkage, or null.
  void* Find(const char* name) const;
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

// The address of an export with C linkage of a library the process has loaded already, or null.
void* FindLoadedExport(const char* name);

}  // namespace platform
