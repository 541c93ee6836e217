// Small file helpers of the conversion service, also used by the command-line program: folder chains, the
// program folder, format extensions and existence tests. Paths use "/" and have no length limit.
#pragma once

#include <cstdint>
#include <string>

// Creates every folder named by a prefix of path that ends before a "/", from the left; a last component without
// a trailing "/" is not created. Failures are ignored (the write that follows finds out); an empty path does
// nothing.
void CreateDirectoryChain(const std::string& path);

// The running program's folder with a trailing "/" (empty when it cannot be found).
std::string GetProgramFolder();

// The extension (without the dot) of an output format; ids outside 1..52 read as 1 ("bmp").
const char* FormatExtension(int32_t format);

// The file name a page is written under when the service is given name: name itself when it ends in the format's
// extension already (compared without regard to case), else name with the extension added ("p.JPG" and "p" give
// "p.JPG" and "p.jpg"; "p.png" gives "p.png.jpg"). Callers that check or claim a name first use this one.
std::string OutputFileName(const std::string& name, int32_t format);

// True when path, made absolute, is a file (not a folder) that can be opened for reading.
bool FileExists(const std::string& path);

// True when path, made absolute, is a folder. The current folder is never changed to find out.
bool DirectoryExists(const std::string& path);

// Why a page's file could not be written to path or take its place, for a message: the system's text of error, and
// before it, when what is at path is none of a regular file, a folder or a link (a named pipe, a device, a socket,
// which the service never writes into), that it is not a regular file. Empty when there is nothing to say.
std::string WriteFailureReason(int32_t error, const std::string& path);
