#include "figures.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <core.h>

namespace Bench {

namespace {

// A map sorts by key, so the rows of one prefix print in name order. Its entries do not move, so
// pointers from FindFigure stay valid while more figures are recorded.
std::map<std::string, Figure>& Figures() {
  static std::map<std::string, Figure> figures;
  return figures;
}

// In the order the benchmarks first recorded them, which is the order of growing inputs.
std::vector<std::pair<std::string, PeakFigure>>& Peaks() {
  static std::vector<std::pair<std::string, PeakFigure>> peaks;
  return peaks;
}

void PrintPeakTable() {
  if (Peaks().empty()) return;
  constexpr double kMB = 1024.0 * 1024.0;
  std::printf("\nPeak memory of kestrin-host, each run a whole process (MB of 2^20 bytes)\n");
  std::printf("%-34s %12s %12s %16s %12s\n", "form / input", "input MB", "peak MB",
              "peak/input byte", "output MB");
  for (const auto& [key, peak] : Peaks()) {
    char output[32] = "-";
    // A negative outputBytes means that there is no output size to show, and the column keeps its
    // dash.
    if (peak.outputBytes >= 0) std::snprintf(output, sizeof output, "%.1f", peak.outputBytes / kMB);
    std::printf("%-34s %12.1f %12.1f %16.3f %12s\n", key.c_str(), peak.inputBytes / kMB,
                peak.peakBytes / kMB, peak.peakBytes / peak.inputBytes, output);
  }
}

void PrintParseTable() {
  bool any = false;
  // rfind with position 0 can match only at the start, so this tests for the prefix without
  // searching the rest of the key. Without a full-path figure not even the heading is printed.
  for (const auto& [key, figure] : Figures()) any = any || key.rfind("full:", 0) == 0;
  if (!any) return;
  std::printf("\nParse path: ns per byte (blocks per second)\n");
  std::printf("%-40s %17s %17s %17s %11s %18s %12s\n", "programs", "floor", "host work",
              "full path", "full/floor", "(full-host)/floor", "allocs/block");
  for (const auto& [key, full] : Figures()) {
    if (key.rfind("full:", 0) != 0) continue;
    // Drops the five characters of "full:", so "full:iso" becomes "iso" and is paired with
    // "floor:iso" and "host:iso".
    const std::string subject = key.substr(5);
    const Figure* floor = FindFigure("floor:" + subject);
    const Figure* host = FindFigure("host:" + subject);
    auto cell = [](const Figure* f) {
      char text[64];
      if (!f) return std::string("-");
      // A thousand divided by nanoseconds per unit is millions of units per second: 500 ns per
      // block prints as 2.00M.
      std::snprintf(text, sizeof text, "%.3f (%.2fM)", f->nsPerByte, 1e3 / f->nsPerUnit);
      return std::string(text);
    };
    char fullRatio[32] = "-";
    char ownRatio[32] = "-";
    if (floor)
      std::snprintf(fullRatio, sizeof fullRatio, "%.1f", full.nsPerByte / floor->nsPerByte);
    // Subtracting the host's share leaves the plug-in's own cost. With full 30, host 10 and floor
    // 2 ns per byte, full/floor is 15.0 and this ratio 10.0.
    if (floor && host) {
      std::snprintf(ownRatio, sizeof ownRatio, "%.1f",
                    (full.nsPerByte - host->nsPerByte) / floor->nsPerByte);
    }
    std::printf("%-40s %17s %17s %17s %11s %18s %12.3f\n", subject.c_str(), cell(floor).c_str(),
                cell(host).c_str(), cell(&full).c_str(), fullRatio, ownRatio,
                full.allocationsPerUnit);
  }
  std::printf("(blocks per second in millions; every floor counts bytes in the cache)\n");
}

void PrintPrefixed(const char* title, const std::string& prefix, const char* unit) {
  bool any = false;
  for (const auto& [key, figure] : Figures()) {
    if (key.rfind(prefix, 0) != 0) continue;
    // The heading waits for the first match, so a prefix without figures prints nothing.
    if (!any) {
      std::printf("\n%s\n%-34s %12s %14s %16s %12s\n", title, "", "ns per byte", "ns per call",
                  (std::string(unit) + " per second").c_str(), "allocs/call");
    }
    any = true;
    char perByte[32] = "-";
    if (figure.nsPerByte > 0) std::snprintf(perByte, sizeof perByte, "%.3f", figure.nsPerByte);
    char allocations[32] = "-";
    // A negative count means that allocations were not measured, which is different from a
    // measured 0.
    if (figure.allocationsPerUnit >= 0) {
      std::snprintf(allocations, sizeof allocations, "%.3f", figure.allocationsPerUnit);
    }
    // The rate follows from the time per call: 250 ns gives 4000000 per second.
    std::printf("%-34s %12s %14.1f %16.0f %12s\n", key.substr(prefix.size()).c_str(), perByte,
                figure.nsPerUnit, 1e9 / figure.nsPerUnit, allocations);
  }
}

void PrintScanningTable() {
  const char* kinds[] = {"ScanComment", "ScanBlanks", "ScanDigits"};
  bool any = false;
  for (const char* kind : kinds) {
    const Figure* small = FindFigure(std::string("scan:") + kind + "/1");
    const Figure* medium = FindFigure(std::string("scan:") + kind + "/4");
    const Figure* large = FindFigure(std::string("scan:") + kind + "/16");
    if (!small && !medium && !large) continue;
    if (!any) {
      std::printf("\nScanning one long token: ns per byte\n%-14s %10s %10s %10s %12s\n", "",
                  "1 MiB", "4 MiB", "16 MiB", "16 MiB/1 MiB");
    }
    any = true;
    auto cell = [](const Figure* f) {
      char text[32] = "-";
      if (f) std::snprintf(text, sizeof text, "%.3f", f->nsPerByte);
      return std::string(text);
    };
    char ratio[32] = "-";
    if (small && large)
      std::snprintf(ratio, sizeof ratio, "%.2f", large->nsPerByte / small->nsPerByte);
    std::printf("%-14s %10s %10s %10s %12s\n", kind, cell(small).c_str(), cell(medium).c_str(),
                cell(large).c_str(), ratio);
  }
}

// The counters of the runs that Google Benchmark reports, by benchmark ("ProgramLoop/skull",
// without the run's options): the median of its repetitions, and its first run (the only one of a
// benchmark run once).
struct ReportedCounters {
  std::map<std::string, double> median;
  std::map<std::string, double> first;
};

std::map<std::string, ReportedCounters>& Reported() {
  static std::map<std::string, ReportedCounters> reported;
  return reported;
}

// The console's lines as Google Benchmark's default reporter writes them (in colour on a terminal;
// the flags that pick another console format have no effect), and each run's counters kept for
// the goals.
class RecordingReporter final : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (!median && run.run_type != Run::RT_Iteration)) continue;
      std::string benchmark = run.run_name.function_name;
      if (!run.run_name.args.empty()) benchmark += "/" + run.run_name.args;
      ReportedCounters& counters = Reported()[benchmark];
      for (const auto& [name, counter] : run.counters)
        (median ? counters.median : counters.first).emplace(name, counter.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// A counter of a benchmark's runs: their median, or the first run's where there is no median.
std::optional<double> ReportedCounter(const std::string& benchmark, const std::string& counter) {
  const auto runs = Reported().find(benchmark);
  if (runs == Reported().end()) return std::nullopt;
  for (const auto* counters : {&runs->second.median, &runs->second.first}) {
    const auto found = counters->find(counter);
    if (found != counters->end()) return found->second;
  }
  return std::nullopt;
}

constexpr char kSkull[] = "iso/gsender__Skull_Finishing.gcode";
constexpr char kPocket[] = "rparam/synth__pocket.mpf";

// The parse path's ratio to the floor of the same bytes, of the full path or of the plug-in's own
// share (the full path less the host work replayed), from the best runs.
std::optional<double> ParseRatio(const std::string& subject, bool own) {
  const Figure* full = FindFigure("full:" + subject);
  const Figure* floor = FindFigure("floor:" + subject);
  const Figure* host = FindFigure("host:" + subject);
  if (!full || !floor || (own && !host)) return std::nullopt;
  return (own ? full->nsPerByte - host->nsPerByte : full->nsPerByte) / floor->nsPerByte;
}

std::optional<double> LongExpressionRatio() {
  const Figure* expressions = FindFigure(kLongKey);
  const Figure* floor = FindFigure(kLongFloorKey);
  if (!expressions || !floor) return std::nullopt;
  return expressions->nsPerByte / floor->nsPerByte;
}

// The most allocations per unit among the expressions' figures, or among the figures whose keys
// start with prefix.
std::optional<double> MostExpressionAllocations() {
  std::optional<double> most;
  for (const char* key : {kLongKey, kShortKey}) {
    if (const Figure* f = FindFigure(key))
      most = std::max(most.value_or(0.0), f->allocationsPerUnit);
  }
  return most;
}

std::optional<double> MostAllocationsOf(const std::string& prefix) {
  std::optional<double> most;
  for (const auto& [key, figure] : Figures()) {
    if (key.rfind(prefix, 0) == 0) most = std::max(most.value_or(0.0), figure.allocationsPerUnit);
  }
  return most;
}

// The scan of one long token of 16 MiB over that of 1 MiB, per byte, of the slowest-growing kind.
std::optional<double> WorstLongTokenGrowth() {
  std::optional<double> worst;
  for (const char* kind : {"ScanComment", "ScanBlanks", "ScanDigits"}) {
    const Figure* small = FindFigure(std::string("scan:") + kind + "/1");
    const Figure* large = FindFigure(std::string("scan:") + kind + "/16");
    if (small && large) worst = std::max(worst.value_or(0.0), large->nsPerByte / small->nsPerByte);
  }
  return worst;
}

// One goal: a figure of the run, its limit, and how the figure is computed. A figure that is a
// counter of one benchmark is read from what Google Benchmark reports (as in the JSON results);
// the others are computed from the figures that the benchmarks record here.
struct Goal {
  const char* title;
  bool exactly;  // the figure must equal the limit, not merely stay at or below it
  double limit;
  const char* benchmark;  // with counter: the figure is that counter of the benchmark's runs
  const char* counter;
  const char* how;  // otherwise: how compute makes it
  std::optional<double> (*compute)();
};

constexpr Goal AtMost(const char* title, double limit, const char* benchmark, const char* counter) {
  return {title, false, limit, benchmark, counter, nullptr, nullptr};
}

constexpr Goal AtMost(const char* title, double limit, const char* how,
                      std::optional<double> (*compute)()) {
  return {title, false, limit, nullptr, nullptr, how, compute};
}

constexpr Goal Exactly(const char* title, double limit, const char* how,
                       std::optional<double> (*compute)()) {
  return {title, true, limit, nullptr, nullptr, how, compute};
}

// The goals of kestrin-host's own work over the plug-in: its loop costs little beside the parses;
// program's peak of memory does not grow with its file, preview's follows the picture, which is the
// same on Skull repeated (its M2 ends what is drawn), not the program; the page's simulated stock
// cuts the two largest programs, with the slower end (a ball), well within a second.
const Goal kToolGoals[] = {
    AtMost("program loop / full path per byte, Skull", 1.3, "ProgramLoop/skull",
           "program_over_full_path"),
    AtMost("program loop / full path per byte, pocket", 1.3, "ProgramLoop/pocket",
           "program_over_full_path"),
    AtMost("program peak MB, synthetic 1 GiB", 32, "ProgramMemory/synthetic_1g", "peak_mb"),
    AtMost("program peak, Skull x16 / Skull once", 1.25, "ProgramMemory/skull_x16", "peak_over_x1"),
    AtMost("preview -o svg peak, Skull x16 / Skull once", 1.25, "PreviewSvgMemory/skull_x16",
           "peak_over_x1"),
    AtMost("--json preview peak, Skull x16 / Skull once", 1.25, "PreviewJsonMemory/skull_x16",
           "peak_over_x1"),
    AtMost("simulated stock, Skull, ms per cut", 500, "CutStock/skull_ball", "ms_per_cut"),
    AtMost("simulated stock, tiger, ms per cut", 500, "CutStock/tiger_ball", "ms_per_cut"),
};

// The goals of the plug-in's own parsing cost: ratios to the floor of the same bytes (every floor
// counts bytes in the cache), allocations, and the scan of one long token, each from the best runs.
const Goal kParsingGoals[] = {
    AtMost("own share, Skull", 14, "(full path - host work replayed) / floor, Skull",
           [] { return ParseRatio(kSkull, true); }),
    AtMost("own share, pocket", 20, "(full path - host work replayed) / floor, pocket",
           [] { return ParseRatio(kPocket, true); }),
    AtMost("full path, Skull", 30, "full path / floor, Skull",
           [] { return ParseRatio(kSkull, false); }),
    // Half the ratio of a scanner that does not match its tokens in place in the text.
    AtMost("ParseExpression, long expressions", 32.75, "ParseExpression / floor, long expressions",
           LongExpressionRatio),
    // An accepted block allocates its text copy and its argument lists, nothing else.
    Exactly("allocations per block beyond text copy and lists", 0,
            "the most of any set (other_allocs_per_block)",
            [] { return MostAllocationsOf("other-allocs:"); }),
    // An expression allocates its text copy, nothing else.
    Exactly("allocations per expression", 1, "the most of the long and the short expressions",
            MostExpressionAllocations),
    AtMost("one long token, 16 MiB / 1 MiB", 1.3,
           "ns per byte of 16 MiB / of 1 MiB, the worst of comment, blanks, digits",
           WorstLongTokenGrowth),
};

std::optional<double> Measure(const Goal& goal) {
  return goal.benchmark ? ReportedCounter(goal.benchmark, goal.counter) : goal.compute();
}

template <std::size_t N>
void PrintGoals(const char* heading, const Goal (&goals)[N]) {
  std::printf("\n%s\n%-50s %10s %12s  %s\n", heading, "goal", "limit", "measured", "result");
  for (const Goal& goal : goals) {
    const std::optional<double> figure = Measure(goal);
    char limit[32];
    std::snprintf(limit, sizeof limit, "%s %g", goal.exactly ? "=" : "<=", goal.limit);
    char measured[32] = "-";
    if (figure) std::snprintf(measured, sizeof measured, "%.3f", *figure);
    const bool met = figure && (goal.exactly ? *figure == goal.limit : *figure <= goal.limit);
    std::printf("%-50s %10s %12s  %s\n", goal.title, limit, measured,
                !figure ? "not run"
                : met   ? "met"
                        : "MISSED");
    if (goal.benchmark) {
      std::printf("    %s of %s: the median of its runs, or its one run\n", goal.counter,
                  goal.benchmark);
    } else {
      std::printf("    %s\n", goal.how);
    }
  }
}

}  // namespace

// Keeps the run with the lowest time per unit, since the library may call a benchmark several
// times. The figure is replaced as a whole, so its fields come from the same run. The result is
// the figure kept, which may not be the one passed in.
const Figure& RecordFigure(const std::string& key, const Figure& figure) {
  auto [entry, added] = Figures().emplace(key, figure);
  if (!added && figure.nsPerUnit < entry->second.nsPerUnit) entry->second = figure;
  return entry->second;
}

const Figure* FindFigure(const std::string& key) {
  auto found = Figures().find(key);
  return found == Figures().end() ? nullptr : &found->second;
}

// Keeps the largest peak of repeated runs, in contrast to RecordFigure, which keeps the smallest
// time. Replacing the entry in place preserves its position in the printed order.
void RecordPeak(const std::string& key, const PeakFigure& figure) {
  for (auto& [recorded, peak] : Peaks()) {
    if (recorded != key) continue;
    if (figure.peakBytes > peak.peakBytes) peak = figure;
    return;
  }
  Peaks().emplace_back(key, figure);
}

const PeakFigure* FindPeak(const std::string& key) {
  // The pointer leads into a vector, so it is valid only until RecordPeak adds another key.
  for (const auto& [recorded, peak] : Peaks())
    if (recorded == key) return &peak;
  return nullptr;
}

const Figure& ReportLoop(benchmark::State& state, const std::string& key, const LoopTimer& timer,
                         int64_t bytesPerIteration, int64_t unitsPerIteration,
                         const std::string& unit, double allocationsPerUnit) {
  // The timer is read before any reporting work, so the caller should come here directly after its
  // loop.
  return ReportElapsed(state, key, timer.ElapsedNs(), bytesPerIteration, unitsPerIteration, unit,
                       allocationsPerUnit);
}

// Divides the elapsed nanoseconds by the iterations and by the bytes or units of each. With 800000
// ns, 1000 iterations, 200 bytes and 4 units, that is 4 ns per byte, 200 ns per unit and 5000000
// units per second. unitsPerIteration must not be zero.
const Figure& ReportElapsed(benchmark::State& state, const std::string& key, double elapsed,
                            int64_t bytesPerIteration, int64_t unitsPerIteration,
                            const std::string& unit, double allocationsPerUnit) {
  const double iterations = static_cast<double>(state.iterations());
  Figure figure;
  // Zero bytes marks a benchmark without input text: it gets no per-byte figure and no throughput.
  if (bytesPerIteration > 0) {
    figure.nsPerByte = elapsed / (iterations * static_cast<double>(bytesPerIteration));
    state.counters["ns_per_byte"] = figure.nsPerByte;
    state.SetBytesProcessed(state.iterations() * bytesPerIteration);
  }
  figure.nsPerUnit = elapsed / (iterations * static_cast<double>(unitsPerIteration));
  figure.allocationsPerUnit = allocationsPerUnit;
  state.counters["ns_per_" + unit] = figure.nsPerUnit;
  state.counters[unit + "s_per_s"] = 1e9 / figure.nsPerUnit;
  if (allocationsPerUnit >= 0) state.counters["allocs_per_" + unit] = allocationsPerUnit;
  return RecordFigure(key, figure);
}

// Times a plain count of line feeds over the text, slice by slice, and returns the sum in
// nanoseconds. Each slice is counted twice: the first pass brings it into the cache and only the
// second is timed. An empty text returns 0.
double TimeFloorPass(const std::string& text) {
  auto countLineFeeds = [](const char* begin, const char* end) {
    int64_t lineFeeds = 0;
    for (const char* c = begin; c < end; ++c) {
      if (*c == '\n') ++lineFeeds;
    }
    // The count is not used otherwise, so without this the compiler could drop the whole loop.
    benchmark::DoNotOptimize(lineFeeds);
  };
  double elapsed = 0.0;
  for (std::size_t at = 0; at < text.size(); at += kFloorSlice) {
    const char* const begin = text.data() + at;
    // The last slice may be shorter: a text of two and a half slices takes three rounds, the third
    // over the remaining half.
    const char* const end = begin + std::min(kFloorSlice, text.size() - at);
    countLineFeeds(begin, end);
    // Makes the compiler assume that memory has changed, so it cannot reuse the first count for
    // the second pass.
    benchmark::ClobberMemory();
    const LoopTimer timer;
    countLineFeeds(begin, end);
    benchmark::ClobberMemory();
    elapsed += timer.ElapsedNs();
  }
  return elapsed;
}

void PrintSummary() {
  PrintParseTable();
  PrintPrefixed("ParseExpression", "expr:", "expressions");
  PrintPrefixed("Commands through the command registry", "command:", "calls");
  PrintScanningTable();
  PrintPeakTable();
  PrintGoals("Goals of kestrin-host's loop, memory and simulated stock", kToolGoals);
  PrintGoals("Goals of the parsing cost: ratios to the floor of the same bytes, from the best runs",
             kParsingGoals);
  std::fflush(stdout);
}

}  // namespace Bench

int main(int argc, char** argv) {
  // Before any host object is made: the host's objects stay outside the allocator's accounting.
  Halvo::Sim::SetObjectMemory(Halvo::Sim::ObjectMemory::kFreeLists);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Bench::RegisterParseBenchmarks();
  Bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Bench::PrintSummary();
  benchmark::Shutdown();
  return 0;
}
