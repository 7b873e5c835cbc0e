// kestrin-host, the conformance host: loads the plug-in as the host engine does, drives it only
// through the host interfaces and the two exports, and answers from the simulated host (program
// without --trace and preview: from the host core alone, untraced).
//
//   kestrin-host [OPTIONS] block    (TEXT | --file FILE)
//   kestrin-host [OPTIONS] expr     (TEXT | --file FILE)
//   kestrin-host [OPTIONS] scenario FILE
//   kestrin-host [OPTIONS] program  (FILE | DIRECTORY | -)...
//   kestrin-host --version | --help
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "machine.h"
#include "plugin.h"
#include "preview_form.h"
#include "program_form.h"
#include "report.h"
#include "scenario.h"
#include "inputs.h"
#include "outputs.h"
#include "sim.h"
#include "text_forms.h"

#ifndef KESTRIN_HOST_VERSION
// Used when the build defines no version, so that the file still compiles. A definition from the
// build must be a quoted string, because PrintVersion passes it to printf as a %s argument.
#define KESTRIN_HOST_VERSION "0.0.0"
#endif

namespace Halvo::Conformance {
namespace {

// The host generation that --version names: the build's host model's.
constexpr const char* kGeneration = Halvo::Sim::kEarlierHost ? "earlier" : "later";

// Printed to standard error after a usage error, between the message and the hint about --help;
// the hint follows directly, so the text has to end in a line feed. It lists preview although
// ParseCommandLine refuses that word, because Main hands the preview form over before it parses
// anything.
constexpr const char* kSynopsis =
    "usage: kestrin-host [OPTIONS] block    (TEXT | --file FILE)\n"
    "       kestrin-host [OPTIONS] expr     (TEXT | --file FILE)\n"
    "       kestrin-host [OPTIONS] scenario FILE\n"
    "       kestrin-host [OPTIONS] program  (FILE | DIRECTORY | -)...\n"
    "       kestrin-host [OPTIONS] preview  FILE... [-o OUT]\n"
    "       kestrin-host --version | --help\n";

// The raw string needs its own delimiter: the text contains Var("(host)"), whose bracket and quote
// would end a literal without one. Backslashes stand as typed, and the text is printed with fputs,
// so percent signs need no doubling. The synopsis is repeated in kSynopsis; a new form has to be
// added to both.
constexpr const char* kManual = R"MANUAL(NAME
    kestrin-host - the conformance host of the kestrin plug-in

SYNOPSIS
    kestrin-host [OPTIONS] block    (TEXT | --file FILE)
    kestrin-host [OPTIONS] expr     (TEXT | --file FILE)
    kestrin-host [OPTIONS] scenario FILE
    kestrin-host [OPTIONS] program  (FILE | DIRECTORY | -)...
    kestrin-host [OPTIONS] preview  FILE... [-o OUT]
    kestrin-host --version | --help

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
        holds the host's marker node Var("(host)"). For people the tree is shown
        in infix with named operators, (R1 / R2) - 3.0; JSON keeps the tree form
        Binary(Binary(Var("R1"),Var("R2"),3),Const(Real(3.0)),1).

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

    program (FILE | DIRECTORY | -)...
        The NC program checker. Splits each file at line feeds, strips each
        line's end (LF or CR LF) and hands each line to ParseBlock, in order, on
        one machine. A directory stands for every file below it, sorted by path;
        - is standard input. Each rejected line is shown on standard error as
        compilers show errors:
          part.nc:5:5: error: Parse error after reading 'G40 ('.
           5 | G40 (rough)
             |     ^
          part.nc:5:5: note: comments start with ';': '(' opens a bracket only in an expression after '='
        The message is the plug-in's own; the column is where it stopped
        reading, one past the text that the message quotes. Bytes outside
        printable ASCII are shown escaped (\r, \x00, \xff); a long line is shown
        as a window around the column. A note, where there is one, names a
        character of the text read that belongs to no token of the language.
        Then a summary on standard output for each file, and a total after
        several: lines, blocks accepted and rejected, blank and comment-only
        lines, the G and M codes with their counts, the address letters, the
        assignments and the rejected lines grouped by note. It is the same on
        every run of the same input.
        Without --trace the run is untraced: no call is recorded, and the
        references and the host allocator's live blocks are checked once, at
        the end of the run, after the plug-in is unloaded.

