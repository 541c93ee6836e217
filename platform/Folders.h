// Files and folders as the conversion service tests and makes them: existence checks that tell a folder from a
// file, folder creation one level at a time, and file removal. Paths use "/" and have no length limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// True when path names a file that is not a folder and that this process can open for reading.
bool IsReadableFile(const std::string& path);

// True when path names a folder (following symbolic links).
bool IsFolder(const std::string& path);

// Creates one folder, readable and writable by everyone the process mask allows; true when it exists afterwards
// as a folder (made now or before).
bool CreateFolder(const std::string& path);

// Removes a file (never a folder); true when it is gone.
bool RemoveFile(const std::string& path);

// Moves a file to a name that does not exist yet, on the same file system; never replaces what is there. False
// when the name is taken or the move failed.
bool MoveFileNoReplace(const std::string& from, const std::string& to);

// True when anything at all is there under the name, even a folder or a dangling link (links not followed).
bool NameExists(const std::string& path);

// Makes one folder like CreateFolder; 0 when it was made, else the system's error number (EEXIST included).
int MakeFolder(const std::string& path);

// 0 when the process may create and remove entries in the folder, else the system's error number.
int CheckWritableFolder(const std::string& path);

// What a path names, following links. Only regular files count as files: a pipe or device would block or never
// end.
enum class PathKind { kMissing, kFile, kFolder, kOther };
// Its kind; *error gets the system's error number when it is kMissing.
PathKind KindOfPath(const std::string& path, int* error = nullptr);

// What the name itself is, links not followed: a link to a folder is kOther, so folder walks stay in their tree.
PathKind KindOfEntry(const std::string& path);

// The identity of what path names (device and inode, following links), for telling a folder seen before by
// another name; false when it cannot be had.
bool PathIdentity(const std::string& path, uint64_t* device, uint64_t* inode);

// The names of the entries of a folder, in the system's arbitrary order, without "." and ".."; false with the
// system's error number in *error when it cannot be read.
bool ListFolder(const std::string& folder, std::vector<std::string>* names, int* error);

// The facts of a regular file: its size and its times in calendar seconds. Not every file system records when
// a file was made; its last change of content stands in then. False for anything but a readable regular file.
struct FileFacts {
  int64_t size = 0;
  int64_t created = 0;
  int64_t accessed = 0;
  int64_t modified = 0;
  // When the file's content or state last changed, in nanoseconds since 1970: set by the system on every write
  // and rename and never by the file's owner, so it tells a file still being written from one that is done.
  int64_t changedNanos = 0;
};
bool ReadFileFacts(const std::string& path, FileFacts* facts);

// The text after the last "/" (the whole path when there is none).
std::string FileNameOf(const std::string& path);

// The text up to and including the last "/" (empty when there is none).
std::string FolderOf(const std::string& path);

}  // namespace platform
