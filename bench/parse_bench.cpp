// The parse path over real part programs: for each corpus group, all its programs and its largest
// one, three figures over the same bytes and the same lines.
//
//   Floor     a plain loop that counts the line feeds of the text, every byte in the cache
//             (TimeFloorPass in figures.h).
//   HostWork  the host calls that the plug-in makes for the program, replayed into the untraced
//             host core without parsing (bench_host.h).
//   FullPath  ParseBlock on every line through the plug-in into the untraced host core.
//
// FullPath also reports the ratios full/floor and (full - host work)/floor, the second being the
// plug-in's own share, and the host allocations per block, split by what they are for.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <dunmere_control.h>
#include <velbrook.h>

#include "corpus.h"
#include "figures.h"
#include "bench_host.h"

namespace Bench {

namespace {

using Halvo::Tolv::Standin::AllocationCount;

// One pass of ParseBlock over the program's lines; the number of rejected blocks.
int64_t ParseAll(const Program& program, HostCore& host, HostString& message) {
  IProgramParser& parser = *Plugin().parser;
  int64_t rejected = 0;
  for (const HostString& line : program.lines) {
    int32_t errorCode = -1;
    if (parser.ParseBlock(line, host.Target(), errorCode, message) != 0) ++rejected;
  }
  return rejected;
}

const HostTape& TapeOf(const Program& program) {
  static std::map<std::string, std::unique_ptr<HostTape>> tapes;
  auto& tape = tapes[program.name];
  if (!tape) tape = std::make_unique<HostTape>(RecordHostCalls(*Plugin().parser, program.lines));
  return *tape;
}

// The host allocations of one pass, per block, after a first pass has made what the plug-in keeps
// (scanner buffers, stack room).
struct Allocations {
  double total = 0;
  double textCopies = 0;     // one per block
  double argumentLists = 0;  // one per address word and sequence number
  double errorMessages = 0;  // rejected blocks: the formatted message and its host strings
  double other = 0;          // anything else in an accepted block: should be none
  bool listsAgree = true;    // the lists counted are those of the tape
};

Allocations CountAllocations(const Program& program, const HostTape& tape) {
  CallCounter counter;
  HostCore host(HostCore::Options::Observed(counter));
  HostString message;
  ParseAll(program, host, message);
  IProgramParser& parser = *Plugin().parser;
  int64_t total = 0, errorPath = 0, other = 0;
  int64_t lists = 0;
  for (const HostString& line : program.lines) {
    const int64_t listsBefore = counter.counts.commandsWithList;
    const int64_t before = AllocationCount();
    int32_t errorCode = -1;
    const int32_t status = parser.ParseBlock(line, host.Target(), errorCode, message);
    const int64_t made = AllocationCount() - before;
    const int64_t blockLists = counter.counts.commandsWithList - listsBefore;
    total += made;
    lists += blockLists;
    (status != 0 ? errorPath : other) += made - 1 - blockLists;
  }
  const double blocks = static_cast<double>(program.lines.size());
  return {static_cast<double>(total) / blocks, 1.0,
          static_cast<double>(lists) / blocks, static_cast<double>(errorPath) / blocks,
          static_cast<double>(other) / blocks, lists == tape.argumentLists};
}

// Counted once for each program; every run of its benchmark reports the same.
const Allocations& AllocationsOf(const Program& program, const HostTape& tape) {
  static std::map<std::string, Allocations> counted;
  auto found = counted.find(program.name);
  if (found == counted.end()) {
    found = counted.emplace(program.name, CountAllocations(program, tape)).first;
  }
  return found->second;
}

// Whether the replay gives the host what a parse gives it; checked once for each program.
bool ReplayAgrees(const Program& program, const HostTape& tape, std::string& difference) {
  static std::map<std::string, std::string> differences;
  auto found = differences.find(program.name);
  if (found == differences.end()) {
    CallCounter parsed;
    HostCore parsedHost(HostCore::Options::Observed(parsed));
    HostString message;
    ParseAll(program, parsedHost, message);
    CallCounter replayed;
    HostCore replayedHost(HostCore::Options::Observed(replayed));
    TapePlayer(tape, replayedHost).Play();
    std::string text;
    if (!(replayed.counts == parsed.counts)) {
      text = "the replay differs from the parse: " + replayed.counts.Describe() + " against " +
             parsed.counts.Describe();
    }
    found = differences.emplace(program.name, text).first;
  }
  difference = found->second;
  return difference.empty();
}

void Floor(benchmark::State& state, const Program* program) {
  const std::string& text = program->bytes;
  double elapsed = 0.0;
  for (auto _ : state) elapsed += TimeFloorPass(text);
  ReportElapsed(state, "floor:" + program->name, elapsed, static_cast<int64_t>(text.size()),
                static_cast<int64_t>(program->lines.size()), "block");
}

void HostWork(benchmark::State& state, const Program* program) {
  const HostTape& tape = TapeOf(*program);
  std::string difference;
  if (!ReplayAgrees(*program, tape, difference)) {
    state.SkipWithError(difference.c_str());
    return;
  }
  HostCore host;
  TapePlayer player(tape, host);
  player.Play();
  LoopTimer timer;
  for (auto _ : state) player.Play();
  ReportLoop(state, "host:" + program->name, timer, static_cast<int64_t>(program->bytes.size()),
             static_cast<int64_t>(program->lines.size()), "block");
}

void FullPath(benchmark::State& state, const Program* program) {
  const HostTape& tape = TapeOf(*program);
  const Allocations& allocations = AllocationsOf(*program, tape);
  if (!allocations.listsAgree) {
    state.SkipWithError("the argument lists counted differ from those of the tape");
    return;
  }
  HostCore host;
  HostString message;
  int64_t rejected = ParseAll(*program, host, message);
  LoopTimer timer;
  for (auto _ : state) rejected = ParseAll(*program, host, message);
  const Figure& full =
      ReportLoop(state, "full:" + program->name, timer, static_cast<int64_t>(program->bytes.size()),
                 static_cast<int64_t>(program->lines.size()), "block", allocations.total);
  state.counters["rejected_blocks"] = static_cast<double>(rejected);
  state.counters["text_copies_per_block"] = allocations.textCopies;
  state.counters["lists_per_block"] = allocations.argumentLists;
  state.counters["message_allocs_per_block"] = allocations.errorMessages;
  state.counters["other_allocs_per_block"] = allocations.other;
  RecordFigure("other-allocs:" + program->name, {0.0, 1.0, allocations.other});
  const Figure* floor = FindFigure("floor:" + program->name);
  const Figure* hostWork = FindFigure("host:" + program->name);
  if (floor) state.counters["full_over_floor"] = full.nsPerByte / floor->nsPerByte;
  if (floor && hostWork) {
    state.counters["own_over_floor"] = (full.nsPerByte - hostWork->nsPerByte) / floor->nsPerByte;
  }
}

}  // namespace

void RegisterParseBenchmarks() {
  for (const std::string& group : CorpusGroups()) {
    for (const Program* program : {&GroupPrograms(group), &LargestProgram(group)}) {
      benchmark::RegisterBenchmark(("Floor/" + program->name).c_str(), Floor, program)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("HostWork/" + program->name).c_str(), HostWork, program)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("FullPath/" + program->name).c_str(), FullPath, program)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace Bench
