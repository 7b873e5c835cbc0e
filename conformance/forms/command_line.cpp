// The command line of kestrin-host: the table of forms, the table of options, the parser over
// them and the texts made from them. A new option is one row of kOptions: the parser takes it
// (for the forms of its row only), the manual and each form's help list it.
#include "forms/command_line.h"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string_view>

#include <text_forms.h>

namespace Halvo::Conformance {

namespace {

using Halvo::Sim::Escaped;

// A set of forms, one bit each.
using Forms = unsigned;

constexpr Forms Bit(Form form) {
  return 1u << static_cast<unsigned>(form);
}

constexpr Forms kEveryForm = Bit(Form::kBlock) | Bit(Form::kExpr) | Bit(Form::kScenario) |
                             Bit(Form::kProgram) | Bit(Form::kPreview);

struct FormSpec {
  Form form;
  const char* name;
  const char* operands;     // what follows the form in the synopsis
  const char* summary;      // one line: what the form is
  const char* description;  // the manual's text of the form, as AppendText fills it
  const char* events;       // its own JSON events, or nullptr
};

// In the order of the synopsis, of the manual and of every list of forms in a message.
constexpr FormSpec kForms[] = {
    {Form::kBlock, "block", "(TEXT | --file FILE)", "one ParseBlock on a fresh machine",
     R"TEXT(One ParseBlock on a fresh machine. TEXT is used byte for byte; --file FILE
takes the file's bytes unchanged, so a trailing line feed stays part of the
text.
)TEXT",
     nullptr},
    {Form::kExpr, "expr", "(TEXT | --file FILE)", "one ParseExpression on a fresh machine",
     R"TEXT(One ParseExpression on a fresh machine. Before the call the result slot
holds the host's marker node Var("(host)"). For people the tree is shown
in infix with named operators, (R1 / R2) - 3.0; JSON keeps the tree form
Binary(Binary(Var("R1"),Var("R2"),3),Const(Real(3.0)),1).
)TEXT",
     nullptr},
    {Form::kScenario, "scenario", "FILE", "the steps of a scenario file on one machine",
     R"TEXT(The steps of a scenario file: a JSON object with an optional "channels"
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
)TEXT",
     nullptr},
    {Form::kProgram, "program", "(FILE | DIRECTORY | -)...", "the NC program checker",
     R"TEXT(The NC program checker. Splits each file at line feeds, strips each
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
)TEXT",
     R"TEXT({"block": "rejected", "file": F, "line": N, "column": C or null,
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
)TEXT"},
    {Form::kPreview, "preview", "FILE... [-o OUT]", "the toolpath of NC programs as a picture",
     R"TEXT(Hands every line of each FILE to the plug-in's ParseBlock, in order, on
one machine, as the program form does, and runs what the plug-in
reported as a controller's host would: R parameters set by assignments
and read by expressions (one read before it is set is 0.0, with a
warning), G0 rapid and G1 linear moves, G2 and G3 arcs with their centre
from I J K relative to the start, in the plane of G17 (default), G18 or
G19, G90 (default) and G91, F per minute (G94) or per revolution (G95,
times S), G28 and G30 to their intermediate point, G53 (not drawn), G52
and G92 offsets, the drilling cycles G81 to G89, M2 and M30 ending the
program; G20 and G21 are converted to the program's first unit (mm
without one). Axis words of an M code or of G10 are its values, not a
move. A, B and C turn the part about X, Y and Z (--flat: drawn as plain
axes). After M5, and with S0 under M3 or M4 in a program that uses S as
power, feed moves are travel, drawn as rapids. Every other G or M code
and every other address word is counted and warned once as not
interpreted. A block whose
value cannot be computed (a division by zero) gets a warning and its
move is skipped. Rejected lines and lines with a block delete slash are
not run. The tool starts at 0 0 0, in G0.

