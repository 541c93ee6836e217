// The identity of a regular file under a name, links not followed: what tells one file from another whatever
// names lead to it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The device and inode of the regular file named path; false for a missing name, a link, a folder or anything
// else that is not a regular file.
bool RegularFileIdentity(const std::string& path, uint64_t* device, uint64_t* inode);

}  // namespace platform
