// What a file that replaces another keeps of it (owner, extended attributes and labels, access control list,
// permission bits), the mode of a new file, and whether the user may replace a file at all.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// 0 when the process may write the regular file at path, as an in-place write could (the real user's right,
// as access tells it; root may write every file), or when nothing, a link or a folder is there; else the
// system's error number (EACCES). A named pipe, a device or a socket is replaceable only when it is the
// process's own and it may write it: EACCES when it may not, EPERM for another user's (root's run too). Nothing
// is opened to find out. A link at the name is not what is replaced, so what it leads to is not asked about.
int CheckReplaceable(const char* path);

// Gives the file at path (a new private file of this process's, not yet under its final name) all the regular
// file at model has, never more: its owner and group, its extended attributes ("user" and "trusted" ones, and the
// labels of security modules: what an in-place write keeps), its access control list and its permission bits
// (without set-id and sticky bits). 0 when it has them all, so that the one file cannot be told from the other
// but by its content; else the system's error number of the first that could not be given (EPERM for an owner
// the process may not give), with the file then still no more open than before. When model is no regular file
// (missing, a folder, a link: what a link leads to is not what is replaced), path gets what a new file in its
// folder gets: 0666 less the umask, or what the folder's default access control list gives; 0. Links are never
// followed.
int TakeAttributes(const char* path, const char* model);

// Gives the file at path the permissions of a new file in its folder, as TakeAttributes does without a model.
void TakeNewFileMode(const char* path);

// The longest file name, in bytes, the file system of folder takes (NAME_MAX where it cannot tell).
size_t FileNameLimit(const std::string& folder);

}  // namespace platform
