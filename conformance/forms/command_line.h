// kestrin-host's command line. One table of forms and one of options (command_line.cpp) feed the
// parser, the synopsis, the manual, each form's help and the list of forms in every message, so
// that what is taken, what is refused and what is documented cannot drift apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/inputs.h"  // kDefaultMaxLine

namespace Halvo::Conformance {

enum class Form { kBlock, kExpr, kScenario, kProgram, kPreview };

// What -o names: one picture, one page, or a folder for a page and a picture of each program.
enum class Output { kNone, kSvg, kHtml, kFolder };

enum class Request { kRun, kHelp, kVersion };

// What the command line asks for. Every value is checked: a run needs nothing more from argv.
struct CommandLine {
  Request request = Request::kRun;
  bool formGiven = false;  // with --help: a form was named, so its help is wanted
  Form form = Form::kBlock;
  std::string plugin;  // --plugin FILE; empty: the default
  bool json = false;
  bool trace = false;
  bool all = false;
  bool quiet = false;
  bool time = false;
  bool flat = false;          // preview: the linear axes as given, A B C not interpreted
  double toolDiameter = 0.0;  // preview: the stock's tool, in the program's units; 0: default
  bool ballTool = false;      // preview: the stock's tool has a ball end
  int64_t maxErrors = -1;     // < 0: every diagnostic
  int64_t maxLine = kDefaultMaxLine;
  std::string text;                 // block, expr: the TEXT
  std::string file;                 // block, expr: --file FILE; scenario: its FILE
  bool fromFile = false;            // block, expr: --file given; scenario: always
  std::vector<std::string> inputs;  // program, preview: the FILEs (program's DIRECTORYs), "-"
  Output output = Output::kNone;
  std::string out;  // -o: the file, or the folder without a trailing '/'
};

// The arguments after the program's name. False, with the message for people, on a usage error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

// A usage error as kestrin-host reports it: "kestrin-host: MESSAGE", the synopsis, and where to
// read more.
std::string UsageText(const std::string& message);

// What --help prints: the manual, or the help of the form that the command line names.
std::string HelpText(const CommandLine& line);

}  // namespace Halvo::Conformance
