// The loop of `kestrin-host program` against the full path, per byte, on two corpus programs. Each
// iteration runs both, one after the other:
//
//   full path     ParseBlock on every line into the untraced host core, the loop of FullPath in
//                 parse_bench.cpp over the same lines (split beforehand);
//   program loop  the checker's loop (conformance/checker/program.h) over the program's bytes,
//                 from the in-memory line source (kestrin-host's file reader hands out views the
//                 same way): the lines split, each one copied into a host string, parsed into the
//                 checker's word target, classified, its words recorded, a diagnostic built for
//                 each rejected line; the host under it is kestrin-host program's own
//                 (checker/untraced_host.h): an untraced host core, as the full path's, its
//                 factories guarded and looked at after each block.
//
// Counters: full_path_ns_per_byte, program_ns_per_byte and their ratio program_over_full_path
// (a goal of figures.cpp).
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench_host.h"
#include "corpus.h"
#include "checker/diagnostics.h"
#include "figures.h"
#include "checker/program.h"
#include "checker/untraced_host.h"

namespace Bench {

namespace {

using Halvo::Conformance::CoreUntracedHost;
using Halvo::Conformance::LineOutcome;
using Halvo::Conformance::ProgramChecker;
using Halvo::Conformance::ProgramSink;

// One corpus program by its path below the corpus folder, loaded once.
const Program& NamedProgram(const std::string& name) {
  static std::map<std::string, Program> programs;
  auto found = programs.find(name);
  if (found == programs.end()) {
    Program program;
    program.name = name;
    std::ifstream in(CorpusFolder() + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    program.bytes = bytes.str();
    program.lines = SplitLines(program.bytes);
    found = programs.emplace(name, std::move(program)).first;
  }
  return found->second;
}

// Builds each diagnostic as kestrin-host does, and keeps only its length.
class DiagnosticSink final : public ProgramSink {
 public:
  void Rejected(const std::string& file, const LineOutcome& line) override {
    bytes += Halvo::Conformance::FormatDiagnostic(file, line.number, line.column, line.text,
                                                  line.message, line.note)
                 .size();
  }
  int64_t bytes = 0;
};

// Both loops in every iteration, one after the other, each timed on its own, so that both see
// the same machine: the ratio of their sums does not drift with the rest of the machine's load.
void ProgramLoop(benchmark::State& state, const char* name) {
  const Program& program = NamedProgram(name);
  if (program.bytes.empty()) {
    state.SkipWithError("the program is not in the corpus");
    return;
  }
  IProgramParser& parser = *Plugin().parser;
  HostCore host;
  HostString message;
  auto fullPath = [&] {
    int64_t rejected = 0;
    for (const HostString& line : program.lines) {
      int32_t errorCode = -1;
      if (parser.ParseBlock(line, host.Target(), errorCode, message) != 0) ++rejected;
    }
    return rejected;
  };
  // The checker's host as `kestrin-host program` has it: its own untraced core, the factories
  // guarded and looked at after each block.
  HostCore core;
  CoreUntracedHost untraced(core);
  ProgramChecker checker(parser, untraced);
  DiagnosticSink sink;
  const std::string file = name;
  // The checker's lines, from the program in memory.
  auto check = [&] {
    Halvo::Sim::TextLines lines(program.bytes);
    return checker.Check(file, lines, sink).rejected;
  };
  int64_t rejected = fullPath();
  if (check() != rejected) {
    state.SkipWithError("the checker and the full path disagree on the rejected blocks");
    return;
  }
  double fullNs = 0, loopNs = 0;
  LoopTimer timer;
  for (auto _ : state) {
    LoopTimer full;
    benchmark::DoNotOptimize(fullPath());
    fullNs += full.ElapsedNs();
    LoopTimer loop;
    benchmark::DoNotOptimize(check());
    loopNs += loop.ElapsedNs();
  }
  ReportLoop(state, std::string("program+full:") + name, timer,
             static_cast<int64_t>(program.bytes.size()), static_cast<int64_t>(program.lines.size()),
             "block");
  const double bytes =
      static_cast<double>(state.iterations()) * static_cast<double>(program.bytes.size());
  state.counters["full_path_ns_per_byte"] = fullNs / bytes;
  state.counters["program_ns_per_byte"] = loopNs / bytes;
  state.counters["program_over_full_path"] = loopNs / fullNs;
  state.counters["rejected_blocks"] = static_cast<double>(rejected);
}

constexpr const char* kSkull = "iso/gsender__Skull_Finishing.gcode";
constexpr const char* kPocket = "rparam/synth__pocket.mpf";

BENCHMARK_CAPTURE(ProgramLoop, skull, kSkull)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ProgramLoop, pocket, kPocket)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace Bench