The picture shows the XY view large, XZ and YZ beside it, feed moves
solid, rapid moves dashed, with ranges and a scale bar. The page is one
file that works offline: an interactive 3D view (rotate, zoom, pan; top,
front, side and isometric views; cuts coloured by depth or by tool,
rapids and air moves apart; a click on a move shows its line, a click on
a listed line shows its move; a slider plays the program up to a line),
then a table: bounding boxes, path lengths, estimated feed time, the G
and M codes and tools used, the first 1000 warnings and rejected lines
(--json lists them all).
A lathe program (G18 at least once, no Y, A, B or C word, no arc in G17
or G19) shows its profile large instead of XY, Z to the right and X up;
G7 reads X words as diameters, G8 (the default) as radii, and the moves
carry the radius. The page's simulated stock is cut by a flat tool of
--tool-diameter D (default 3 mm) or, with --ball-tool, a ball end.

Without -o and --json: a summary line for each FILE on standard output,
and on standard error the diagnostic of each rejected line and the first
warning of each kind, in the order of the lines, then for each kind that
came again its count and first line.
)TEXT",
     R"TEXT({"move": "rapid" | "linear" | "cw" | "ccw", "line": N,
 "start": [X,Y,Z], "end": [X,Y,Z], "plane": "XY" | "ZX" | "YZ",
 "centre": [X,Y,Z], "reference": true, "feed": F or null}
    plane and centre for arcs only, reference for the rapid of G28 and
    G30 only, feed for every move but rapid ones
{"warning": KIND, "line": N, "message": TEXT}
{"rejected": N, "diagnostic": TEXT}
    for each FILE in the order of its lines, then
{"summary": {"file": ..., "blocks": ..., "accepted": ..., "rejected": ...,
 "moves": {...}, "feedBox": ..., "allBox": ..., "feedLength": ...,
 "rapidLength": ..., "feedMinutes": ..., "units": "mm" | "inch",
 "gCodes": {...}, "mCodes": {...},
 "otherWords": {...}, "tools": [...], "warnings": {KIND: COUNT, ...},
 "lathe": BOOL, "diameterMode": BOOL}}
)TEXT"},
};

// What an option takes after it (or after "=" in its long form).
enum class Value { kNone, kFile, kCount, kOutput, kLength };

enum class Id {
  kPlugin,
  kJson,
  kFile,
  kMaxLine,
  kTrace,
  kAll,
  kQuiet,
  kMaxErrors,
  kTime,
  kOutput,
  kFlat,
  kToolDiameter,
  kBallTool,
  kVersion,
  kHelp,
};

struct OptionSpec {
  Id id;
  const char* name;
  const char* alias;  // another spelling, or nullptr
  Value value;
  Forms forms;       // the forms that take it; none: it asks for no run (--help, --version)
  int64_t most;      // a count's largest value
  const char* help;  // the manual's paragraph, wrapped when printed
};

constexpr int64_t kMostCount = std::numeric_limits<int64_t>::max();
// A line is held whole while it is checked, so it cannot be larger than one object can be.
constexpr int64_t kMostLine = std::numeric_limits<std::ptrdiff_t>::max() < kMostCount
                                  ? std::numeric_limits<std::ptrdiff_t>::max()
                                  : kMostCount;

