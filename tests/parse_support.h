// Runs one parse through ProgramParser on a fresh simulated host and returns what the host saw:
// the result, the error slot, the calls, the audit and the host-allocator blocks left behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <sim.h>

#include "allocation_failures.h"
#include "dunmere_control.h"
#include "frame/generation.h"
#include "parser/parse_context.h"
#include "parser/program_parser.h"

namespace ParseSupport {

using Halvo::Tolv::HostString;
using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::SmartPointer;

constexpr bool kEarlier = Halvo::TolvStandard::Generation::kEarlier;

inline std::string Text(const HostString& s) {
  return std::string(s.CStr(), s.Size());
}
inline HostString ToHost(std::string_view text) {
  return HostString(text.data(), static_cast<uint32_t>(text.size()));
}

struct Outcome {
  int32_t status = -1;
  int32_t errorCode = -1;
  std::string errorMessage;
  std::vector<std::string> calls;  // without the front end's three (or two) factory calls
  std::string tree;                // ParseExpression: the result slot's tree afterwards
  std::string held;                // what the plug-in holds after the parse, by kind
  std::vector<std::string> faults;
  int64_t blocksLeft = 0;   // host-allocator blocks beyond those before the parse
  int64_t allocations = 0;  // host allocations made by the parse call
  bool threw = false;       // a host operation threw std::bad_alloc through the parse
  int64_t failedAllocations = 0;
};

// Runs `parse`, with the failAllocation-th host allocation from its start failing when that is
// not 0; an exhausted host throws std::bad_alloc, which passes through the plug-in.
template <class Parse>
void RunFailing(Outcome& outcome, int64_t failAllocation, Parse parse) {
  const Halvo::Tolv::Standin::FailingRun run = Halvo::Tolv::Standin::RunWithFailures(
      Halvo::Tolv::Standin::FailingFrom(failAllocation), parse);
  outcome.threw = run.threw;
  outcome.allocations = run.allocations;
  outcome.failedAllocations = run.failed;
}

// "ValueFactory 1, ExpressionFactory 1": the audit's held objects by kind and count.
inline std::string HeldKinds(const Halvo::Sim::Audit& audit) {
  std::string held;
  for (const auto& h : audit.held) {
    if (!held.empty()) held += ", ";
    held += h.kind + " " + std::to_string(h.count);
  }
  return held;
}

constexpr char kFactoriesHeld[] = "ValueFactory 1, ExpressionFactory 1";
constexpr char kFactoriesAndResultHeld[] =
    "ValueFactory 1, ExpressionFactory 1, INCObjectExpression 1";

// The message that a parse error quotes `read` with.
inline std::string ParseErrorAfter(std::string_view read) {
  return "Parse error after reading '" + std::string(read) + "'.";
}

// Finishes an outcome: the calls and the audit, then the parse context's references released
// (as at unload), so that only what the parse left behind counts as blocks left.
inline void Finish(Outcome& outcome, Halvo::Sim::Host& host, std::size_t frontEndCalls,
                   int64_t blocksBefore) {
  const std::vector<std::string> calls = host.CallTexts();
  outcome.calls.assign(
      calls.begin() + static_cast<std::ptrdiff_t>(std::min(frontEndCalls, calls.size())),
      calls.end());
  const Halvo::Sim::Audit audit = host.TakeAudit();
  outcome.held = HeldKinds(audit);
  outcome.faults = audit.faults;
  Halvo::TolvStandard::ReleaseParseContext();
  host.TakeAudit();
  outcome.blocksLeft = Halvo::Tolv::Standin::LiveBlocks() - blocksBefore;
}

// The scanner buffers are made once and kept for the process; a first parse of each kind, and one
// that fills the stacks (unless `stacks` is false), make them before anything is measured.
inline void WarmUp(bool stacks = true) {
  static bool warm = false;
  if (warm) return;
  warm = true;
  std::vector<std::string> texts = {"G1"};
  if (stacks) texts.push_back("X=" + std::string(9992, '(') + "1" + std::string(9992, ')'));
  for (const std::string& text : texts) {
    Halvo::Sim::Host host;
    Halvo::TolvStandard::ProgramParser parser;
    int32_t errorCode = -1;
    HostString errorMessage;
    EXPECT_EQ(parser.ParseBlock(ToHost(text), host.Target(), errorCode, errorMessage), 0);
    SmartPointer<INCObjectExpression> result;
    EXPECT_EQ(parser.ParseExpression(ToHost("1"), host.Provider(), result, errorCode, errorMessage),
              0);
    result = nullptr;
    Halvo::TolvStandard::ReleaseParseContext();
  }
}

inline Outcome RunBlock(std::string_view text, int64_t failAllocation = 0) {
  WarmUp();
  Halvo::Sim::Host host;
  Halvo::TolvStandard::ProgramParser parser;
  Outcome outcome;
  const int64_t blocksBefore = Halvo::Tolv::Standin::LiveBlocks();
  {
    int32_t errorCode = -1;
    HostString errorMessage("(host)");
    const HostString hostText = ToHost(text);
    RunFailing(outcome, failAllocation, [&] {
      outcome.status = parser.ParseBlock(hostText, host.Target(), errorCode, errorMessage);
    });
    outcome.errorCode = errorCode;
    outcome.errorMessage = Text(errorMessage);
  }
  Finish(outcome, host, 3, blocksBefore);
  return outcome;
}

inline Outcome RunExpression(std::string_view text, int64_t failAllocation = 0) {
  WarmUp();
  Halvo::Sim::Host host;
  Halvo::TolvStandard::ProgramParser parser;
  Outcome outcome;
  SmartPointer<INCObjectExpression> result = host.MakeMarkerNode();
  const int64_t blocksBefore = Halvo::Tolv::Standin::LiveBlocks();
  {
    int32_t errorCode = -1;
    HostString errorMessage("(host)");
    const HostString hostText = ToHost(text);
    RunFailing(outcome, failAllocation, [&] {
      outcome.status =
          parser.ParseExpression(hostText, host.Provider(), result, errorCode, errorMessage);
    });
    outcome.errorCode = errorCode;
    outcome.errorMessage = Text(errorMessage);
    outcome.tree = host.Tree(result.get());
  }
  result = nullptr;
  Finish(outcome, host, 2, blocksBefore);
  return outcome;
}

// The checks that hold after every parse: the plug-in holds the two factories (and after an
// expression parse at most the result), nothing is faulty, and nothing was left allocated.
inline void ExpectClean(const Outcome& outcome, const char* held, std::string_view text) {
  EXPECT_EQ(outcome.held, held) << "text: " << text;
  EXPECT_TRUE(outcome.faults.empty()) << "text: " << text << ", fault: " << outcome.faults[0];
  EXPECT_EQ(outcome.blocksLeft, 0) << "text: " << text;
}

}  // namespace ParseSupport
