// kestrin-host's preview form against its program form on the largest program of the group "iso",
// each as a whole process, as people run them: the same lines through the same plug-in and host,
// the preview then evaluating the reports and writing the picture. Real time, since the work is in
// the child process. preview_over_program is the ratio of the two in this run; svg_bytes is the
// size of the picture.
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <benchmark/benchmark.h>

#include "corpus.h"
#include "figures.h"
#include "host_process.h"

namespace Bench {

namespace {

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// Runs one kestrin-host command line per iteration; its exit status must be 0 or 1 (a program of
// the corpus may hold rejected lines).
void RunHost(benchmark::State& state, const std::string& form, const std::string& key) {
  std::string host = HostFile();
  const Program* program = nullptr;
  try {
    program = &LargestProgram("iso");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  if (access(host.c_str(), X_OK) != 0) {
    state.SkipWithError(("no " + host).c_str());
    return;
  }
  std::string file = CorpusFolder() + "/" + program->name;
  std::string picture = "/tmp/kestrin-preview-bench-" + std::to_string(getpid()) + ".svg";
  std::string command = Quoted(host) + " " + form + " " + Quoted(file);
  if (form == "preview") command += " -o " + Quoted(picture);
  command += " >/dev/null 2>&1";
  LoopTimer timer;
  for (auto _ : state) {
    int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
      state.SkipWithError(("kestrin-host failed: " + command).c_str());
      return;
    }
  }
  Figure figure;
  figure.nsPerUnit = timer.ElapsedNs() / static_cast<double>(state.iterations());
  figure.nsPerByte = figure.nsPerUnit / static_cast<double>(program->bytes.size());
  const Figure& best = RecordFigure(key, figure);
  state.SetLabel(program->name);
  state.counters["ns_per_byte"] = best.nsPerByte;
  if (form == "preview") {
    struct stat made;
    if (stat(picture.c_str(), &made) == 0)
      state.counters["svg_bytes"] = static_cast<double>(made.st_size);
    std::remove(picture.c_str());
    if (const Figure* plain = FindFigure("process:program"))
      state.counters["preview_over_program"] = best.nsPerUnit / plain->nsPerUnit;
  }
}

void ProgramProcess(benchmark::State& state) {
  RunHost(state, "program", "process:program");
}

void PreviewProcess(benchmark::State& state) {
  RunHost(state, "preview", "process:preview");
}

}  // namespace

BENCHMARK(ProgramProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PreviewProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace Bench
