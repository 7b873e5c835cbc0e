// Between kestrin-host's preview form and the previewing host in preview/: the adapter that hands
// what the plug-in reported for each line to the evaluator, and the preview's output for people.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <core.h>

#include "evaluate.h"
#include "checker/program.h"

namespace Halvo::Conformance {

// What the plug-in reported into program's block target, walked from the host core's objects into
// a Preview::Block, and each line's outcome, handed to the evaluator in line order. A value or node
// that the core did not make becomes an unknown node, which the evaluator flags.
class PreviewBlocks final : public BlockReports, public ProgramSink {
 public:
  // The evaluator of the program being checked; borrowed until the next Start.
  void Start(Halvo::Preview::Evaluator& evaluator);

  void Label(std::string_view label) override { block_.label = std::string(label); }
  void Delete() override { block_.blockDelete = true; }
  void Assignment(const INCObjectExpression* parameter, const INCObjectExpression* value) override;
  void Word(std::string_view name, const ArgumentExpressionList* arguments,
            bool directive) override;

  void Rejected(const std::string& file, const LineOutcome& line) override;
  bool WantsAccepted() const override { return true; }
  void Accepted(const std::string&, const LineOutcome& line) override { Run(line); }

 private:
  class NodeMaker;

  void Run(const LineOutcome& line);
  int NewNode(Halvo::Preview::Node node);
  int NewConstant(const Halvo::Sim::HostValueData* value);
  int ValueOf(const ArgumentExpressionList& arguments);
  int NodeOf(const INCObjectExpression* expression);

  Halvo::Preview::Evaluator* evaluator_ = nullptr;
  Halvo::Preview::Block block_;
  // NodeOf's walk and its stack of the nodes made, kept between calls for their room.
  Halvo::Sim::TreeWalk walk_;
  std::vector<int> made_;
};

// For people, as a program runs: each rejected line's diagnostic as program writes it, and the
// first warning of each kind as FILE:LINE: warning: MESSAGE, on standard error, in the order of
// the lines. Tell ends the program: for each kind that came more than once, its count and its
// first line, then the program's summary line on standard output. --json and the page list every
// warning.
class PreviewTeller final : public Halvo::Preview::Events {
 public:
  // The file as shown to people.
  explicit PreviewTeller(const std::string& file);
  void Moved(const Halvo::Preview::Move&) override {}
  void Warned(const Halvo::Preview::Warning& warning) override;
  void Refused(const Halvo::Preview::Rejected& rejected) override;
  void Tell(const Halvo::Preview::Preview& preview);

 private:
  struct Kind {
    std::string kind;
    int64_t firstLine = 0;
    int64_t count = 0;
  };

  std::string file_;         // escaped
  std::vector<Kind> kinds_;  // in the order of their first warning; a program has few kinds
};

}  // namespace Halvo::Conformance
