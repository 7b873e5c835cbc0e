// The preview form: program's loop on program's untraced machine, with the adapter PreviewBlocks
// (preview_blocks.h) between it and the previewing host. Everything else here is the command line
// and the outputs.
#include "preview_form.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <core.h>
#include <host_text.h>

#include "diagnostics.h"
#include "evaluate.h"
#include "inputs.h"
#include "machine.h"
#include "plugin.h"
#include "preview_blocks.h"
#include "program.h"
#include "untraced_host.h"
#include "writers.h"

namespace Halvo::Conformance {

namespace {

using Halvo::Tolv::Standin::HostText;
namespace Preview = Halvo::Preview;

// Shown after a usage error, and also when -o names one file for several programs.
constexpr const char* kUsage =
    "usage: kestrin-host [--plugin FILE] [--json] preview FILE... [-o OUT]\n";

constexpr const char* kManual = R"MANUAL(NAME
    kestrin-host preview - the toolpath of NC programs as a picture

SYNOPSIS
    kestrin-host [--plugin FILE] [--json] preview FILE... [-o OUT]

DESCRIPTION
    Hands every line of each FILE to the plug-in's ParseBlock, in order, on one
    machine, as the program form does, and runs what the plug-in reported as a
    controller's host would: R parameters set by assignments and read by
    expressions (one read before it is set is 0.0, with a warning), G0 rapid and
    G1 linear moves, G2 and G3 arcs with their centre from I J K relative to the
    start, in the plane of G17 (default), G18 or G19, G90 (default) and G91, F in
    units per minute, M2 and M30 ending the program. Every other G or M code and
    every other address word is counted, not interpreted; units are the
    program's own. A block whose value cannot be computed (a division by zero)
    gets a warning and its move is skipped. Rejected lines and lines with a
    block delete slash are not run. The tool starts at 0 0 0, in G0.

    Without -o and --json: a summary line for each FILE on standard output, the
    diagnostic of each rejected line and the first warnings on standard error.

OPTIONS
    -o OUT.svg    the picture: the XY view large, XZ and YZ beside it, feed
                  moves solid, rapid moves dashed, ranges and a scale bar
    -o OUT.html   one page with that picture and a table: bounding boxes, path
                  lengths, estimated feed time, the G and M codes and tools used,
                  every warning and rejected line
    -o DIR        for each FILE, DIR/NAME.html and DIR/NAME.svg (NAME: the
                  file's name without its extension); DIR is made if needed
    --json        JSON lines on standard output, for each FILE in line order:
                    {"move":"rapid"|"linear"|"cw"|"ccw","line":N,"start":[X,Y,Z],
                     "end":[X,Y,Z],"plane":"XY"|"ZX"|"YZ","centre":[X,Y,Z],
                     "feed":F or null}     (plane and centre for arcs only, feed
                                           for every move but rapid ones)
                    {"warning":KIND,"line":N,"message":TEXT}
                    {"rejected":N,"diagnostic":TEXT}
                  then {"summary":{"file":..., "blocks":..., "accepted":...,
                  "rejected":..., "moves":{...}, "feedBox":..., "allBox":...,
                  "feedLength":..., "rapidLength":..., "feedMinutes":...,
                  "gCodes":{...}, "mCodes":{...}, "otherWords":{...},
                  "tools":[...], "warnings":{KIND: COUNT, ...}, ...}}
    --plugin FILE the plug-in to load (default: libkestrin.so beside kestrin-host)
    -             as FILE: standard input

EXIT STATUS
    0 every line accepted, 1 a line rejected, 2 a usage error, an unreadable
    file or unwritable output, a plug-in that cannot be loaded, an audit fault.
)MANUAL";

// Has the same name as the type in main.cpp without a clash, because both are in unnamed
// namespaces. RunPreviewForm has to catch it itself.
struct UsageError {
  std::string message;
};

// The ending of out decides what is written: .svg or .html means that one file, any other name a
// folder, and an empty one no files.
struct Options {
  std::string plugin;
  bool json = false;
  bool help = false;
  std::vector<std::string> files;
  std::string out;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool formSeen = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Steps i past the value, so the loop does not take it for a FILE. The value may start with
    // "-".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{a + " needs a value"};
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--json") {
      options.json = true;
    } else if (a == "--plugin") {
      options.plugin = value();
    } else if (a.rfind("--plugin=", 0) == 0) {
      // 9 is the length of "--plugin=".
      options.plugin = a.substr(9);
    } else if (a == "-o" || a == "--output") {
      if (!options.out.empty()) throw UsageError{"-o is given twice"};
      options.out = value();
      // An empty out stands for "no -o given". Let through, an empty name would write nothing, and
      // a second -o would not be noticed.
      if (options.out.empty()) throw UsageError{"-o needs a file or folder name"};
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option '" + a + "'"};
    } else if (!formSeen) {
      formSeen = true;  // "preview"
    } else {
      // A lone "-" ends up here too, as it is too short for the option test, and is read as
      // standard input.
      options.files.push_back(a);
    }
  }
  // Returns before the check for files, so that preview --help works without one.
  if (options.help) return options;
  if (options.files.empty()) throw UsageError{"preview needs at least one FILE"};
  return options;
}

