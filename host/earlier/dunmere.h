// The host's system-services library, earlier generation: only the allocator and the formatting
// routine with its release. The host string's operations are not part of it (see host_string.h).
#pragma once

#include <cstdarg>
#include <cstddef>

#define DUNMERE_API __attribute__((visibility("default")))

namespace Halvo::Tolv {

DUNMERE_API void* HostAllocate(std::size_t size) noexcept;
DUNMERE_API void HostFree(void* block) noexcept;
DUNMERE_API char* HostFormat(const char* format, va_list arguments);
DUNMERE_API void HostReleaseFormatted(char* text) noexcept;

}  // namespace Halvo::Tolv