// In the order of the manual. Id is the row's index.
constexpr OptionSpec kOptions[] = {
    {Id::kPlugin, "--plugin", nullptr, Value::kFile, kEveryForm, 0,
     "The plug-in to load. Default: libkestrin.so in the folder of the kestrin-host executable, "
     "or, where there is none (an installed kestrin-host, in bin/), the installation's "
     "../lib/kestrin/GENERATION/libkestrin.so from that folder. A plug-in of the other word size "
     "is refused with the name of the kestrin-host that loads it."},
    {Id::kJson, "--json", nullptr, Value::kNone, kEveryForm, 0,
     "Write JSON lines instead of the form for people. block, expr, scenario: one call event for "
     "each call into a host object, then the operation event, then the audit event. program and "
     "preview: their own events (below)."},
    {Id::kFile, "--file", nullptr, Value::kFile, Bit(Form::kBlock) | Bit(Form::kExpr), 0,
     "Take the text from FILE, byte for byte (a trailing line feed stays part of the text); - is "
     "standard input."},
    {Id::kMaxLine, "--max-line", nullptr, Value::kCount, kEveryForm, kMostLine,
     "The longest line an input may hold, in bytes (default 268435456, 256 MiB); an input with a "
     "longer line is an error. block and expr take it with --file only."},
    {Id::kTrace, "--trace", nullptr, Value::kNone,
     Bit(Form::kBlock) | Bit(Form::kExpr) | Bit(Form::kScenario) | Bit(Form::kProgram), 0,
     "program: run traced, with the call, operation and audit events of every block (for people: "
     "the compact form of the other forms) before the program's own output. block, expr and "
     "scenario always run traced; there it changes nothing."},
    {Id::kAll, "--all", nullptr, Value::kNone, Bit(Form::kProgram), 0,
     "With --json: an event for each accepted line as well."},
    {Id::kQuiet, "--quiet", nullptr, Value::kNone, Bit(Form::kProgram), 0,
     "Print the summaries only."},
    {Id::kMaxErrors, "--max-errors", nullptr, Value::kCount, Bit(Form::kProgram), kMostCount,
     "Show at most N diagnostics and say how many were not shown; the counts stay whole."},
    {Id::kTime, "--time", nullptr, Value::kNone, Bit(Form::kProgram), 0,
     "Add the time taken and the blocks per second to the summaries (they differ from run to "
     "run)."},
    {Id::kOutput, "-o", "--output", Value::kOutput, Bit(Form::kPreview), 0,
     "Where the preview goes. NAME.svg: the picture. NAME.html: one page with the interactive 3D "
     "view and the tables. A folder (one that exists, or a name ending in /): FOLDER/STEM.html and "
     "FOLDER/STEM.svg for each FILE (STEM: the file's name without its extension), the folder "
     "made if needed. The extensions are lower case; anything else is refused."},
    {Id::kFlat, "--flat", nullptr, Value::kNone, Bit(Form::kPreview), 0,
     "Draw the linear axes as they are given; A, B and C are not interpreted. Without it the "
     "picture is the tool's place on the part, turned by A, B and C about X, Y and Z."},
    {Id::kToolDiameter, "--tool-diameter", nullptr, Value::kLength, Bit(Form::kPreview), 0,
     "The diameter of the tool that cuts the simulated stock on the page, in the program's units: "
     "a number above 0 and below 1e6 (digits with an optional point and exponent). Default: 3 mm, "
     "or its inches. A lathe's tool cuts with its tip alone."},
    {Id::kBallTool, "--ball-tool", nullptr, Value::kNone, Bit(Form::kPreview), 0,
     "The tool that cuts the simulated stock has a ball end; without it, a flat end."},
    {Id::kVersion, "--version", nullptr, Value::kNone, 0, 0,
     "The version, the host generation of this build and the plug-in path."},
    {Id::kHelp, "--help", "-h", Value::kNone, 0, 0,
     "Show this text; after a form, that form's help."},
};

constexpr std::size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

constexpr bool RowsInIdOrder() {
  for (std::size_t i = 0; i < kOptionCount; ++i)
    if (static_cast<std::size_t>(kOptions[i].id) != i) return false;
  return true;
}
static_assert(RowsInIdOrder(), "kOptions is indexed by Id");

constexpr const char* kValueNames[] = {"", "FILE", "N", "OUT", "D"};
// How a message names what an option needs.
constexpr const char* kValueWants[] = {"", "a FILE", "a count", "an output name", "a length"};

const FormSpec& Spec(Form form) {
  return kForms[static_cast<std::size_t>(form)];
}

// "block, expr and scenario": the forms of a set, in the table's order, the last joined by word.
std::string FormList(Forms forms, const char* word) {
  std::vector<const char*> names;
  for (const FormSpec& spec : kForms)
    if (forms & Bit(spec.form)) names.push_back(spec.name);
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? std::string(" ") + word + " " : ", ";
    list += names[i];
  }
  return list;
}

struct UsageError {
  std::string message;
};

// What the command line gave of one option: its spelling (for messages) and its value.
struct Given {
  bool given = false;
  std::string spelled;
  std::string value;
};