// The length is tested first because size() - n is unsigned and would wrap for a shorter text. For
// "a.svg" and ".svg" the comparison starts at 5 - 4 = 1. Case counts: "a.SVG" does not match.
bool EndsWith(const std::string& text, const char* end) {
  std::size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

bool WriteBytes(const std::string& file, const std::string& bytes) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here after a
  // complete fwrite. The file is closed after a short write as well.
  if (out && std::fclose(out) != 0) written = false;
  if (!written) Complain("cannot write '" + file + "': " + std::strerror(errno));
  return written;
}

// Makes each folder on the path in turn: "out/a/b" tries "out", "out/a" and "out/a/b". One that
// exists already is accepted, so a second run into the same folder works.
bool MakeFolder(const std::string& folder) {
  std::string path;
  for (std::size_t at = 0; at != std::string::npos;) {
    // Searching from at + 1 passes over the slash found last and, in the first round, over a
    // leading one: "/tmp/x" starts with "/tmp", not with an empty path.
    std::size_t slash = folder.find('/', at + 1);
    path = folder.substr(0, slash);
    if (!path.empty() && mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      Complain("cannot make the folder '" + path + "': " + std::strerror(errno));
      return false;
    }
    at = slash;
  }
  return true;
}

// The name of a program's outputs in a folder: its file name without the extension, made unique.
std::string StemOf(const std::string& file, std::set<std::string>& used) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  std::string name = file == "-" ? "stdin" : file.substr(file.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  // Only the last extension goes: "part.v2.nc" becomes "part.v2". A dot in front is no extension,
  // so ".nc" stays whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  std::string stem = name;
  // insert fails for a name already in use, and the loop tries numbers until one is free:
  // a/part.nc and b/part.nc give "part" and "part-2". Without this the second program would
  // overwrite the first one's files.
  for (int n = 2; !used.insert(stem).second; ++n) stem = name + "-" + std::to_string(n);
  return stem;
}

}  // namespace

// Looks for the first argument that does not start with "-" and compares it, leaving the checks to
// ParseOptions. The value of --plugin is skipped, so a plug-in file called preview is not taken
// for the form.
bool IsPreviewForm(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--plugin") {
      ++i;
    } else if (a.empty() || a[0] != '-') {
      return a == "preview";
    }
  }
  return false;
}

