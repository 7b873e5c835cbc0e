// ParseExpression on real expressions, the right-hand sides of the R-parameter assignments of
// rparam/synth__expressions.mpf: the short ones (at most 8 characters, such as R5 or 938-R4) and
// the long ones (40 characters or more), each set parsed whole per iteration into the untraced
// host core; and the floor of the long ones' bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <dunmere_control.h>
#include <velbrook.h>

#include "corpus.h"
#include "figures.h"
#include "bench_host.h"

namespace Bench {

namespace {

constexpr char kExpressionProgram[] = "synth__expressions.mpf";
constexpr std::size_t kShortest = 8;
constexpr std::size_t kLongest = 40;

struct ExpressionSet {
  std::vector<HostString> texts;
  int64_t bytes = 0;
  std::string text;  // the expressions one after the other, for the floor
};

ExpressionSet Select(bool shortOnes) {
  ExpressionSet set;
  for (const std::string& text : AssignedExpressions(kExpressionProgram)) {
    if (shortOnes ? text.size() > kShortest : text.size() < kLongest) continue;
    set.texts.emplace_back(text.data(), static_cast<uint32_t>(text.size()));
    set.bytes += static_cast<int64_t>(text.size());
    set.text += text;
  }
  return set;
}

// One pass over the set; false when an expression was rejected.
bool ParseAll(const ExpressionSet& set, HostCore& host) {
  IProgramParser& parser = *Plugin().parser;
  bool accepted = true;
  for (const HostString& text : set.texts) {
    SmartPointer<INCObjectExpression> result;
    int32_t errorCode = -1;
    HostString message;
    accepted &= parser.ParseExpression(text, host.Provider(), result, errorCode, message) == 0;
  }
  return accepted;
}

void ParseExpressions(benchmark::State& state, bool shortOnes) {
  ExpressionSet set;
  try {
    set = Select(shortOnes);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  if (set.texts.empty()) {
    state.SkipWithError("no expressions");
    return;
  }
  HostCore host;
  if (!ParseAll(set, host)) {
    state.SkipWithError("an expression was rejected");
    return;
  }
  const int64_t before = Halvo::Tolv::Standin::AllocationCount();
  ParseAll(set, host);
  const double allocations = static_cast<double>(Halvo::Tolv::Standin::AllocationCount() - before) /
                             static_cast<double>(set.texts.size());
  LoopTimer timer;
  for (auto _ : state) ParseAll(set, host);
  ReportLoop(state, shortOnes ? kShortKey : kLongKey, timer, set.bytes,
             static_cast<int64_t>(set.texts.size()), "expression", allocations);
  state.counters["expressions"] = static_cast<double>(set.texts.size());
}

// The floor of the long expressions' bytes, as the parse path's floor (figures.h).
void LongExpressionsFloor(benchmark::State& state) {
  ExpressionSet set;
  try {
    set = Select(false);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  double elapsed = 0.0;
  for (auto _ : state) elapsed += TimeFloorPass(set.text);
  ReportElapsed(state, kLongFloorKey, elapsed, set.bytes, static_cast<int64_t>(set.texts.size()),
                "expression");
}

void ShortExpressions(benchmark::State& state) {
  ParseExpressions(state, true);
}
void LongExpressions(benchmark::State& state) {
  ParseExpressions(state, false);
}

BENCHMARK(LongExpressionsFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShortExpressions)->Unit(benchmark::kMicrosecond);
BENCHMARK(LongExpressions)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace Bench
