// The preview form: program's loop on program's untraced machine, with the adapter PreviewBlocks
// below between it and the previewing host. Everything else here is the reading of the inputs and
// the writing of the outputs; the command line is command_line.h's.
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
#include "outputs.h"
#include "plugin.h"
#include "program.h"
#include "untraced_host.h"
#include "writers.h"

namespace Halvo::Conformance {

namespace {

using Halvo::Tolv::Standin::HostText;
namespace Preview = Halvo::Preview;

bool EndsWith(const std::string& text, const char* end) {
  std::size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

bool MakeFolder(const std::string& folder) {
  std::string path;
  for (std::size_t at = 0; at != std::string::npos;) {
    std::size_t slash = folder.find('/', at + 1);
    path = folder.substr(0, slash);
    if (!path.empty() && mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      const int error = errno;
      ReportFailure("cannot make the folder " + Quoted(path) + ": " + std::strerror(error));
      return false;
    }
    at = slash;
  }
  return true;
}

// The adapter between the conformance host and the previewing host: what the plug-in reported
// into program's block target, walked from the host core's objects into a Preview::Block, and each
// line's outcome, handed to the evaluator in line order. A value or node that the core did not
// make becomes an unknown node, which the evaluator flags.
class PreviewBlocks final : public BlockReports, public ProgramSink {
 public:
  // The evaluator of the program being checked; borrowed until the next Start.
  void Start(Preview::Evaluator& evaluator) {
    evaluator_ = &evaluator;
    Reset();
  }

  void Label(std::string_view label) override { block_.label = std::string(label); }
  void Delete() override { block_.blockDelete = true; }
  void Assignment(const INCObjectExpression* parameter, const INCObjectExpression* value) override {
    Preview::Item item;
    item.kind = Preview::Item::Kind::kAssignment;
    item.parameter = NodeOf(parameter, 0);
    item.value = NodeOf(value, 0);
    block_.items.push_back(std::move(item));
  }
  void Word(std::string_view name, const ArgumentExpressionList* arguments,
            bool directive) override {
    Preview::Item item;
    item.kind = directive ? Preview::Item::Kind::kDirective : Preview::Item::Kind::kWord;
    item.name = std::string(name);
    if (arguments) item.value = ValueOf(*arguments);
    block_.items.push_back(std::move(item));
  }

  void Rejected(const std::string& file, const LineOutcome& line) override {
    std::string diagnostic =
        FormatDiagnostic(file, line.number, line.column, line.text, line.message, line.note);
    if (!diagnostic.empty() && diagnostic.back() == '\n') diagnostic.pop_back();
    block_.accepted = false;
    block_.diagnostic = std::move(diagnostic);
    Run(line);
  }
  bool WantsAccepted() const override { return true; }
  void Accepted(const std::string&, const LineOutcome& line) override { Run(line); }

 private:
  // Deeper than the evaluator reads: such a node is unknown to it either way.
  static constexpr int kDeepestNode = 20000;

  void Run(const LineOutcome& line) {
    block_.line = line.number;
    block_.text = std::string(line.text);
    evaluator_->Run(block_);
    Reset();
  }

  void Reset() { block_ = {}; }

  int NewNode(Preview::Node node) {
    block_.nodes.push_back(std::move(node));
    return static_cast<int>(block_.nodes.size()) - 1;
  }

  // The node of the last argument named "Value" of a word's list.
  int ValueOf(const ArgumentExpressionList& arguments) {
    const INCObjectExpression* value = nullptr;
    bool found = false;
    for (int32_t i = 0; i < arguments.GetArgumentCount(); ++i) {
      if (HostText::ViewOf(arguments.GetArgumentName(i)) == "Value") {
        value = arguments.GetArgumentExpression(i);
        found = true;
      }
    }
    return found ? NodeOf(value, 0) : NewNode({});
  }

  // The plain form of a core node and its children, children first. The nodes are alive only
  // during the report (the core reuses their memory), so nothing is kept of them.
  int NodeOf(const INCObjectExpression* expression, int depth) {
    const Halvo::Sim::HostNode* node = expression ? Halvo::Sim::AsHostNode(expression) : nullptr;
    if (!node || depth > kDeepestNode) return NewNode({});
    using Kind = Preview::Node::Kind;
    using Halvo::Sim::ExpressionKind;
    Preview::Node plain;
    switch (node->kind) {
      case ExpressionKind::kConstant: {
        const Halvo::Sim::HostValueData* value =
            node->Value() ? Halvo::Sim::AsHostValue(node->Value()) : nullptr;
        if (value && value->kind == Halvo::Sim::ValueKind::kInteger) {
          plain.kind = Kind::kInteger;
          plain.number = static_cast<double>(value->integer);
        } else if (value && value->kind == Halvo::Sim::ValueKind::kReal) {
          plain.kind = Kind::kReal;
          plain.number = value->real;
        }
        break;
      }
      case ExpressionKind::kVariable:
        plain.kind = Kind::kVariable;
        plain.name = node->name;
        break;
      case ExpressionKind::kUnary:
        plain.kind = Kind::kUnary;
        plain.op = node->op;
        plain.left = NodeOf(node->Left(), depth + 1);
        break;
      case ExpressionKind::kBinary:
        plain.kind = Kind::kBinary;
        plain.op = node->op;
        plain.left = NodeOf(node->Left(), depth + 1);
        plain.right = NodeOf(node->Right(), depth + 1);
        break;
      case ExpressionKind::kCall:
        break;
    }
    return NewNode(std::move(plain));
  }

  Preview::Evaluator* evaluator_ = nullptr;
  Preview::Block block_;
};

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

// The names of the programs' outputs in a folder: each file's name without its extension, made
// unique with "-2", "-3", ... in the order of the files. Each name keeps the next number to try,
// so that many files of one name cost O(n log n), not a walk over all the numbers taken.
class Stems {
 public:
  std::string Of(const std::string& file) {
    std::string name = file == "-" ? "stdin" : file.substr(file.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    if (used_.insert(name).second) return name;
    int64_t& n = next_.try_emplace(name, 2).first->second;
    for (;; ++n) {
      std::string stem = name + "-" + std::to_string(n);
      if (used_.insert(stem).second) {
        ++n;
        return stem;
      }
    }
  }

 private:
  std::set<std::string> used_;
  std::map<std::string, int64_t> next_;
};

}  // namespace

int RunPreviewForm(const CommandLine& options) {
  const bool single = options.output == Output::kSvg || options.output == Output::kHtml;
  // Every output is named before anything is read or written, so that one that is an input is
  // refused while nothing is lost.
  std::vector<std::vector<std::string>> outputs(options.inputs.size());
  std::vector<std::string> allOutputs;
  Stems stems;
  for (std::size_t i = 0; i < options.inputs.size() && options.output != Output::kNone; ++i) {
    if (single) {
      outputs[i] = {options.out};
    } else {
      std::string stem = options.out + "/" + stems.Of(options.inputs[i]);
      outputs[i] = {stem + ".html", stem + ".svg"};
    }
    allOutputs.insert(allOutputs.end(), outputs[i].begin(), outputs[i].end());
  }
  if (!NoOutputIsAnInput(allOutputs, options.inputs)) return 2;
  if (options.output == Output::kFolder && !MakeFolder(options.out)) return 2;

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
  {
    PreviewBlocks blocks;
    ProgramChecker checker(*machine.Parser(), machine.Host(), &blocks);
    InputLines lines(options.maxLine);
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
      const std::string& file = options.inputs[i];
      if (!lines.Open(file)) {
        status = kFault;
        continue;
      }
      Doing doing("previewing " + Quoted(file), &lines.Lines());
      Preview::Preview preview;
      preview.file = DisplayName(file);
      Preview::Evaluator evaluator(preview);
      blocks.Start(evaluator);
      Summary checked = checker.Check(preview.file, lines, blocks);
      if (lines.Failed()) status = kFault;
      if (checked.rejected > 0 && status < kFailed) status = kFailed;
      for (const std::string& fault : checked.faults) {
        Complain(Halvo::Sim::Escaped(preview.file) + ":" + fault);
        status = kFault;
      }
      if (options.json)
        Preview::WriteJsonLines(preview, stdout);
      else
        Tell(preview);
      if (outputs[i].empty()) continue;
      // A picture of part of a program does not replace the picture of the whole.
      if (lines.Failed()) {
        Complain("nothing is written for " + Quoted(file) + ": it was not read to its end");
        continue;
      }
      for (const std::string& path : outputs[i]) {
        Doing writing("writing " + Quoted(path));
        std::string bytes =
            EndsWith(path, ".svg") ? Preview::WriteSvg(preview) : Preview::WriteHtml(preview);
        if (!ReplaceFile(path, bytes)) {
          status = kFault;
        } else if (!options.json) {
          std::printf("wrote %s\n", Halvo::Sim::Escaped(path).c_str());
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