int RunPreviewForm(int argc, char** argv) {
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kestrin-host: %s\n%sTry 'kestrin-host preview --help' for more.\n",
                 e.message.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kManual, stdout);
    return 0;
  }
  bool single = EndsWith(options.out, ".svg") || EndsWith(options.out, ".html");
  if (single && options.files.size() > 1) {
    std::fprintf(stderr,
                 "kestrin-host: -o %s names one file; give a folder for several programs\n%s",
                 options.out.c_str(), kUsage);
    return 2;
  }
  std::vector<std::string> inputs(options.files.size());
  // The programs are all read before the plug-in is loaded or anything is written, so an
  // unreadable last file leaves no half-finished set of outputs.
  for (std::size_t i = 0; i < options.files.size(); ++i)
    if (!ReadInput(options.files[i], inputs[i])) return 2;
  if (!options.out.empty() && !single && !MakeFolder(options.out)) return 2;

  // Declared before the machine and therefore destroyed after it, as the machine works with this
  // library's objects.
  Plugin plugin;
  std::string error;
  if (!plugin.Open(options.plugin.empty() ? DefaultPluginFile() : options.plugin, error)) {
    Complain(error);
    return 2;
  }
  // The untraced machine of program: the host core with no observer, checked at the end of the
  // run.
  UntracedMachine machine(plugin, UntracedMachine::Trees::kWalkable);
  if (!machine.Parser()) {
    Complain("the machine has no ProgramParser: CreateMachineObjects gave none");
    return kFault;
  }
  Status status = kSucceeded;
  // Lives outside the loop, because the names must differ across the files of the whole run.
  std::set<std::string> stems;
  {
    // The block ends the adapter and the checker, which work on the machine's parser and host,
    // before machine.End() looks for what is left over.
    PreviewBlocks blocks;
    ProgramChecker checker(*machine.Parser(), machine.Host(), &blocks);
    for (std::size_t i = 0; i < options.files.size(); ++i) {
      // The preview and its evaluator are new for each file, while the checker and the parser
      // behind it serve the whole run.
      Preview::Preview preview;
      preview.file = DisplayName(options.files[i]);
      Preview::JsonLines json(stdout);
      PreviewTeller teller(preview.file);
      // The evaluator fills in preview and reports events as it goes, either as JSON lines or to
      // the teller. The cast gives both arms of the conditional one type.
      Preview::Evaluator evaluator(preview,
                                   options.json ? static_cast<Preview::Events*>(&json) : &teller);
      // Must come before Check: the adapter has to point at this file's evaluator, since the one
      // from the round before no longer exists.
      blocks.Start(evaluator);
      Summary checked = checker.Check(preview.file, inputs[i], blocks);
      // Only raises the status, so a fault from an earlier file is not lowered to a plain failure.
      if (checked.rejected > 0 && status < kFailed) status = kFailed;
      for (const std::string& fault : checked.faults) {
        Complain(preview.file + ":" + fault);
        status = kFault;
      }
      // Comes after Check, when the preview is complete; in JSON the summary thus follows the
      // file's own events.
      if (options.json)
        json.WriteSummary(preview);
      else
        Tell(preview);
      if (options.out.empty()) continue;
      std::vector<std::pair<std::string, std::string>> writes;
      if (EndsWith(options.out, ".svg")) {
        writes.emplace_back(options.out, Preview::WriteSvg(preview));
      } else if (EndsWith(options.out, ".html")) {
        writes.emplace_back(options.out, Preview::WriteHtml(preview));
      } else {
        // StemOf is called once for the pair, so the page and the picture share a name; a second
        // call would number it.
        std::string stem = options.out + "/" + StemOf(options.files[i], stems);
        writes.emplace_back(stem + ".html", Preview::WriteHtml(preview));
        writes.emplace_back(stem + ".svg", Preview::WriteSvg(preview));
      }
      for (const auto& [path, bytes] : writes) {
        // A failed write is kept in the status, but the other outputs and the remaining files are
        // still done.
        if (!WriteBytes(path, bytes)) {
          status = kFault;
        } else if (!options.json) {
          // Left out with --json, where standard output must hold nothing but JSON lines.
          std::printf("wrote %s\n", path.c_str());
        }
      }
    }
  }
  for (const std::string& problem : machine.End()) {
    Complain("audit fault at the end of the run: " + problem);
    status = kFault;
  }
  std::fflush(stdout);
  return status;
}

}  // namespace Halvo::Conformance
