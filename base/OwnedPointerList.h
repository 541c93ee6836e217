// OwnedPointerList: a PointerList of objects it owns, deleted with it. The list itself is made on the first
// Append, so an empty one costs nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "base/PointerList.h"

template <typename T>
class OwnedPointerList {
 public:
  OwnedPointerList() = default;
  ~OwnedPointerList() { Clear(); }
  OwnedPointerList(const OwnedPointerList&) = delete;
  OwnedPointerList& operator=(const OwnedPointerList&) = delete;

  int32_t GetCount() const { return list_ ? list_->GetCount() : 0; }
  // 0 <= i < count is the caller's duty.
  T* Get(int32_t i) const { return static_cast<T*>(list_->Get(i)); }

  // Takes item over, also when growing the list throws.
  void Append(std::unique_ptr<T> item) {
    if (!list_) list_ = new PointerList;
    list_->Append(item.get());
    item.release();
  }
  // Moves every item of from to the end of this list and leaves from empty; on AllocException both lists are
  // as they were.
  void TakeAll(OwnedPointerList* from) {
    if (!from->list_) return;
    if (list_) {
      list_->AppendList(from->list_);
      delete from->list_;
    } else {
      list_ = from->list_;
    }
    from->list_ = nullptr;
  }
  void Clear() {
    if (!list_) return;
    for (int32_t i = 0; i < list_->GetCount(); ++i) delete Get(i);
    delete list_;
    list_ = nullptr;
  }

 private:
  PointerList* list_ = nullptr;
};
