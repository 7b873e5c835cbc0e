// What every fuzz target checks after an input: the simulated host's audit, the error slot, and
// that running the same input a second time leaves the allocator's live blocks exactly where the
// first run left them (the first run may grow the scanner's buffer and the parser's stacks, which
// are kept for later parses; nothing else may stay behind).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dunmere_control.h"
#include "host_text.h"
#include "sim.h"

namespace Fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s: %s\n", what, detail.c_str());
  std::abort();
}

inline std::string TextOf(const Halvo::Tolv::HostString& s) {
  return std::string(Halvo::Tolv::Standin::HostText::ViewOf(s));
}

// The audit must show no fault and exactly the expected holdings ("" for none).
inline void ExpectAudit(Halvo::Sim::Host& host, const std::string& expected) {
  Halvo::Sim::Audit audit = host.TakeAudit();
  if (!audit.faults.empty() || audit.Compact() != expected)
    Fail("audit", "expected '" + expected + "', found '" + audit.Compact() + "'");
}

template <class Run>
void RunTwiceWithStableMemory(Run run) {
  run();
  int64_t live = Halvo::Tolv::Standin::LiveBlocks();
  run();
  int64_t again = Halvo::Tolv::Standin::LiveBlocks();
  if (again != live)
    Fail("live blocks", std::to_string(live) + " after the first run, " + std::to_string(again) +
                            " after the second");
}

}  // namespace Fuzz