using GivenOptions = std::array<Given, kOptionCount>;

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits only: no sign, no blank, no base prefix; a value beyond most is said to be too large.
int64_t ParseCount(const Given& given, int64_t most) {
  if (!IsDigits(given.value))
    throw UsageError{given.spelled + " needs a count of 0 or more (digits only), not '" +
                     Escaped(given.value) + "'"};
  int64_t n = 0;
  for (char c : given.value) {
    int digit = c - '0';
    if (n > (most - digit) / 10)
      throw UsageError{given.spelled + ": '" + Escaped(given.value) + "' is too large (at most " +
                       std::to_string(most) + ")"};
    n = n * 10 + digit;
  }
  return n;
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A file name of the given extension with a name before it: "a.svg", not ".svg" or "dir/.svg".
bool NamedWith(const std::string& text, std::string_view extension) {
  return EndsWith(text, extension) && text.size() > extension.size() &&
         text[text.size() - extension.size() - 1] != '/';
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A length above 0 and below kLongest: digits with an optional point and exponent, nothing else
// (no sign, blank, hexadecimal, infinity or NaN, which strtod alone would take).
double ParseLength(const Given& given) {
  constexpr double kLongest = 1e6;
  const std::string& text = given.value;
  bool digits = false, form = !text.empty();
  std::size_t at = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, digits = true;
  if (at < text.size() && text[at] == '.') ++at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, digits = true;
  if (digits && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    form = at < text.size();
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  }
  if (!digits || !form || at != text.size())
    throw UsageError{given.spelled +
                     " needs a number (digits with an optional point and "
                     "exponent), not '" +
                     Escaped(text) + "'"};
  double value = std::strtod(text.c_str(), nullptr);
  if (!(value > 0.0 && value < kLongest))
    throw UsageError{given.spelled + ": '" + Escaped(text) + "' is not above 0 and below 1e6"};
  return value;
}

// -o: a folder is one by its trailing '/' or because it exists (so that a folder named pics.svg is
// written into, not over); otherwise the name's extension says which output it is.
void ParseOutput(const Given& given, CommandLine& line) {
  const std::string& out = given.value;
  if (!out.empty() && (out.back() == '/' || IsFolder(out))) {
    line.output = Output::kFolder;
    std::size_t end = out.find_last_not_of('/');
    line.out = end == std::string::npos ? "/" : out.substr(0, end + 1);
  } else if (NamedWith(out, ".svg")) {
    line.output = Output::kSvg;
    line.out = out;
  } else if (NamedWith(out, ".html")) {
    line.output = Output::kHtml;
    line.out = out;
  } else {
    throw UsageError{given.spelled +
                     " takes NAME.svg, NAME.html or a folder (one that exists, or a name ending "
                     "in '/'), not '" +
                     Escaped(out) + "'"};
  }
}

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : kOptions)
    if (name == spec.name || (spec.alias && name == spec.alias)) return &spec;
  return nullptr;
}

const FormSpec* FindForm(const std::string& name) {
  for (const FormSpec& spec : kForms)
    if (name == spec.name) return &spec;
  return nullptr;
}

// The operands after the form, as the form takes them.
void TakeOperands(const std::vector<std::string>& rest, const GivenOptions& given,
                  CommandLine& line) {
  const std::string form = Spec(line.form).name;
  const Given& file = given[static_cast<std::size_t>(Id::kFile)];
  switch (line.form) {
    case Form::kBlock:
    case Form::kExpr:
      if (file.given) {
        if (!rest.empty()) throw UsageError{form + " --file needs exactly one FILE"};
        line.fromFile = true;
        line.file = file.value;
      } else if (rest.empty()) {
        throw UsageError{form + " needs a TEXT or --file FILE"};
      } else if (rest.size() != 1) {
        throw UsageError{form + " takes one TEXT; quote a text with blanks"};
      } else {
        line.text = rest[0];
      }
      return;
    case Form::kScenario:
      if (rest.size() != 1) throw UsageError{"scenario needs exactly one FILE"};
      line.file = rest[0];
      line.fromFile = true;
      return;
    case Form::kProgram:
      if (rest.empty()) throw UsageError{"program needs a FILE, a DIRECTORY or -"};
      line.inputs = rest;
      return;
    case Form::kPreview:
      if (rest.empty()) throw UsageError{"preview needs at least one FILE"};
      line.inputs = rest;
      return;
  }
}

