// Stand-in for the host's system-services library: the allocator with test accounting, and the
// formatting routines. Shared by both generations.
#include <dunmere.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "dunmere_control.h"

namespace Halvo::Tolv {

namespace {

// Allocates, frees and formats for the host while keeping counts that tests can read and steer.
// Each HostAllocate call advances the counters in one shared record and checks its number against
// the schedule before it reaches malloc. HostFormat takes its buffer from the same path, so a
// scheduled failure reaches it too, as std::bad_alloc. The state is global and has no locking, so
// callers must not use it from several threads at once.
constexpr int kMaxScheduled = 64;

struct Accounting {
  int64_t live = 0;
  int64_t total = 0;
  int64_t sinceSchedule = 0;
  int64_t failed = 0;
  int64_t scheduled[kMaxScheduled] = {};
  int scheduledCount = 0;
};

Accounting accounting;
Standin::BlockObserver blockObserver = nullptr;

bool ScheduledToFail(int64_t k) {
  for (int i = 0; i < accounting.scheduledCount; ++i)
    if (accounting.scheduled[i] == k) return true;
  return false;
}

}  // namespace

void* HostAllocate(std::size_t size) noexcept {
  Standin::CountHostCall();
  ++accounting.total;
  // Counted from 1 and raised before the check: with the schedule {3}, two calls succeed and the
  // third yields null.
  int64_t k = ++accounting.sinceSchedule;
  if (accounting.scheduledCount > 0 && ScheduledToFail(k)) {
    ++accounting.failed;
    return nullptr;
  }
  // malloc may answer a size of 0 with null, which callers would take for exhaustion, so one byte
  // is requested instead.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block) ++accounting.live;
  if (block && blockObserver) blockObserver(true, block);
  return block;
}

void HostFree(void* block) noexcept {
  Standin::CountHostCall();
  if (!block) return;
  // The observer hears of the block before it is freed, while its address cannot yet have been
  // handed out again.
  if (blockObserver) blockObserver(false, block);
  --accounting.live;
  std::free(block);
}

char* HostFormat(const char* format, va_list arguments) {
  Standin::CountHostCall();
  va_list measure;
  // Measuring uses up a va_list, so it runs on a copy and arguments stays fresh for the second
  // pass that writes the text.
  va_copy(measure, arguments);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) length = 0;
  char* text = static_cast<char*>(HostAllocate(static_cast<std::size_t>(length) + 1));
  if (!text) throw std::bad_alloc();
  std::vsnprintf(text, static_cast<std::size_t>(length) + 1, format, arguments);
  return text;
}

void HostReleaseFormatted(char* text) noexcept {
  Standin::CountHostCall();
  HostFree(text);
}

namespace Standin {

int64_t LiveBlocks() noexcept {
  return accounting.live;
}
int64_t AllocationCount() noexcept {
  return accounting.total;
}
int64_t FailedAllocations() noexcept {
  return accounting.failed;
}
int64_t AllocationsSinceSchedule() noexcept {
  return accounting.sinceSchedule;
}

void FailAllocations(const int64_t* ks, int count) noexcept {
  // Entries past the 64th are dropped, since the array has no room for them.
  if (count > kMaxScheduled) count = kMaxScheduled;
  for (int i = 0; i < count; ++i) accounting.scheduled[i] = ks[i];
  accounting.scheduledCount = count;
  accounting.sinceSchedule = 0;
  accounting.failed = 0;
}

int64_t hostCallCount = 0;
int64_t HostCalls() noexcept {
  return hostCallCount;
}
void SetBlockObserver(BlockObserver observer) noexcept {
  blockObserver = observer;
}

// The failed count is kept, so FailedAllocations still answers after the schedule is gone; the
// next FailAllocations resets it.
void ClearAllocationFailures() noexcept {
  accounting.scheduledCount = 0;
  accounting.sinceSchedule = 0;
}

}  // namespace Standin

}  // namespace Halvo::Tolv
