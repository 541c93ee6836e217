// Opening files by UTF-8 name, creating new files exclusively, and reading and seeking open files by 64-bit
// positions.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

// Opens a file whose name is UTF-8 text (the system's own file names), with a standard I/O mode.
FILE* OpenFile(const char* utf8Path, const char* mode);

// Opens path for writing from its start (created or emptied, never through a symbolic link) with the mode bits
// readable and writable by its owner only, or those of the file modelPath when that exists and is stricter: for
// files that may hold a password. Null on failure.
FILE* OpenPrivateFileForWriting(const char* path, const char* modelPath);

// Result of CreateNewFile.
enum class CreateResult { kCreated, kExists, kFailed };

// Creates path as a new file readable and writable by its owner only and opens it with mode. The creation is
// exclusive and does not follow a symbolic link, so nothing can be slipped in under the name: a name that
// exists already in any form (a file, a folder, a link, even a dangling one) gives kExists.
CreateResult CreateNewFile(const char* path, const char* mode, FILE** file);

// As CreateNewFile, with the mode bits of any file the user makes (0666 less the process's umask): for output
// files, which other users may read as they read every other file the programs write.
CreateResult CreateNewOutputFile(const char* path, const char* mode, FILE** file);

// Copies the file from into the regular file to, which must exist and which this process may write: to is opened
// without following a link and never created, and never written when it has other names (hard links), which
// would change with it. Every block the new content needs is reserved first, so that nothing is written where
// the whole cannot be (a full disk or quota refuses with ENOSPC or EDQUOT, a file system that cannot reserve
// with EOPNOTSUPP); then to is written from its start and cut to the new length, with the end signals held back
// until it is. 0, or the system's error number (ELOOP for a link, EINVAL for anything but a regular file, EMLINK
// for a file with more than one name); to is unchanged unless the error came while it was written.
int CopyIntoExistingFile(const char* from, const char* to);

// Opens path for reading when it is a regular file (a link to one is followed); null, with errno set, for
// anything else. The open never waits: a named pipe would hold it until something writes into it.
FILE* OpenRegularFileForReading(const char* path);

// Why OpenRegularFileForAppending gave no file, beyond errno.
enum class AppendRefusal {
  kNone,         // the system refused (errno)
  kNotRegular,   // a named pipe, a device or a socket is there (errno EINVAL): it was never opened
  kForeignLink,  // a link that may not be followed (errno EACCES): see OpenRegularFileForAppending
};

// Opens path for appending when it is a regular file, creating it when missing with the mode bits of any file the
// user makes; null, with errno set and *refusal (when given) saying why, for anything else. What is at the name is
// looked at before it is opened: a named pipe, a device or a socket is never opened (nor made a controlling
// terminal), so the open never waits and sets nothing off. A link at the name is followed (to the file it leads to,
// made when missing) only where the system's guard for shared folders would follow it, whether or not the system
// has that guard on: in a sticky folder everyone may write (/tmp), a link that is neither this process's user's
// nor the folder owner's is refused (kForeignLink), so that nobody can lead the file elsewhere. So is each link
// of a chain; only the final name is looked at, not the folders on the way.
FILE* OpenRegularFileForAppending(const char* path, AppendRefusal* refusal = nullptr);

// The size in bytes of the open file, or 0 when it cannot be had.
int64_t OpenFileSize(FILE* file);

// Reads up to size bytes at offset without moving the file's own position (so that streams sharing the handle
// do not disturb each other); retried when interrupted. The count read, 0 at the end, negative on error.
int64_t ReadFileAt(FILE* file, void* buffer, int64_t size, int64_t offset);

// fseek and ftell with 64-bit positions (origin SEEK_SET, SEEK_CUR or SEEK_END); Seek gives false and Tell -1
// on failure.
bool SeekFile(FILE* file, int64_t offset, int origin);
int64_t TellFile(FILE* file);

}  // namespace platform
