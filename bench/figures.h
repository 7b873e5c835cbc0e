// The figures of one kestrin_bench run: every benchmark leaves its best time per byte (or per
// call) here, the parse benchmarks compute their ratios from them, and the run ends with the
// summary tables of them all and the goals (figures.cpp), each beside its figure.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

namespace Bench {

struct Figure {
  double nsPerByte = 0.0;            // 0 where the benchmark has no bytes (commands)
  double nsPerUnit = 0.0;            // per block, expression or command call
  double allocationsPerUnit = -1.0;  // the host allocator's count per unit; < 0: not counted
};

// Keeps the best (fastest) figure that a benchmark has reached in this run: each run of a
// benchmark function (Google Benchmark's estimate of the iteration count, each repetition) is one
// measurement, and the fastest is the least disturbed by the rest of the machine.
const Figure& RecordFigure(const std::string& key, const Figure& figure);
// Null when that benchmark has not run (yet).
const Figure* FindFigure(const std::string& key);

// The peak memory of one kestrin-host process on one input (memory_bench.cpp): its peak resident
// set, the bytes of the program it read and of what it wrote (< 0: nothing measured).
struct PeakFigure {
  double peakBytes = 0.0;
  double inputBytes = 0.0;
  double outputBytes = -1.0;
};
// Keeps the highest peak that a benchmark has reached in this run: memory, unlike time, is not
// flattered by the rest of the machine, and the goals bound every run.
void RecordPeak(const std::string& key, const PeakFigure& figure);
// Null when that benchmark has not run (yet); valid until the next RecordPeak.
const PeakFigure* FindPeak(const std::string& key);

// The wall-clock time of the timed loop of one benchmark run: started before the loop, read after.
class LoopTimer {
 public:
  LoopTimer() : start_(std::chrono::steady_clock::now()) {}
  double ElapsedNs() const {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Sets ns_per_byte (when bytesPerIteration > 0), ns_per_<unit> and <unit>s_per_s from the loop
// just timed, records the figure under key, and returns the best one so far.
const Figure& ReportLoop(benchmark::State& state, const std::string& key, const LoopTimer& timer,
                         int64_t bytesPerIteration, int64_t unitsPerIteration,
                         const std::string& unit, double allocationsPerUnit = -1.0);
// The same for a loop whose time was summed up by the benchmark itself.
const Figure& ReportElapsed(benchmark::State& state, const std::string& key, double elapsedNs,
                            int64_t bytesPerIteration, int64_t unitsPerIteration,
                            const std::string& unit, double allocationsPerUnit = -1.0);

// The floor of a text: one pass that counts its line feeds, with every byte in the cache. The
// text is counted in slices of kFloorSlice bytes; each slice is counted once to bring it into the
// cache and timed on a second count, so that a text larger than the cache gets the same floor as
// one that fits, and no ratio to the floor is flattered by a floor slowed down by memory. Returns
// the time of the timed counts in ns.
inline constexpr std::size_t kFloorSlice = 32 * 1024;
double TimeFloorPass(const std::string& text);

// The keys of the expressions' figures, which the goals compare. The parse benchmarks record the
// allocations of an accepted block beyond its text copy and lists under "other-allocs:" + set.
inline constexpr char kLongKey[] = "expr:long (>= 40 characters)";
inline constexpr char kShortKey[] = "expr:short (<= 8 characters)";
inline constexpr char kLongFloorKey[] = "floor:expr:long";

// The table that ends the run, from the figures recorded, and the goals beside their figures.
void PrintSummary();

// Registers the benchmarks over the corpus, which are known only once the corpus is found.
void RegisterParseBenchmarks();

}  // namespace Bench
