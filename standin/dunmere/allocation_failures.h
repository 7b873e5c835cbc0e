// Host allocations made to fail for one scope, over the stand-in allocator's test controls: the
// one way the tests, the fuzz targets and kestrin-host schedule exhaustion. Not part of the host
// interface.
#pragma once

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "dunmere_control.h"

namespace Halvo::Tolv::Standin {

// While it lives, the k-th host allocation from its start (1 for the first) yields null, for each
// k of the schedule; an empty schedule fails nothing. The schedule is cleared however the scope
// ends.
class AllocationFailures {
 public:
  explicit AllocationFailures(const std::vector<int64_t>& schedule)
      : active_(!schedule.empty()), before_(AllocationCount()) {
    if (active_) FailAllocations(schedule.data(), static_cast<int>(schedule.size()));
  }
  ~AllocationFailures() {
    if (active_) ClearAllocationFailures();
  }
  AllocationFailures(const AllocationFailures&) = delete;
  AllocationFailures& operator=(const AllocationFailures&) = delete;

  // The allocations that the schedule has made fail so far.
  int64_t Failed() const noexcept { return active_ ? FailedAllocations() : 0; }
  // The host allocations made in the scope so far, failed ones included.
  int64_t Allocations() const noexcept { return AllocationCount() - before_; }

 private:
  bool active_;
  int64_t before_;
};

// The schedule that fails the first-th allocation alone (none for 0) or, for a host that stays
// exhausted, that one and the 63 after it.
inline std::vector<int64_t> FailingFrom(int64_t first, bool lasting = false) {
  std::vector<int64_t> schedule;
  if (first <= 0) return schedule;
  const int count = lasting ? 64 : 1;
  for (int i = 0; i < count; ++i) schedule.push_back(first + i);
  return schedule;
}

// One call under a schedule. An exhausted host reports it by std::bad_alloc, which may pass
// through the plug-in; any other exception passes on.
struct FailingRun {
  bool threw = false;       // the host's std::bad_alloc ended the call
  int64_t failed = 0;       // allocations that the schedule made fail
  int64_t allocations = 0;  // host allocations made during the call
};
template <class Call>
FailingRun RunWithFailures(const std::vector<int64_t>& schedule, Call&& call) {
  FailingRun run;
  AllocationFailures failures(schedule);
  try {
    std::forward<Call>(call)();
  } catch (const std::bad_alloc&) {
    run.threw = true;
  }
  run.failed = failures.Failed();
  run.allocations = failures.Allocations();
  return run;
}

}  // namespace Halvo::Tolv::Standin
