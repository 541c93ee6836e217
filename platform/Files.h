// Opening files by UTF-8 name, and creating new files exclusively.
#pragma once

#include <cstdio>

namespace platform {

// Opens a file whose name is UTF-8 text (the system's own file names), with a standard I/O mode.
FILE* OpenFile(const char* utf8Path, const char* mode);

// Result of CreateNewFile.
enum class CreateResult { kCreated, kExists, kFailed };

// Creates path as a new file readable and writable by its owner only and opens it with mode. The creation is
// exclusive and does not follow a symbolic link, so nothing can be slipped in under the name: a name that
// exists already in any form (a file, a folder, a link, even a dangling one) gives kExists.
CreateResult CreateNewFile(const char* path, const char* mode, FILE** file);

}  // namespace platform
