#include "figures.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include <core.h>

namespace Bench {

namespace {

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
    if (peak.outputBytes >= 0) std::snprintf(output, sizeof output, "%.1f", peak.outputBytes / kMB);
    std::printf("%-34s %12.1f %12.1f %16.3f %12s\n", key.c_str(), peak.inputBytes / kMB,
                peak.peakBytes / kMB, peak.peakBytes / peak.inputBytes, output);
  }
}

void PrintParseTable() {
  bool any = false;
  for (const auto& [key, figure] : Figures()) any = any || key.rfind("full:", 0) == 0;
  if (!any) return;
  std::printf("\nParse path: ns per byte (blocks per second)\n");
  std::printf("%-40s %17s %17s %17s %11s %18s %12s\n", "programs", "floor", "host work",
              "full path", "full/floor", "(full-host)/floor", "allocs/block");
  for (const auto& [key, full] : Figures()) {
    if (key.rfind("full:", 0) != 0) continue;
    const std::string subject = key.substr(5);
    const Figure* floor = FindFigure("floor:" + subject);
    const Figure* host = FindFigure("host:" + subject);
    auto cell = [](const Figure* f) {
      char text[64];
      if (!f) return std::string("-");
      std::snprintf(text, sizeof text, "%.3f (%.2fM)", f->nsPerByte, 1e3 / f->nsPerUnit);
      return std::string(text);
    };
    char fullRatio[32] = "-";
    char ownRatio[32] = "-";
    if (floor)
      std::snprintf(fullRatio, sizeof fullRatio, "%.1f", full.nsPerByte / floor->nsPerByte);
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
    if (!any) {
      std::printf("\n%s\n%-34s %12s %14s %16s %12s\n", title, "", "ns per byte", "ns per call",
                  (std::string(unit) + " per second").c_str(), "allocs/call");
    }
    any = true;
    char perByte[32] = "-";
    if (figure.nsPerByte > 0) std::snprintf(perByte, sizeof perByte, "%.3f", figure.nsPerByte);
    char allocations[32] = "-";
    if (figure.allocationsPerUnit >= 0) {
      std::snprintf(allocations, sizeof allocations, "%.3f", figure.allocationsPerUnit);
    }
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
  if (any) std::printf("(goal: 16 MiB/1 MiB <= 1.3)\n");
}

// The goals of the plug-in's own parsing cost, each beside the figure of this run: ratios to the
// floor of the same bytes (every floor counts bytes in the cache), allocations, and the scan of
// one long token.
constexpr char kSkull[] = "iso/gsender__Skull_Finishing.gcode";
constexpr char kPocket[] = "rparam/synth__pocket.mpf";
// The reference of the long expressions' goal, which is half of it: ParseExpression's ratio to the
// floor of their bytes, measured once by this benchmark in the later tree on a scanner that does
// not match in place; the lower of two runs, so that a slow run does not flatter the goal.
constexpr double kLongExpressionsBefore = 65.5;

void PrintGoal(const char* goal, const char* limit, double measured, bool known, bool met) {
  char figure[32] = "-";
  if (known) std::snprintf(figure, sizeof figure, "%.2f", measured);
  std::printf("%-58s %12s %10s  %s\n", goal, limit, figure,
              !known ? "not run"
              : met  ? "met"
                     : "MISSED");
}

void PrintGoals() {
  std::printf(
      "\nGoals of the parsing cost: ratios to the floor of the same bytes\n%-58s %12s %10s\n", "",
      "goal", "measured");
  auto ratio = [](const std::string& subject, bool own, double& value) {
    const Figure* full = FindFigure("full:" + subject);
    const Figure* floor = FindFigure("floor:" + subject);
    const Figure* host = FindFigure("host:" + subject);
    if (!full || !floor || (own && !host)) return false;
    value = ((own ? full->nsPerByte - host->nsPerByte : full->nsPerByte)) / floor->nsPerByte;
    return true;
  };
  double value = 0.0;
  bool known = ratio(kSkull, true, value);
  PrintGoal("own share ((full - host work)/floor), Skull", "<= 14", value, known, value <= 14);
  known = ratio(kPocket, true, value);
  PrintGoal("own share ((full - host work)/floor), pocket", "<= 20", value, known, value <= 20);
  known = ratio(kSkull, false, value);
  PrintGoal("full path (full/floor), Skull", "<= 30", value, known, value <= 30);

  const Figure* expressions = FindFigure(kLongKey);
  const Figure* expressionFloor = FindFigure(kLongFloorKey);
  known = expressions && expressionFloor;
  value = known ? expressions->nsPerByte / expressionFloor->nsPerByte : 0.0;
  char limit[32];
  std::snprintf(limit, sizeof limit, "<= %.1f", kLongExpressionsBefore / 2);
  PrintGoal("ParseExpression, long expressions (expr/floor; half of before)", limit, value, known,
            value <= kLongExpressionsBefore / 2);

  // Allocations: an accepted block allocates its text copy and its argument lists, nothing else;
  // an expression its text copy.
  double other = 0.0;
  bool anyBlocks = false;
  for (const auto& [key, figure] : Figures()) {
    if (key.rfind("other-allocs:", 0) != 0) continue;
    anyBlocks = true;
    other = std::max(other, figure.allocationsPerUnit);
  }
  PrintGoal("allocations per block beyond text copy and lists, any set", "0", other, anyBlocks,
            other == 0.0);
  double perExpression = 0.0;
  bool anyExpressions = false;
  for (const char* key : {kLongKey, kShortKey}) {
    if (const Figure* f = FindFigure(key)) {
      anyExpressions = true;
      perExpression = std::max(perExpression, f->allocationsPerUnit);
    }
  }
  PrintGoal("allocations per expression (the text copy)", "1", perExpression, anyExpressions,
            perExpression == 1.0);

  double flat = 0.0;
  bool anyScans = false;
  for (const char* kind : {"ScanComment", "ScanBlanks", "ScanDigits"}) {
    const Figure* small = FindFigure(std::string("scan:") + kind + "/1");
    const Figure* large = FindFigure(std::string("scan:") + kind + "/16");
    if (!small || !large) continue;
    anyScans = true;
    flat = std::max(flat, large->nsPerByte / small->nsPerByte);
  }
  PrintGoal("one long token, 16 MiB/1 MiB per byte, worst kind", "<= 1.3", flat, anyScans,
            flat <= 1.3);
}

}  // namespace

