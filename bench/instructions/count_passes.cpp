// kestrin_passes: a fixed number of passes of one kind over one program, for an instruction
// counter to count. The figures of kestrin_bench are times, which move with the machine's load;
// the instructions of a pass do not, so they show where a change went.
//
//   kestrin_passes full|host PROGRAM PASSES   ParseBlock on every line, or the replay of its
//                                             host work
//   kestrin_passes long|short PASSES          ParseExpression on the long or short expressions
//   kestrin_passes host long|short PASSES     the replay of their host work
//
// PROGRAM is a corpus program as kestrin_bench names it ("iso/gsender__Skull_Finishing.gcode").
// Everything is prepared (the program read, one pass made so that the plug-in keeps what it keeps,
// the host work recorded) before MeasuredPasses runs; scripts/instructions.sh counts the
// instructions inside that function alone and prints "units N passes P" from this program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_host.h"
#include "corpus.h"

namespace Bench {
namespace {

// The one function whose instructions are counted.
[[gnu::noinline]] void MeasuredPasses(const std::function<void()>& pass, int passes) {
  for (int i = 0; i < passes; ++i) pass();
}

const Program* FindProgram(const std::string& name) {
  const std::size_t slash = name.find('/');
  if (slash == std::string::npos) return &GroupPrograms(name);
  const Program& largest = LargestProgram(name.substr(0, slash));
  if (largest.name == name) return &largest;
  std::fprintf(stderr, "kestrin_passes: %s is not the largest program of its group\n",
               name.c_str());
  return nullptr;
}

int Blocks(bool host, const std::string& name, int passes) {
  const Program* program = FindProgram(name);
  if (!program) return 2;
  IProgramParser& parser = *Plugin().parser;
  HostCore core;
  HostString message;
  auto parse = [&] {
    for (const HostString& line : program->lines) {
      int32_t errorCode = -1;
      parser.ParseBlock(line, core.Target(), errorCode, message);
    }
  };
  parse();
  if (host) {
    const HostTape tape = RecordHostCalls(parser, program->lines);
    HostCore replayed;
    TapePlayer player(tape, replayed);
    player.Play();
    MeasuredPasses([&] { player.Play(); }, passes);
  } else {
    MeasuredPasses(parse, passes);
  }
  std::printf("units %zu passes %d bytes %zu\n", program->lines.size(), passes,
              program->bytes.size());
  return 0;
}

int Expressions(bool host, bool longOnes, int passes) {
  std::vector<HostString> texts;
  std::size_t bytes = 0;
  for (const std::string& text : AssignedExpressions("synth__expressions.mpf")) {
    if (longOnes ? text.size() < 40 : text.size() > 8) continue;
    texts.emplace_back(text.data(), static_cast<uint32_t>(text.size()));
    bytes += text.size();
  }
  IProgramParser& parser = *Plugin().parser;
  if (host) {
    const HostTape tape = RecordExpressionHostCalls(parser, texts);
    HostCore replayed;
    TapePlayer player(tape, replayed);
    player.Play();
    MeasuredPasses([&] { player.Play(); }, passes);
    std::printf("units %zu passes %d bytes %zu\n", texts.size(), passes, bytes);
    return 0;
  }
  HostCore core;
  auto pass = [&] {
    for (const HostString& text : texts) {
      SmartPointer<INCObjectExpression> result;
      int32_t errorCode = -1;
      HostString message;
      parser.ParseExpression(text, core.Provider(), result, errorCode, message);
    }
  };
  pass();
  MeasuredPasses(pass, passes);
  std::printf("units %zu passes %d bytes %zu\n", texts.size(), passes, bytes);
  return 0;
}

}  // namespace
}  // namespace Bench

int main(int argc, char** argv) {
  // The core's objects from free lists, as in kestrin_bench, so that the host's share is the
  // same work there and here.
  Halvo::Sim::SetObjectMemory(Halvo::Sim::ObjectMemory::kFreeLists);
  const char* usage =
      "usage: kestrin_passes full|host PROGRAM PASSES\n"
      "       kestrin_passes [host] long|short PASSES\n";
  auto is = [&](int i, const char* word) { return i < argc && std::strcmp(argv[i], word) == 0; };
  const bool host = argc == 4 && is(1, "host");
  const int set = host ? 2 : 1;
  if ((argc == 3 || host) && (is(set, "long") || is(set, "short"))) {
    return Bench::Expressions(host, is(set, "long"), std::atoi(argv[argc - 1]));
  }
  if (argc == 4 && (is(1, "full") || is(1, "host"))) {
    return Bench::Blocks(is(1, "host"), argv[2], std::atoi(argv[3]));
  }
  std::fputs(usage, stderr);
  return 2;
}
