// The preview form. The adapter between the conformance host and the previewing host is the
// BlockReader below: it receives what the plug-in reported into the block target of one ParseBlock
// and turns it into a Preview::Block. Everything else here is the command line and the outputs.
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

#include "evaluate.h"
#include "machine.h"
#include "plugin.h"
#include "report.h"
#include "sim.h"
#include "writers.h"

namespace Halvo::Conformance {

namespace {

using Halvo::Sim::CallEvent;
using Halvo::Sim::TraceValue;
namespace Preview = Halvo::Preview;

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

struct UsageError {
  std::string message;
};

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
      options.plugin = a.substr(9);
    } else if (a == "-o" || a == "--output") {
      if (!options.out.empty()) throw UsageError{"-o is given twice"};
      options.out = value();
      if (options.out.empty()) throw UsageError{"-o needs a file or folder name"};
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option '" + a + "'"};
    } else if (!formSeen) {
      formSeen = true;  // "preview"
    } else {
      options.files.push_back(a);
    }
  }
  if (options.help) return options;
  if (options.files.empty()) throw UsageError{"preview needs at least one FILE"};
  return options;
}

bool EndsWith(const std::string& text, const char* end) {
  std::size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::string DisplayName(const std::string& file) {
  return file == "-" ? "<stdin>" : file;
}

void Error(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "kestrin-host: %s\n", message.c_str());
}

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
  if (failed) Error("cannot read '" + file + "': " + std::strerror(error));
  return !failed;
}

bool WriteBytes(const std::string& file, const std::string& bytes) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out && std::fclose(out) != 0) written = false;
  if (!written) Error("cannot write '" + file + "': " + std::strerror(errno));
  return written;
}

bool MakeFolder(const std::string& folder) {
  std::string path;
  for (std::size_t at = 0; at != std::string::npos;) {
    std::size_t slash = folder.find('/', at + 1);
    path = folder.substr(0, slash);
    if (!path.empty() && mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      Error("cannot make the folder '" + path + "': " + std::strerror(errno));
      return false;
    }
    at = slash;
  }
  return true;
}

// The diagnostic of a rejected line as the program form writes it.
std::string RejectedLineDiagnostic(const std::string& file, int64_t line,
                                   const std::string& message) {
  return DisplayName(file) + ":" + std::to_string(line) + ": " + message;
}

// The adapter: collects what the plug-in reported into the block target during one ParseBlock, and
// the expression trees of its values, from the simulated host's record of the plug-in's calls.
// Objects are known by the ids that the record gives them; a value or node that the record does not
// show becomes an unknown node, which the evaluator flags.
class BlockReader final : public Reporter {
 public:
  void Begin(const std::string&) override {}
  void Calls(const std::vector<CallEvent>& calls) override {
    for (const CallEvent& call : calls) Read(call);
  }
  void Operation(const Json&) override {}
  void Audit(const Halvo::Sim::Audit& audit) override { faults = audit.faults; }

  // The block read since the last Take, and a fresh start for the next one.
  Preview::Block Take() {
    Preview::Block block = std::move(block_);
    block_ = {};
    values_.clear();
    nodes_.clear();
    lists_.clear();
    return block;
  }

  std::vector<std::string> faults;

 private:
  static bool IsRef(const std::vector<TraceValue>& args, std::size_t i) {
    return i < args.size() && args[i].kind == TraceValue::Kind::kRef;
  }

  int NewNode(Preview::Node node) {
    block_.nodes.push_back(std::move(node));
    return static_cast<int>(block_.nodes.size()) - 1;
  }

  // The node of a ref argument; a node the record did not show becomes an unknown node.
  int NodeOf(const std::vector<TraceValue>& args, std::size_t i) {
    if (IsRef(args, i)) {
      auto found = nodes_.find(args[i].text);
      if (found != nodes_.end()) return found->second;
    }
    return NewNode({});
  }

  void Made(const CallEvent& call, Preview::Node node) {
    if (call.out && call.out->kind == TraceValue::Kind::kRef)
      nodes_[call.out->text] = NewNode(std::move(node));
  }