// The values of the options given, each checked, into the command line.
void TakeValues(const GivenOptions& given, CommandLine& line) {
  for (const OptionSpec& spec : kOptions) {
    const Given& record = given[static_cast<std::size_t>(spec.id)];
    if (!record.given) continue;
    if (spec.value == Value::kFile && record.value.empty())
      throw UsageError{record.spelled + " needs a FILE, not an empty name"};
    switch (spec.id) {
      case Id::kPlugin:
        line.plugin = record.value;
        break;
      case Id::kJson:
        line.json = true;
        break;
      case Id::kFile:
        break;  // an operand of block and expr: TakeOperands
      case Id::kMaxLine:
        line.maxLine = ParseCount(record, spec.most);
        break;
      case Id::kTrace:
        line.trace = true;
        break;
      case Id::kAll:
        line.all = true;
        break;
      case Id::kQuiet:
        line.quiet = true;
        break;
      case Id::kMaxErrors:
        line.maxErrors = ParseCount(record, spec.most);
        break;
      case Id::kTime:
        line.time = true;
        break;
      case Id::kFlat:
        line.flat = true;
        break;
      case Id::kToolDiameter:
        line.toolDiameter = ParseLength(record);
        break;
      case Id::kBallTool:
        line.ballTool = true;
        break;
      case Id::kOutput:
        ParseOutput(record, line);
        break;
      case Id::kVersion:
      case Id::kHelp:
        break;
    }
  }
}

// Options anywhere, before or after the form; "--" ends them. Every option is gathered first and
// checked once the form is known, so that an option of another form is refused as such whatever
// its value.
void Parse(const std::vector<std::string>& args, CommandLine& line) {
  GivenOptions given;
  auto option = [&](Id id) -> const Given& { return given[static_cast<std::size_t>(id)]; };
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      args.end());
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      operands.push_back(a);
      continue;
    }
    std::string name = a;
    bool joined = false;
    std::string value;
    std::size_t equals = a.find('=');
    if (a.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = a.substr(0, equals);
      value = a.substr(equals + 1);
      joined = true;
    }
    const OptionSpec* spec = FindOption(name);
    if (!spec) throw UsageError{"unknown option '" + Escaped(name) + "'"};
    Given& record = given[static_cast<std::size_t>(spec->id)];
    if (spec->value == Value::kNone) {
      if (joined) throw UsageError{name + " takes no value"};
      record.given = true;
      record.spelled = name;
      continue;
    }
    if (record.given) throw UsageError{name + " is given twice"};
    if (!joined) {
      if (i + 1 >= args.size())
        throw UsageError{name + " needs " + kValueWants[static_cast<int>(spec->value)]};
      value = args[++i];
    }
    record = {true, name, value};
  }

  // --help and --version ask for no run: the form, if any, only says whose help.
  const FormSpec* form = operands.empty() ? nullptr : FindForm(operands[0]);
  if (form) {
    line.form = form->form;
    line.formGiven = true;
  }
  if (option(Id::kHelp).given && (form || operands.empty())) {
    line.request = Request::kHelp;
    return;
  }
  if (option(Id::kVersion).given) {
    TakeValues(given, line);
    line.request = Request::kVersion;
    return;
  }
  if (operands.empty()) throw UsageError{"no form given (" + FormList(kEveryForm, "or") + ")"};
  if (!form)
    throw UsageError{"unknown form '" + Escaped(operands[0]) + "' (" + FormList(kEveryForm, "or") +
                     ")"};

  for (const OptionSpec& spec : kOptions) {
    const Given& record = option(spec.id);
    if (record.given && !(spec.forms & Bit(line.form)))
      throw UsageError{record.spelled + " applies to " + FormList(spec.forms, "and") + " only"};
  }
  TakeValues(given, line);
  if (line.all && !line.json) throw UsageError{"--all needs --json"};
  if (option(Id::kMaxLine).given && (line.form == Form::kBlock || line.form == Form::kExpr) &&
      !option(Id::kFile).given)
    throw UsageError{option(Id::kMaxLine).spelled + " applies to block and expr with --file only"};

  TakeOperands(std::vector<std::string>(operands.begin() + 1, operands.end()), given, line);
  if ((line.output == Output::kSvg || line.output == Output::kHtml) && line.inputs.size() > 1)
    throw UsageError{option(Id::kOutput).spelled + " " + Escaped(line.out) +
                     " names one file; give a folder for several programs"};
}

