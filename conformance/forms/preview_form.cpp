// The preview form: program's loop on program's untraced machine, with the adapter PreviewBlocks
// (preview_blocks.h) between it and the previewing host. Everything else here is the reading of
// the inputs and the writing of the outputs; the command line is command_line.h's.
#include "forms/preview_form.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <core.h>
#include <host_text.h>

#include "checker/diagnostics.h"
#include "evaluate.h"
#include "io/inputs.h"
#include "scenario/machine.h"
#include "io/outputs.h"
#include "page.h"
#include "io/plugin.h"
#include "checker/preview_blocks.h"
#include "checker/program.h"
#include "stock.h"
#include "checker/untraced_host.h"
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
  // The untraced machine of program, its core made with walkable trees so that the trees can be
  // read back, checked at the end of the run. Nothing of the core's is made yet: its objects come
  // from free lists from here on, as program's do, and the audit counts them.
  Halvo::Sim::SetObjectMemory(Halvo::Sim::ObjectMemory::kFreeLists);
  UntracedMachine machine(plugin, Halvo::Sim::HostCore::Options::Walkable());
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
      Preview::JsonLines json(stdout);
      PreviewTeller teller(preview.file);
      // The page's moves and source and the simulated stock, only for a page to be written.
      bool page = false;
      for (const std::string& path : outputs[i]) page = page || !EndsWith(path, ".svg");
      std::unique_ptr<Preview::PageRecorder> recorder;
      std::unique_ptr<Preview::StockBuilder> stock;
      Preview::Tool tool{options.toolDiameter, options.ballTool};
      Preview::FanOut events;
      events.Add(options.json ? static_cast<Preview::Events*>(&json) : &teller);
      if (page) {
        recorder = std::make_unique<Preview::PageRecorder>();
        stock = std::make_unique<Preview::StockBuilder>(tool);
        events.Add(recorder.get());
        events.Add(stock.get());
      }
      Preview::Evaluator evaluator(preview, &events, options.flat);
      if (outputs[i].empty()) evaluator.LeavePictureOut();
      blocks.Start(evaluator);
      ProgramSummary checked = checker.Check(preview.file, lines, blocks);
      if (lines.Failed()) status = kFault;
      if (checked.rejected > 0 && status < kFailed) status = kFailed;
      for (const std::string& fault : checked.faults) {
        Complain(Halvo::Sim::Escaped(preview.file) + ":" + fault);
        status = kFault;
      }
      if (options.json)
        json.WriteSummary(preview);
      else
        teller.Tell(preview);
      if (outputs[i].empty()) continue;
      // A picture of part of a program does not replace the picture of the whole.
      if (lines.Failed()) {
        Complain("nothing is written for " + Quoted(file) + ": it was not read to its end");
        continue;
      }
      Preview::Stock cut;
      if (stock) cut = stock->Finish(preview.summary);
      for (const std::string& path : outputs[i]) {
        Doing writing("writing " + Quoted(path));
        std::string bytes = EndsWith(path, ".svg")
                                ? Preview::WriteSvg(preview)
                                : Preview::WriteHtml(preview, {recorder.get(), &cut, tool});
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