  // The calls that carry a report, by their names in the record.
  enum class Report {
    kNone,
    kValue,
    kConstant,
    kVariable,
    kUnary,
    kBinary,
    kRegister,
    kCommand,
    kDirective,
    kAssignment,
    kLabel,
    kDelete,
  };
  static Report ReportOf(const std::string& name) {
    static const std::unordered_map<std::string, Report> reports = {
        {"ValueFactory.CreateIntegerValue", Report::kValue},
        {"ValueFactory.CreateRealValue", Report::kValue},
        {"ExpressionFactory.CreateConstant", Report::kConstant},
        {"ExpressionFactory.CreateVariable", Report::kVariable},
        {"ExpressionFactory.CreateUnary", Report::kUnary},
        {"ExpressionFactory.CreateBinary", Report::kBinary},
        {"ArgumentExpressionList.RegisterMapArgument", Report::kRegister},
        {"BlockTarget.AddCommand", Report::kCommand},
        {"BlockTarget.AddDirective", Report::kDirective},
        {"BlockTarget.AddAssignment", Report::kAssignment},
        {"BlockTarget.SetBlockLabel", Report::kLabel},
        {"BlockTarget.SetBlockDelete", Report::kDelete},
    };
    auto found = reports.find(name);
    return found == reports.end() ? Report::kNone : found->second;
  }

  void Read(const CallEvent& call) {
    const std::vector<TraceValue>& args = call.args;
    using Kind = Preview::Node::Kind;
    Report report = ReportOf(call.call);
    if (report == Report::kValue) {
      if (call.out && call.out->kind == TraceValue::Kind::kRef && !args.empty()) {
        bool integer = args[0].kind == TraceValue::Kind::kInt;
        double number = integer ? static_cast<double>(args[0].integer) : args[0].number;
        values_[call.out->text] = {integer ? Kind::kInteger : Kind::kReal, number};
      }
    } else if (report == Report::kConstant) {
      Preview::Node node;
      auto found = IsRef(args, 0) ? values_.find(args[0].text) : values_.end();
      if (found != values_.end()) {
        node.kind = found->second.kind;
        node.number = found->second.number;
      }
      Made(call, node);
    } else if (report == Report::kVariable) {
      Preview::Node node;
      if (!args.empty() && args[0].kind == TraceValue::Kind::kString) {
        node.kind = Kind::kVariable;
        node.name = args[0].text;
      }
      Made(call, node);
    } else if (report == Report::kUnary) {
      Preview::Node node;
      node.kind = Kind::kUnary;
      node.left = NodeOf(args, 0);
      node.op = args.size() > 1 ? static_cast<int>(args[1].integer) : -1;
      Made(call, node);
    } else if (report == Report::kBinary) {
      Preview::Node node;
      node.kind = Kind::kBinary;
      node.left = NodeOf(args, 0);
      node.right = NodeOf(args, 1);
      node.op = args.size() > 2 ? static_cast<int>(args[2].integer) : -1;
      Made(call, node);
    } else if (report == Report::kRegister) {
      if (call.self && !args.empty() && args[0].text == "Value")
        lists_[*call.self] = NodeOf(args, 1);
    } else if (report == Report::kCommand || report == Report::kDirective) {
      Preview::Item item;
      item.kind =
          report == Report::kCommand ? Preview::Item::Kind::kWord : Preview::Item::Kind::kDirective;
      item.name = args.empty() ? std::string() : args[0].text;
      if (IsRef(args, 1)) {
        auto found = lists_.find(args[1].text);
        item.value = found != lists_.end() ? found->second : NewNode({});
      }
      block_.items.push_back(std::move(item));
    } else if (report == Report::kAssignment) {
      Preview::Item item;
      item.kind = Preview::Item::Kind::kAssignment;
      item.parameter = NodeOf(args, 0);
      item.value = NodeOf(args, 1);
      block_.items.push_back(std::move(item));
    } else if (report == Report::kLabel) {
      if (!args.empty()) block_.label = args[0].text;
    } else if (report == Report::kDelete) {
      block_.blockDelete = true;
    }
  }

  struct Value {
    Preview::Node::Kind kind;
    double number;
  };

  Preview::Block block_;
  std::map<std::string, Value> values_;  // host values by id
  std::map<std::string, int> nodes_;     // expression nodes by id: their index in block_.nodes
  std::map<std::string, int> lists_;     // argument lists by id: the node of their "Value"
};

// Every line of one program through the plug-in and into the evaluator.
Status PreviewProgram(Machine& machine, BlockReader& reader, const std::string& file,
                      const std::string& bytes, Preview::Preview& preview) {
  Status status = kSucceeded;
  Preview::Evaluator evaluator(preview);
  int64_t line = 0;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    std::size_t end = bytes.find('\n', begin);
    std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
    std::size_t length = (end == std::string::npos ? bytes.size() : end) - begin;
    if (end != std::string::npos && length > 0 && bytes[end - 1] == '\r') --length;
    ++line;
    std::string_view text = std::string_view(bytes).substr(begin, length);
    Status block = machine.ParseBlock(text);
    if (block > status) status = block;
    for (const std::string& fault : reader.faults)
      Error(DisplayName(file) + ":" + std::to_string(line) + ": audit fault: " + fault);
    Preview::Block reported = reader.Take();
    reported.line = line;
    reported.text = std::string(text);
    if (machine.LastResult() != 0) {
      reported.accepted = false;
      reported.diagnostic = RejectedLineDiagnostic(file, line, machine.LastErrorMessage());
    }
    evaluator.Run(reported);
    begin = next;
  }
  return status;
}

