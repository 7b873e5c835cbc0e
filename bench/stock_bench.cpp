// The simulated stock of `kestrin-host preview`'s page on corpus programs: the moves made once (the
// plug-in's reports through the previewing host, as kestrin-host makes them), then per iteration a
// StockBuilder fed every move and its Finish, the cut of the grid. Counters: the grid's cols and
// rows, the feed moves kept, ms per cut (the iteration's time), and ns per move.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <program_lines.h>

#include "bench_host.h"
#include "corpus.h"
#include "evaluate.h"
#include "figures.h"
#include "checker/preview_blocks.h"
#include "checker/program.h"
#include "checker/untraced_host.h"
#include "stock.h"

namespace Bench {

namespace {

namespace Preview = Halvo::Preview;

struct MoveRecorder final : Preview::Events {
  std::vector<Preview::Move> moves;
  void Moved(const Preview::Move& move) override { moves.push_back(move); }
  void Warned(const Preview::Warning&) override {}
  void Refused(const Preview::Rejected&) override {}
};

// A corpus program's moves and summary, as the previewing host makes them; made once.
struct Evaluated {
  std::vector<Preview::Move> moves;
  Preview::Summary summary;
};

const Evaluated* EvaluatedProgram(const std::string& name) {
  static std::map<std::string, Evaluated> programs;
  auto found = programs.find(name);
  if (found != programs.end()) return &found->second;
  std::ifstream in(CorpusFolder() + "/" + name, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  // The core as kestrin-host's preview form has it: its trees walkable, read back after each block.
  HostCore core(HostCore::Options::Walkable());
  Halvo::Conformance::CoreUntracedHost host(core);
  Halvo::Conformance::PreviewBlocks blocks;
  Halvo::Conformance::ProgramChecker checker(*Plugin().parser, host, &blocks);
  Preview::Preview preview;
  MoveRecorder recorder;
  Preview::Evaluator evaluator(preview, &recorder);
  blocks.Start(evaluator);
  Halvo::Sim::TextLines lines(text);
  checker.Check(name, lines, blocks);
  Evaluated& made = programs[name];
  made.moves = std::move(recorder.moves);
  made.summary = preview.summary;
  return &made;
}

void CutStock(benchmark::State& state, const char* name, bool ball) {
  const Evaluated* program = EvaluatedProgram(name);
  if (!program || program->moves.empty()) {
    state.SkipWithError(("no moves from " + CorpusFolder() + "/" + name + " (" +
                         std::to_string(program ? program->summary.blocks : -1) + " blocks)")
                            .c_str());
    return;
  }
  Preview::Stock stock;
  int64_t kept = 0;
  for (const Preview::Move& move : program->moves) kept += !move.Rapid();
  LoopTimer timer;
  for (auto _ : state) {
    Preview::StockBuilder builder(Preview::Tool{0.0, ball});
    for (const Preview::Move& move : program->moves) builder.Moved(move);
    stock = builder.Finish(program->summary);
    benchmark::DoNotOptimize(stock.heights.data());
  }
  const Figure& best = ReportLoop(state, std::string("stock:") + name + (ball ? ":ball" : ":flat"),
                                  timer, 0, static_cast<int64_t>(program->moves.size()), "move");
  state.SetLabel(name);
  state.counters["cols"] = stock.cols;
  state.counters["rows"] = stock.rows;
  state.counters["shape"] = static_cast<double>(stock.shape);
  state.counters["feed_moves"] = static_cast<double>(kept);
  state.counters["ms_per_cut"] = best.nsPerUnit * static_cast<double>(program->moves.size()) / 1e6;
}

constexpr const char* kSkull = "iso/gsender__Skull_Finishing.gcode";
constexpr const char* kTiger = "iso/camotics__tiger.nc";
constexpr const char* kCameo = "iso/camotics__cameo.nc";
constexpr const char* kPawn = "iso/lcnc__lathe_pawn.ngc";
constexpr const char* kRotation = "iso/ugs__rotation.ngc";

BENCHMARK_CAPTURE(CutStock, skull_flat, kSkull, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CutStock, skull_ball, kSkull, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CutStock, tiger_flat, kTiger, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CutStock, tiger_ball, kTiger, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CutStock, cameo_flat, kCameo, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CutStock, lathe_pawn, kPawn, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CutStock, rotation_flat, kRotation, false)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace Bench
