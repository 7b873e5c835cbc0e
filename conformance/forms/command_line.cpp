// The command line of kestrin-host: the table of forms, the table of options, the parser over
// them and the texts made from them. The words of every text are forms/manual.txt's. A new option
// is one row of kOptions and its section in the manual: the parser takes it (for the forms of its
// row only), the manual and each form's help list it.
#include "forms/command_line.h"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string_view>

#include <text_forms.h>

#include "manual_text.h"  // kManualText: forms/manual.txt, embedded by the build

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
  const char* operands;  // what follows the form in the synopsis
};

// In the order of the synopsis, of the manual and of every list of forms in a message. Each form's
// texts are the manual's sections "summary NAME" (one line: what the form is), "form NAME" (its
// description) and, for a form with JSON events of its own, "events NAME".
constexpr FormSpec kForms[] = {
    {Form::kBlock, "block", "(TEXT | --file FILE)"},
    {Form::kExpr, "expr", "(TEXT | --file FILE)"},
    {Form::kScenario, "scenario", "FILE"},
    {Form::kProgram, "program", "(FILE | DIRECTORY | -)..."},
    {Form::kPreview, "preview", "FILE... [-o OUT]"},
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
  Forms forms;   // the forms that take it; none: it asks for no run (--help, --version)
  int64_t most;  // a count's largest value
};

constexpr int64_t kMostCount = std::numeric_limits<int64_t>::max();
// A line is held whole while it is checked, so it cannot be larger than one object can be.
constexpr int64_t kMostLine = std::numeric_limits<std::ptrdiff_t>::max() < kMostCount
                                  ? std::numeric_limits<std::ptrdiff_t>::max()
                                  : kMostCount;

