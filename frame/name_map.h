// The ordered map from a name to an owned object that both registries keep (commands, methods).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include <velbrook.h>

#include "frame/host_memory.h"

namespace Halvo::TolvStandard {

// The entries lie in one block from the host allocator, sorted by the host string's comparison
// (byte by byte, then by length), so a lookup is an exact, case-sensitive match of the whole
// name. The map is filled once, up to the capacity fixed at construction, and keys are unique.
// T has a virtual destructor and its own class-level release.
template <class T>
class NameMap {
 public:
  // Without storage from the host allocator the map stays empty: every name is unknown.
  explicit NameMap(uint32_t capacity) noexcept
      : entries_(AllocateBlock<Entry>(capacity)), capacity_(entries_ ? capacity : 0) {}

  // Every object first, in key order (an entry without one is skipped); then the entries with
  // their keys; then the block.
  ~NameMap() {
    for (uint32_t i = 0; i < count_; ++i) delete entries_[i].object;
    for (uint32_t i = 0; i < count_; ++i) entries_[i].~Entry();
    ReleaseBlock(entries_);
  }

  NameMap(const NameMap&) = delete;
  NameMap& operator=(const NameMap&) = delete;

  // Registers the object under the name; a null object (its allocation failed) still registers
  // the name. The map owns the object from the call on: when the name is present already (the
  // existing entry is kept) or the map has no room, the object is deleted. The key is a host
  // string, whose exhaustion the host reports by its exception; the object is deleted then too.
  void Insert(const char* name, T* object) {
    std::unique_ptr<T> owned(object);
    if (count_ == capacity_) return;
    Halvo::Tolv::HostString key(name);
    uint32_t position = LowerBound(key);
    if (position < count_ && entries_[position].key == key) return;
    for (uint32_t i = count_; i > position; --i) {
      new (&entries_[i]) Entry{std::move(entries_[i - 1].key), entries_[i - 1].object};
      entries_[i - 1].~Entry();
    }
    new (&entries_[position]) Entry{std::move(key), owned.release()};
    ++count_;
  }

  // The object registered under exactly this name; null for an unknown name and for a name whose
  // object was not obtained, so that both read as unknown.
  T* Find(const Halvo::Tolv::HostString& name) const noexcept {
    uint32_t position = LowerBound(name);
    if (position < count_ && entries_[position].key == name) return entries_[position].object;
    return nullptr;
  }

 private:
  struct Entry {
    Halvo::Tolv::HostString key;
    T* object;
  };

  // The first entry whose key is not less than the name.
  uint32_t LowerBound(const Halvo::Tolv::HostString& name) const noexcept {
    uint32_t low = 0;
    uint32_t high = count_;
    while (low < high) {
      uint32_t middle = low + (high - low) / 2;
      if (entries_[middle].key < name) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }

  Entry* entries_;
  uint32_t count_ = 0;
  uint32_t capacity_;
};

}  // namespace Halvo::TolvStandard