    preview FILE... [-o OUT]
        The toolpath of each program as a picture (-o NAME.svg), a page with the
        picture and a summary table (-o NAME.html) or JSON lines (--json); see
        kestrin-host preview --help.

LINE ENDS
    The two host generations differ at the end of a block. The later one takes
    one line end (LF or CR) at the end of a block, so a lone CR left at the end
    of a line is accepted. The earlier one takes a line end only as a block of
    its own, so it rejects a block followed by a line end. program strips LF or
    CR LF; a file with CR CR LF line ends keeps one CR on each line, which the
    later generation accepts and the earlier rejects.

OPTIONS
    Options may stand before or after the form and its arguments; -- ends them
    (what follows is a TEXT or FILE even when it starts with -).
    --plugin FILE, --plugin=FILE
        The plug-in to load. Default: libkestrin.so in the folder of the
        kestrin-host executable. A plug-in of the other word size is refused with
        the name of the kestrin-host that loads it.
    --json
        Write JSON lines instead of the readable form. block, expr, scenario: one
        call event for each call into a host object, then the operation event,
        then the audit event. program: the events below.
    --file FILE
        block and expr: take the text from FILE, byte for byte (a trailing line
        feed stays part of the text). TEXT itself is also used byte for byte.
    -   As FILE: read standard input.
    --trace
        program: run traced, with the call, operation and audit events of every
        block (for people: the compact form of the other forms) before the
        program's own output.
    --all
        program --json: an event for each accepted line as well.
    --quiet
        program: print the summaries only.
    --max-errors N, --max-errors=N
        program: show at most N diagnostics; the counts stay whole.
    --time
        program: add the time taken and the blocks per second to the summaries
        (they differ from run to run).
    --version
        The version, the host generation of this build and the plug-in path.
    --help, -h
        Show this text.

JSON EVENTS OF program
    {"block": "rejected", "file": F, "line": N, "column": C or null,
     "text": T, "message": M, "note": TEXT or null}
    {"block": "accepted", "file": F, "line": N, "kind": "words" | "blank" |
     "comment", "text": T}                                         (--all only)
    {"summary": {"file": F, "lines": N, "accepted": N, "rejected": N,
     "blank": N, "comments": N, "gCodes": {"G1": N, ...}, "mCodes": {...},
     "addresses": {"X": N, ...}, "assignments": N, "directives": N,
     "rejectedByNote": [{"note": TEXT or null, "count": N}, ...],
     "faults": [TEXT, ...]}}                                   (one per file)
    {"total": {"files": N, ...the same counts...}}
        after several files, or when the end of the run found a fault
    With --time the summaries have "seconds"; with --trace the call,
    operation and audit events of each block come before its own event.

EXIT STATUS
    0   every operation succeeded
    1   an operation reported a failure: a rejected block or expression, a
        failed command or method, a non-zero status
    2   a usage error, an unreadable file, a malformed scenario, a plug-in that
        cannot be loaded or lacks an export, or an audit fault (a reference
        count below zero, a release or use of a destroyed object, a release of
        a borrowed object; program: references or live blocks left at the end)

EXAMPLES
    kestrin-host block 'N10 G1 X=R1*2 ;move'
    kestrin-host expr 'R1/R2-3' --json
    kestrin-host scenario examples/commands.json
    kestrin-host program examples/pocket.nc examples/drilling.nc
    kestrin-host program --max-errors 5 ../shared/corpus/iso
    kestrin-host program --json part.nc | jq 'select(.block == "rejected") | .line'
    printf 'G1\n' | kestrin-host --json block --file -
)MANUAL";

// What ParseCommandLine hands to Main. Only the fields of the chosen form are filled in and the
// others keep their defaults: block with a TEXT sets text and leaves file empty, block with --file
// does the reverse.
struct Options {
  std::string plugin;
  bool json = false;
  bool trace = false;
  bool all = false;
  bool quiet = false;
  bool time = false;
  // Kept apart from maxErrors so that the option can be refused for the other forms whatever count
  // came with it.
  bool maxErrorsGiven = false;
  // Stays -1 without --max-errors. Count lets no negative number through, so -1 cannot come from
  // the command line and 0 remains a limit that can be asked for.
  int64_t maxErrors = -1;
  // No option changes this; the default goes to ReadInput and to the program form.
  int64_t maxLine = kDefaultMaxLine;
  std::string form;
  std::string text;                 // block and expr: the TEXT argument
  std::string file;                 // --file, scenario: the FILE argument
  std::vector<std::string> inputs;  // program
  // Tells Main to read the input from file instead of taking text. A scenario sets it too, so both
  // ways of naming a file share one read.
  bool fromFile = false;
};

// Thrown by Count and ParseCommandLine and caught in Main, which exits with 2. It does not derive
// from std::exception, so the handlers in main would not catch it if it left Main.
struct UsageError {
  std::string message;
};

// Reads a whole decimal number: "12" gives 12, while "12x" is refused because strtoll stops at the
// x, before the end of the string. Blanks or a plus sign in front are accepted, as strtoll accepts
// them.
int64_t Count(const std::string& option, const std::string& value) {
  char* end = nullptr;
  // strtoll reports a number out of range only through errno and leaves it alone on success, so an
  // old value has to be cleared first.
  errno = 0;
  long long n = std::strtoll(value.c_str(), &end, 10);
  // The test for an empty value is needed of its own: strtoll returns 0 for it with end at the
  // terminator, which would pass as a count of 0.
  if (value.empty() || *end != '\0' || errno != 0 || n < 0)
    throw UsageError{option + " needs a count of 0 or more, not '" + value + "'"};
  return n;
}

// What the command line asks for. Help and version need neither a form nor a plug-in that loads.
enum class Request { kRun, kHelp, kVersion };

// Options anywhere, before or after the form; "--" ends them.
Request ParseCommandLine(int argc, char** argv, Options& options) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> operands;
  bool fileOption = false;
  bool fileMissing = false;
  Request request = Request::kRun;
  // The loop only sorts the arguments into options and operands. Whether they fit together is
  // checked after it, because the form may come after options that belong to it.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the part after "=" or else the next argument, and moves i past that one so that the
    // loop does not see it again. The next argument is taken even when it starts with "-". The
    // reference a keeps naming the option meanwhile, since args itself does not change.
    auto value = [&](const char* name) -> std::string {
      std::string prefix = std::string(name) + "=";
      if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
      if (i + 1 >= args.size()) throw UsageError{std::string(name) + " needs a value"};
      return args[++i];
    };
    // Matches the bare option or the option with "=", not a longer word: --plugins is no match for
    // --plugin and ends as an unknown option.
    auto is = [&](const char* name) {
      return a == name || a.rfind(std::string(name) + "=", 0) == 0;
    };
    // What follows goes to the operands unread, so "block -- -X5" gives the text -X5. The form
    // itself may also stand after the "--".
    if (a == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      args.end());
      break;
    }
    if (a == "--help" || a == "-h") {
      request = Request::kHelp;
    } else if (a == "--version") {
      // Help wins over version in either order: --help overwrites the request, and --version
      // changes it only while it is still kRun.
      if (request == Request::kRun) request = Request::kVersion;
    } else if (a == "--json") {
      options.json = true;
    } else if (a == "--trace") {
      options.trace = true;
    } else if (a == "--all") {
      options.all = true;
    } else if (a == "--quiet") {
      options.quiet = true;
    } else if (a == "--time") {
      options.time = true;
    } else if (is("--plugin")) {
      // Checked ahead of value(), whose own message would say only that a value is needed, not
      // that it is a file.
      if (a == "--plugin" && i + 1 >= args.size()) throw UsageError{"--plugin needs a FILE"};
      options.plugin = value("--plugin");
    } else if (is("--max-errors")) {
      options.maxErrors = Count("--max-errors", value("--max-errors"));
      options.maxErrorsGiven = true;
    } else if (a == "--file") {
      if (fileOption) throw UsageError{"--file is given twice"};
      fileOption = true;
      // A missing file name is only noted here. The error for it names the form, which may not be
      // known yet, and for a form that takes no --file the other message is the fitting one.
      fileMissing = i + 1 >= args.size();
      if (!fileMissing) options.file = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option '" + a + "'"};
    } else {
      // A lone "-" comes here because the option test asks for more than one character; ReadInput
      // or ExpandInputs then gets it as a file name. An empty argument is an operand as well.
      operands.push_back(a);
    }
  }
  // Leaves before the checks on the form, so --help works alone or beside an incomplete command.
  // An unknown option has already been refused in the loop.
  if (request != Request::kRun) return request;

  if (operands.empty()) throw UsageError{"no form given (block, expr, scenario or program)"};
  options.form = operands[0];
  std::vector<std::string> rest(operands.begin() + 1, operands.end());
  const std::string& form = options.form;
  if (form != "block" && form != "expr" && form != "scenario" && form != "program")
    throw UsageError{"unknown form '" + form + "' (block, expr, scenario or program)"};

  if (form != "program") {
    // The first pair fixes the element type for the braced ones after it. The order decides the
    // message: with both --all and --time given, --all is the one named.
    for (auto [given, name] : {std::pair{options.all, "--all"},
                               {options.quiet, "--quiet"},
                               {options.time, "--time"},
                               {options.maxErrorsGiven, "--max-errors"}})
      if (given) throw UsageError{std::string(name) + " applies to program only"};
  }
  // Only program gets this far with --all set, since the loop above refuses it for the other
  // forms.
  if (options.all && !options.json) throw UsageError{"--all needs --json"};
  if (fileOption && form != "block" && form != "expr")
    throw UsageError{"--file applies to block and expr only"};

  if (form == "block" || form == "expr") {
    if (fileOption) {
      // An operand left over here would be a TEXT beside the file, and only one of them can be the
      // input.
      if (fileMissing || !rest.empty()) throw UsageError{form + " --file needs exactly one FILE"};
      options.fromFile = true;
    } else if (rest.empty()) {
      throw UsageError{form + " needs a TEXT or --file FILE"};
    } else if (rest.size() != 1) {
      // An unquoted text arrives in pieces: block N10 G1 leaves two operands here. They are not
      // joined, because the blanks between them are lost.
      throw UsageError{form + " takes one TEXT; quote a text with blanks"};
    } else {
      options.text = rest[0];
    }
  } else if (form == "scenario") {
    if (rest.size() != 1) throw UsageError{"scenario needs exactly one FILE"};
    options.file = rest[0];
    options.fromFile = true;
  } else {
    if (rest.empty()) throw UsageError{"program needs a FILE, a DIRECTORY or -"};
    options.inputs = rest;
  }
  return Request::kRun;
}

