// kestrin-host, the conformance host: loads the plug-in as the host engine does, drives it only
// through the host interfaces and the two exports, and answers from the simulated host.
//
//   kestrin-host [--plugin FILE] [--json] block    (TEXT | --file FILE)
//   kestrin-host [--plugin FILE] [--json] expr     (TEXT | --file FILE)
//   kestrin-host [--plugin FILE] [--json] scenario FILE
//   kestrin-host [--plugin FILE] [--json] program  FILE
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"
#include "plugin.h"
#include "program_lines.h"
#include "report.h"
#include "scenario.h"
#include "sim.h"

namespace Halvo::Conformance {
namespace {

constexpr const char* kSynopsis =
    "usage: kestrin-host [--plugin FILE] [--json] block    (TEXT | --file FILE)\n"
    "       kestrin-host [--plugin FILE] [--json] expr     (TEXT | --file FILE)\n"
    "       kestrin-host [--plugin FILE] [--json] scenario FILE\n"
    "       kestrin-host [--plugin FILE] [--json] program  FILE\n"
    "       kestrin-host --help\n";

constexpr const char* kManual = R"MANUAL(NAME
    kestrin-host - the conformance host of the kestrin plug-in

SYNOPSIS
    kestrin-host [--plugin FILE] [--json] block    (TEXT | --file FILE)
    kestrin-host [--plugin FILE] [--json] expr     (TEXT | --file FILE)
    kestrin-host [--plugin FILE] [--json] scenario FILE
    kestrin-host [--plugin FILE] [--json] program  FILE
    kestrin-host --help

DESCRIPTION
    kestrin-host stands in for the host engine. It loads the plug-in the way the
    host does (it opens the shared library and binds CreateMachineObjects and
    CreateChannelObjects by name), drives it only through the host interfaces,
    answers every host operation from a simulated machine, and records every call
    that the plug-in makes into host objects. After each operation it shows those
    calls, the operation's result and error slot, and an audit of the references
    that the plug-in holds.

    Before each operation with an error slot the host stores -1 in errorCode and
    "(host)" in errorMessage, so the output shows what the plug-in changed.

FORMS
    block TEXT | block --file FILE
        One ParseBlock on a fresh machine.

    expr TEXT | expr --file FILE
        One ParseExpression on a fresh machine. Before the call the result slot
        holds the host's marker node Var("(host)").

    scenario FILE
        The steps of a scenario file: a JSON object with an optional "channels"
        array and a "steps" array. CreateMachineObjects runs once, and
        CreateChannelObjects once per channel, before the first step. Steps:
          {"command": NAME, "args": [ARG, ...], "channel": I}
          {"method": NAME, "args": ARG, "resultSlot": ARG}
          {"hasMethod": NAME}    {"queryMethod": null}
          {"configureVariableTable": null, "channel": I}
          {"createState": null, "channel": I}
          {"block": TEXT}    {"expr": TEXT}
          {"createMachineObjects": {"failAllocations": [K, ...], "nullOut": I}}
          {"createChannelObjects": {"failAllocations": [K, ...], "nullOut": 0}}
        ARG is a string, an integer, a number with a fraction or exponent (a real
        value), {"object": LABEL} (a host object that is not a value) or null.
        Channel fields: axes, transformations, toolLength, toolAxisZ,
        controllerState, variableTable, variables, toolAxisObject,
        checkToolAxisObject. Strings stand for bytes: U+0000 to U+00FF only.

