// The peak memory of kestrin-host as people run it, each form a whole process on programs of
// growing size: `program FILE`, `preview FILE -o FILE.svg` and `--json preview FILE`.
//
// The programs are generated into the build tree (build/<tree>/bench/memory-inputs/, outside git)
// on first use and kept for the next runs:
//   skull_x1, skull_x4, skull_x16  the corpus's Skull program once, 4 and 16 times in a row.
//                 It ends with M2, so the repetitions after the first are read and checked but
//                 not drawn: the program grows 16-fold while the picture stays the same;
//   synthetic_1g  for program only: a pocketing job of 1 GiB, pass after pass, no two alike.
//
// The figure is the child's peak resident set, wait4's ru_maxrss (through kestrin_peak, so that it
// is kestrin-host's own), reported as counters and never asserted: peak_mb (MB of 2^20 bytes),
// peak_per_input_byte, input_mb, output_mb (the picture or the JSON lines) and, on the repeated
// programs, peak_over_x1, the peak over the same form's on Skull once. The goals (figures.cpp):
// program's peak bounded whatever the size of its file; preview's following the picture, not the
// program.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "corpus.h"
#include "figures.h"
#include "host_process.h"

namespace Bench {

namespace {

constexpr char kSkull[] = "iso/gsender__Skull_Finishing.gcode";
// In place of a repeat count of Skull: the synthetic program.
constexpr int kSynthetic = 0;
constexpr int64_t kSyntheticBytes = int64_t{1} << 30;
constexpr double kMB = 1024.0 * 1024.0;

enum class Form { kProgram, kPreviewSvg, kPreviewJson };

const char* FormName(Form form) {
  switch (form) {
    case Form::kProgram:
      return "program";
    case Form::kPreviewSvg:
      return "preview -o svg";
    case Form::kPreviewJson:
      return "--json preview";
  }
  return "";
}

std::string InputName(int times) {
  return times == kSynthetic ? "synthetic_1g" : "skull_x" + std::to_string(times);
}

std::string InputsFolder() {
  return BenchFolder() + "/memory-inputs";
}

int64_t FileSize(const std::string& path) {
  struct stat made;
  return stat(path.c_str(), &made) == 0 ? static_cast<int64_t>(made.st_size) : -1;
}

// Writes the file as NAME.part and renames it over NAME once it is whole, so that a generation cut
// short is never taken for a finished one.
bool Generate(const std::string& path, const std::function<bool(std::FILE*)>& write,
              std::string& error) {
  mkdir(InputsFolder().c_str(), 0755);
  const std::string part = path + ".part";
  std::FILE* out = std::fopen(part.c_str(), "wb");
  if (!out) {
    error = "cannot write " + part;
    return false;
  }
  bool written = write(out);
  written = std::fclose(out) == 0 && written;
  if (!written || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    error = "cannot write " + part;
    return false;
  }
  return true;
}

// Skull, times over, kept while it still has times Skull's size.
bool SkullRepeated(int times, std::string& path, std::string& error) {
  std::ifstream in(CorpusFolder() + "/" + kSkull, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string skull = read.str();
  if (skull.empty()) {
    error = std::string("no ") + kSkull + " in the corpus (KESTRIN_CORPUS)";
    return false;
  }
  path = InputsFolder() + "/" + InputName(times) + ".nc";
  if (FileSize(path) == static_cast<int64_t>(skull.size()) * times) return true;
  return Generate(
      path,
      [&](std::FILE* out) {
        for (int i = 0; i < times; ++i)
          if (std::fwrite(skull.data(), 1, skull.size(), out) != skull.size()) return false;
        return true;
      },
      error);
}

// One pass of the synthetic job, its corner drawn from the pass number: a comment, rapid and feed
// moves, an arc, an assignment and a blank line, the kinds of line that a program holds.
int WritePass(char* buffer, std::size_t room, int64_t pass) {
  const double x = static_cast<double>(pass % 2000) * 0.05;
  const double y = static_cast<double>(pass / 2000 % 2000) * 0.05;
  return std::snprintf(buffer, room,
                       "; pass %lld\nG0 Z5.000\nG0 X%.3f Y%.3f\nG1 Z-1.500 F150\n"
                       "G1 X%.3f Y%.3f F800\nG1 X%.3f Y%.3f\nG2 X%.3f Y%.3f I-5.000 J0.000\n"
                       "R1=R1+0.25\n\n",
                       static_cast<long long>(pass), x, y, x + 10, y, x + 10, y + 10, x, y + 10);
}

bool Synthetic(std::string& path, std::string& error) {
  path = InputsFolder() + "/" + InputName(kSynthetic) + ".nc";
  if (FileSize(path) >= kSyntheticBytes) return true;
  mkdir(InputsFolder().c_str(), 0755);
  struct statvfs room;
  if (statvfs(InputsFolder().c_str(), &room) == 0 &&
      static_cast<double>(room.f_bavail) * static_cast<double>(room.f_frsize) <
          2.0 * static_cast<double>(kSyntheticBytes)) {
    error = "less than 2 GiB free for the synthetic program in " + InputsFolder();
    return false;
  }
  return Generate(
      path,
      [](std::FILE* out) {
        std::vector<char> chunk(1 << 20);
        std::size_t used = 0;
        int64_t written = 0;
        for (int64_t pass = 0; written < kSyntheticBytes; ++pass) {
          char line[512];
          const int length = WritePass(line, sizeof line, pass);
          if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line) return false;
          if (used + static_cast<std::size_t>(length) > chunk.size()) {
            if (std::fwrite(chunk.data(), 1, used, out) != used) return false;
            used = 0;
          }
          std::copy(line, line + length, chunk.data() + used);
          used += static_cast<std::size_t>(length);
          written += length;
        }
        return std::fwrite(chunk.data(), 1, used, out) == used;
      },
      error);
}

// One run of the form on the input; its exit status must be 0 or 1 (Skull holds rejected lines).
void MeasurePeak(benchmark::State& state, Form form, int times) {
  std::string input, error;
  if (!(times == kSynthetic ? Synthetic(input, error) : SkullRepeated(times, input, error))) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string host = HostFile();
  if (access(host.c_str(), X_OK) != 0) {
    state.SkipWithError(("no " + host).c_str());
    return;
  }
  const std::string made = InputsFolder() + "/output-" + std::to_string(getpid());
  std::string out = "/dev/null", written;
  std::vector<std::string> command{host};
  switch (form) {
    case Form::kProgram:
      command.insert(command.end(), {"program", input});
      break;
    case Form::kPreviewSvg:
      written = made + ".svg";
      command.insert(command.end(), {"preview", input, "-o", written});
      break;
    case Form::kPreviewJson:
      out = written = made + ".jsonl";
      command.insert(command.end(), {"--json", "preview", input});
      break;
  }
  PeakRun run;
  for (auto _ : state) {
    if (!RunForPeak(command, out, run, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    if (run.status != 0 && run.status != 1) {
      state.SkipWithError(("kestrin-host " + std::string(FormName(form)) + " ended with status " +
                           std::to_string(run.status))
                              .c_str());
      break;
    }
  }
  PeakFigure figure;
  figure.peakBytes = static_cast<double>(run.peakBytes);
  figure.inputBytes = static_cast<double>(FileSize(input));
  if (!written.empty()) {
    figure.outputBytes = static_cast<double>(FileSize(written));
    std::remove(written.c_str());
  }
  if (run.peakBytes <= 0) return;

  const std::string key = std::string(FormName(form)) + " / " + InputName(times);
  RecordPeak(key, figure);
  state.counters["peak_mb"] = figure.peakBytes / kMB;
  state.counters["peak_per_input_byte"] = figure.peakBytes / figure.inputBytes;
  state.counters["input_mb"] = figure.inputBytes / kMB;
  if (figure.outputBytes >= 0) state.counters["output_mb"] = figure.outputBytes / kMB;
  if (times > 1) {
    if (const PeakFigure* once = FindPeak(std::string(FormName(form)) + " / " + InputName(1)))
      state.counters["peak_over_x1"] = figure.peakBytes / once->peakBytes;
  }
}

void ProgramMemory(benchmark::State& state, int times) {
  MeasurePeak(state, Form::kProgram, times);
}

void PreviewSvgMemory(benchmark::State& state, int times) {
  MeasurePeak(state, Form::kPreviewSvg, times);
}

void PreviewJsonMemory(benchmark::State& state, int times) {
  MeasurePeak(state, Form::kPreviewJson, times);
}

// One run each: a peak is no average, and the largest input takes a while.
void OneRun(benchmark::internal::Benchmark* registered) {
  registered->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK_CAPTURE(ProgramMemory, skull_x1, 1)->Apply(OneRun);
BENCHMARK_CAPTURE(ProgramMemory, skull_x4, 4)->Apply(OneRun);
BENCHMARK_CAPTURE(ProgramMemory, skull_x16, 16)->Apply(OneRun);
BENCHMARK_CAPTURE(ProgramMemory, synthetic_1g, kSynthetic)->Apply(OneRun);
BENCHMARK_CAPTURE(PreviewSvgMemory, skull_x1, 1)->Apply(OneRun);
BENCHMARK_CAPTURE(PreviewSvgMemory, skull_x4, 4)->Apply(OneRun);
BENCHMARK_CAPTURE(PreviewSvgMemory, skull_x16, 16)->Apply(OneRun);
BENCHMARK_CAPTURE(PreviewJsonMemory, skull_x1, 1)->Apply(OneRun);
BENCHMARK_CAPTURE(PreviewJsonMemory, skull_x4, 4)->Apply(OneRun);
BENCHMARK_CAPTURE(PreviewJsonMemory, skull_x16, 16)->Apply(OneRun);

}  // namespace Bench
