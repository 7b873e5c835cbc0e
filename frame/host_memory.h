// The one way the plug-in allocates: everything comes from the host allocator and every
// allocation is checked. Nothing here throws.
#pragma once

#include <cstddef>
#include <utility>

#include <dunmere.h>

namespace Halvo::TolvStandard {

// A new T through its class-level host allocation, or null when the allocator is exhausted (the
// constructor then does not run). The caller owns the object.
template <class T, class... Args>
T* Create(Args&&... args) {
  return new T(std::forward<Args>(args)...);
}

// A raw block of count elements of T, uninitialised, or null on exhaustion. Freed with
// ReleaseBlock.
template <class T>
T* AllocateBlock(std::size_t count) noexcept {
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) return nullptr;
  return static_cast<T*>(Halvo::Tolv::HostAllocate(count * sizeof(T)));
}

inline void ReleaseBlock(void* block) noexcept {
  Halvo::Tolv::HostFree(block);
}

// Class-level allocation for the plug-in's own polymorphic classes (commands, methods).
struct HostAllocated {
  static void* operator new(std::size_t size) noexcept { return Halvo::Tolv::HostAllocate(size); }
  static void operator delete(void* block) noexcept { Halvo::Tolv::HostFree(block); }
};

}  // namespace Halvo::TolvStandard
