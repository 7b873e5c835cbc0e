#include "figures.h"

#include <cstdio>
#include <map>

#include <core.h>

namespace Bench {

namespace {

std::map<std::string, Figure>& Figures() {
  static std::map<std::string, Figure> figures;
  return figures;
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
  std::printf("(blocks per second in millions; goals: full/floor <= 25, (full-host)/floor <= 6)\n");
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

const Figure& ReportLoop(benchmark::State& state, const std::string& key, const LoopTimer& timer,
                         int64_t bytesPerIteration, int64_t unitsPerIteration,
                         const std::string& unit, double allocationsPerUnit) {
  const double elapsed = timer.ElapsedNs();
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

void PrintSummary() {
  PrintParseTable();
  PrintPrefixed("ParseExpression", "expr:", "expressions");
  PrintPrefixed("Commands through the command registry", "command:", "calls");
  PrintScanningTable();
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
