// kestrin-host of this tree as a whole process, as people run it: where it is, and one run of a
// command line with its peak memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Bench {

// kestrin-host at the top of this tree, one folder above kestrin_bench.
std::string HostFile();
// The folder of kestrin_bench itself (build/<tree>/bench), where kestrin_peak is built and where
// the benchmarks keep what they generate.
std::string BenchFolder();

// How one process ended: its exit status (128 and the signal's number when a signal ended it) and
// its peak resident set in bytes.
struct PeakRun {
  int status = -1;
  int64_t peakBytes = 0;
};

// Runs the command (its program by path, then its arguments) with standard output to the file out
// (/dev/null to drop it) and standard error dropped, through kestrin_peak, so that the peak is the
// command's own and not also kestrin_bench's. False with a message when it could not be run.
bool RunForPeak(const std::vector<std::string>& command, const std::string& out, PeakRun& run,
                std::string& error);

}  // namespace Bench