    program FILE
        Splits FILE at line feeds, strips each line's end (LF or CR LF) and hands
        each line to ParseBlock, in order, on one machine. Without --json it
        prints each rejected line as FILE:LINE: MESSAGE on standard error and a
        one-line summary on standard output: blocks, accepted, rejected, words
        reported (AddCommand, AddAssignment and AddDirective calls), elapsed time
        and blocks per second.

OPTIONS
    --plugin FILE
        The plug-in to load. Default: libkestrin.so in the folder of the
        kestrin-host executable.
    --json
        Write JSON lines instead of the readable form: one call event for each
        call into a host object, then the operation event, then the audit event.
    --file FILE
        Take the text from FILE, byte for byte (a trailing line feed stays part
        of the text). TEXT itself is also used byte for byte.
    -   As FILE: read standard input.
    --help, -h
        Show this text.

EXIT STATUS
    0   every operation succeeded
    1   an operation reported a failure: a rejected block or expression, a
        failed command or method, a non-zero status
    2   a usage error, an unreadable file, a malformed scenario, a plug-in that
        cannot be loaded or lacks an export, or an audit fault (a reference
        count below zero, a release or use of a destroyed object, a release of
        a borrowed object)

EXAMPLES
    kestrin-host block 'N10 G1 X=R1*2 ;move'
    kestrin-host --json expr 'R1/R2-3'
    kestrin-host scenario examples/commands.json
    kestrin-host program examples/pocket.nc
    printf 'G1\n' | kestrin-host --json block --file -
)MANUAL";

struct Options {
  std::string plugin;
  bool json = false;
  std::string form;
  std::string text;  // block and expr: the TEXT argument
  std::string file;  // --file, scenario and program: the FILE argument
  bool fromFile = false;
};

struct UsageError {
  std::string message;
};

Options ParseCommandLine(int argc, char** argv, bool& help) {
  Options options;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      help = true;
      return options;
    }
    if (a == "--json") {
      options.json = true;
    } else if (a == "--plugin") {
      if (i + 1 >= args.size()) throw UsageError{"--plugin needs a FILE"};
      options.plugin = args[++i];
    } else if (a.rfind("--plugin=", 0) == 0) {
      options.plugin = a.substr(9);
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option '" + a + "'"};
    } else {
      break;
    }
  }
  if (i >= args.size()) throw UsageError{"no form given (block, expr, scenario or program)"};
  options.form = args[i++];
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());

  if (options.form == "block" || options.form == "expr") {
    if (rest.empty()) throw UsageError{options.form + " needs a TEXT or --file FILE"};
    if (rest[0] == "--file") {
      if (rest.size() != 2) throw UsageError{options.form + " --file needs exactly one FILE"};
      options.fromFile = true;
      options.file = rest[1];
    } else {
      if (rest.size() != 1)
        throw UsageError{options.form + " takes one TEXT; quote a text with blanks"};
      options.text = rest[0];
    }
  } else if (options.form == "scenario" || options.form == "program") {
    if (rest.size() != 1) throw UsageError{options.form + " needs exactly one FILE"};
    options.file = rest[0];
    options.fromFile = true;
  } else {
    throw UsageError{"unknown form '" + options.form + "' (block, expr, scenario or program)"};
  }
  return options;
}

void Error(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "kestrin-host: %s\n", message.c_str());
}

// The file's bytes, unchanged; "-" is standard input.
bool ReadBytes(const std::string& file, std::string& bytes) {
  std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (!in) {
    Error("cannot read '" + file + "': " + std::strerror(errno));
    return false;
  }
  bytes.clear();
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  bool failed = std::ferror(in) != 0;
  int error = errno;
  if (in != stdin) std::fclose(in);
  if (failed) {
    Error("cannot read '" + file + "': " + std::strerror(error));
    return false;
  }
  return true;
}

std::string DisplayName(const std::string& file) {
  return file == "-" ? "<stdin>" : file;
}

// The people's form of program: nothing but the rejected lines and the summary. Counts the words
// reported from the BlockTarget calls and keeps the audit's faults; holds no calls beyond one
// block.
class ProgramTally final : public Reporter {
 public:
  void Begin(const std::string&) override {}
  void Calls(const std::vector<Halvo::Sim::CallEvent>& calls) override {
    for (const auto& call : calls)
      if (call.call == "BlockTarget.AddCommand" || call.call == "BlockTarget.AddAssignment" ||
          call.call == "BlockTarget.AddDirective")
        ++words;
  }
  void Operation(const Json&) override {}
  void Audit(const Halvo::Sim::Audit& audit) override { faults = audit.faults; }

  int64_t words = 0;
  std::vector<std::string> faults;
};

Status Worse(Status a, Status b) {
  return a > b ? a : b;
}

