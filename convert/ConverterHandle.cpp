/*
 * Wraps each DocumentConverter in an entry of a process-wide table keyed by increasing ids, and
 * sends every interface call through WithConverter: find the entry under the table's lock, then
 * take the entry's own lock and run the call inside Guarded, so no exception crosses the
 * interface. Entries are shared pointers, so ConverterClose can remove an id while another call
 * still holds the entry; that call then finds the converter reset and answers -10. Results are the
 * converter's own codes or the fallbacks given to Guarded.
 */
#include "convert/ConverterHandle.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/CheckedAlloc.h"

namespace {

// One converter of the table, with the lock that serialises the calls made on it.
struct ConverterEntry {
  // Held for the whole of each call on this converter, the close included.
  std::mutex lock;
  std::unique_ptr<DocumentConverter> converter;
};

class HandleTable {
 public:
  // A new id for the converter, or 0 when the ids are used up.
  ConverterHandle Add(std::unique_ptr<DocumentConverter> converter) {
    std::lock_guard<std::mutex> hold(lock_);
    // next_ is 0 only after INT32_MAX was issued; from then on no id is made, so no id is ever
    // reused.
    if (next_ <= 0) return 0;
    auto entry = std::make_shared<ConverterEntry>();
    entry->converter = std::move(converter);
    const ConverterHandle id = next_;
    // Wraps to 0 rather than overflowing past INT32_MAX.
    next_ = next_ == INT32_MAX ? 0 : next_ + 1;
    entries_.emplace(id, std::move(entry));
    return id;
  }

  std::shared_ptr<ConverterEntry> Find(ConverterHandle id) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second;
  }

  std::shared_ptr<ConverterEntry> Remove(ConverterHandle id) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    // The entry is taken out under the table's lock; the caller then destroys the converter under
    // the entry's lock, not the table's.
    std::shared_ptr<ConverterEntry> entry = std::move(it->second);
    entries_.erase(it);
    return entry;
  }

 private:
  std::mutex lock_;
  std::map<ConverterHandle, std::shared_ptr<ConverterEntry>> entries_;
  ConverterHandle next_ = 1;
};

HandleTable& Table() {
  // A function-local static, built on first use.
  static HandleTable table;
  return table;
}

// Runs call so that no exception leaves the interface: running out of memory gives outOfMemory, anything else
// unexpected gives -99.
template <class Call>
int32_t Guarded(int32_t outOfMemory, Call call) {
  try {
    return call();
  } catch (const AllocException&) {
    return outOfMemory;
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  } catch (...) {
    return kConverterUnexpected;
  }
}

// Runs call on the handle's converter under its lock; -10 when the handle names none.
template <class Call>
int32_t WithConverter(ConverterHandle handle, int32_t outOfMemory, Call call) {
  // Handles of 0 or below are refused without touching the table.
  std::shared_ptr<ConverterEntry> entry = handle > 0 ? Table().Find(handle) : nullptr;
  if (!entry) return kConverterBadHandle;
  // The table's lock is already released here, so a slow conversion holds up only the calls on the
  // same handle.
  std::lock_guard<std::mutex> hold(entry->lock);
  // Closed by another thread while this call waited.
  if (!entry->converter) return kConverterBadHandle;
  return Guarded(outOfMemory, [&] { return call(*entry->converter); });
}