// The texts.

constexpr std::size_t kWidth = 80;

void AppendIndented(std::string& out, std::string_view text, std::size_t indent) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view piece = text.substr(0, end);
    if (!piece.empty()) out.append(indent, ' ');
    out += piece;
    out += '\n';
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

// A paragraph filled to kWidth, every line indented.
void AppendWrapped(std::string& out, std::string_view text, std::size_t indent) {
  std::size_t column = 0;
  while (!text.empty()) {
    std::size_t end = text.find(' ');
    std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (word.empty()) continue;
    if (column > 0 && column + 1 + word.size() > kWidth) {
      out += '\n';
      column = 0;
    }
    if (column == 0) {
      out.append(indent, ' ');
      column = indent;
    } else {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  out += '\n';
}

// Text for people: a run of lines that start with a letter is a paragraph, filled; a line that
// starts with a blank (an example) and an empty line stay as they are.
void AppendText(std::string& out, std::string_view text, std::size_t indent) {
  std::string paragraph;
  auto flush = [&] {
    if (!paragraph.empty()) AppendWrapped(out, paragraph, indent);
    paragraph.clear();
  };
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line[0] != ' ') {
      if (!paragraph.empty()) paragraph += ' ';
      paragraph += line;
      continue;
    }
    flush();
    AppendIndented(out, line, indent);
    if (line.empty()) out += '\n';
  }
  flush();
}

// "--max-errors N", "-o OUT, --output OUT", "--help, -h".
std::string OptionHeading(const OptionSpec& spec) {
  std::string value = spec.value == Value::kNone
                          ? std::string()
                          : std::string(" ") + kValueNames[static_cast<int>(spec.value)];
  std::string heading = spec.name + value;
  if (spec.alias) heading += std::string(", ") + spec.alias + value;
  return heading;
}

// The options that the forms take; with a form named, only that form's, without the forms noted.
void AppendOptions(std::string& out, const FormSpec* form) {
  for (const OptionSpec& spec : kOptions) {
    if (form && spec.forms != 0 && !(spec.forms & Bit(form->form))) continue;
    if (form && spec.id == Id::kVersion) continue;
    std::string heading = "    " + OptionHeading(spec);
    if (!form && spec.forms != 0 && spec.forms != kEveryForm)
      heading += " (" + FormList(spec.forms, "and") + ")";
    out += heading + "\n";
    AppendWrapped(out, spec.help, 8);
  }
}

std::string SynopsisLine(const FormSpec& form) {
  std::string name = form.name;
  name.resize(8, ' ');
  return "kestrin-host [OPTIONS] " + name + " " + form.operands;
}

// "--version | --help": the options that ask for no run.
std::string RequestLine() {
  std::string line = "kestrin-host";
  const char* between = " ";
  for (const OptionSpec& spec : kOptions) {
    if (spec.forms != 0) continue;
    line += between;
    line += spec.name;
    between = " | ";
  }
  return line;
}

constexpr const char* kDescription =
    R"TEXT(kestrin-host stands in for the host engine. It loads the plug-in the way the
host does (it opens the shared library and binds CreateMachineObjects and
CreateChannelObjects by name), drives it only through the host interfaces,
answers every host operation from a simulated machine, and records every call
that the plug-in makes into host objects. After each operation it shows those
calls, the operation's result and error slot, and an audit of the references
that the plug-in holds.

Before each operation with an error slot the host stores -1 in errorCode and
"(host)" in errorMessage, so the output shows what the plug-in changed.

kestrin-host FORM --help shows the part of this text that concerns one form.
)TEXT";

constexpr const char* kLineEnds =
    R"TEXT(The two host generations differ at the end of a block. The later one takes
one line end (LF or CR) at the end of a block, so a lone CR left at the end
of a line is accepted. The earlier one takes a line end only as a block of
its own, so it rejects a block followed by a line end. program strips LF or
CR LF; a file with CR CR LF line ends keeps one CR on each line, which the
later generation accepts and the earlier rejects.
)TEXT";