Status RunProgram(Machine& machine, const std::string& bytes, const std::string& file, bool json,
                  ProgramTally* tally) {
  Status status = kSucceeded;
  int64_t blocks = 0, rejected = 0;
  auto start = std::chrono::steady_clock::now();
  Halvo::Sim::ForEachProgramLine(bytes, [&](std::string_view text) {
    ++blocks;
    Status block = machine.ParseBlock(text);
    status = Worse(status, block);
    if (machine.LastResult() != 0) ++rejected;
    if (!json) {
      if (machine.LastResult() != 0) {
        std::string line = DisplayName(file) + ":" + std::to_string(blocks) + ": " +
                           machine.LastErrorMessage() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
      }
      for (const std::string& fault : tally->faults)
        std::fprintf(stderr, "%s:%lld: audit fault: %s\n", DisplayName(file).c_str(),
                     static_cast<long long>(blocks), fault.c_str());
    }
  });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!json) {
    std::fflush(stderr);
    std::printf(
        "%s: %lld blocks, %lld accepted, %lld rejected, %lld words reported, %.3f s, %.0f "
        "blocks/s\n",
        DisplayName(file).c_str(), static_cast<long long>(blocks),
        static_cast<long long>(blocks - rejected), static_cast<long long>(rejected),
        static_cast<long long>(tally->words), seconds,
        seconds > 0 ? static_cast<double>(blocks) / seconds : 0.0);
  }
  return status;
}

int Main(int argc, char** argv) {
  bool help = false;
  Options options;
  try {
    options = ParseCommandLine(argc, argv, help);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kestrin-host: %s\n%sTry 'kestrin-host --help' for more.\n",
                 e.message.c_str(), kSynopsis);
    return 2;
  }
  if (help) {
    std::fputs(kManual, stdout);
    return 0;
  }

  // Everything is read, and a scenario checked, before the plug-in is loaded.
  std::string input;
  if (options.fromFile && !ReadBytes(options.file, input)) return 2;
  if (!options.fromFile) input = options.text;
  Scenario scenario;
  if (options.form == "scenario") {
    std::string error;
    if (!ReadScenario(input, scenario, error)) {
      Error(DisplayName(options.file) + ": " + error);
      return 2;
    }
  }

  Plugin plugin;
  std::string error;
  if (!plugin.Open(options.plugin.empty() ? DefaultPluginFile() : options.plugin, error)) {
    Error(error);
    return 2;
  }

  // The Host outlives the plug-in: unloading it releases the host objects that its parse state
  // still holds.
  auto host = std::make_unique<Halvo::Sim::Host>();
  JsonReporter json(stdout);
  PeopleReporter people(stdout);
  ProgramTally tally;
  Reporter* reporter = options.json                ? static_cast<Reporter*>(&json)
                       : options.form == "program" ? static_cast<Reporter*>(&tally)
                                                   : static_cast<Reporter*>(&people);
  Status status = kSucceeded;
  {
    Machine machine(plugin, *host, *reporter);
    try {
      status = machine.CreateMachineObjects();
      for (const std::string& fault : tally.faults) Error("audit fault: " + fault);
      if (options.form == "block") {
        status = Worse(status, machine.ParseBlock(input));
      } else if (options.form == "expr") {
        status = Worse(status, machine.ParseExpression(input));
      } else if (options.form == "program") {
        status = Worse(status, RunProgram(machine, input, options.file, options.json, &tally));
      } else {
        for (const auto& channel : scenario.channels)
          status = Worse(status, machine.AddChannel(channel));
        for (const Step& step : scenario.steps) status = Worse(status, machine.Run(step));
      }
    } catch (const HostProblem& e) {
      Error(e.what());
      status = kFault;
    }
  }
  bool unloaded = plugin.Close();
  Halvo::Sim::Audit last = host->TakeAudit();
  for (const std::string& fault : last.faults) {
    Error("audit fault while the plug-in's objects were destroyed or it was unloaded: " + fault);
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
  try {
    return Halvo::Conformance::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "kestrin-host: %s\n", e.what());
    return 2;
  }
}