// Copies text into buffer (size bytes with the NUL), cut when longer; nothing without a buffer.
void CopyOut(const std::string& text, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  // Example: size 4 and text "abcdef" copy "abc" and a NUL.
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

int32_t Saturate(intptr_t v) {
  // Options read as int32_t get the nearest bound rather than a truncated value, so a huge number
  // stays huge.
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace

ConverterHandle ConverterOpen(const char* path, const char* ownerPassword, const char* userPassword) {
  return Guarded(kConverterNotOpened, [&] {
    auto converter = std::make_unique<DocumentConverter>();
    const int32_t opened = converter->Open(path, ownerPassword ? ownerPassword : "", userPassword ? userPassword : "");
    if (opened != kConverterOk) return opened;
    const ConverterHandle handle = Table().Add(std::move(converter));
    // When Add returns 0 the converter is destroyed with its unique pointer, and -99 is returned.
    return handle > 0 ? handle : static_cast<int32_t>(kConverterUnexpected);
  });
}

int32_t ConverterSetOption(ConverterHandle handle, int32_t id, const char* text, intptr_t number,
                           const char* text2) {
  return WithConverter(handle, kConverterUnexpected, [&](DocumentConverter& c) -> int32_t {
    switch (id) {
      case kOptionOutputFolder: c.SetOutputFolder(text); break;
      case kOptionBaseName: c.SetBaseName(text); break;
      case kOptionZoom: c.SetZoom(number); break;
      case kOptionFillColor: c.SetFillColor(Saturate(number)); break;
      case kOptionFormat: c.SetFormat(number); break;
      case kOptionColorDepth: c.SetColorDepth(Saturate(number)); break;
      case kOptionDpiX: c.SetDpiX(number); break;
      case kOptionDpiY: c.SetDpiY(number); break;
      case kOptionQuality: c.SetQuality(Saturate(number)); break;
      case kOptionCompression: c.SetCompression(Saturate(number)); break;
      case kOptionMultipage: c.SetMultipage(number != 0); break;
      case kOptionGrayscale: c.SetGrayscale(number != 0); break;
      case kOptionResizeWidth: c.SetResizeWidth(number); break;
      case kOptionResizeHeight: c.SetResizeHeight(number); break;
      case kOptionRotation: c.SetRotation(Saturate(number)); break;
      case kOptionRendererFlag: c.SetRendererFlag(Saturate(number)); break;
      case kOptionSeparation: c.SetSeparationMode(number != 0); break;
      case kOptionUserData: c.SetUserData(number, text2); break;
      // The number is reinterpreted as a pointer of the callback's function type.
      case kOptionCancelNotify: c.SetCancelNotify(reinterpret_cast<ConverterCancelNotify>(number)); break;
      case kOptionCancelQuery: c.SetCancelQuery(reinterpret_cast<ConverterCancelQuery>(number)); break;
      case kOptionReservedFlag: c.SetReservedFlag(number != 0); break;
      default: return kConverterBadOption;
    }
    return kConverterOk;
  });
}

int32_t ConverterPageCount(ConverterHandle handle) {
  // Running out of memory while counting reads as 0 pages.
  return WithConverter(handle, 0, [](DocumentConverter& c) { return c.PageCount(); });
}

int32_t ConverterConvertPage(ConverterHandle handle, int32_t page) {
  return ConverterConvertPageAs(handle, page, nullptr);
}

int32_t ConverterConvertPageAs(ConverterHandle handle, int32_t page, const char* name) {
  return WithConverter(handle, kConverterPageFailed,
                       [&](DocumentConverter& c) { return c.ConvertPageAs(page, name); });
}

int32_t ConverterKeepUnplacedPages(ConverterHandle handle, const char* numberBefore, const char* numberAfter) {
  return WithConverter(handle, kConverterUnexpected, [&](DocumentConverter& c) {
    c.KeepUnplacedPages(numberBefore ? numberBefore : "_", numberAfter ? numberAfter : "");
    return kConverterOk;
  });
}

int32_t ConverterKeptPath(ConverterHandle handle, char* path, int32_t size) {
  return WithConverter(handle, kConverterUnexpected, [&](DocumentConverter& c) {
    CopyOut(c.KeptPath(), path, size);
    // The full length is returned even when the copy was cut, so a caller can tell it needs a
    // larger buffer; lengths over INT32_MAX are capped.
    return static_cast<int32_t>(std::min<size_t>(c.KeptPath().size(), INT32_MAX));
  });
}

int32_t ConverterLastWriteError(ConverterHandle handle) {
  return WithConverter(handle, kConverterBadHandle, [](DocumentConverter& c) { return c.LastWriteError(); });
}

int32_t ConverterPageNotice(ConverterHandle handle, int32_t index, char* text, int32_t size) {
  return WithConverter(handle, kConverterUnexpected, [&](DocumentConverter& c) {
    const std::vector<std::string>& notices = c.LastPageNotices();
    // An index out of range copies nothing but still returns the count, so index -1 or a null text
    // only asks how many there are.
    if (index >= 0 && static_cast<size_t>(index) < notices.size()) {
      CopyOut(notices[static_cast<size_t>(index)], text, size);
    }
    return static_cast<int32_t>(notices.size());
  });
}

int32_t ConverterSetPlateShift(ConverterHandle handle, int32_t r, int32_t g, int32_t b) {
  return WithConverter(handle, kConverterUnexpected, [&](DocumentConverter& c) {
    c.SetPlateShift(r, g, b);
    return kConverterOk;
  });
}

int32_t ConverterFinishFile(ConverterHandle handle, int32_t whole, const char* numberBefore, const char* numberAfter,
                            char* keptPath, int32_t keptSize) {
  return WithConverter(handle, kConverterWriteFailed, [&](DocumentConverter& c) {
    std::string kept;
    // kept is copied out whatever the result, so when nothing was kept the caller's buffer gets an
    // empty string.
    const int32_t result = c.FinishFile(whole != 0, numberBefore ? numberBefore : "_", numberAfter ? numberAfter : "",
                                        &kept);
    CopyOut(kept, keptPath, keptSize);
    return result;
  });
}

int32_t ConverterClose(ConverterHandle handle) {
  // Removed from the table first, so no new call can find this handle while the close runs; a call
  // already holding the entry waits on its lock.
  std::shared_ptr<ConverterEntry> entry = handle > 0 ? Table().Remove(handle) : nullptr;
  if (!entry) return kConverterBadHandle;
  std::lock_guard<std::mutex> hold(entry->lock);
  if (!entry->converter) return kConverterBadHandle;
  // Close's own result and any exception are dropped; the converter is reset and 1 returned either
  // way.
  Guarded(kConverterOk, [&] { return entry->converter->Close(); });
  entry->converter.reset();
  return kConverterOk;
}
