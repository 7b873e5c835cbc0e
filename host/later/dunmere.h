// The host's system-services library, later generation: the allocator, the host string and the
// two formatting routines.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define DUNMERE_API __attribute__((visibility("default")))

namespace Halvo::Tolv {

// The host allocator: a block of the given size, or null on exhaustion.
DUNMERE_API void* HostAllocate(std::size_t size) noexcept;
DUNMERE_API void HostFree(void* block) noexcept;

// printf-style formatting into a newly allocated, NUL-terminated text, released with
// HostReleaseFormatted. Exhaustion is reported the host's way, by its exception.
DUNMERE_API char* HostFormat(const char* format, va_list arguments);
DUNMERE_API void HostReleaseFormatted(char* text) noexcept;

// snprintf-style: writes at most capacity characters, the terminating NUL included.
DUNMERE_API int HostFormatBounded(char* buffer, std::size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The host's character string. Its storage comes from the host allocator; exhaustion is reported
// by the host's exception.
class DUNMERE_API HostString {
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

  // Byte by byte, then by length: negative, zero or positive.
  int Compare(const HostString& other) const noexcept;
  const char* CStr() const noexcept { return data_; }
  uint32_t Size() const noexcept { return size_; }

  bool operator==(const HostString& other) const noexcept { return Compare(other) == 0; }
  bool operator<(const HostString& other) const noexcept { return Compare(other) < 0; }

 private:
  void AssignBytes(const char* text, uint32_t length);

  static constexpr uint32_t kInlineCapacity = 15;
  char* data_;
  uint32_t size_;
  uint32_t capacity_;
  char inline_[kInlineCapacity + 1];
};

}  // namespace Halvo::Tolv
