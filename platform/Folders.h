// Files and folders as the conversion service tests and makes them: existence checks that tell a folder from a
// file, folder creation one level at a time, and file removal. Paths use "/" and have no length limit.
#pragma once

#include <string>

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

// The text after the last "/" (the whole path when there is none).
std::string FileNameOf(const std::string& path);

// The text up to and including the last "/" (empty when there is none).
std::string FolderOf(const std::string& path);

}  // namespace platform
