// The scanner's cost per byte of one long token: a comment, a run of blanks, a digit string, of
// 1, 4 and 16 MiB. The cost must not grow with the token's length (the buffer grows by doubling
// and nothing is scanned twice), so the bytes per second of the three sizes should agree.
#include <benchmark/benchmark.h>

#include <string>

#include "figures.h"
#include "parser/parse_context.h"
#include "parser/scanner.h"

namespace {

using Halvo::TolvStandard::BlockScanner;
using Halvo::TolvStandard::ParseContext;
using Halvo::TolvStandard::SemanticValue;

void ScanText(benchmark::State& state, const char* kind, std::string text) {
  SemanticValue value{};
  Bench::LoopTimer timer;
  for (auto _ : state) {
    ParseContext.inputText = text.data();
    ParseContext.inputLength = static_cast<int32_t>(text.size());
    ParseContext.inputPosition = 0;
    while (BlockScanner.NextToken(value) != 0) benchmark::DoNotOptimize(value);
  }
  const int64_t bytes = static_cast<int64_t>(text.size());
  Bench::ReportLoop(state, std::string("scan:") + kind + "/" + std::to_string(bytes >> 20), timer,
                    bytes, 1, "text");
  ParseContext.inputText = nullptr;
}

void ScanComment(benchmark::State& state) {
  ScanText(state, "ScanComment",
           ";" + std::string(static_cast<std::size_t>(state.range(0)) - 1, 'c'));
}
void ScanBlanks(benchmark::State& state) {
  ScanText(state, "ScanBlanks", std::string(static_cast<std::size_t>(state.range(0)), ' '));
}
void ScanDigits(benchmark::State& state) {
  ScanText(state, "ScanDigits", std::string(static_cast<std::size_t>(state.range(0)), '7'));
}

constexpr int64_t kMiB = 1 << 20;
BENCHMARK(ScanComment)->Arg(kMiB)->Arg(4 * kMiB)->Arg(16 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanBlanks)->Arg(kMiB)->Arg(4 * kMiB)->Arg(16 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanDigits)->Arg(kMiB)->Arg(4 * kMiB)->Arg(16 * kMiB)->Unit(benchmark::kMillisecond);

}  // namespace