const Figure& RecordFigure(const std::string& key, const Figure& figure) {
  auto [entry, added] = Figures().emplace(key, figure);
  if (!added && figure.nsPerUnit < entry->second.nsPerUnit) entry->second = figure;
  return entry->second;
}

const Figure* FindFigure(const std::string& key) {
  auto found = Figures().find(key);
  return found == Figures().end() ? nullptr : &found->second;
}

void RecordPeak(const std::string& key, const PeakFigure& figure) {
  for (auto& [recorded, peak] : Peaks()) {
    if (recorded != key) continue;
    if (figure.peakBytes > peak.peakBytes) peak = figure;
    return;
  }
  Peaks().emplace_back(key, figure);
}

const PeakFigure* FindPeak(const std::string& key) {
  for (const auto& [recorded, peak] : Peaks())
    if (recorded == key) return &peak;
  return nullptr;
}

const Figure& ReportLoop(benchmark::State& state, const std::string& key, const LoopTimer& timer,
                         int64_t bytesPerIteration, int64_t unitsPerIteration,
                         const std::string& unit, double allocationsPerUnit) {
  return ReportElapsed(state, key, timer.ElapsedNs(), bytesPerIteration, unitsPerIteration, unit,
                       allocationsPerUnit);
}

const Figure& ReportElapsed(benchmark::State& state, const std::string& key, double elapsed,
                            int64_t bytesPerIteration, int64_t unitsPerIteration,
                            const std::string& unit, double allocationsPerUnit) {
  const double iterations = static_cast<double>(state.iterations());
  Figure figure;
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

double TimeFloorPass(const std::string& text) {
  auto countLineFeeds = [](const char* begin, const char* end) {
    int64_t lineFeeds = 0;
    for (const char* c = begin; c < end; ++c) {
      if (*c == '\n') ++lineFeeds;
    }
    benchmark::DoNotOptimize(lineFeeds);
  };
  double elapsed = 0.0;
  for (std::size_t at = 0; at < text.size(); at += kFloorSlice) {
    const char* const begin = text.data() + at;
    const char* const end = begin + std::min(kFloorSlice, text.size() - at);
    countLineFeeds(begin, end);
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
  PrintGoals();
  std::fflush(stdout);
}

}  // namespace Bench

int main(int argc, char** argv) {
  // Before any host object is made: the host's objects stay outside the allocator's accounting.
  Halvo::Sim::SetObjectMemory(Halvo::Sim::ObjectMemory::kFreeLists);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Bench::RegisterParseBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  Bench::PrintSummary();
  benchmark::Shutdown();
  return 0;
}
