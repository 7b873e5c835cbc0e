// Every host-facing operation with its host allocations failed one at a time: the first, then the
// second, and so on until the operation no longer reaches the failure. A run returns what the
// contract gives for the allocation that failed (a status of 4 or a null object from the exports
// and CreateState, a parse error from the parser, otherwise what the clean run returns) or lets
// the host's std::bad_alloc pass; in either case it has made only the host calls of the clean run
// up to the failure, leaves no reference-count fault, holds nothing but what the contract lets
// the plug-in keep, and gives every host block back. The scanner buffers and the parse stacks are
// made by a warm-up parse first: they are kept for the process, and a scanner buffer that cannot
// be had ends the process (the scanner's death tests cover that).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "commands/command_mapper.h"
#include "controller/controller_state.h"
#include "controller/method_mapper.h"
#include "allocation_failures.h"
#include "dunmere_control.h"
#include "exports/exports.h"
#include "tests/parse_support.h"
#include "tests/plugin_harness.h"

namespace kestrin_test {
namespace {

using Halvo::Sim::ChannelConfig;
using Halvo::Tolv::ICommandMapper;
using Halvo::Tolv::IControllerState;
using Halvo::Tolv::IMethodMapper;
using Halvo::Tolv::INCObject;
using Halvo::Tolv::IProgramParser;
using Halvo::Tolv::SmartPointer;
using Halvo::Tolv::Standin::LiveBlocks;
using Halvo::TolvStandard::CommandMapper;
using Halvo::TolvStandard::ControllerState;
using Halvo::TolvStandard::MethodMapper;

// The runs of the whole program, printed at its end.
int64_t sweepRuns = 0;

class SweepTotal : public testing::Environment {
 public:
  void TearDown() override {
    std::printf("allocation-failure sweep: %lld runs\n", static_cast<long long>(sweepRuns));
  }
};
[[maybe_unused]] const testing::Environment* const kSweepTotal =
    testing::AddGlobalTestEnvironment(new SweepTotal);

// What one run of an operation gave.
struct SweepRun {
  bool threw = false;  // the host's std::bad_alloc passed through the plug-in
  int64_t failed = 0;  // allocations that the schedule made fail
  int32_t status = -1;
  int32_t errorCode = -1;
  std::string message;  // the error slot's text, or what else the operation gives back
  std::vector<std::string> calls;
  std::string held;  // the audit after the operation
  std::vector<std::string> faults;
  int64_t blocksLeft = 0;  // host blocks beyond those before the run
};

// The call with the failing-th host allocation from its start made to fail (0: none).
template <class Call>
void Attempt(SweepRun& run, int64_t failing, Call call) {
  const Halvo::Tolv::Standin::FailingRun attempt =
      Halvo::Tolv::Standin::RunWithFailures(Halvo::Tolv::Standin::FailingFrom(failing), call);
  run.threw = attempt.threw;
  run.failed = attempt.failed;
}

void TakeAudit(SweepRun& run, Host& host) {
  const Halvo::Sim::Audit audit = host.TakeAudit();
  run.held = ParseSupport::HeldKinds(audit);
  run.faults = audit.faults;
}

// The calls of a failed run are those of the clean run up to the failure; the last may be the
// host operation whose allocation failed, traced without its result.
void ExpectCallsOfCleanRun(const SweepRun& failed, const SweepRun& clean) {
  ASSERT_LE(failed.calls.size(), clean.calls.size());
  for (std::size_t i = 0; i < failed.calls.size(); ++i) {
    const std::string& call = failed.calls[i];
    if (failed.threw && i + 1 == failed.calls.size()) {
      EXPECT_EQ(clean.calls[i].compare(0, call.size(), call), 0) << call;
    } else {
      EXPECT_EQ(call, clean.calls[i]);
    }
  }
}

// The failures reported so far in the running test.
int Reports() {
  return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

using RunOperation = std::function<SweepRun(int64_t failing)>;
// Checks a run that failed an allocation and returned.
using CheckRun = std::function<void(const SweepRun& failed, const SweepRun& clean)>;

// The sweep of one operation; returns its number of runs, each with one allocation scheduled to
// fail, the last one being the first that no longer reaches it.
int64_t Sweep(const std::string& what, const RunOperation& run, const CheckRun& check,
              const std::vector<std::string>& held) {
  SCOPED_TRACE(what);
  const int reportsBefore = Reports();
  const SweepRun clean = run(0);
  EXPECT_FALSE(clean.threw);
  EXPECT_TRUE(clean.faults.empty()) << clean.faults[0];
  EXPECT_TRUE(std::find(held.begin(), held.end(), clean.held) != held.end()) << clean.held;
  EXPECT_EQ(clean.blocksLeft, 0);
  int64_t runs = 0;
  for (int64_t k = 1;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    const SweepRun failed = run(k);
    ++runs;
    EXPECT_TRUE(failed.faults.empty()) << failed.faults[0];
    EXPECT_TRUE(std::find(held.begin(), held.end(), failed.held) != held.end()) << failed.held;
    EXPECT_EQ(failed.blocksLeft, 0);
    if (failed.failed == 0) {
      // The operation makes fewer allocations: this run is the clean one.
      EXPECT_FALSE(failed.threw);
      EXPECT_EQ(failed.status, clean.status);
      EXPECT_EQ(failed.message, clean.message);
      EXPECT_EQ(failed.calls, clean.calls);
      break;
    }
    ExpectCallsOfCleanRun(failed, clean);
    if (!failed.threw) check(failed, clean);
    // One failing allocation is enough to show a fault.
    if (Reports() > reportsBefore || k == 1000) break;
  }
  sweepRuns += runs;
  return runs;
}

// A run that failed an allocation and returned gives what the clean run gave.
void ExpectTheCleanOutcome(const SweepRun& failed, const SweepRun& clean) {
  EXPECT_EQ(failed.status, clean.status);
  EXPECT_EQ(failed.errorCode, clean.errorCode);
  EXPECT_EQ(failed.message, clean.message);
  EXPECT_EQ(failed.calls, clean.calls);
}

// A name that a host string cannot hold without storage of its own.
const std::string kLong = "a name longer than any host string holds inline";

TEST(AllocationSweep, Exports) {
  int64_t runs = 0;
  runs += Sweep(
      "CreateMachineObjects",
      [](int64_t failing) {
        SweepRun run;
        const int64_t before = LiveBlocks();
        IProgramParser* parser = nullptr;
        ICommandMapper* commands = nullptr;
        IMethodMapper* methods = nullptr;
        Attempt(run, failing,
                [&] { run.status = CreateMachineObjects(&parser, &commands, &methods); });
        // Which objects were stored, as p, c and m.
        run.message =
            std::string(parser ? "p" : "-") + (commands ? "c" : "-") + (methods ? "m" : "-");
        delete parser;
        delete commands;
        delete methods;
        run.blocksLeft = LiveBlocks() - before;
        return run;
      },
      [](const SweepRun& failed, const SweepRun&) {
        EXPECT_EQ(failed.status, failed.message == "pcm" ? 0 : 4) << failed.message;
      },
      {""});
  runs += Sweep(
      "CreateChannelObjects",
      [](int64_t failing) {
        SweepRun run;
        const int64_t before = LiveBlocks();
        IControllerState* state = nullptr;
        Attempt(run, failing, [&] { run.status = CreateChannelObjects(&state); });
        run.message = state ? "state" : "null";
        delete state;
        run.blocksLeft = LiveBlocks() - before;
        return run;
      },
      [](const SweepRun& failed, const SweepRun&) {
        EXPECT_EQ(failed.status, 4);
        EXPECT_EQ(failed.message, "null");
      },
      {""});
  RecordProperty("allocation_failure_runs", static_cast<int>(runs));
}

TEST(AllocationSweep, ControllerState) {
  const int64_t runs = Sweep(
      "CreateState",
      [](int64_t failing) {
        SweepRun run;
        const int64_t before = LiveBlocks();
        {
          ControllerState state;
          state.lastJointName = kLong.c_str();
          IControllerState* made = nullptr;
          Attempt(run, failing, [&] { made = state.CreateState(); });
          run.message = made
                            ? "\"" + Text(static_cast<ControllerState*>(made)->lastJointName) + "\""
                            : "null";
          delete made;
        }
        run.blocksLeft = LiveBlocks() - before;
        return run;
      },
      [](const SweepRun& failed, const SweepRun&) { EXPECT_EQ(failed.message, "null"); }, {""});
  RecordProperty("allocation_failure_runs", static_cast<int>(runs));
}

// One command on a fresh machine: the channel, the channel's state before the call, the call.
struct CommandCase {
  const char* what;
  void (*configure)(ChannelConfig&);  // null: the default channel
  std::string lastJointName;
  std::string command;
  std::vector<ArgValue> arguments;
};

SweepRun RunCommandFailing(const CommandCase& c, int64_t failing) {
  SweepRun run;
  const int64_t before = LiveBlocks();
  {
    Host host;
    ChannelConfig config;
    if (c.configure) c.configure(config);
    auto* channel = host.AddChannel(config);
    ControllerState state;
    state.lastJointName = c.lastJointName.c_str();
    host.SetControllerState(0, &state);
    CommandMapper mapper;
    {
      auto table = host.MakeArgumentTable(c.arguments);
      const HostString name(c.command.c_str());
      HostString message("(host)");
      host.ClearCalls();
      Attempt(run, failing, [&] {
        run.status = mapper.ExecuteCommand(name, table, channel, run.errorCode, message);
      });
      // The state that the command leaves for the next one belongs to what it gave back.
      run.message = Text(message) + " | lastJointName " + Text(state.lastJointName);
    }
    run.calls = WithoutIds(host.CallTexts());
    TakeAudit(run, host);
  }
  run.blocksLeft = LiveBlocks() - before;
  return run;
}

TEST(AllocationSweep, Commands) {
  const auto axes = [](ChannelConfig& c) { c.axes.push_back({kLong, 3}); };
  const auto noState = [](ChannelConfig& c) { c.controllerState = false; };
  const auto toolAxisObject = [](ChannelConfig& c) {
    c.toolAxisZ = 1;
    c.checkToolAxisObject = 1;
  };
  const auto variables = [](ChannelConfig& c) {
    c.transformations = {kLong};
    c.variables = {{"#101", ArgValue::Real(1.5)},
                   {"#103", ArgValue::Integer(3)},
                   {"#104", ArgValue::String("text")},
                   {"#110", ArgValue::Real(-2.0)}};
  };
  const auto noTable = [](ChannelConfig& c) {
    c.transformations = {kLong};
    c.variableTable = false;
  };
  const auto tool = [](ChannelConfig& c) {
    c.axes.push_back({"W", 5});
    c.transformations = {kLong};
    c.toolLength = 12.5;
  };
  const auto toolAxisZ = [](ChannelConfig& c) {
    c.transformations = {kLong};
    c.toolLength = 4.0;
    c.toolAxisZ = 1;
  };
  const auto noTool = [](ChannelConfig& c) { c.transformations = {kLong}; };
  const auto toolNoState = [](ChannelConfig& c) {
    c.toolLength = 1.0;
    c.controllerState = false;
  };
  const CommandCase cases[] = {
      {"an axis set and remembered",
       axes,
       "",
       "SetJointValue",
       {ArgValue::String(kLong), ArgValue::Real(10.5)}},
      {"an axis that the channel rejects",
       nullptr,
       "X",
       "SetJointValue",
       {ArgValue::String(kLong), ArgValue::Real(1.0)}},
      {"no controller state",
       noState,
       "",
       "SetJointValue",
       {ArgValue::String("X"), ArgValue::Real(1.0)}},
      {"one argument only", nullptr, "", "SetJointValue", {ArgValue::String("X")}},
      {"the axis as a number", nullptr, "", "SetJointValue", {ArgValue::Real(1.0)}},
      {"a tool axis object that the earlier host refuses",
       toolAxisObject,
       "",
       "SetJointValue",
       {ArgValue::String("Z"), ArgValue::Real(1.0)}},
      {"ten components loaded",
       variables,
       "",
       "SetOriginDisplacement",
       {ArgValue::String(kLong), ArgValue::Integer(100)}},
      {"no variable table",
       noTable,
       "",
       "SetOriginDisplacement",
       {ArgValue::String(kLong), ArgValue::Integer(100)}},
      {"a real base",
       nullptr,
       "",
       "SetOriginDisplacement",
       {ArgValue::String("T1"), ArgValue::Real(1.5)}},
      {"a transformation suspended",
       noTool,
       "",
       "SuspendOriginDisplacement",
       {ArgValue::String(kLong)}},
      {"no transformation to suspend",
       nullptr,
       "",
       "SuspendOriginDisplacement",
       {ArgValue::String(kLong)}},
      {"the tool length along the last joint",
       tool,
       "W",
       "ActivateToolCorrection",
       {ArgValue::String(kLong)}},
      {"the tool length along Z",
       toolAxisZ,
       kLong,
       "ActivateToolCorrection",
       {ArgValue::String(kLong)}},
      {"a tool without a length", noTool, "", "ActivateToolCorrection", {ArgValue::String(kLong)}},
      {"no such transformation", tool, "", "ActivateToolCorrection", {ArgValue::String(kLong)}},
      {"no controller state for the tool axis",
       toolNoState,
       "",
       "ActivateToolCorrection",
       {ArgValue::String("T1")}},
      {"an unknown command", nullptr, "", kLong, {ArgValue::String("X")}},
  };
  int64_t runs = 0;
  for (const CommandCase& c : cases) {
    runs += Sweep(c.command + ": " + c.what,
                  [&c](int64_t failing) { return RunCommandFailing(c, failing); },
                  ExpectTheCleanOutcome, {""});
  }
  RecordProperty("allocation_failure_runs", static_cast<int>(runs));
}

// ResetControllerState or an unknown method, with arguments and a result slot that holds an
// object.
SweepRun RunMethodFailing(const std::string& name, int64_t failing) {
  SweepRun run;
  const int64_t before = LiveBlocks();
  {
    Host host;
    MethodMapper mapper;
    {
      SmartPointer<INCObject> arguments = host.MakeObject(ArgValue::String(kLong));
      SmartPointer<INCObject> slot = host.MakeObject(ArgValue::Real(1.0));
      const HostString hostName(name.c_str());
      HostString message("(host)");
      host.ClearCalls();
      Attempt(run, failing, [&] {
        run.status = mapper.ExecuteMethod(hostName, arguments, host.Environment(), &slot,
                                          run.errorCode, message);
      });
      run.message = Text(message) + (slot ? " | slot kept" : " | slot emptied");
    }
    run.calls = WithoutIds(host.CallTexts());
    TakeAudit(run, host);
  }
  run.blocksLeft = LiveBlocks() - before;
  return run;
}

TEST(AllocationSweep, Method) {
  int64_t runs = 0;
  for (const std::string& name : {std::string("ResetControllerState"), kLong}) {
    runs += Sweep("ExecuteMethod " + name,
                  [&name](int64_t failing) { return RunMethodFailing(name, failing); },
                  ExpectTheCleanOutcome, {""});
  }
  RecordProperty("allocation_failure_runs", static_cast<int>(runs));
}

SweepRun FromOutcome(const ParseSupport::Outcome& outcome) {
  SweepRun run;
  run.threw = outcome.threw;
  run.failed = outcome.failedAllocations;
  run.status = outcome.status;
  run.errorCode = outcome.errorCode;
  run.message = outcome.errorMessage;
  run.calls = outcome.calls;
  run.held = outcome.held;
  run.faults = outcome.faults;
  run.blocksLeft = outcome.blocksLeft;
  return run;
}

// A parse that failed an allocation and returned failed with the parse-error message, having
// left the result slot as the host filled it; a clean parse of the same text after it gives
// exactly what the first clean parse gave.
template <class Parse>
int64_t SweepParse(const std::string& what, Parse parse, const std::vector<std::string>& held) {
  const ParseSupport::Outcome reference = parse(0);
  return Sweep(
      what,
      [&](int64_t failing) {
        const ParseSupport::Outcome outcome = parse(failing);
        if (failing > 0 && outcome.failedAllocations > 0) {
          EXPECT_EQ(outcome.tree, reference.tree.empty() ? "" : "Var(\"(host)\")");
          const ParseSupport::Outcome again = parse(0);
          EXPECT_EQ(again.status, reference.status);
          EXPECT_EQ(again.errorMessage, reference.errorMessage);
          EXPECT_EQ(again.calls, reference.calls);
          EXPECT_EQ(again.tree, reference.tree);
        }
        return FromOutcome(outcome);
      },
      [](const SweepRun& failed, const SweepRun&) {
        EXPECT_EQ(failed.status, 2);
        EXPECT_EQ(failed.errorCode, 0);
        EXPECT_EQ(failed.message.rfind("Parse error after reading '", 0), 0u) << failed.message;
      },
      held);
}

TEST(AllocationSweep, ParseBlock) {
  // Every kind of word; a block that each generation takes differently; a rejected block whose
  // message needs storage of its own.
  const char* const texts[] = {
      "N10 G1 L-3 P=R1 F.5 S=-(R12/4) I1 X2.5 M30",
      "##LANGUAGE AC ;directive",
      "G1\n",
      "X1 Y2 Z3 A4 B5 C6 U7 V8 W9 Q",
  };
  int64_t runs = 0;
  for (const char* text : texts) {
    runs +=
        SweepParse(text, [text](int64_t failing) { return ParseSupport::RunBlock(text, failing); },
                   {ParseSupport::kFactoriesHeld});
  }
  RecordProperty("allocation_failure_runs", static_cast<int>(runs));
}

TEST(AllocationSweep, ParseExpression) {
  // A whole expression; one rejected after its leading expression was stored; one unfinished.
  const char* const texts[] = {"R1*(2.5-R2)/-R3", "R1 2", "R1 + 2 * (3"};
  int64_t runs = 0;
  for (const char* text : texts) {
    runs += SweepParse(
        text, [text](int64_t failing) { return ParseSupport::RunExpression(text, failing); },
        {ParseSupport::kFactoriesHeld, ParseSupport::kFactoriesAndResultHeld});
  }
  RecordProperty("allocation_failure_runs", static_cast<int>(runs));
}

}  // namespace
}  // namespace kestrin_test
