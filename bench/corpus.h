// The part programs that the benchmarks run on: the groups of the shared corpus (one folder of
// programs each) and each group's largest program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <velbrook.h>

namespace Bench {

using Halvo::Tolv::HostString;

// The corpus folder: $KESTRIN_CORPUS, as scripts/bench.sh sets it from scripts/corpus.sh; with
// none, the parse benchmarks have no programs.
std::string CorpusFolder();

// One or more programs: their bytes, and their lines as `kestrin-host program` hands them to
// ParseBlock (Halvo::Sim::ForEachProgramLine).
struct Program {
  std::string name;   // "iso" for a whole group, "iso/FILE" for one program
  std::string bytes;  // the programs' bytes, one after the other
  std::vector<HostString> lines;
};

// The names of the corpus's groups (its sub-folders), in name order.
std::vector<std::string> CorpusGroups();
// Every program of the group, or only its largest one. Loaded once and kept.
const Program& GroupPrograms(const std::string& group);
const Program& LargestProgram(const std::string& group);

// The lines of one text, split as a host splits a program.
std::vector<HostString> SplitLines(const std::string& bytes);

// The right-hand sides of the R-parameter assignments (R<n>=expression, one word each) of a
// program of the group "rparam", in text order.
std::vector<std::string> AssignedExpressions(const std::string& programFile);

}  // namespace Bench
