#include "platform/FileAttributes.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Folders.h"

namespace platform {

namespace {

constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
constexpr mode_t kNewFileBits = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// The process's umask, read without setting it: umask() changes it, if only for a moment, and a file another
// thread makes in that moment would get the wrong mode.
mode_t CurrentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask) & kPermissionBits;
  }
  const mode_t mask = umask(S_IWGRP | S_IWOTH);
  umask(mask);
  return mask;
}

std::string FolderOrCurrent(const char* path) {
  const std::string folder = FolderOf(path);
  return folder.empty() ? std::string(".") : folder;
}

// Runs visit on each entry of list.
template <typename Visit>
void ForEachEntry(acl_t list, Visit visit) {
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(list, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (acl_get_tag_type(entry, &tag) == 0) visit(entry, tag);
  }
}

// The permissions a file made with mode 0666 in a folder with this default list gets: the list, with execute
// taken from the owner, the group class (the mask, or the owning group without one) and others.
bool GiveInheritedList(int fd, acl_t inherited) {
  bool hasMask = false;
  ForEachEntry(inherited, [&](acl_entry_t, acl_tag_t tag) { hasMask = hasMask || tag == ACL_MASK; });
  ForEachEntry(inherited, [&](acl_entry_t entry, acl_tag_t tag) {
    if (tag != ACL_USER_OBJ && tag != ACL_OTHER && tag != (hasMask ? ACL_MASK : ACL_GROUP_OBJ)) return;
    acl_permset_t perms;
    if (acl_get_permset(entry, &perms) != 0) return;
    acl_delete_perm(perms, ACL_EXECUTE);
    acl_set_permset(entry, perms);
  });
  return acl_set_fd(fd, inherited) == 0;
}

void GiveNewFileModeTo(int fd, const char* path) {
  // A folder with a default list sets a new file's permissions by it, without the umask.
  if (acl_t inherited = acl_get_file(FolderOrCurrent(path).c_str(), ACL_TYPE_DEFAULT)) {
    const bool given = acl_entries(inherited) > 0 && GiveInheritedList(fd, inherited);
    acl_free(inherited);
    if (given) return;
  }
  const mode_t mode = kNewFileBits & ~CurrentUmask();
  fchmod(fd, mode);
  // A list that came with the file (from a folder whose default list could not be given) goes too.
  if (acl_extended_fd(fd) == 1) {
    if (acl_t plain = acl_from_mode(mode)) {
      acl_set_fd(fd, plain);
      acl_free(plain);
    }
  }
}

// The extended attributes that go with a file's content, and that an in-place write keeps: the user's own and
// those of trusted programs (as the system's copy rules allow), and the labels of security modules. Access lists
// are copied on their own; a capability is not kept, since a write drops it.
bool KeptAttribute(const char* name) {
  if (std::strncmp(name, "user.", 5) == 0 || std::strncmp(name, "trusted.", 8) == 0) {
    return attr_copy_action(name, nullptr) != ATTR_ACTION_SKIP;
  }
  return std::strcmp(name, "security.selinux") == 0 || std::strncmp(name, "security.SMACK64", 16) == 0;
}

// The value of one attribute of the open file; false, with errno set, when it cannot be read.
bool ReadAttribute(int fd, const char* name, std::vector<char>* value) {
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<size_t>(size));
    const ssize_t got = fgetxattr(fd, name, value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<size_t>(got));
      return true;
    }
    // ERANGE: the value grew between the two calls.
    if (errno != ERANGE) return false;
  }
  return false;
}

// Gives fd each attribute of source that the old file keeps through an in-place write. 0, or the system's error
// number of the first that cannot be read or given.
int GiveAttributes(int source, int fd) {
  std::vector<char> names;
  for (int tries = 0;; ++tries) {
    const ssize_t size = flistxattr(source, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    names.resize(static_cast<size_t>(size));
    const ssize_t got = flistxattr(source, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE || tries == 3) return errno;
  }
  std::vector<char> value;
  std::vector<char> own;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (!KeptAttribute(name)) continue;
    if (!ReadAttribute(source, name, &value)) {
      // Gone since the listing: nothing to give.
      if (errno == ENODATA) continue;
      return errno;
    }
    // A label the new file was made with already is not set again: that would ask for a right it does not need.
    if (ReadAttribute(fd, name, &own) && own == value) continue;
    if (fsetxattr(fd, name, value.data(), value.size(), 0) != 0) return errno;
  }
  return 0;
}

// Gives fd the access control list of source, or the permission bits alone when source has none: a list the new
// file was made with (from its folder's default list) goes then. 0, or the system's error number.
int GiveAccess(int source, int fd, mode_t bits) {
  acl_t list = acl_get_fd(source);
  if (list && acl_equiv_mode(list, nullptr) == 1) {
    const int error = acl_set_fd(fd, list) == 0 ? 0 : errno;
    acl_free(list);
    return error;
  }
  if (list) acl_free(list);
  if (fchmod(fd, bits) != 0) return errno;
  if (acl_extended_fd(fd) == 1) {
    acl_t plain = acl_from_mode(bits);
    if (!plain) return errno;
    const int error = acl_set_fd(fd, plain) == 0 ? 0 : errno;
    acl_free(plain);
    return error;
  }
  return 0;
}

}  // namespace

int CheckReplaceable(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return 0;
  // Asked of the name, never by opening it: opening a pipe or a device may do something.
  if (access(path, W_OK) != 0) return errno;
  // A page can never be the pipe, device or socket it replaces: only the user's own gives way, not another
  // user's that a folder everyone may write (or root's rights) would let the rename take.
  return S_ISREG(st.st_mode) || st.st_uid == geteuid() ? 0 : EPERM;
}

void TakeNewFileMode(const char* path) {
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  GiveNewFileModeTo(fd, path);
  close(fd);
}

int TakeAttributes(const char* path, const char* model) {
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat old;
  if (lstat(model, &old) != 0 || !S_ISREG(old.st_mode)) {
    GiveNewFileModeTo(fd, path);
    close(fd);
    return 0;
  }
  // Without following a link; non-blocking, so that a pipe slipped in under the name cannot hold the open. A file
  // the process may not read hides its attributes, so it cannot be told that the new file has them all.
  const int source = open(model, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int error = source < 0 ? errno : 0;
  struct stat own;
  if (error == 0 && (fstat(source, &old) != 0 || fstat(fd, &own) != 0)) error = errno;
  if (error == 0 && !S_ISREG(old.st_mode)) error = EINVAL;
  // The owner first (root may give the file away, and a user the group of one of their own groups): a change of
  // owner may clear bits. Then the attributes, and the list or the bits last, so that the file grants nobody
  // more before it has all the rest.
  if (error == 0 && (own.st_uid != old.st_uid || own.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0) {
    error = errno;
  }
  if (error == 0) error = GiveAttributes(source, fd);
  if (error == 0) error = GiveAccess(source, fd, old.st_mode & kPermissionBits);
  if (source >= 0) close(source);
  close(fd);
  return error;
}

size_t FileNameLimit(const std::string& folder) {
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : size_t{NAME_MAX};
}

}  // namespace platform
