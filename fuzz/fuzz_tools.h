// What the tool targets share: a program's lines through kestrin-host's checker on the untraced
// host core, as `kestrin-host program` and `preview` run them, with the checker's own cheap audit
// after each block and at the end; and the choices that an input's hash makes for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "parser/parse_context.h"
#include "parser/program_parser.h"
#include "checker/program.h"
#include "checker/untraced_host.h"

namespace Fuzz {

// Every line of the program through the checker into the sink, with the reports (when given) of
// each block; the summary must show no audit fault, and once the parse context is released the
// plug-in holds nothing of the core's.
inline Halvo::Conformance::ProgramSummary CheckProgram(std::string_view program,
                                                       const std::string& file,
                                                       Halvo::Conformance::ProgramSink& sink,
                                                       Halvo::Conformance::BlockReports* reports) {
  // The trees walkable where the reports read them back, as preview has them; lean as program's.
  Halvo::Sim::HostCore core(reports ? Halvo::Sim::HostCore::Options::Walkable()
                                    : Halvo::Sim::HostCore::Options());
  Halvo::Conformance::CoreUntracedHost host(core);
  Halvo::TolvStandard::ProgramParser parser;
  Halvo::Conformance::ProgramSummary summary;
  {
    Halvo::Conformance::ProgramChecker checker(parser, host, reports);
    Halvo::Sim::TextLines lines(program);
    summary = checker.Check(file, lines, sink);
  }
  std::string faults;
  for (const std::string& fault : summary.faults) faults += fault + "; ";
  Expect(summary.faults.empty(), "audit faults in the checker's run", faults);
  Halvo::TolvStandard::ReleaseParseContext();
  bool balanced = false;
  std::vector<std::string> problems = host.AfterUnload(balanced);
  for (const std::string& problem : problems) faults += problem + "; ";
  Expect(problems.empty() && balanced, "audit at the end of the checker's run", faults);
  return summary;
}

// The file names that the targets give a program, to be escaped wherever they are shown.
inline std::string FileNameFor(uint64_t hash) {
  static const char* const kNames[] = {"part.nc", "-", "<stdin>", "a b\\c\t\x01\xff.nc"};
  return kNames[hash % (sizeof kNames / sizeof kNames[0])];
}

}  // namespace Fuzz