// For people: the diagnostics and the first warnings on standard error, one summary line on
// standard output.
void Tell(const Preview::Preview& preview) {
  constexpr std::size_t kShownWarnings = 20;
  std::fflush(stdout);
  for (const Preview::Rejected& rejected : preview.rejected)
    std::fprintf(stderr, "%s\n", rejected.diagnostic.c_str());
  for (std::size_t i = 0; i < preview.warnings.size() && i < kShownWarnings; ++i)
    std::fprintf(stderr, "%s:%lld: warning: %s\n", preview.file.c_str(),
                 static_cast<long long>(preview.warnings[i].line),
                 preview.warnings[i].message.c_str());
  if (preview.warnings.size() > kShownWarnings)
    std::fprintf(stderr, "%s: %zu more warnings (the HTML page or --json lists them all)\n",
                 preview.file.c_str(), preview.warnings.size() - kShownWarnings);
  std::fflush(stderr);
  const Preview::Summary& s = preview.summary;
  std::printf(
      "%s: %lld blocks, %lld accepted, %lld rejected; %lld feed moves, %lld rapid; feed length "
      "%.3f, rapid length %.3f, feed time %.2f min; %zu warnings\n",
      preview.file.c_str(), static_cast<long long>(s.blocks), static_cast<long long>(s.accepted),
      static_cast<long long>(s.rejected), static_cast<long long>(s.feedMoves),
      static_cast<long long>(s.rapidMoves), s.feedLength, s.rapidLength, s.feedMinutes,
      preview.warnings.size());
}

// The name of a program's outputs in a folder: its file name without the extension, made unique.
std::string StemOf(const std::string& file, std::set<std::string>& used) {
  std::string name = file == "-" ? "stdin" : file.substr(file.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  std::string stem = name;
  for (int n = 2; !used.insert(stem).second; ++n) stem = name + "-" + std::to_string(n);
  return stem;
}

}  // namespace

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
  for (std::size_t i = 0; i < options.files.size(); ++i)
    if (!ReadBytes(options.files[i], inputs[i])) return 2;
  if (!options.out.empty() && !single && !MakeFolder(options.out)) return 2;

  Plugin plugin;
  std::string error;
  if (!plugin.Open(options.plugin.empty() ? DefaultPluginFile() : options.plugin, error)) {
    Error(error);
    return 2;
  }
  // The Host outlives the plug-in, as in the other forms.
  auto host = std::make_unique<Halvo::Sim::Host>();
  BlockReader reader;
  Status status = kSucceeded;
  std::set<std::string> stems;
  {
    Machine machine(plugin, *host, reader);
    try {
      status = machine.CreateMachineObjects();
      for (const std::string& fault : reader.faults) Error("audit fault: " + fault);
      reader.Take();
      for (std::size_t i = 0; i < options.files.size(); ++i) {
        Preview::Preview preview;
        preview.file = DisplayName(options.files[i]);
        Status run = PreviewProgram(machine, reader, options.files[i], inputs[i], preview);
        if (run > status) status = run;
        if (options.json)
          Preview::WriteJsonLines(preview, stdout);
        else
          Tell(preview);
        if (options.out.empty()) continue;
        std::vector<std::pair<std::string, std::string>> writes;
        if (EndsWith(options.out, ".svg")) {
          writes.emplace_back(options.out, Preview::WriteSvg(preview));
        } else if (EndsWith(options.out, ".html")) {
          writes.emplace_back(options.out, Preview::WriteHtml(preview));
        } else {
          std::string stem = options.out + "/" + StemOf(options.files[i], stems);
          writes.emplace_back(stem + ".html", Preview::WriteHtml(preview));
          writes.emplace_back(stem + ".svg", Preview::WriteSvg(preview));
        }
        for (const auto& [path, bytes] : writes) {
          if (!WriteBytes(path, bytes)) {
            status = kFault;
          } else if (!options.json) {
            std::printf("wrote %s\n", path.c_str());
          }
        }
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
  if (!unloaded) static_cast<void>(host.release());
  std::fflush(stdout);
  return status;
}

}  // namespace Halvo::Conformance