// In the order of the manual. Id is the row's index. Each option's help is the manual's section
// "option NAME".
constexpr OptionSpec kOptions[] = {
    {Id::kPlugin, "--plugin", nullptr, Value::kFile, kEveryForm, 0},
    {Id::kJson, "--json", nullptr, Value::kNone, kEveryForm, 0},
    {Id::kFile, "--file", nullptr, Value::kFile, Bit(Form::kBlock) | Bit(Form::kExpr), 0},
    {Id::kMaxLine, "--max-line", nullptr, Value::kCount, kEveryForm, kMostLine},
    {Id::kTrace, "--trace", nullptr, Value::kNone,
     Bit(Form::kBlock) | Bit(Form::kExpr) | Bit(Form::kScenario) | Bit(Form::kProgram), 0},
    {Id::kAll, "--all", nullptr, Value::kNone, Bit(Form::kProgram), 0},
    {Id::kQuiet, "--quiet", nullptr, Value::kNone, Bit(Form::kProgram), 0},
    {Id::kMaxErrors, "--max-errors", nullptr, Value::kCount, Bit(Form::kProgram), kMostCount},
    {Id::kTime, "--time", nullptr, Value::kNone, Bit(Form::kProgram), 0},
    {Id::kOutput, "-o", "--output", Value::kOutput, Bit(Form::kPreview), 0},
    {Id::kFlat, "--flat", nullptr, Value::kNone, Bit(Form::kPreview), 0},
    {Id::kToolDiameter, "--tool-diameter", nullptr, Value::kLength, Bit(Form::kPreview), 0},
    {Id::kBallTool, "--ball-tool", nullptr, Value::kNone, Bit(Form::kPreview), 0},
    {Id::kVersion, "--version", nullptr, Value::kNone, 0, 0},
    {Id::kHelp, "--help", "-h", Value::kNone, 0, 0},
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

// The manual's sections, found once as the build compiles: each one's heading ("KIND" or "KIND
// NAME", after the "@" that starts its line) and its lines up to the next, without the line feeds
// at its end.
struct ManualSection {
  std::string_view heading;
  std::string_view body;
};

struct ManualIndex {
  static constexpr std::size_t kMost = 64;
  ManualSection sections[kMost] = {};
  std::size_t count = 0;
  bool overflow = false;  // more sections than kMost
};

// The index of the line after the next line feed at or after from, or the text's end. (Indices
// rather than string_view::find: GCC's undefined-behaviour checks make the pointer that find
// compares with null no constant.)
constexpr std::size_t NextLine(std::string_view text, std::size_t from) {
  while (from < text.size() && text[from] != '\n') ++from;
  return from < text.size() ? from + 1 : from;
}

constexpr ManualIndex IndexManual() {
  constexpr std::string_view kManual = kManualText;
  ManualIndex index;
  ManualSection* open = nullptr;  // the section whose lines are being read
  std::size_t bodyAt = 0;
  for (std::size_t line = 0; line < kManual.size();) {
    std::size_t next = NextLine(kManual, line);
    if (kManual[line] == '@') {
      if (open) open->body = kManual.substr(bodyAt, line - bodyAt);
      if (index.count == ManualIndex::kMost) {
        index.overflow = true;
        return index;
      }
      open = &index.sections[index.count++];
      std::size_t end = next > line + 1 && kManual[next - 1] == '\n' ? next - 1 : next;
      open->heading = kManual.substr(line + 1, end - line - 1);
      bodyAt = next;
    }
    line = next;
  }
  if (open) open->body = kManual.substr(bodyAt);
  for (std::size_t i = 0; i < index.count; ++i) {
    std::string_view& body = index.sections[i].body;
    while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  }
  return index;
}

constexpr ManualIndex kManualIndex = IndexManual();

// The body of the manual's section "@KIND" (name empty) or "@KIND NAME"; empty when it has none.
constexpr std::string_view Section(std::string_view kind, std::string_view name = {}) {
  for (std::size_t i = 0; i < kManualIndex.count; ++i) {
    std::string_view heading = kManualIndex.sections[i].heading;
    bool same = name.empty()
                    ? heading == kind
                    : heading.size() == kind.size() + 1 + name.size() &&
                          heading.substr(0, kind.size()) == kind && heading[kind.size()] == ' ' &&
                          heading.substr(kind.size() + 1) == name;
    if (same) return kManualIndex.sections[i].body;
  }
  return {};
}

// Every text that the help needs is in the manual, checked as the build compiles it.
constexpr bool ManualComplete() {
  if (kManualIndex.overflow) return false;
  for (const char* key : {"name", "description", "line-ends", "option-rules", "exit-status",
                          "examples", "form-help-end"})
    if (Section(key).empty()) return false;
  for (const FormSpec& form : kForms)
    if (Section("summary", form.name).empty() || Section("form", form.name).empty()) return false;
  for (const OptionSpec& option : kOptions)
    if (Section("option", option.name).empty()) return false;
  return true;
}
static_assert(ManualComplete(),
              "forms/manual.txt lacks a section that the help needs, or has too many");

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
    AppendText(out, Section("option", spec.name), 8);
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

std::string Manual() {
  std::string out = "NAME\n    kestrin-host - ";
  out += Section("name");
  out += "\n\nSYNOPSIS\n";
  for (const FormSpec& form : kForms) out += "    " + SynopsisLine(form) + "\n";
  out += "    " + RequestLine() + "\n\nDESCRIPTION\n";
  AppendText(out, Section("description"), 4);
  out += "\nFORMS\n";
  for (const FormSpec& form : kForms) {
    out += std::string("    ") + form.name + " " + form.operands + "\n";
    AppendText(out, Section("form", form.name), 8);
    out += "\n";
  }
  out += "LINE ENDS\n";
  AppendText(out, Section("line-ends"), 4);
  out += "\nOPTIONS\n";
  AppendText(out, Section("option-rules"), 4);
  out += "\n";
  AppendOptions(out, nullptr);
  for (const FormSpec& form : kForms) {
    std::string_view events = Section("events", form.name);
    if (events.empty()) continue;
    out += std::string("\nJSON EVENTS OF ") + form.name + "\n";
    AppendIndented(out, events, 4);
  }
  out += "\nEXIT STATUS\n";
  AppendIndented(out, Section("exit-status"), 4);
  out += "\nEXAMPLES\n";
  AppendIndented(out, Section("examples"), 4);
  return out;
}

std::string FormHelp(const FormSpec& form) {
  std::string out = std::string("NAME\n    kestrin-host ") + form.name + " - ";
  out += Section("summary", form.name);
  out += "\n\nSYNOPSIS\n    " + SynopsisLine(form) + "\n\nDESCRIPTION\n";
  AppendText(out, Section("form", form.name), 4);
  out += "\nOPTIONS\n";
  AppendText(out, Section("option-rules"), 4);
  out += "\n";
  AppendOptions(out, &form);
  std::string_view events = Section("events", form.name);
  if (!events.empty()) {
    out += "\nJSON EVENTS\n";
    AppendIndented(out, events, 4);
  }
  out += "\nEXIT STATUS\n";
  AppendIndented(out, Section("exit-status"), 4);
  out += "\n";
  AppendIndented(out, Section("form-help-end"), 0);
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
