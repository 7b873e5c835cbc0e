// What the fuzz targets share: a failed check ends the run through abort (libFuzzer keeps the
// input), the audits (the untraced host core's cheap one after every parse, the simulated host's
// full one on the inputs picked for it), host allocations made to fail one at a time, and the
// allocator's live blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_failures.h"
#include "core.h"
#include "dunmere_control.h"
#include "host_text.h"
#include "parser/parse_context.h"
#include "sim.h"

namespace Fuzz {

using Halvo::Tolv::Standin::HostText;

[[noreturn]] inline void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// A check made per line or per call: a detail that is a literal costs no string of its own.
inline void Expect(bool good, const char* what, std::string_view detail = {}) {
  if (!good) Fail(what, detail);
}

inline std::string TextOf(const Halvo::Tolv::HostString& s) {
  return std::string(HostText::ViewOf(s));
}

// The audit must show no fault and exactly one of the expected holdings ("" for none).
inline void ExpectAudit(Halvo::Sim::Host& host, const std::vector<std::string>& expected) {
  const Halvo::Sim::Audit audit = host.TakeAudit();
  const std::string found = audit.Compact();
  bool good = audit.faults.empty() && !expected.empty() && found == expected[0];
  for (std::size_t i = 1; i < expected.size(); ++i) good = good || found == expected[i];
  if (!good) Fail("audit", "expected '" + expected[0] + "', found '" + found + "'");
}
inline void ExpectAudit(Halvo::Sim::Host& host, const std::string& expected) {
  ExpectAudit(host, std::vector<std::string>{expected});
}

// The untraced host core's audit, which costs a few loads: the plug-in holds the core's two
// factories `held` times each (1 while its parse context keeps them, 0 once it is released), and
// with the context released nothing else of the core's roots. A node or value that the plug-in
// keeps or loses shows in the host allocator's live blocks, which count the core's objects too; one
// released too often is freed under its holder, which the address sanitizer sees.
inline void ExpectCoreHolds(const Halvo::Sim::HostCore& core, int64_t held) {
  const int64_t values = static_cast<int64_t>(core.Values()->refCount) - 1;
  const int64_t expressions = static_cast<int64_t>(core.Expressions()->refCount) - 1;
  if (values != held || expressions != held)
    Fail("core audit", "the plug-in holds the ValueFactory " + std::to_string(values) +
                           " and the ExpressionFactory " + std::to_string(expressions) +
                           " times, " + std::to_string(held) + " expected");
  if (held == 0 && core.RootReferencesHeldElsewhere() != 0)
    Fail("core audit",
         std::to_string(core.RootReferencesHeldElsewhere()) +
             " references to the host's objects after the parse context was released");
}

inline uint64_t HashOf(std::string_view bytes) {
  uint64_t hash = 1469598103934665603u;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211u;
  return hash;
}

// Whether an input also goes through the traced host, whose trace and audit make a parse cost
// some five times what it costs on the core: one input in kTracedOneIn, picked by the input's bytes
// (so a saved input replays exactly), or every input when KESTRIN_FUZZ_TRACE_ALL is set (the
// regression replays). What only the trace shows (a call made after a failed allocation, a node
// that the parse context keeps until it is released) comes back on every input of the fault's kind,
// so a sample of them finds it within seconds.
constexpr uint64_t kTracedOneIn = 16;
inline bool Traced(std::string_view bytes) {
  static const bool all = std::getenv("KESTRIN_FUZZ_TRACE_ALL") != nullptr;
  return all || (HashOf(bytes) >> 40) % kTracedOneIn == 0;
}

// Which host allocations of a call fail: none (first 0), the first-th from the call's start
// alone, or, when the host stays exhausted, that one and every one after it.
struct Failure {
  int64_t first = 0;
  bool lasting = false;
};

// One call under a Failure. A std::bad_alloc is the host's report of exhaustion and may pass
// through the plug-in, but only when an allocation did fail.
using Attempt = Halvo::Tolv::Standin::FailingRun;
template <class Call>
Attempt Try(Failure failure, Call call) {
  const Attempt attempt = Halvo::Tolv::Standin::RunWithFailures(
      Halvo::Tolv::Standin::FailingFrom(failure.first, failure.lasting), call);
  Expect(!attempt.threw || attempt.failed > 0, "std::bad_alloc although no allocation failed");
  return attempt;
}

inline void ExpectLiveBlocks(int64_t expected, const char* when) {
  const int64_t live = Halvo::Tolv::Standin::LiveBlocks();
  if (live != expected)
    Fail("live blocks",
         std::to_string(live) + " " + when + ", " + std::to_string(expected) + " expected");
}

// Which of the allocations of a clean run (at least the copy of the text) fail in a run of the same
// input: derived from the input, so that a saved input replays exactly, and spread over all of
// the run's allocations, alone or with every later one, as the fuzzer mutates it.
inline Failure FailureFor(std::string_view bytes, int64_t allocations) {
  const uint64_t hash = HashOf(bytes);
  if (allocations < 1) Fail("allocations", "a parse made none");
  return {1 + static_cast<int64_t>((hash >> 1) % static_cast<uint64_t>(allocations)),
          (hash & 1) != 0};
}

// A parse ended by a failed allocation has made the calls of the clean parse up to the point of
// failure: the words reported before it stay reported, and nothing else is. The last call may be
// the host operation whose allocation failed, traced without its result.
inline void ExpectCallsPrefix(const std::vector<std::string>& failed,
                              const std::vector<std::string>& clean, bool threw) {
  Expect(failed.size() <= clean.size(), "calls after a failed allocation",
         std::to_string(failed.size()) + " calls, " + std::to_string(clean.size()) + " clean");
  for (std::size_t i = 0; i < failed.size(); ++i) {
    const bool last = i + 1 == failed.size();
    const bool same = failed[i] == clean[i] ||
                      (last && threw && clean[i].compare(0, failed[i].size(), failed[i]) == 0);
    Expect(same, "calls after a failed allocation", failed[i] + " in place of " + clean[i]);
  }
}

// What a parse left in the parse context about the text it read: a parse that succeeded read the
// whole text; a parse error quotes the text read so far, which ends where the scanner stopped
// taking characters (and at a NUL in it, where the message's C string ends).
inline void ExpectTextRead(int32_t status, const std::string& message, std::string_view text) {
  const int32_t position = Halvo::TolvStandard::ParseContext.inputPosition;
  Expect(position >= 0 && static_cast<std::size_t>(position) <= text.size(), "input position",
         std::to_string(position));
  if (status == 0) {
    Expect(static_cast<std::size_t>(position) == text.size(),
           "a parse succeeded on part of the text", std::to_string(position));
    return;
  }
  static constexpr std::string_view kHead = "Parse error after reading '";
  static constexpr std::string_view kTail = "'.";
  std::string_view read = text.substr(0, static_cast<std::size_t>(position));
  read = read.substr(0, read.find('\0'));
  Expect(message.size() == kHead.size() + read.size() + kTail.size() &&
             message.compare(0, kHead.size(), kHead) == 0 &&
             message.compare(kHead.size(), read.size(), read) == 0 &&
             message.compare(kHead.size() + read.size(), kTail.size(), kTail) == 0,
         "the text read so far", message + " after " + std::to_string(position) + " characters");
}

// The driver of both parse targets. parse(bytes, failure) runs one parse on a fresh host and
// returns its run (status, message, calls, attempt); same(a, b) says whether two clean runs agree.
// On the untraced core a run has no calls, and its failed parse is held to the clean one by
// status, message and live blocks alone.
// The first parse may grow the scanner's buffer or the parse stacks, which are kept for later
// parses (a grown stack replaces its smaller room, so the live-block count need not show it); the
// second parses without growing anything and gives the allocations to fail. The text is then
// parsed with one of them failing, and once more cleanly.
template <class Parse, class Same>
void CheckParseUnderFailure(std::string_view bytes, Parse parse, Same same) {
  parse(bytes, Failure{});
  const int64_t live = Halvo::Tolv::Standin::LiveBlocks();
  const auto clean = parse(bytes, Failure{});
  ExpectLiveBlocks(live, "after a second clean parse");

  const auto failed = parse(bytes, FailureFor(bytes, clean.attempt.allocations));
  Expect(failed.attempt.failed > 0, "the failing allocation was not reached");
  ExpectCallsPrefix(failed.calls, clean.calls, failed.attempt.threw);
  ExpectLiveBlocks(live, "after a failed allocation");

  const auto again = parse(bytes, Failure{});
  ExpectLiveBlocks(live, "after a second clean parse");
  Expect(same(again, clean), "a parse after a failed allocation differs from the first",
         again.message);
}

}  // namespace Fuzz
