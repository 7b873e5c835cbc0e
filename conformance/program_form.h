// The program form of kestrin-host: its inputs (files, directories, standard input), the two
// outputs (diagnostics and summaries for people, JSON events for tools) and the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"
#include "plugin.h"
#include "program.h"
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
  // The longest line an input may hold, in bytes: --max-line, 256 MiB unless it says.
  int64_t maxLine = int64_t{256} << 20;
};

// Expands the inputs: a directory stands for every regular file below it, sorted by path. False,
// with a message for people, for an input that does not exist.
bool ExpandInputs(const std::vector<std::string>& inputs, std::vector<std::string>& files,
                  std::string& error);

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
