// Path, temporary-file and line-reading helpers of the engine, over the platform layer. Paths are byte
// strings (UTF-8 on this system).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/ByteString.h"

// The user's home folder ($HOME, else the account's home folder, else "/").
std::unique_ptr<ByteString> GetHomeDir();

// Replaces path by the absolute form of path + "/" + name; returns path.
ByteString* JoinPath(ByteString* path, const char* name);

// The text before the last "/"; without one, before the last "\"; without either, up to and including the
// last ":"; otherwise empty.
std::unique_ptr<ByteString> GetDirName(const char* path);

// Replaces path by its absolute form (text only, the folder need not exist); empty when that cannot be
// formed (an empty path). Returns path.
ByteString* MakePathAbsolute(ByteString* path);

// Creates a new file in the temporary folder, named from the process id, the thread id, the time plus a
// counter and suffix (may be null), and opens it with mode. Up to 1000 names are tried; a name that exists in
// any form is skipped, never opened. True hands the name and the open file to the caller (who owns both);
// on false no file is open and *name is untouched. The file is listed for a second end signal to remove
// (platform/UnfinishedFiles.h) until RemoveTempFile removes it.
bool OpenTempFile(std::unique_ptr<ByteString>* name, FILE** file, const char* mode, const char* suffix);
// Removes a file made by OpenTempFile and takes it off that list; a null name does nothing.
void RemoveTempFile(const char* name);

// ISO 8859-1 text to UTF-8.
std::unique_ptr<ByteString> Latin1ToUtf8(const char* s);

// Opens a file by a UTF-8 name, or gives null.
FILE* OpenFileUtf8(const char* path, const char* mode);

// Reads one line (its CR, LF or CR LF end included) of at most size - 1 bytes into buffer, NUL-terminated.
// Null when no byte was stored (end of file at once, or size <= 1).
char* ReadFileLine(char* buffer, int32_t size, FILE* file);
