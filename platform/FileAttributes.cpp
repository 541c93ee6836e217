#include "platform/FileAttributes.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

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

// The rwx bits of an entry's permissions.
mode_t EntryBits(acl_entry_t entry) {
  acl_permset_t perms;
  if (acl_get_permset(entry, &perms) != 0) return 0;
  return (acl_get_perm(perms, ACL_READ) == 1 ? 4 : 0) | (acl_get_perm(perms, ACL_WRITE) == 1 ? 2 : 0) |
         (acl_get_perm(perms, ACL_EXECUTE) == 1 ? 1 : 0);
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

// The permission bits of a file whose list cannot be copied, narrowed so that nobody gains: the group bits hold
// the list's mask, which the owning group's own entry may not reach.
mode_t NarrowestBits(acl_t list, mode_t bits) {
  mode_t group = 7;
  ForEachEntry(list, [&](acl_entry_t entry, acl_tag_t tag) {
    if (tag == ACL_GROUP_OBJ || tag == ACL_MASK) group &= EntryBits(entry);
  });
  return (bits & ~S_IRWXG) | (group << 3);
}

// The extended attributes that go with a file's content: the user's own and those of trusted programs. The
// system's (access control lists, copied on their own) and those of security modules (labels, capabilities)
// are the system's to set.
int CopiesAttribute(const char* name, struct error_context* context) {
  const bool data = std::strncmp(name, "user.", 5) == 0 || std::strncmp(name, "trusted.", 8) == 0;
  return data && attr_copy_action(name, context) != ATTR_ACTION_SKIP ? 1 : 0;
}

}  // namespace

int CheckReplaceable(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return access(path, W_OK) == 0 ? 0 : errno;
}

void TakeNewFileMode(const char* path) {
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  GiveNewFileModeTo(fd, path);
  close(fd);
}

void TakeAttributes(const char* path, const char* model) {
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat old;
  if (lstat(model, &old) != 0 || !S_ISREG(old.st_mode)) {
    GiveNewFileModeTo(fd, path);
    close(fd);
    return;
  }
  struct stat own;
  if (fstat(fd, &own) == 0 && (own.st_uid != old.st_uid || own.st_gid != old.st_gid)) {
    // Refused unless the process may give the file away (root) or take the group (one of its own): then the
    // file stays the process's, as any new file would be.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither: the file keeps the process's owner and group.
    }
  }
  // Without following a link; non-blocking, so that a pipe slipped in under the name cannot hold the open. A
  // file the process may not read still gives its list, never its attributes (reading those needs the same
  // right).
  const int source = open(model, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  acl_t list = source >= 0 ? acl_get_fd(source) : acl_get_file(model, ACL_TYPE_ACCESS);
  // After the owner: a change of owner may clear bits. The list, when it says more than the bits, sets them.
  const mode_t bits = old.st_mode & kPermissionBits;
  bool given = false;
  if (list && acl_equiv_mode(list, nullptr) == 1) {
    given = acl_set_fd(fd, list) == 0;
    if (!given) {
      fchmod(fd, NarrowestBits(list, bits));
      given = true;
    }
  }
  if (list) acl_free(list);
  if (!given) fchmod(fd, bits);
  if (source >= 0) {
    attr_copy_fd(model, source, path, fd, CopiesAttribute, nullptr);
    close(source);
  }
  close(fd);
}

size_t FileNameLimit(const std::string& folder) {
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : size_t{NAME_MAX};
}

}  // namespace platform