// Compares by value, so it relies on the Status enumerators rising from success to fault. Main
// uses it to let a later success never hide an earlier failure.
Status Worse(Status a, Status b) {
  return a > b ? a : b;
}

// Works out the path as Main does for a run, but does not open the library: a path is printed even
// when there is no such file.
void PrintVersion(const Options& options) {
  std::string plugin = options.plugin.empty() ? DefaultPluginFile() : options.plugin;
  std::printf("kestrin-host %s\nhost generation: %s (%d-bit)\nplug-in: %s\n", KESTRIN_HOST_VERSION,
              kGeneration, static_cast<int>(sizeof(void*) * 8), plugin.c_str());
}

// Runs one command and returns the exit status. The order is parse, read, load, run, unload,
// audit, and problems found before the load return 2 without touching the plug-in.
int Main(int argc, char** argv) {
  // Has to come before ParseCommandLine, which knows neither the preview form nor its -o option
  // and would refuse both.
  if (IsPreviewForm(argc, argv)) return RunPreviewForm(argc, argv);
  Options options;
  Request request;
  try {
    request = ParseCommandLine(argc, argv, options);
  } catch (const UsageError& e) {
    // Goes to standard error, so that a reader of the JSON lines on standard output does not get
    // it.
    std::fprintf(stderr, "kestrin-host: %s\n%sTry 'kestrin-host --help' for more.\n",
                 e.message.c_str(), kSynopsis);
    return 2;
  }
  if (request == Request::kHelp) {
    std::fputs(kManual, stdout);
    return 0;
  }
  if (request == Request::kVersion) {
    PrintVersion(options);
    return 0;
  }

  // Everything is read, and a scenario checked, before the plug-in is loaded; the programs are
  // listed then and each one is read when its turn comes.
  std::string input;
  if (options.fromFile && !ReadInput(options.file, input, options.maxLine)) return 2;
  if (!options.fromFile) input = options.text;
  Scenario scenario;
  if (options.form == "scenario") {
    Doing doing("reading the scenario " + Quoted(options.file));
    std::string error;
    if (!ReadScenario(input, scenario, error)) {
      ReportFailure(Halvo::Sim::Escaped(DisplayName(options.file)) + ": " + error);
      return 2;
    }
  }
  std::vector<std::string> programs;
  if (options.form == "program") {
    Doing doing("listing the programs");
    programs = ExpandInputs(options.inputs);
    // A folder without files leaves the list empty. Going on would check nothing and could end as
    // a success, so it counts as an error.
    if (programs.empty()) {
      ReportFailure("no program to check: no input is a file or a folder that holds one");
      return 2;
    }
  }

  // Declared outside the block that holds the Machine, so the library stays loaded until the
  // objects made by its code are gone.
  Plugin plugin;
  std::string error;
  if (!plugin.Open(options.plugin.empty() ? DefaultPluginFile() : options.plugin, error)) {
    Complain(error);
    return 2;
  }

  ProgramOptions program;
  // These are the operands as typed; the files they expand to are passed separately, in programs.
  program.inputs = options.inputs;
  program.json = options.json;
  program.trace = options.trace;
  program.all = options.all;
  program.quiet = options.quiet;
  program.time = options.time;
  program.maxErrors = options.maxErrors;
  program.maxLine = options.maxLine;
  // The untraced run gets the plug-in alone. The simulated Host, the reporters and the Machine
  // below serve the traced program and the other three forms.
  if (options.form == "program" && !options.trace) {
    Status status = RunUntracedProgramForm(plugin, program, programs);
    std::fflush(stdout);
    return status;
  }

  // The Host outlives the plug-in: unloading it releases the host objects that its parse state
  // still holds.
  auto host = std::make_unique<Halvo::Sim::Host>();
  JsonReporter json(stdout);
  PeopleReporter people(stdout);
  // The casts give both arms of the conditional the same type; pointers to two different reporter
  // classes would not compile there. Both reporters exist, but only the chosen one is passed on.
  Reporter* reporter =
      options.json ? static_cast<Reporter*>(&json) : static_cast<Reporter*>(&people);
  Status status = kSucceeded;
  {
    // The braces around this end the Machine's life before plugin.Close() below. Without them its
    // destructor would run after the library's code had been unloaded.
    Machine machine(plugin, *host, *reporter);
    try {
      // A failure status does not stop the run: the form's operation still follows, and Worse
      // keeps the failure for the exit status.
      status = machine.CreateMachineObjects();
      if (options.form == "block") {
        status = Worse(status, machine.ParseBlock(input));
      } else if (options.form == "expr") {
        status = Worse(status, machine.ParseExpression(input));
      } else if (options.form == "program") {
        status = Worse(status, RunProgramForm(machine, *host, program, programs));
      } else {
        // Channels come before the steps, because a step may refer to a channel by its index.
        for (const auto& channel : scenario.channels)
          status = Worse(status, machine.AddChannel(channel));
        // A failed step does not end the scenario. If the second of three steps alone fails, the
        // third still runs and the status is that of the second.
        for (const Step& step : scenario.steps) status = Worse(status, machine.Run(step));
      }
    } catch (const HostProblem& e) {
      // Unlike a failed operation, this ends the form at once, since the exception leaves the
      // loops above. The unloading and the last audit still take place.
      Complain(e.what());
      status = kFault;
    }
  }
  // Stands between the end of the Machine and the audit, so that references the library gives back
  // while it unloads are counted in it.
  bool unloaded = plugin.Close();
  Halvo::Sim::Audit last = host->TakeAudit();
  for (const std::string& fault : last.faults) {
    Complain("audit fault while the plug-in's objects were destroyed or it was unloaded: " + fault);
    // Overrides whatever status the form had: a clean run of operations still exits as a fault
    // when the audit finds one.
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
  // Comes first, before a file or the plug-in is opened and before anything is printed.
  Halvo::Conformance::ReserveStandardStreams();
  // The handlers below do not set a status, so an exception out of Main leaves this 2 as the exit
  // status.
  int status = 2;
  try {
    status = Halvo::Conformance::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    // Must stand before the handler for std::exception, the base class of bad_alloc, which would
    // otherwise take it.
    Halvo::Conformance::ReportOutOfMemory();
  } catch (const std::exception& e) {
    // Sends out the buffered output first, so that the error appears after the results that came
    // before it when both streams go to one place.
    std::fflush(stdout);
    std::fprintf(stderr, "kestrin-host: %s\n", e.what());
  }
  // Every path ends here: a write to standard output that failed is a failure of the run.
  return Halvo::Conformance::EndStandardOutput(status);
}
