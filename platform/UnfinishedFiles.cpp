#include "platform/UnfinishedFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/EndSignals.h"

namespace platform {

namespace {

constexpr int kSlots = kUnfinishedFileSlots;
constexpr size_t kPathBytes = 4096;

// A slot's state. Only a filled slot is read by the handler, which takes it first, so that a slot being emptied
// and filled again under it is never read half-written; a slot the handler took stays taken, as the program ends.
enum SlotState : int { kFree, kFilling, kFilled, kRemoving };

struct Slot {
  std::atomic<int> state{kFree};
  bool claim = false;
  char path[kPathBytes] = {};
};

Slot gSlots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

// The listings of the temporary files known by their paths. The handler never reads this: it reads the slots.
std::mutex gByPathLock;
std::map<std::string, std::unique_ptr<UnfinishedFile>>& ByPath() {
  static auto* listings = new std::map<std::string, std::unique_ptr<UnfinishedFile>>;
  return *listings;
}

}  // namespace

bool UnfinishedFile::List(const std::string& path, UnfinishedKind kind) {
  Forget();
  if (path.empty() || path.size() >= kPathBytes) return false;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].claim = kind == UnfinishedKind::kClaim;
    gSlots[i].state.store(kFilled, std::memory_order_release);
    slot_ = i;
    return true;
  }
  return false;
}

void UnfinishedFile::Forget() {
  if (slot_ < 0) return;
  int expected = kFilled;
  // When the handler took the slot it keeps it: the program is ending.
  gSlots[slot_].state.compare_exchange_strong(expected, kFree);
  slot_ = -1;
}

CreateResult CreateTemporaryFile(const std::string& path, const char* mode, FILE** file) {
  const EndSignalsHeld held;
  const CreateResult made = CreateNewFile(path.c_str(), mode, file);
  if (made != CreateResult::kCreated) return made;
  auto listing = std::make_unique<UnfinishedFile>();
  if (listing->List(path, UnfinishedKind::kTemporary)) {
    const std::lock_guard<std::mutex> lock(gByPathLock);
    ByPath()[path] = std::move(listing);
  }
  return made;
}

void RemoveTemporaryFile(const std::string& path) {
  const EndSignalsHeld held;
  unlink(path.c_str());
  std::unique_ptr<UnfinishedFile> listing;
  {
    const std::lock_guard<std::mutex> lock(gByPathLock);
    auto found = ByPath().find(path);
    if (found == ByPath().end()) return;
    listing = std::move(found->second);
    ByPath().erase(found);
  }
}

int ListedTemporaryFiles() {
  const std::lock_guard<std::mutex> lock(gByPathLock);
  return static_cast<int>(ByPath().size());
}

void RemoveUnfinishedFiles() {
  for (Slot& slot : gSlots) {
    int expected = kFilled;
    if (!slot.state.compare_exchange_strong(expected, kRemoving, std::memory_order_acquire)) continue;
    struct stat st;
    // A claim that received its page is kept; a link or a folder there is never this program's.
    if (slot.claim && (lstat(slot.path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)) continue;
    unlink(slot.path);
  }
}

}  // namespace platform
