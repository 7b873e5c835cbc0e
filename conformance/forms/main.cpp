// kestrin-host, the conformance host: loads the plug-in as the host engine does, drives it only
// through the host interfaces and the two exports, and answers from the simulated host (program
// without --trace and preview: from the host core alone, untraced). The command line, the usage
// text and the manual (forms/manual.txt, the forms and options that --help describes) are
// command_line.h's.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <text_forms.h>

#include "forms/command_line.h"
#include "scenario/machine.h"
#include "io/outputs.h"
#include "io/plugin.h"
#include "forms/preview_form.h"
#include "forms/program_form.h"
#include "scenario/report.h"
#include "scenario/scenario.h"
#include "io/inputs.h"
#include "sim.h"

#ifndef KESTRIN_HOST_VERSION
#error "the build defines KESTRIN_HOST_VERSION, the project's version"
#endif

namespace Halvo::Conformance {
namespace {

// The host generation that --version names: the build's host model's.
constexpr const char* kGeneration = Halvo::Sim::kEarlierHost ? "earlier" : "later";

Status Worse(Status a, Status b) {
  return a > b ? a : b;
}

void PrintVersion(const CommandLine& options) {
  std::string plugin = options.plugin.empty() ? DefaultPluginFile() : options.plugin;
  std::printf("kestrin-host %s\nhost generation: %s (%d-bit)\nplug-in: %s\n", KESTRIN_HOST_VERSION,
              kGeneration, static_cast<int>(sizeof(void*) * 8),
              Halvo::Sim::Escaped(plugin).c_str());
}

int Main(int argc, char** argv) {
  CommandLine options;
  std::string usage;
  if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, usage)) {
    std::fputs(UsageText(usage).c_str(), stderr);
    return 2;
  }
  if (options.request == Request::kHelp) {
    std::fputs(HelpText(options).c_str(), stdout);
    return 0;
  }
  if (options.request == Request::kVersion) {
    PrintVersion(options);
    return 0;
  }
  // preview reads its inputs, loads the plug-in and ends its run itself (preview_form.h).
  if (options.form == Form::kPreview) return RunPreviewForm(options);

  // block, expr, scenario and program: everything is read, and a scenario checked, before the
  // plug-in is loaded; the programs are listed then and each one is read when its turn comes.
  std::string input;
  if (options.fromFile && !ReadInput(options.file, input, options.maxLine)) return 2;
  if (!options.fromFile) input = options.text;
  Scenario scenario;
  if (options.form == Form::kScenario) {
    Doing doing("reading the scenario " + Quoted(options.file));
    std::string error;
    if (!ReadScenario(input, scenario, error)) {
      ReportFailure(Halvo::Sim::Escaped(DisplayName(options.file)) + ": " + error);
      return 2;
    }
  }
  std::vector<std::string> programs;
  if (options.form == Form::kProgram) {
    Doing doing("listing the programs");
    programs = ExpandInputs(options.inputs);
    if (programs.empty()) {
      ReportFailure("no program to check: no input is a file or a folder that holds one");
      return 2;
    }
  }

  Plugin plugin;
  std::string error;
  if (!plugin.Open(options.plugin.empty() ? DefaultPluginFile() : options.plugin, error)) {
    Complain(error);
    return 2;
  }

  ProgramOptions program;
  program.inputs = options.inputs;
  program.json = options.json;
  program.trace = options.trace;
  program.all = options.all;
  program.quiet = options.quiet;
  program.time = options.time;
  program.maxErrors = options.maxErrors;
  program.maxLine = options.maxLine;
  if (options.form == Form::kProgram && !options.trace) {
    Status status = RunUntracedProgramForm(plugin, program, programs);
    std::fflush(stdout);
    return status;
  }

  // The Host outlives the plug-in: unloading it releases the host objects that its parse state
  // still holds.
  auto host = std::make_unique<Halvo::Sim::Host>();
  JsonReporter json(stdout);
  PeopleReporter people(stdout);
  Reporter* reporter =
      options.json ? static_cast<Reporter*>(&json) : static_cast<Reporter*>(&people);
  Status status = kSucceeded;
  {
    Machine machine(plugin, *host, *reporter);
    try {
      status = machine.CreateMachineObjects();
      if (options.form == Form::kBlock) {
        status = Worse(status, machine.ParseBlock(input));
      } else if (options.form == Form::kExpr) {
        status = Worse(status, machine.ParseExpression(input));
      } else if (options.form == Form::kProgram) {
        status = Worse(status, RunProgramForm(machine, *host, program, programs));
      } else {
        for (const auto& channel : scenario.channels)
          status = Worse(status, machine.AddChannel(channel));
        for (const Step& step : scenario.steps) status = Worse(status, machine.Run(step));
      }
    } catch (const HostProblem& e) {
      Complain(e.what());
      status = kFault;
    }
  }
  bool unloaded = plugin.Close();
  Halvo::Sim::Audit last = host->TakeAudit();
  for (const std::string& fault : last.faults) {
    Complain("audit fault while the plug-in's objects were destroyed or it was unloaded: " + fault);
    status = kFault;
  }
  // Unloading releases the parse state's factories and result: a plug-in that is gone holds
  // nothing.
  if (unloaded && !last.held.empty()) {
    std::string held;
    for (const auto& entry : last.held)
      held += (held.empty() ? "" : ", ") + entry.kind + " " + entry.id + " " +
              std::to_string(entry.count);
    Complain("audit fault after the plug-in was unloaded: it still holds " + held);
    status = kFault;
  }
  // A plug-in that stayed in the process releases its host objects at exit; they must still be
  // there then.
  if (!unloaded) static_cast<void>(host.release());
  std::fflush(stdout);
  return status;
}

}  // namespace
}  // namespace Halvo::Conformance

int main(int argc, char** argv) {
  Halvo::Conformance::ReserveStandardStreams();
  int status = 2;
  try {
    status = Halvo::Conformance::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    Halvo::Conformance::ReportOutOfMemory();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "kestrin-host: %s\n", e.what());
  }
  // Every path ends here: a write to standard output that failed is a failure of the run.
  return Halvo::Conformance::EndStandardOutput(status);
}
