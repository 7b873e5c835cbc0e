// Test controls of the stand-in allocator: accounting of live blocks, and allocations that are
// made to fail. Not part of the host interface.
#pragma once

#include <cstdint>

#include <dunmere.h>

namespace Halvo::Tolv::Standin {

// Blocks handed out by HostAllocate and not yet freed.
DUNMERE_API int64_t LiveBlocks() noexcept;
// Every successful and failed HostAllocate call since the process started.
DUNMERE_API int64_t AllocationCount() noexcept;
// Makes the k-th allocation from now (1 for the next one) yield null, for each k given; replaces
// any earlier schedule.
DUNMERE_API void FailAllocations(const int64_t* ks, int count) noexcept;
inline void FailAllocation(int64_t k) noexcept {
  FailAllocations(&k, 1);
}
DUNMERE_API void ClearAllocationFailures() noexcept;

// Every call into the stand-in host libraries (dunmere and velbrook) since the process started,
// whoever made it: a test sees with it that loading the plug-in calls neither.
DUNMERE_API int64_t HostCalls() noexcept;
// The count itself, raised in place by every stand-in operation: a call into the other stand-in
// library on each of them would cost the benchmarks' host work more than the work.
DUNMERE_API extern int64_t hostCallCount;
inline void CountHostCall() noexcept {
  ++hostCallCount;
}

// Hears of every block that HostAllocate hands out and every block given to HostFree, in order;
// null to stop.
using BlockObserver = void (*)(bool allocated, void* block);
DUNMERE_API void SetBlockObserver(BlockObserver observer) noexcept;
// Allocations that the schedule made fail since the last FailAllocations.
DUNMERE_API int64_t FailedAllocations() noexcept;
// Allocations made since the last FailAllocations or ClearAllocationFailures.
DUNMERE_API int64_t AllocationsSinceSchedule() noexcept;

}  // namespace Halvo::Tolv::Standin