constexpr const char* kOptionRules =
    R"TEXT(Options may stand before or after the form and its arguments; -- ends them
(what follows is a TEXT or FILE even when it starts with -). A long option's
value may also follow it after =, as in --max-line=1000. A count is digits
only. An option given to a form that does not take it is refused. - as a
FILE is standard input.
)TEXT";

constexpr const char* kExitStatus =
    R"TEXT(0   every operation succeeded
1   an operation reported a failure: a rejected block or expression, a
    failed command or method, a non-zero status
2   a usage error, an unreadable file, a malformed scenario, an output that
    cannot be written, a plug-in that cannot be loaded or lacks an export,
    or an audit fault (a reference count below zero, a release or use of a
    destroyed object, a release of a borrowed object; program and preview:
    references or live blocks left at the end)
)TEXT";

constexpr const char* kExamples =
    R"TEXT(kestrin-host block 'N10 G1 X=R1*2 ;move'
kestrin-host expr 'R1/R2-3' --json
kestrin-host scenario examples/commands.json
kestrin-host program examples/pocket.nc examples/drilling.nc
kestrin-host program --max-errors 5 ../shared/corpus/iso
kestrin-host program --json part.nc | jq 'select(.block == "rejected") | .line'
kestrin-host preview examples/pocket.nc -o pocket.html
kestrin-host preview examples/*.nc -o previews/
printf 'G1\n' | kestrin-host --json block --file -
)TEXT";

std::string Manual() {
  std::string out = "NAME\n    kestrin-host - the conformance host of the kestrin plug-in\n\n";
  out += "SYNOPSIS\n";
  for (const FormSpec& form : kForms) out += "    " + SynopsisLine(form) + "\n";
  out += "    " + RequestLine() + "\n\nDESCRIPTION\n";
  AppendText(out, kDescription, 4);
  out += "\nFORMS\n";
  for (const FormSpec& form : kForms) {
    out += std::string("    ") + form.name + " " + form.operands + "\n";
    AppendText(out, form.description, 8);
    out += "\n";
  }
  out += "LINE ENDS\n";
  AppendText(out, kLineEnds, 4);
  out += "\nOPTIONS\n";
  AppendText(out, kOptionRules, 4);
  out += "\n";
  AppendOptions(out, nullptr);
  for (const FormSpec& form : kForms) {
    if (!form.events) continue;
    out += std::string("\nJSON EVENTS OF ") + form.name + "\n";
    AppendIndented(out, form.events, 4);
  }
  out += "\nEXIT STATUS\n";
  AppendIndented(out, kExitStatus, 4);
  out += "\nEXAMPLES\n";
  AppendIndented(out, kExamples, 4);
  return out;
}

std::string FormHelp(const FormSpec& form) {
  std::string out = std::string("NAME\n    kestrin-host ") + form.name + " - " + form.summary +
                    "\n\nSYNOPSIS\n    " + SynopsisLine(form) + "\n\nDESCRIPTION\n";
  AppendText(out, form.description, 4);
  out += "\nOPTIONS\n";
  AppendText(out, kOptionRules, 4);
  out += "\n";
  AppendOptions(out, &form);
  if (form.events) {
    out += "\nJSON EVENTS\n";
    AppendIndented(out, form.events, 4);
  }
  out += "\nEXIT STATUS\n";
  AppendIndented(out, kExitStatus, 4);
  out += "\nkestrin-host --help shows the whole manual.\n";
  return out;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
  line = CommandLine();
  try {
    Parse(args, line);
  } catch (const UsageError& e) {
    error = e.message;
    return false;
  }
  return true;
}

std::string UsageText(const std::string& message) {
  std::string out = "kestrin-host: " + message + "\n";
  const char* lead = "usage: ";
  for (const FormSpec& form : kForms) {
    out += lead + SynopsisLine(form) + "\n";
    lead = "       ";
  }
  out += lead + RequestLine() + "\n";
  out += "Try 'kestrin-host --help' for more.\n";
  return out;
}

std::string HelpText(const CommandLine& line) {
  return line.formGiven ? FormHelp(Spec(line.form)) : Manual();
}

}  // namespace Halvo::Conformance
