// kestrin-host's command line: what an accepted command line hands on to the forms. Its refusals
// and their messages are end-to-end cases (tests/conformance/cases/hostile-cli.json).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "forms/command_line.h"

namespace {

using Halvo::Conformance::CommandLine;
using Halvo::Conformance::Form;
using Halvo::Conformance::kDefaultMaxLine;
using Halvo::Conformance::Output;
using Halvo::Conformance::ParseCommandLine;
using Halvo::Conformance::Request;

// The comma depends on whether anything has been joined so far, so {"d", "-"} gives "d,-", while a
// leading empty text leaves no trace: {"", "a"} gives "a".
std::string Join(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : ",") + text;
  return joined;
}

// The fields that differ from a fresh CommandLine's, in one line.
std::string Described(const CommandLine& line) {
  // Indexed by the numeric value of line.form, so the names must stand in the order of Form's
  // enumerators, and a new form needs its name here or the lookup reads past the end.
  static const char* const kForms[] = {"block", "expr", "scenario", "program", "preview"};
  std::string text = line.request == Request::kHelp      ? "help"
                     : line.request == Request::kVersion ? "version"
                                                         : "run";
  // Without formGiven the form is left out, which keeps a bare --help at "help" while "preview
  // --help" gives "help preview".
  if (line.formGiven) text += std::string(" ") + kForms[static_cast<int>(line.form)];
  if (!line.plugin.empty()) text += " plugin=" + line.plugin;
  // Flags come out in this fixed order, not the order typed: --trace --all --json reads "json
  // trace all". The first entry spells out std::pair because the list's element type cannot be
  // deduced from bare braces.
  for (auto [set, name] : {std::pair{line.json, "json"},
                           {line.trace, "trace"},
                           {line.all, "all"},
                           {line.quiet, "quiet"},
                           {line.time, "time"},
                           {line.flat, "flat"},
                           {line.ballTool, "ball"}})
    if (set) text += std::string(" ") + name;
  if (line.toolDiameter != 0.0) {
    char diameter[32];
    // Seventeen significant digits tell any two doubles apart, so 6.35 appears as
    // 6.3499999999999996 and a parse off by one bit fails the row. The longest such number takes
    // 24 characters, which with " tool=" and the terminator makes 31 of the 32 bytes.
    std::snprintf(diameter, sizeof diameter, " tool=%.17g", line.toolDiameter);
    text += diameter;
  }
  // Zero is a real limit here and is shown; only a negative value counts as not given.
  if (line.maxErrors >= 0) text += " maxErrors=" + std::to_string(line.maxErrors);
  if (line.maxLine != kDefaultMaxLine) text += " maxLine=" + std::to_string(line.maxLine);
  if (line.fromFile) text += " file=" + line.file;
  if (!line.text.empty()) text += " text=" + line.text;
  if (!line.inputs.empty()) text += " inputs=" + Join(line.inputs);
  // Indexed by Output's numeric value; the empty first entry only holds the place of kNone, which
  // the condition below keeps out.
  static const char* const kOutputs[] = {"", "svg", "html", "folder"};
  if (line.output != Output::kNone)
    text += std::string(" ") + kOutputs[static_cast<int>(line.output)] + "=" + line.out;
  return text;
}

TEST(CommandLine, HandsOnWhatItWasGiven) {
  struct Row {
    std::vector<std::string> args;
    // Must list the fields in the order Described appends them, whatever the order of args.
    const char* described;
  };
  const Row rows[] = {
      {{"block", "--json", "--", "-1"}, "run block json text=-1"},
      {{"--max-line=1000", "program", "a.nc", "--max-errors", "0"},
       "run program maxErrors=0 maxLine=1000 inputs=a.nc"},
      {{"program", "--trace", "--all", "--json", "--quiet", "--time", "d", "-"},
       "run program json trace all quiet time inputs=d,-"},
      {{"expr", "--file", "-", "--max-line", "007"}, "run expr maxLine=7 file=-"},
      {{"scenario", "s.json", "--plugin=./p.so", "--max-line", "2147483647"},
       "run scenario plugin=./p.so maxLine=2147483647 file=s.json"},
      {{"preview", "a.nc", "--max-line", "0"}, "run preview maxLine=0 inputs=a.nc"},
      {{"preview", "a.nc", "b.nc", "-o", "out//"}, "run preview inputs=a.nc,b.nc folder=out"},
      {{"preview", "-o", "/", "a.nc"}, "run preview inputs=a.nc folder=/"},
      {{"preview", "a.nc", "b.nc", "-o", "."}, "run preview inputs=a.nc,b.nc folder=."},
      {{"--output=p.html", "preview", "--", "-a.nc"}, "run preview inputs=-a.nc html=p.html"},
      {{"preview", "a.nc", "-o", "d/p.svg"}, "run preview inputs=a.nc svg=d/p.svg"},
      {{"preview", "a.nc", "--tool-diameter", "6.35", "--ball-tool", "--flat"},
       "run preview flat ball tool=6.3499999999999996 inputs=a.nc"},
      {{"--tool-diameter=.5e-3", "preview", "a.nc"},
       "run preview tool=0.00050000000000000001 inputs=a.nc"},
      {{"preview", "a.nc", "--tool-diameter", "999999.99"},
       "run preview tool=999999.98999999999 inputs=a.nc"},
      {{"--help"}, "help"},
      {{"preview", "--help", "--trace"}, "help preview"},
      {{"--version", "--plugin", "x.so"}, "version plugin=x.so"},
  };
  for (const Row& row : rows) {
    // A fresh line and error for each row keep one row's fields from showing up in the next.
    CommandLine line;
    std::string error;
    // EXPECT rather than ASSERT lets the remaining rows run after a failure; the joined arguments
    // identify the row.
    EXPECT_TRUE(ParseCommandLine(row.args, line, error)) << Join(row.args) << ": " << error;
    EXPECT_EQ(Described(line), row.described) << Join(row.args);
  }
}

}  // namespace
