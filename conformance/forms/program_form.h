// The program form of kestrin-host: its inputs (files, directories, standard input), the two
// outputs (diagnostics and summaries for people, JSON events for tools) and the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/inputs.h"
#include "scenario/machine.h"
#include "io/plugin.h"
#include "checker/program.h"
#include "sim.h"

namespace Halvo::Conformance {

struct ProgramOptions {
  std::vector<std::string> inputs;  // files, directories, "-" for standard input
  bool json = false;
  bool trace = false;      // every call, operation event and audit, block by block
  bool all = false;        // JSON: an event for each accepted line too
  bool quiet = false;      // people: the summaries only
  bool time = false;       // the time and blocks per second in the summaries
  int64_t maxErrors = -1;  // people: diagnostics shown at most; < 0 for all
  // Bytes of the longest line read; a longer one ends the reading of its input.
  int64_t maxLine = kDefaultMaxLine;
};

// The files that the inputs stand for, in order. A folder stands for every regular file below it
// (a symbolic link to one included), sorted by path; anything else there (a dangling symbolic
// link, a link to a folder, a FIFO, a socket, a device) is skipped with a message that names it
// and says why, and a folder with no file says so; these alone do not fail the run. A sub-folder
// that cannot be listed is said with its own name (ReportFailure) and the rest are listed. Every
// other input stands for itself ("-" for standard input): a FIFO, a device or a pipe named on the
// command line is read, and one that does not exist is said when its turn comes.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& inputs);

// Runs every file through the machine's parser with --trace, after CreateMachineObjects: each
// block through the machine on the simulated host. The exit status.
Status RunProgramForm(Machine& machine, Halvo::Sim::Host& host, const ProgramOptions& options,
                      const std::vector<std::string>& files);

// The untraced run: the machine objects made on an untraced host core, with no simulated host in
// the process, and destroyed at the end, when the plug-in is unloaded; then the check that no
// reference to the host's objects is left and that the host allocator holds as many live blocks
// as before the machine was made. The exit status.
Status RunUntracedProgramForm(Plugin& plugin, const ProgramOptions& options,
                              const std::vector<std::string>& files);

}  // namespace Halvo::Conformance
