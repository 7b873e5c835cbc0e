// The four commands, the argument access and the command registry, against the simulated host:
// each row is a channel, a call and the exact host calls, status and error slot it must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/command_mapper.h"
#include "controller/method_mapper.h"
#include "controller/controller_state.h"
#include "dunmere_control.h"
#include "frame/host_memory.h"
#include "tests/plugin_harness.h"

namespace kestrin_test {
namespace {

using Halvo::Sim::ChannelConfig;
using Halvo::Tolv::Standin::LiveBlocks;
using Halvo::TolvStandard::CommandMapper;
using Halvo::TolvStandard::ControllerState;
using Halvo::TolvStandard::GetValueArgument;

// Runs commands on a simulated host and compares status, error slot, last joint and the full call
// trace. Most tests hand a table to RunCases, which sets up a new host, channel, state and mapper
// for each row and skips rows meant for the other generation. The remaining tests call
// GetValueArgument directly, carry state from one command to the next, or work on the host
// allocator: they watch the order in which a registry's blocks are freed and make its allocations
// fail one by one.
const char* const kArgument0 = "ArgumentTable.GetArgument(0) = true -> o";
const char* const kArgument1 = "ArgumentTable.GetArgument(1) = true -> o";
// False means that the index lies beyond the arguments. A null slot is traced differently: the
// call gives true, but without an object after the arrow.
const char* const kNoArgument0 = "ArgumentTable.GetArgument(0) = false";
const char* const kNoArgument1 = "ArgumentTable.GetArgument(1) = false";
// In the traces a value getter gives 0 and the value when the type fits, and 1 without a value
// when it does not.
const char* const kNotAString = "INCValue[o].GetString() = 1";

// Also the message for a null slot and for an argument object that is no value, not just for a
// missing argument.
const char* const kWrongCount = "Wrong argument count in command.";
const char* const kWrongType = "An argument has the wrong type.";
// Has two roles: both generations give it when the controller state or the variable table is
// missing, and the earlier one gives it in place of the message of any status 2.
const char* const kInternal = "Internal error.";

// Says in which generation a row runs. Rows for a single generation cover the tool axis check,
// which the earlier channel makes and the later one does not.
enum class Only { kBoth, kLater, kEarlier };

// One call of a command on a fresh machine. message null: the error slot stays as the host
// filled it. In the earlier generation every status 2 reaches the host as "Internal error.".
struct CommandCase {
  const char* what;
  Only only;
  void (*configure)(ChannelConfig&);  // null: the default channel
  const char* lastJointName;          // the channel's state before the call
  std::string command;
  std::vector<ArgValue> arguments;
  // In these tables 0 is success and 2 a command that failed. Status 3, an unknown command, has
  // its own test further down.
  int32_t status;
  const char* message;
  // Lines that start with "earlier: " are expected in the earlier generation alone;
  // ForThisGeneration turns the list into what the running generation must give.
  std::vector<std::string> calls;            // the whole trace, ids written as o
  const char* lastJointNameAfter = nullptr;  // null: as before
};

// Runs each row on its own machine, so that neither the last joint nor a suspended transformation
// leaks from one row into the next.
void RunCases(const std::vector<CommandCase>& cases) {
  for (const CommandCase& c : cases) {
    // The earlier generation skips kLater rows and the later one skips kEarlier rows; kBoth equals
    // neither, so it runs in both.
    if (c.only == (kEarlier ? Only::kLater : Only::kEarlier)) continue;
    SCOPED_TRACE(c.what);
    Host host;
    ChannelConfig config;
    if (c.configure) c.configure(config);
    auto* channel = host.AddChannel(config);
    ControllerState state;
    state.lastJointName = c.lastJointName;
    // The state is registered even when the row sets controllerState to false. The command then
    // gets null from the channel, and the last check shows that this object was not written.
    host.SetControllerState(0, &state);
    CommandMapper mapper;

    Outcome outcome = RunCommand(host, mapper, channel, c.command, c.arguments);

    EXPECT_EQ(outcome.status, c.status);
    // Must come first: in the earlier generation status 2 replaces the row's own message, and it
    // fills the slot even where the row has a null message. Suspending the missing T9 leaves the
    // slot alone in the later generation but gives "Internal error." in the earlier one.
    if (c.status == 2 && kEarlier) {
      EXPECT_EQ(outcome.errorCode, 0);
      EXPECT_EQ(outcome.errorMessage, kInternal);
    } else if (c.message) {
      EXPECT_EQ(outcome.errorCode, 0);
      EXPECT_EQ(outcome.errorMessage, c.message);
    } else {
      // The code -1 and the text "(host)" are what the slot held before the call, so finding them
      // again shows that the command wrote neither.
      EXPECT_EQ(outcome.errorCode, -1);
      EXPECT_EQ(outcome.errorMessage, "(host)");
    }
    EXPECT_EQ(outcome.calls, ForThisGeneration(c.calls));
    // Without a name of its own, a row demands the old one. A failing SetJointValue must therefore
    // leave the last joint as it was.
    EXPECT_EQ(Text(state.lastJointName),
              c.lastJointNameAfter ? c.lastJointNameAfter : c.lastJointName);
  }
}

TEST(GetValueArgument, FetchesOneValueOrReportsAWrongCount) {
  struct Case {
    const char* what;
    std::vector<ArgValue> arguments;
    int32_t index;
    // Whether a value comes back. If not, the error slot must hold code 0 and the wrong-count
    // message.
    bool value;
  };
  const Case cases[] = {
      {"a string", {ArgValue::String("X")}, 0, true},
      {"a number at index 1", {ArgValue::String("X"), ArgValue::Real(1.5)}, 1, true},
      {"no argument", {}, 0, false},
      {"beyond the last", {ArgValue::String("X")}, 1, false},
      {"a null slot", {ArgValue::Null()}, 0, false},
      {"an object that is no value", {ArgValue::Object("table")}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    // Start values that GetValueArgument does not report itself, so that an untouched slot can be
    // told from a written one.
    int32_t errorCode = -1;
    HostString errorMessage("(host)");
    {
      // Table and value live in this inner block, so their references are gone before the audit
      // below demands that nothing is held.
      auto table = host.MakeArgumentTable(c.arguments);
      const int32_t count = table->refCount;
      auto value = GetValueArgument(table, c.index, "SetJointValue", errorCode, errorMessage);
      EXPECT_EQ(value.get() != nullptr, c.value);
      // Compared while the value is still held: fetching an argument must leave the table's
      // reference count as it found it, whether or not a value was found.
      EXPECT_EQ(table->refCount, count);
    }
    EXPECT_EQ(errorCode, c.value ? -1 : 0);
    EXPECT_EQ(Text(errorMessage), c.value ? "(host)" : kWrongCount);
    EXPECT_TRUE(host.TakeAudit().HoldsNothing());
  }
}

TEST(SetJointValue, SetsTheAxisAndRemembersIt) {
  // The trace fixes the order as well as the calls: argument 0 is fetched and read before argument
  // 1 is fetched, and the controller state is asked for after the axis was set. The rows that fail
  // below stop at the matching point of this list.
  const std::vector<std::string> setX = {
      kArgument0,
      "INCValue[o].GetString() = 0 -> \"X\"",
      kArgument1,
      "INCValue[o].GetNumber() = 0 -> 10.5",
      "earlier: NCChannel.IsToolAxisZ() = 0",
      "NCChannel.SetAxisValue(\"X\", 10.5, 2) = 0",
      "NCChannel.GetControllerState() = \"ControllerState\"",
  };
  // Read the failing rows by where their trace ends. A text as the value stops at GetNumber, so no
  // axis is moved. A missing controller state is noticed after SetAxisValue, so the status is 2
  // although the axis has its new value, and the last joint stays Y.
  RunCases({
      {"axis X, value 10.5",
       Only::kBoth,
       nullptr,
       "Y",
       "SetJointValue",
       {ArgValue::String("X"), ArgValue::Real(10.5)},
       0,
       nullptr,
       setX,
       "X"},
      {"a third argument is ignored",
       Only::kBoth,
       nullptr,
       "Y",
       "SetJointValue",
       {ArgValue::String("X"), ArgValue::Real(10.5), ArgValue::String("extra")},
       0,
       nullptr,
       setX,
       "X"},
      {"an integer value is a number",
       Only::kBoth,
       nullptr,
       "",
       "SetJointValue",
       {ArgValue::String("Z"), ArgValue::Integer(3)},
       0,
       nullptr,
       {kArgument0, "INCValue[o].GetString() = 0 -> \"Z\"", kArgument1,
        "INCValue[o].GetNumber() = 0 -> 3.0", "earlier: NCChannel.IsToolAxisZ() = 0",
        "NCChannel.SetAxisValue(\"Z\", 3.0, 2) = 0",
        "NCChannel.GetControllerState() = \"ControllerState\""},
       "Z"},
      {"an axis that the channel rejects",
       Only::kBoth,
       nullptr,
       "Y",
       "SetJointValue",
       {ArgValue::String("Q"), ArgValue::Real(1.0)},
       2,
       "There is no registered axis with the name 'Q'.",
       {kArgument0, "INCValue[o].GetString() = 0 -> \"Q\"", kArgument1,
        "INCValue[o].GetNumber() = 0 -> 1.0", "earlier: NCChannel.IsToolAxisZ() = 0",
        "NCChannel.SetAxisValue(\"Q\", 1.0, 2) = 1"}},
      {"no controller state: the axis stays set",
       Only::kBoth,
       [](ChannelConfig& c) { c.controllerState = false; },
       "Y",
       "SetJointValue",
       {ArgValue::String("X"), ArgValue::Real(10.5)},
       2,
       kInternal,
       {kArgument0, "INCValue[o].GetString() = 0 -> \"X\"", kArgument1,
        "INCValue[o].GetNumber() = 0 -> 10.5", "earlier: NCChannel.IsToolAxisZ() = 0",
        "NCChannel.SetAxisValue(\"X\", 10.5, 2) = 0", "NCChannel.GetControllerState() = null"}},
      {"the value as a text",
       Only::kBoth,
       nullptr,
       "Y",
       "SetJointValue",
       {ArgValue::String("X"), ArgValue::String("10.5")},
       2,
       kWrongType,
       {kArgument0, "INCValue[o].GetString() = 0 -> \"X\"", kArgument1,
        "INCValue[o].GetNumber() = 1"}},
      {"the axis as a number is read before argument 1 is fetched",
       Only::kBoth,
       nullptr,
       "Y",
       "SetJointValue",
       {ArgValue::Real(1.0)},
       2,
       kWrongType,
       {kArgument0, kNotAString}},
      {"only one argument",
       Only::kBoth,
       nullptr,
       "Y",
       "SetJointValue",
       {ArgValue::String("X")},
       2,
       kWrongCount,
       {kArgument0, "INCValue[o].GetString() = 0 -> \"X\"", kNoArgument1}},
      {"no arguments",
       Only::kBoth,
       nullptr,
       "Y",
       "SetJointValue",
       {},
       2,
       kWrongCount,
       {kNoArgument0}},
      {"argument 0 is no value",
       Only::kBoth,
       nullptr,
       "Y",
       "SetJointValue",
       {ArgValue::Object("list"), ArgValue::Real(1.0)},
       2,
       kWrongCount,
       {kArgument0}},
      {"argument 1 is a null slot",
       Only::kBoth,
       nullptr,
       "Y",
       "SetJointValue",
       {ArgValue::String("X"), ArgValue::Null()},
       2,
       kWrongCount,
       {kArgument0, "INCValue[o].GetString() = 0 -> \"X\"", "ArgumentTable.GetArgument(1) = true"}},
      // The earlier channel checks its tool axis object when the tool axis is Z.
      {"tool axis Z, object refused",
       Only::kEarlier,
       [](ChannelConfig& c) {
         // The check gives 1 for object 7, so the trace ends there: SetAxisValue is not reached
         // and the last joint stays Y.
         c.toolAxisZ = 1;
         c.toolAxisObject = 7;
         c.checkToolAxisObject = 1;
       },
       "Y",
       "SetJointValue",
       {ArgValue::String("X"), ArgValue::Real(10.5)},
       2,
       kInternal,
       {kArgument0, "INCValue[o].GetString() = 0 -> \"X\"", kArgument1,
        "INCValue[o].GetNumber() = 0 -> 10.5", "NCChannel.IsToolAxisZ() = 1",
        "NCChannel.GetToolAxisObject() = 7", "NCChannel.CheckToolAxisObject(7) = 1"}},
      {"tool axis Z, object accepted",
       Only::kEarlier,
       [](ChannelConfig& c) {
         // Same tool axis and object, but the check result keeps its default and is traced as 0,
         // so the command goes on to set the axis.
         c.toolAxisZ = 1;
         c.toolAxisObject = 7;
       },
       "Y",
       "SetJointValue",
       {ArgValue::String("X"), ArgValue::Real(10.5)},
       0,
       nullptr,
       {kArgument0, "INCValue[o].GetString() = 0 -> \"X\"", kArgument1,
        "INCValue[o].GetNumber() = 0 -> 10.5", "NCChannel.IsToolAxisZ() = 1",
        "NCChannel.GetToolAxisObject() = 7", "NCChannel.CheckToolAxisObject(7) = 0",
        "NCChannel.SetAxisValue(\"X\", 10.5, 2) = 0",
        "NCChannel.GetControllerState() = \"ControllerState\""},
       "X"},
      {"the later channel makes no tool axis check",
       Only::kLater,
       [](ChannelConfig& c) {
         // A channel set up to refuse the object, to show that the later generation does not ask:
         // the trace must be the plain setX and the command must succeed.
         c.toolAxisZ = 1;
         c.checkToolAxisObject = 1;
       },
       "Y",
       "SetJointValue",
       {ArgValue::String("X"), ArgValue::Real(10.5)},
       0,
       nullptr,
       setX,
       "X"},
  });
}

TEST(SuspendOriginDisplacement, SuspendsAnExistingTransformation) {
  // One known transformation, T1. The rows use T9 as the name the channel does not know, for which
  // SetTransformationState gives false. The extra argument 5 in the first row is not fetched,
  // since the trace has no GetArgument(1).
  auto withT1 = [](ChannelConfig& c) { c.transformations = {"T1"}; };
  RunCases({
      {"T1 exists",
       Only::kBoth,
       withT1,
       "",
       "SuspendOriginDisplacement",
       {ArgValue::String("T1"), ArgValue::Integer(5)},
       0,
       nullptr,
       {kArgument0, "INCValue[o].GetString() = 0 -> \"T1\"",
        "NCChannel.SetTransformationState(\"T1\", {suspend}) = true"}},
      {"no transformation of that name: the slot stays untouched",
       Only::kBoth,
       withT1,
       "",
       "SuspendOriginDisplacement",
       {ArgValue::String("T9")},
       2,
       nullptr,
       {kArgument0, "INCValue[o].GetString() = 0 -> \"T9\"",
        "NCChannel.SetTransformationState(\"T9\", {suspend}) = false"}},
      {"a number as the name",
       Only::kBoth,
       withT1,
       "",
       "SuspendOriginDisplacement",
       {ArgValue::Integer(1)},
       2,
       kWrongType,
       {kArgument0, kNotAString}},
      {"no arguments",
       Only::kBoth,
       withT1,
       "",
       "SuspendOriginDisplacement",
       {},
       2,
       kWrongCount,
       {kNoArgument0}},
  });
}

// With base 100, component i is read from the variable named 100 + i, so #101 fills component 1
// and #110 component 10. The transformation is suspended and reset before the loading and
// activated after it.
TEST(SetOriginDisplacement, LoadsTenComponentsBetweenSuspendAndActivate) {
  auto machine = [](ChannelConfig& c) {
    c.transformations = {"T1"};
    // The gaps are deliberate: #102 and #105 to #109 do not exist and #104 holds a text. Those
    // components are passed over, and the command still activates T1 and gives status 0.
    c.variables = {{"#101", ArgValue::Real(1.5)},
                   {"#103", ArgValue::Integer(3)},
                   {"#104", ArgValue::String("text")},
                   {"#110", ArgValue::Real(-0.5)}};
  };
  // The traces are built in steps, each list copying the one before: load reads both arguments,
  // start adds suspend, reset and the program context, and full adds the variables and the
  // activation.
  std::vector<std::string> load = {kArgument0, "INCValue[o].GetString() = 0 -> \"T1\"", kArgument1,
                                   "INCValue[o].GetInteger() = 0 -> 100"};
  std::vector<std::string> start = load;
  for (const char* line :
       {"NCChannel.SetTransformationState(\"T1\", {suspend}) = true",
        "NCChannel.ResetTransformation(\"T1\") = true", "NCChannel.GetProgramContext() = p1"}) {
    start.push_back(line);
  }
  std::vector<std::string> full = start;
  // A missing variable costs one lookup. #104 is found and its value fetched, but GetNumber gives
  // 1, so no SetTransformationComponent follows and the loop moves on to #105.
  for (const char* line : {
           "ProgramContext.GetVariableTable() = p2",
           "VariableTable.FindVariable(\"#101\") = 0 -> o",
           "NCVariable[o].GetVariableValue() -> o",
           "INCValue[o].GetNumber() = 0 -> 1.5",
           "NCChannel.SetTransformationComponent(\"T1\", 1, 1.5) = true",
           "VariableTable.FindVariable(\"#102\") = 1",
           "VariableTable.FindVariable(\"#103\") = 0 -> o",
           "NCVariable[o].GetVariableValue() -> o",
           "INCValue[o].GetNumber() = 0 -> 3.0",
           "NCChannel.SetTransformationComponent(\"T1\", 3, 3.0) = true",
           "VariableTable.FindVariable(\"#104\") = 0 -> o",
           "NCVariable[o].GetVariableValue() -> o",
           "INCValue[o].GetNumber() = 1",
           "VariableTable.FindVariable(\"#105\") = 1",
           "VariableTable.FindVariable(\"#106\") = 1",
           "VariableTable.FindVariable(\"#107\") = 1",
           "VariableTable.FindVariable(\"#108\") = 1",
           "VariableTable.FindVariable(\"#109\") = 1",
           "VariableTable.FindVariable(\"#110\") = 0 -> o",
           "NCVariable[o].GetVariableValue() -> o",
           "INCValue[o].GetNumber() = 0 -> -0.5",
           "NCChannel.SetTransformationComponent(\"T1\", 10, -0.5) = true",
           "NCChannel.SetTransformationState(\"T1\", {activate}) = true",
       }) {
    full.push_back(line);
  }
  // Branches off start: the table is null, so no variable is looked up. There is no activate call
  // either, which leaves T1 suspended and reset when the command fails with status 2.
  std::vector<std::string> noTable = start;
  noTable.push_back("ProgramContext.GetVariableTable() = null");
  RunCases({
      {"T1 from #101 to #110",
       Only::kBoth,
       machine,
       "",
       "SetOriginDisplacement",
       {ArgValue::String("T1"), ArgValue::Integer(100)},
       0,
       nullptr,
       full},
      {"no variable table: suspended and reset",
       Only::kBoth,
       [](ChannelConfig& c) {
         // T1 must exist here, or the command would stop at the suspend call before it gets to the
         // missing table.
         c.transformations = {"T1"};
         c.variableTable = false;
       },
       "",
       "SetOriginDisplacement",
       {ArgValue::String("T1"), ArgValue::Integer(100)},
       2,
       kInternal,
       noTable},
      {"the name as a number",
       Only::kBoth,
       machine,
       "",
       "SetOriginDisplacement",
       {ArgValue::Integer(1), ArgValue::Integer(100)},
       2,
       kWrongType,
       {kArgument0, kNotAString}},
      {"the base as a real",
       Only::kBoth,
       machine,
       "",
       "SetOriginDisplacement",
       {ArgValue::String("T1"), ArgValue::Real(100.0)},
       2,
       kWrongType,
       {kArgument0, "INCValue[o].GetString() = 0 -> \"T1\"", kArgument1,
        "INCValue[o].GetInteger() = 1"}},
      {"no base",
       Only::kBoth,
       machine,
       "",
       "SetOriginDisplacement",
       {ArgValue::String("T1")},
       2,
       kWrongCount,
       {kArgument0, "INCValue[o].GetString() = 0 -> \"T1\"", kNoArgument1}},
  });
}

// The names that SetOriginDisplacement asks the variable table for, by base.
TEST(SetOriginDisplacement, NamesTheVariablesFromTheBase) {
  struct Case {
    // The ten names come from base + 1 to base + 10, in that order.
    int32_t base;
    std::vector<std::string> later;
    std::vector<std::string> earlier;
  };
  // Shared by both generations for base 0, where even the longest name, #10, is too short to be
  // cut.
  const std::vector<std::string> ten = {"#1", "#2", "#3", "#4", "#5",
                                        "#6", "#7", "#8", "#9", "#10"};
  // The rows sit around the lengths at which a name gets cut, and the sign takes up a character
  // too. For base -1011 the first number is -1010: the later generation keeps four characters and
  // asks for #-101, the earlier one has room for #-1010. Its next number, -1009, becomes #-100 in
  // the later generation, as do the eight after it.
  const Case cases[] = {
      {0, ten, ten},
      {-11,
       {"#-10", "#-9", "#-8", "#-7", "#-6", "#-5", "#-4", "#-3", "#-2", "#-1"},
       {"#-10", "#-9", "#-8", "#-7", "#-6", "#-5", "#-4", "#-3", "#-2", "#-1"}},
      // Later: five characters with the NUL keep the first four of a longer number.
      {9995,
       {"#9996", "#9997", "#9998", "#9999", "#1000", "#1000", "#1000", "#1000", "#1000", "#1000"},
       {"#9996", "#9997", "#9998", "#9999", "#10000", "#10001", "#10002", "#10003", "#10004",
        "#10005"}},
      {10000,
       {"#1000", "#1000", "#1000", "#1000", "#1000", "#1000", "#1000", "#1000", "#1000", "#1001"},
       {"#10001", "#10002", "#10003", "#10004", "#10005", "#10006", "#10007", "#10008", "#10009",
        "#10010"}},
      {-1000,
       {"#-999", "#-998", "#-997", "#-996", "#-995", "#-994", "#-993", "#-992", "#-991", "#-990"},
       {"#-999", "#-998", "#-997", "#-996", "#-995", "#-994", "#-993", "#-992", "#-991", "#-990"}},
      {-1011,
       {"#-101", "#-100", "#-100", "#-100", "#-100", "#-100", "#-100", "#-100", "#-100", "#-100"},
       {"#-1010", "#-1009", "#-1008", "#-1007", "#-1006", "#-1005", "#-1004", "#-1003", "#-1002",
        "#-1001"}},
      // Earlier: eight characters with the NUL keep the first seven.
      {9999995,
       {"#9999", "#9999", "#9999", "#9999", "#1000", "#1000", "#1000", "#1000", "#1000", "#1000"},
       {"#9999996", "#9999997", "#9999998", "#9999999", "#1000000", "#1000000", "#1000000",
        "#1000000", "#1000000", "#1000000"}},
      // base + i is computed in 64 bits: no base overflows.
      {INT32_MAX - 5,
       {"#2147", "#2147", "#2147", "#2147", "#2147", "#2147", "#2147", "#2147", "#2147", "#2147"},
       {"#2147483", "#2147483", "#2147483", "#2147483", "#2147483", "#2147483", "#2147483",
        "#2147483", "#2147483", "#2147483"}},
      {INT32_MIN,
       {"#-214", "#-214", "#-214", "#-214", "#-214", "#-214", "#-214", "#-214", "#-214", "#-214"},
       {"#-214748", "#-214748", "#-214748", "#-214748", "#-214748", "#-214748", "#-214748",
        "#-214748", "#-214748", "#-214748"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    Host host;
    ChannelConfig config;
    // T1 must exist for the command to get as far as the lookups. No variables are defined, so the
    // ten lookups fail, and the command still gives status 0.
    config.transformations = {"T1"};
    auto* channel = host.AddChannel(config);
    CommandMapper mapper;
    Outcome outcome = RunCommand(host, mapper, channel, "SetOriginDisplacement",
                                 {ArgValue::String("T1"), ArgValue::Integer(c.base)});
    EXPECT_EQ(outcome.status, 0);
    std::vector<std::string> names;
    for (const std::string& line : outcome.calls) {
      const std::string prefix = "VariableTable.FindVariable(\"";
      // With position 0, rfind looks for the prefix at the start of the line and nowhere else.
      if (line.rfind(prefix, 0) == 0) {
        // Takes the text from the end of the prefix up to the closing quote, so "#9996" in the
        // trace gives #9996 whatever result follows it.
        names.push_back(line.substr(prefix.size(), line.find('"', prefix.size()) - prefix.size()));
      }
    }
    EXPECT_EQ(names, kEarlier ? c.earlier : c.later);
  }
}

TEST(SetOriginDisplacement, ComponentsOfCutNamesShareOneVariable) {
  Host host;
  ChannelConfig config;
  config.transformations = {"T1"};
  // The variable carries the name that the running generation asks for: with base 10000 the later
  // one cuts 10005 to #1000, while the earlier one asks for #10005 in full.
  config.variables = {{kEarlier ? "#10005" : "#1000", ArgValue::Real(2.5)}};
  auto* channel = host.AddChannel(config);
  CommandMapper mapper;
  Outcome outcome = RunCommand(host, mapper, channel, "SetOriginDisplacement",
                               {ArgValue::String("T1"), ArgValue::Integer(10000)});
  EXPECT_EQ(outcome.status, 0);
  std::vector<std::string> components;
  for (const std::string& line : host.CallTexts("NCChannel")) {
    if (line.find("SetTransformationComponent") != std::string::npos) components.push_back(line);
  }
  // Later: 10001 to 10009 all name #1000. Earlier: only 10005 names #10005.
  std::vector<std::string> expected;
  // The numbers are component indices, that is variable number minus base. In the later generation
  // 10010 is cut to #1001, which does not exist, so component 10 is missing from the list.
  for (int i : kEarlier ? std::vector<int>{5} : std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    expected.push_back("NCChannel.SetTransformationComponent(\"T1\", " + std::to_string(i) +
                       ", 2.5) = true");
  }
  EXPECT_EQ(components, expected);
}

// The axis index from GetAxisIndex is used as the component number without a shift: Z has index 2
// and fills component 2. The length is read before the transformation is suspended, so a tool
// without a length fails with T1 untouched.
TEST(ActivateToolCorrection, PutsTheToolLengthOnTheToolAxis) {
  // With the tool axis on Z the command does not ask for the controller state, so the last joint W
  // in the first row has no effect.
  auto zAxis = [](ChannelConfig& c) {
    c.transformations = {"T1"};
    c.toolLength = 25.0;
    c.toolAxisZ = 1;
  };
  // Adds axis W with index 5, so the length must land in component 5. The tool axis is not Z here,
  // which makes the command take the axis name from the controller state.
  auto lastJoint = [](ChannelConfig& c) {
    c.transformations = {"T1"};
    c.toolLength = 25.0;
    c.axes.push_back({"W", 5});
  };
  const char* const readT1 = "INCValue[o].GetString() = 0 -> \"T1\"";
  // In the row without a joint the axis name is empty and GetAxisIndex gives 1. That is no
  // failure: the component call is left out, T1 is activated after its reset, and the status is 0.
  RunCases({
      {"tool axis Z, whatever the last joint",
       Only::kBoth,
       zAxis,
       "W",
       "ActivateToolCorrection",
       {ArgValue::String("T1")},
       0,
       nullptr,
       {kArgument0, readT1, "NCChannel.IsToolAxisZ() = 1", "NCChannel.GetToolLength() = 0 -> 25.0",
        "NCChannel.SetTransformationState(\"T1\", {suspend}) = true",
        "NCChannel.ResetTransformation(\"T1\") = true", "NCChannel.GetAxisIndex(\"Z\") = 0 -> 2",
        "NCChannel.SetTransformationComponent(\"T1\", 2, 25.0) = true",
        "NCChannel.SetTransformationState(\"T1\", {activate}) = true"}},
      {"the last joint W",
       Only::kBoth,
       lastJoint,
       "W",
       "ActivateToolCorrection",
       {ArgValue::String("T1")},
       0,
       nullptr,
       {kArgument0, readT1, "NCChannel.IsToolAxisZ() = 0",
        "NCChannel.GetControllerState() = \"ControllerState\"",
        "NCChannel.GetToolLength() = 0 -> 25.0",
        "NCChannel.SetTransformationState(\"T1\", {suspend}) = true",
        "NCChannel.ResetTransformation(\"T1\") = true", "NCChannel.GetAxisIndex(\"W\") = 0 -> 5",
        "NCChannel.SetTransformationComponent(\"T1\", 5, 25.0) = true",
        "NCChannel.SetTransformationState(\"T1\", {activate}) = true"}},
      {"no joint set yet: reset and activated without the length",
       Only::kBoth,
       lastJoint,
       "",
       "ActivateToolCorrection",
       {ArgValue::String("T1")},
       0,
       nullptr,
       {kArgument0, readT1, "NCChannel.IsToolAxisZ() = 0",
        "NCChannel.GetControllerState() = \"ControllerState\"",
        "NCChannel.GetToolLength() = 0 -> 25.0",
        "NCChannel.SetTransformationState(\"T1\", {suspend}) = true",
        "NCChannel.ResetTransformation(\"T1\") = true", "NCChannel.GetAxisIndex(\"\") = 1",
        "NCChannel.SetTransformationState(\"T1\", {activate}) = true"}},
      {"a tool without a defined length",
       Only::kBoth,
       [](ChannelConfig& c) { c.transformations = {"T1"}; },
       "X",
       "ActivateToolCorrection",
       {ArgValue::String("T1")},
       2,
       "A tool without a defined length was initialized.",
       {kArgument0, readT1, "NCChannel.IsToolAxisZ() = 0",
        "NCChannel.GetControllerState() = \"ControllerState\"", "NCChannel.GetToolLength() = 1"}},
      {"an unknown transformation",
       Only::kBoth,
       zAxis,
       "",
       "ActivateToolCorrection",
       {ArgValue::String("T9")},
       2,
       "Invalid transformation! There is no transformation by the name of 'T9'.",
       {kArgument0, "INCValue[o].GetString() = 0 -> \"T9\"", "NCChannel.IsToolAxisZ() = 1",
        "NCChannel.GetToolLength() = 0 -> 25.0",
        "NCChannel.SetTransformationState(\"T9\", {suspend}) = false"}},
      {"no controller state",
       Only::kBoth,
       [](ChannelConfig& c) {
         c.toolLength = 25.0;
         // The missing state matters because the tool axis is not Z. The command stops there,
         // before it reads the tool length, although one is set.
         c.controllerState = false;
       },
       "X",
       "ActivateToolCorrection",
       {ArgValue::String("T1")},
       2,
       kInternal,
       {kArgument0, readT1, "NCChannel.IsToolAxisZ() = 0",
        "NCChannel.GetControllerState() = null"}},
      {"a number as the name",
       Only::kBoth,
       zAxis,
       "",
       "ActivateToolCorrection",
       {ArgValue::Real(1.0)},
       2,
       kWrongType,
       {kArgument0, kNotAString}},
      {"no arguments",
       Only::kBoth,
       zAxis,
       "",
       "ActivateToolCorrection",
       {},
       2,
       kWrongCount,
       {kNoArgument0}},
  });
}

// SetJointValue writes the channel's last joint and ActivateToolCorrection reads it.
TEST(CommandMapper, TheLastJointCarriesFromCommandToCommand) {
  Host host;
  ChannelConfig config;
  config.transformations = {"T1"};
  config.toolLength = 4.0;
  auto* channel = host.AddChannel(config);
  // One host, state and mapper serve the three calls, unlike in RunCases, because the joint name
  // has to survive between them.
  ControllerState state;
  host.SetControllerState(0, &state);
  CommandMapper mapper;
  // Two axes in turn, to show that the second name replaces the first.
  for (const char* axis : {"X", "Y"}) {
    EXPECT_EQ(RunCommand(host, mapper, channel, "SetJointValue",
                         {ArgValue::String(axis), ArgValue::Real(1.0)})
                  .status,
              0);
  }
  EXPECT_EQ(Text(state.lastJointName), "Y");
  EXPECT_EQ(
      RunCommand(host, mapper, channel, "ActivateToolCorrection", {ArgValue::String("T1")}).status,
      0);
  const auto calls = host.CallTexts("NCChannel");
  // Component 1 is the index of Y and 4.0 the tool length. The line is searched for, since the
  // trace of the channel also holds the other calls.
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "NCChannel.SetTransformationComponent(\"T1\", 1, 4.0) = true"),
            calls.end());
}

TEST(CommandMapper, UnknownNamesAreReportedWithTheName) {
  // The lookup needs the exact name: other letter case, the empty name, a longer name and a mere
  // beginning of a known one are unknown. Foo%s must show up in the message unchanged, so the name
  // may not be treated as a format.
  for (const char* name : {"setjointvalue", "", "SetJointValueX", "SetJoint", "Foo%s"}) {
    SCOPED_TRACE(name);
    Host host;
    auto* channel = host.AddChannel();
    CommandMapper mapper;
    Outcome outcome = RunCommand(host, mapper, channel, name, {ArgValue::String("X")});
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.errorCode, 0);
    EXPECT_EQ(outcome.errorMessage,
              "Unknown command ('" + std::string(name) + "') was encountered.");
    // An unknown name is settled without a host call; even the argument table is not asked.
    EXPECT_TRUE(outcome.calls.empty());
  }
}

// The host-allocator blocks of a registry: allocated while it is made, freed while it is
// destroyed, each in order.
struct RegistryBlocks {
  std::vector<void*> allocated;
  std::vector<void*> freed;
};
// The lambda given to SetBlockObserver captures nothing, so it finds the lists through this
// pointer. It is set just while WatchRegistry runs, which therefore cannot be nested.
RegistryBlocks* watched = nullptr;

template <class Registry>
RegistryBlocks WatchRegistry() {
  RegistryBlocks blocks;
  watched = &blocks;
  Halvo::Tolv::Standin::SetBlockObserver([](bool allocated, void* block) {
    (allocated ? watched->allocated : watched->freed).push_back(block);
  });
  Registry* registry = Halvo::TolvStandard::Create<Registry>();
  // Remembers how many blocks the creation took, so that blocks allocated during the destruction
  // can be dropped from the list below.
  const std::size_t made = blocks.allocated.size();
  delete registry;
  // The observer goes first: if watched were cleared before it, the next block event would go
  // through a null pointer. Both must be gone before the local lists leave this function.
  Halvo::Tolv::Standin::SetBlockObserver(nullptr);
  watched = nullptr;
  blocks.allocated.resize(made);
  return blocks;
}

// A registry destroys every command or method object first (in key order), then the entries and
// their keys, then the map, and last itself. The blocks are made as the allocation-failure test
// below lists them: the registry, the map, then each object and its key when the name is longer
// than a host string holds inline.
TEST(Registries, DestroyEveryObjectThenTheKeysThenTheMap) {
  const RegistryBlocks commands = WatchRegistry<CommandMapper>();
  // Nine blocks: registry, map, four objects and three keys, as SetJointValue needs no key
  // storage. The assertion ends the test on another count, before the fixed indices below are
  // used.
  ASSERT_EQ(commands.allocated.size(), 9u);
  const auto& c = commands.allocated;
  // Key order: ActivateToolCorrection, SetJointValue (no key storage), SetOriginDisplacement,
  // SuspendOriginDisplacement.
  const std::vector<void*> commandOrder = {c[7], c[2], c[3], c[5], c[8], c[4], c[6], c[1], c[0]};
  EXPECT_EQ(commands.freed, commandOrder);

  const RegistryBlocks methods = WatchRegistry<Halvo::TolvStandard::MethodMapper>();
  ASSERT_EQ(methods.allocated.size(), 4u);
  const auto& m = methods.allocated;
  // The registry and map are blocks 0 and 1, the one method object is 2 and its key 3. The object
  // is freed before its key, as with the commands.
  const std::vector<void*> methodOrder = {m[2], m[3], m[1], m[0]};
  EXPECT_EQ(methods.freed, methodOrder);
}

// The constructor's allocations, in order: the registry, the map's block, then for each command
// its object and, for a name longer than a host string holds inline, its key. A command whose
// object was not obtained is an unknown name; without the map every name is; a key whose storage
// was not obtained is the host string's exhaustion, its exception passes on.
TEST(CommandMapper, AllocationFailuresInTheConstructor) {
  // In the order in which the constructor registers them, which is not the key order used above;
  // the flags in unknown follow this list.
  const char* const names[] = {"SetJointValue", "SetOriginDisplacement",
                               "SuspendOriginDisplacement", "ActivateToolCorrection"};
  struct Case {
    // Which host allocation fails, counted from 1 and starting after the host and channel exist.
    int64_t failing;
    bool made;
    bool throws;
    std::vector<bool> unknown;  // by the order of names
  };
  // Allocation 3 is the SetJointValue object, 4 and 5 are the object and key of
  // SetOriginDisplacement, 6 and 7 and then 8 and 9 those of the next two. A lost object makes one
  // name unknown, and a lost key throws. There is no tenth allocation, so the last row must give a
  // full registry.
  const Case cases[] = {
      {1, false, false, {}},
      {2, true, false, {true, true, true, true}},
      {3, true, false, {true, false, false, false}},
      {4, true, false, {false, true, false, false}},
      {5, true, true, {}},
      {6, true, false, {false, false, true, false}},
      {7, true, true, {}},
      {8, true, false, {false, false, false, true}},
      {9, true, true, {}},
      {10, true, false, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    const int64_t before = LiveBlocks();
    {
      Host host;
      auto* channel = host.AddChannel();
      // Set as late as possible, so that the allocations of the host and the channel do not use up
      // the count.
      Halvo::Tolv::Standin::FailAllocation(c.failing);
      CommandMapper* mapper = nullptr;
      if (c.throws) {
        EXPECT_THROW(mapper = Halvo::TolvStandard::Create<CommandMapper>(), std::bad_alloc);
      } else {
        mapper = Halvo::TolvStandard::Create<CommandMapper>();
      }
      // Needed before the commands run. In the last row the failure is still waiting after nine
      // allocations and would otherwise hit the next host allocation, made for a command or its
      // message.
      Halvo::Tolv::Standin::ClearAllocationFailures();
      // When the constructor throws, the assignment does not happen and mapper keeps its null,
      // although the registry's own block was obtained.
      EXPECT_EQ(mapper != nullptr, c.made && !c.throws);
      for (size_t i = 0; mapper && i < 4; ++i) {
        // With no arguments a registered command fails at once, before any channel call.
        Outcome outcome = RunCommand(host, *mapper, channel, names[i], {});
        // The status tells the two apart: 3 when the name is not registered, 2 when the command
        // was found and missed its arguments.
        EXPECT_EQ(outcome.status, c.unknown[i] ? 3 : 2) << names[i];
        // The unknown-command text is the same in both generations, because the earlier one
        // replaces the message for status 2 and not for status 3.
        EXPECT_EQ(outcome.errorMessage,
                  c.unknown[i]
                      ? "Unknown command ('" + std::string(names[i]) + "') was encountered."
                  : kEarlier ? kInternal
                             : kWrongCount);
      }
      // Does nothing in the rows where no registry was made.
      delete mapper;
    }
    // Holds for the throwing rows too: the blocks obtained before the exception must have been
    // given back. The inner block has ended by now, so the host's own blocks are gone as well.
    EXPECT_EQ(LiveBlocks(), before);
  }
}

}  // namespace
}  // namespace kestrin_test
