// The files one run has written, so that a later page of the same run never replaces one of them: two PDFs whose
// pages get one name keep both. Files are told by device and inode, whatever name reached them, at 16 bytes of
// key each, so that a run of hundreds of thousands of pages keeps them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "base/FreeFileName.h"

class WrittenFiles {
 public:
  // Records the regular file at path (a link is not followed); a name that holds none adds nothing.
  void Add(const std::string& path);
  // True when the regular file at path (a link is not followed) is one that Add recorded.
  bool Holds(const std::string& path) const;
  // The first numbered name of planned, as ClaimFreeName numbers it, that holds none of these files nor anything
  // but a regular file: a free name is claimed (*created), and a file of an earlier run there is left for the
  // caller to replace.
  std::string ClaimNameBesideThem(const std::string& planned, const std::string& before, const std::string& after,
                                  bool* created, size_t numberBytes = kNumberFromName) const;
  size_t Count() const { return files_.size(); }
  void Clear() { files_.clear(); }

 private:
  struct Key {
    uint64_t device;
    uint64_t inode;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const {
      return static_cast<size_t>(key.inode * 0x9E3779B97F4A7C15ull ^ key.device);
    }
  };
  std::unordered_set<Key, KeyHash> files_;
};
