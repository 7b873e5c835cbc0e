// Earlier generation: the host string in the host's own 28-byte record. The earlier dunmere has no
// string operations, so the plug-in carries its own (frame/earlier/host_string.cpp); the host has
// its own code for the same record, and strings cross the boundary both ways, so the layout is
// exact.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dunmere.h>

namespace Halvo::Tolv {

// The record itself. Characters stay in the buffer while the capacity is 15; beyond that the
// buffer holds a pointer to storage from the host allocator.
struct HostStringRecord {
  static constexpr uint32_t kInlineCapacity = 15;
  uint32_t allocator;  // the stateless allocator object, and padding
  union {
    char text[16];
    char* storage;
  } buffer;
  uint32_t size;      // characters, NUL not counted
  uint32_t capacity;  // characters that fit without new storage
};

static_assert(sizeof(HostStringRecord) == 28, "the earlier host string is a 28-byte record");
static_assert(offsetof(HostStringRecord, allocator) == 0);
static_assert(offsetof(HostStringRecord, buffer) == 4);
static_assert(offsetof(HostStringRecord, size) == 20);
static_assert(offsetof(HostStringRecord, capacity) == 24);

// The plug-in's own operations on the record. Exhaustion of the host allocator is reported as the
// host's string reports it, by std::bad_alloc.
class HostString : private HostStringRecord {
 public:
  HostString() noexcept;
  HostString(const char* text);
  HostString(const char* text, uint32_t length);
  HostString(const HostString& other);
  HostString(HostString&& other) noexcept;
  ~HostString();

  HostString& operator=(const HostString& other);
  HostString& operator=(HostString&& other) noexcept;
  HostString& operator=(const char* text);
  HostString& Append(const char* text);

  int Compare(const HostString& other) const noexcept;
  const char* CStr() const noexcept {
    return capacity == kInlineCapacity ? buffer.text : buffer.storage;
  }
  uint32_t Size() const noexcept { return size; }

  bool operator==(const HostString& other) const noexcept { return Compare(other) == 0; }
  bool operator<(const HostString& other) const noexcept { return Compare(other) < 0; }

 private:
  void AssignBytes(const char* text, uint32_t length);
  void AppendBytes(const char* text, uint32_t length);
  void Release() noexcept;
};

static_assert(sizeof(HostString) == 28, "HostString keeps the host's record layout");

}  // namespace Halvo::Tolv
