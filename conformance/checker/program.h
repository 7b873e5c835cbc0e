// `kestrin-host program`, the checker that NC programmers run: every line of a program through
// ParseBlock, in order, on one machine; a diagnostic for each rejected line and a summary of what
// the accepted ones hold.
//
// The loop is the same for every run. What lies under it is one of two hosts:
//   - untraced (the default): the target records the words itself and lends the plug-in the
//     factories of an UntracedHost; the references and the allocator's live blocks are checked
//     once, at the end of the run, by whoever made the machine;
//   - traced (--trace): each block goes through a BlockTracer, which reports every call that the
//     plug-in makes, the operation event and the audit, as the other forms do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <host_text.h>
#include <program_lines.h>
#include <velbrook.h>

#include "checker/summary.h"

namespace Halvo::Conformance {

using Halvo::Tolv::ArgumentExpressionList;
using Halvo::Tolv::BlockTarget;
using Halvo::Tolv::FactoryProvider;
using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::IProgramParser;

// The host work under the untraced loop: the one place that changes when the loop moves to
// another host model.
class UntracedHost {
 public:
  virtual ~UntracedHost() = default;
  // What the target's GetFactoryProvider lends: the factories that the plug-in builds values and
  // expression nodes with.
  virtual FactoryProvider* Provider() = 0;
  // After each block: what is wrong with the references at this point, cheaply seen. "LINE: audit
  // fault: " is prefixed to each.
  virtual std::vector<std::string> BlockDone() { return {}; }
};

// One block through the traced host.
struct TracedBlock {
  int32_t result = 0;   // ParseBlock's result; -1 when a host exception passed through it
  std::string message;  // the error slot's message, or the exception's text
  bool fault = false;   // the audit after the block found a fault
};

class BlockTracer {
 public:
  virtual ~BlockTracer() = default;
  // The host's own block target, which records every call.
  virtual BlockTarget* Target() = 0;
  // Runs ParseBlock with the text into the target and reports its calls, event and audit.
  virtual TracedBlock ParseBlock(std::string_view text, BlockTarget* target) = 0;
};

// What one line came to.
enum class LineKind { kBlock, kBlank, kComment, kRejected };

struct LineOutcome {
  int64_t number = 0;     // from 1
  std::string_view text;  // the line as handed to ParseBlock (its LF or CR LF stripped)
  LineKind kind = LineKind::kBlock;
  // Rejected lines only.
  std::string message;
  int64_t column = 0;  // 0 when the message does not say where reading stopped
  std::string note;
};

// Where the outcomes go. Rejected gets every rejected line; Accepted gets the accepted ones only
// when WantsAccepted.
class ProgramSink {
 public:
  virtual ~ProgramSink() = default;
  virtual void Rejected(const std::string& file, const LineOutcome& line) = 0;
  virtual bool WantsAccepted() const { return false; }
  virtual void Accepted(const std::string&, const LineOutcome&) {}
};

// What the plug-in reports into the block target, handed on as each report comes, for a host that
// runs the blocks (the preview). The objects are borrowed for the call; a null one is passed as
// null.
class BlockReports {
 public:
  virtual ~BlockReports() = default;
  virtual void Label(std::string_view label) = 0;
  virtual void Delete() = 0;
  virtual void Assignment(const INCObjectExpression* parameter,
                          const INCObjectExpression* value) = 0;
  // AddCommand, or AddDirective when directive.
  virtual void Word(std::string_view name, const ArgumentExpressionList* arguments,
                    bool directive) = 0;
};

class WordTarget;

class ProgramChecker {
 public:
  // Borrows the parser, the host and the reports (when given) for the checker's lifetime.
  ProgramChecker(IProgramParser& parser, UntracedHost& host, BlockReports* reports = nullptr);
  ProgramChecker(IProgramParser& parser, BlockTracer& tracer);
  ~ProgramChecker();
  ProgramChecker(const ProgramChecker&) = delete;
  ProgramChecker& operator=(const ProgramChecker&) = delete;

  // Every line of one program, in order, as the source hands them out: a file read a line at a
  // time, or a program in memory (Halvo::Sim::TextLines).
  ProgramSummary Check(const std::string& file, Halvo::Sim::ProgramLines& lines, ProgramSink& sink);

 private:
  LineOutcome RunLine(std::string_view line, ProgramSummary& summary, bool& fault);
  void SetText(std::string_view line);

  IProgramParser& parser_;
  UntracedHost* host_ = nullptr;
  BlockTracer* tracer_ = nullptr;
  std::unique_ptr<WordTarget> target_;
  Halvo::Tolv::Standin::HostText text_;
  std::string scratch_;  // the line with its NUL, for the host string's assignment
  Halvo::Tolv::Standin::HostText message_{"(host)"};
  bool messageChanged_ = false;  // the last block changed the error slot's message
};

}  // namespace Halvo::Conformance
