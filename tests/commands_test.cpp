// The four commands, the argument access and the command registry, against the simulated host:
// each row is a channel, a call and the exact host calls, status and error slot it must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <string>
#include <utility>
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

const char* const kArgument0 = "ArgumentTable.GetArgument(0) = true -> o";
const char* const kArgument1 = "ArgumentTable.GetArgument(1) = true -> o";
const char* const kNoArgument0 = "ArgumentTable.GetArgument(0) = false";
const char* const kNoArgument1 = "ArgumentTable.GetArgument(1) = false";
const char* const kNotAString = "INCValue[o].GetString() = 1";

const char* const kWrongCount = "Wrong argument count in command.";
const char* const kWrongType = "An argument has the wrong type.";
const char* const kInternal = "Internal error.";

// What a call must give: its status, its message (kSlotUntouched: the error slot stays as the host
// filled it), the whole trace with ids written as o, and the channel's last joint afterwards (null:
// as before).
struct Expected {
  int32_t status = 0;
  const char* message = nullptr;
  std::vector<std::string> calls;
  const char* lastJointNameAfter = nullptr;
};
const char* const kSlotUntouched = nullptr;

Expected Succeeded(std::vector<std::string> calls, const char* lastJointNameAfter = nullptr) {
  return {0, kSlotUntouched, std::move(calls), lastJointNameAfter};
}
Expected Failed(const char* message, std::vector<std::string> calls) {
  return {2, message, std::move(calls), nullptr};
}

// One call of a command on a fresh machine, in both generations: Call(what, command, arguments),
// the channel and its state before, then what it gives, and with Earlier what the earlier
// generation gives where that differs.
struct CommandCase {
  const char* what;
  std::string command;
  std::vector<ArgValue> arguments;
  void (*configure)(ChannelConfig&) = nullptr;  // null: the default channel
  const char* lastJointName = "";               // the channel's state before the call
  Expected later = {};
  std::optional<Expected> earlier = std::nullopt;

  CommandCase& Channel(void (*setUp)(ChannelConfig&)) {
    configure = setUp;
    return *this;
  }
  CommandCase& LastJoint(const char* name) {
    lastJointName = name;
    return *this;
  }
  CommandCase& Gives(Expected expected) {
    later = std::move(expected);
    return *this;
  }
  CommandCase& Earlier(Expected expected) {
    earlier = std::move(expected);
    return *this;
  }
};

CommandCase Call(const char* what, std::string command, std::vector<ArgValue> arguments) {
  return {what, std::move(command), std::move(arguments)};
}

// The earlier host reports every failed command as "Internal error.", whatever the command left
// in the error slot: one rule for every row.
std::string AsReported(const char* message) {
  return kEarlier ? kInternal : message;
}

void RunCases(const std::vector<CommandCase>& cases) {
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Expected& expected = kEarlier && c.earlier ? *c.earlier : c.later;
    Host host;
    ChannelConfig config;
    if (c.configure) c.configure(config);
    auto* channel = host.AddChannel(config);
    ControllerState state;
    state.lastJointName = c.lastJointName;
    host.SetControllerState(0, &state);
    CommandMapper mapper;

    Outcome outcome = RunCommand(host, mapper, channel, c.command, c.arguments);

    EXPECT_EQ(outcome.status, expected.status);
    if (expected.status == 2 && kEarlier) {
      EXPECT_EQ(outcome.errorCode, 0);
      EXPECT_EQ(outcome.errorMessage, AsReported(expected.message));
    } else if (expected.message) {
      EXPECT_EQ(outcome.errorCode, 0);
      EXPECT_EQ(outcome.errorMessage, expected.message);
    } else {
      EXPECT_EQ(outcome.errorCode, -1);
      EXPECT_EQ(outcome.errorMessage, "(host)");
    }
    EXPECT_EQ(outcome.calls, ForThisGeneration(expected.calls));
    EXPECT_EQ(Text(state.lastJointName),
              expected.lastJointNameAfter ? expected.lastJointNameAfter : c.lastJointName);
  }
}

TEST(GetValueArgument, FetchesOneValueOrReportsAWrongCount) {
  enum class Gives { kTheValue, kNoValue };
  struct Case {
    const char* what;
    std::vector<ArgValue> arguments;
    int32_t index;
    Gives gives;
  };
  const Case cases[] = {
      {"a string", {ArgValue::String("X")}, 0, Gives::kTheValue},
      {"a number at index 1", {ArgValue::String("X"), ArgValue::Real(1.5)}, 1, Gives::kTheValue},
      {"no argument", {}, 0, Gives::kNoValue},
      {"beyond the last", {ArgValue::String("X")}, 1, Gives::kNoValue},
      {"a null slot", {ArgValue::Null()}, 0, Gives::kNoValue},
      {"an object that is no value", {ArgValue::Object("table")}, 0, Gives::kNoValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool fetched = c.gives == Gives::kTheValue;
    Host host;
    int32_t errorCode = -1;
    HostString errorMessage("(host)");
    {
      auto table = host.MakeArgumentTable(c.arguments);
      const int32_t count = table->refCount;
      auto value = GetValueArgument(table, c.index, "SetJointValue", errorCode, errorMessage);
      EXPECT_EQ(value.get() != nullptr, fetched);
      EXPECT_EQ(table->refCount, count);
    }
    EXPECT_EQ(errorCode, fetched ? -1 : 0);
    EXPECT_EQ(Text(errorMessage), fetched ? "(host)" : kWrongCount);
    EXPECT_TRUE(host.TakeAudit().HoldsNothing());
  }
}

// The earlier SetJointValue asks the channel whether its tool axis is Z once it has both
// arguments; the later one never does.
TEST(SetJointValue, SetsTheAxisAndRemembersIt) {
  const char* const kNotZ = "NCChannel.IsToolAxisZ() = 0";
  auto read = [](const char* axis, const char* value) {
    return std::vector<std::string>{
        kArgument0, std::string("INCValue[o].GetString() = 0 -> \"") + axis + "\"", kArgument1,
        std::string("INCValue[o].GetNumber() = 0 -> ") + value};
  };
  auto join = [](std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  const std::vector<std::string> readX = read("X", "10.5");
  const std::vector<std::string> setX = {"NCChannel.SetAxisValue(\"X\", 10.5, 2) = 0",
                                         "NCChannel.GetControllerState() = \"ControllerState\""};
  const std::vector<std::string> setZ = {"NCChannel.SetAxisValue(\"Z\", 3.0, 2) = 0",
                                         "NCChannel.GetControllerState() = \"ControllerState\""};
  const std::vector<std::string> refuseQ = {"NCChannel.SetAxisValue(\"Q\", 1.0, 2) = 1"};
  const std::vector<std::string> noState = {"NCChannel.SetAxisValue(\"X\", 10.5, 2) = 0",
                                            "NCChannel.GetControllerState() = null"};
  const std::vector<std::string> askZ = {"NCChannel.IsToolAxisZ() = 1",
                                         "NCChannel.GetToolAxisObject() = 7"};
  RunCases({
      Call("axis X, value 10.5", "SetJointValue", {ArgValue::String("X"), ArgValue::Real(10.5)})
          .LastJoint("Y")
          .Gives(Succeeded(join(readX, setX), "X"))
          .Earlier(Succeeded(join(join(readX, {kNotZ}), setX), "X")),
      Call("a third argument is ignored", "SetJointValue",
           {ArgValue::String("X"), ArgValue::Real(10.5), ArgValue::String("extra")})
          .LastJoint("Y")
          .Gives(Succeeded(join(readX, setX), "X"))
          .Earlier(Succeeded(join(join(readX, {kNotZ}), setX), "X")),
      Call("an integer value is a number", "SetJointValue",
           {ArgValue::String("Z"), ArgValue::Integer(3)})
          .Gives(Succeeded(join(read("Z", "3.0"), setZ), "Z"))
          .Earlier(Succeeded(join(join(read("Z", "3.0"), {kNotZ}), setZ), "Z")),
      Call("an axis that the channel rejects", "SetJointValue",
           {ArgValue::String("Q"), ArgValue::Real(1.0)})
          .LastJoint("Y")
          .Gives(Failed("There is no registered axis with the name 'Q'.",
                        join(read("Q", "1.0"), refuseQ)))
          .Earlier(Failed("There is no registered axis with the name 'Q'.",
                          join(join(read("Q", "1.0"), {kNotZ}), refuseQ))),
      Call("no controller state: the axis stays set", "SetJointValue",
           {ArgValue::String("X"), ArgValue::Real(10.5)})
          .Channel([](ChannelConfig& c) { c.controllerState = false; })
          .LastJoint("Y")
          .Gives(Failed(kInternal, join(readX, noState)))
          .Earlier(Failed(kInternal, join(join(readX, {kNotZ}), noState))),
      Call("the value as a text", "SetJointValue",
           {ArgValue::String("X"), ArgValue::String("10.5")})
          .LastJoint("Y")
          .Gives(Failed(kWrongType, {kArgument0, "INCValue[o].GetString() = 0 -> \"X\"", kArgument1,
                                     "INCValue[o].GetNumber() = 1"})),
      Call("the axis as a number is read before argument 1 is fetched", "SetJointValue",
           {ArgValue::Real(1.0)})
          .LastJoint("Y")
          .Gives(Failed(kWrongType, {kArgument0, kNotAString})),
      Call("only one argument", "SetJointValue", {ArgValue::String("X")})
          .LastJoint("Y")
          .Gives(Failed(kWrongCount,
                        {kArgument0, "INCValue[o].GetString() = 0 -> \"X\"", kNoArgument1})),
      Call("no arguments", "SetJointValue", {})
          .LastJoint("Y")
          .Gives(Failed(kWrongCount, {kNoArgument0})),
      Call("argument 0 is no value", "SetJointValue",
           {ArgValue::Object("list"), ArgValue::Real(1.0)})
          .LastJoint("Y")
          .Gives(Failed(kWrongCount, {kArgument0})),
      Call("argument 1 is a null slot", "SetJointValue", {ArgValue::String("X"), ArgValue::Null()})
          .LastJoint("Y")
          .Gives(Failed(kWrongCount, {kArgument0, "INCValue[o].GetString() = 0 -> \"X\"",
                                      "ArgumentTable.GetArgument(1) = true"})),
      // With the tool axis Z the earlier channel checks its tool axis object; the later channel
      // is never asked.
      Call("tool axis Z, object refused", "SetJointValue",
           {ArgValue::String("X"), ArgValue::Real(10.5)})
          .Channel([](ChannelConfig& c) {
            c.toolAxisZ = 1;
            c.toolAxisObject = 7;
            c.checkToolAxisObject = 1;
          })
          .LastJoint("Y")
          .Gives(Succeeded(join(readX, setX), "X"))
          .Earlier(
              Failed(kInternal, join(join(readX, askZ), {"NCChannel.CheckToolAxisObject(7) = 1"}))),
      Call("tool axis Z, object accepted", "SetJointValue",
           {ArgValue::String("X"), ArgValue::Real(10.5)})
          .Channel([](ChannelConfig& c) {
            c.toolAxisZ = 1;
            c.toolAxisObject = 7;
          })
          .LastJoint("Y")
          .Gives(Succeeded(join(readX, setX), "X"))
          .Earlier(Succeeded(
              join(join(join(readX, askZ), {"NCChannel.CheckToolAxisObject(7) = 0"}), setX), "X")),
      Call("the later channel makes no tool axis check", "SetJointValue",
           {ArgValue::String("X"), ArgValue::Real(10.5)})
          .Channel([](ChannelConfig& c) {
            c.toolAxisZ = 1;
            c.checkToolAxisObject = 1;
          })
          .LastJoint("Y")
          .Gives(Succeeded(join(readX, setX), "X"))
          .Earlier(Failed(kInternal, join(readX, {"NCChannel.IsToolAxisZ() = 1",
                                                  "NCChannel.GetToolAxisObject() = 0",
                                                  "NCChannel.CheckToolAxisObject(0) = 1"}))),
  });
}

TEST(SuspendOriginDisplacement, SuspendsAnExistingTransformation) {
  auto withT1 = [](ChannelConfig& c) { c.transformations = {"T1"}; };
  RunCases({
      Call("T1 exists", "SuspendOriginDisplacement", {ArgValue::String("T1"), ArgValue::Integer(5)})
          .Channel(withT1)
          .Gives(Succeeded({kArgument0, "INCValue[o].GetString() = 0 -> \"T1\"",
                            "NCChannel.SetTransformationState(\"T1\", {suspend}) = true"})),
      Call("no transformation of that name: the slot stays untouched", "SuspendOriginDisplacement",
           {ArgValue::String("T9")})
          .Channel(withT1)
          .Gives(Failed(kSlotUntouched,
                        {kArgument0, "INCValue[o].GetString() = 0 -> \"T9\"",
                         "NCChannel.SetTransformationState(\"T9\", {suspend}) = false"})),
      Call("a number as the name", "SuspendOriginDisplacement", {ArgValue::Integer(1)})
          .Channel(withT1)
          .Gives(Failed(kWrongType, {kArgument0, kNotAString})),
      Call("no arguments", "SuspendOriginDisplacement", {})
          .Channel(withT1)
          .Gives(Failed(kWrongCount, {kNoArgument0})),
  });
}

TEST(SetOriginDisplacement, LoadsTenComponentsBetweenSuspendAndActivate) {
  auto machine = [](ChannelConfig& c) {
    c.transformations = {"T1"};
    c.variables = {{"#101", ArgValue::Real(1.5)},
                   {"#103", ArgValue::Integer(3)},
                   {"#104", ArgValue::String("text")},
                   {"#110", ArgValue::Real(-0.5)}};
  };
  std::vector<std::string> load = {kArgument0, "INCValue[o].GetString() = 0 -> \"T1\"", kArgument1,
                                   "INCValue[o].GetInteger() = 0 -> 100"};
  std::vector<std::string> start = load;
  for (const char* line :
       {"NCChannel.SetTransformationState(\"T1\", {suspend}) = true",
        "NCChannel.ResetTransformation(\"T1\") = true", "NCChannel.GetProgramContext() = p1"}) {
    start.push_back(line);
  }
  std::vector<std::string> full = start;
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
  std::vector<std::string> noTable = start;
  noTable.push_back("ProgramContext.GetVariableTable() = null");
  RunCases({
      Call("T1 from #101 to #110", "SetOriginDisplacement",
           {ArgValue::String("T1"), ArgValue::Integer(100)})
          .Channel(machine)
          .Gives(Succeeded(full)),
      Call("no variable table: suspended and reset", "SetOriginDisplacement",
           {ArgValue::String("T1"), ArgValue::Integer(100)})
          .Channel([](ChannelConfig& c) {
            c.transformations = {"T1"};
            c.variableTable = false;
          })
          .Gives(Failed(kInternal, noTable)),
      Call("the name as a number", "SetOriginDisplacement",
           {ArgValue::Integer(1), ArgValue::Integer(100)})
          .Channel(machine)
          .Gives(Failed(kWrongType, {kArgument0, kNotAString})),
      Call("the base as a real", "SetOriginDisplacement",
           {ArgValue::String("T1"), ArgValue::Real(100.0)})
          .Channel(machine)
          .Gives(Failed(kWrongType, {kArgument0, "INCValue[o].GetString() = 0 -> \"T1\"",
                                     kArgument1, "INCValue[o].GetInteger() = 1"})),
      Call("no base", "SetOriginDisplacement", {ArgValue::String("T1")})
          .Channel(machine)
          .Gives(Failed(kWrongCount,
                        {kArgument0, "INCValue[o].GetString() = 0 -> \"T1\"", kNoArgument1})),
  });
}

// The names that SetOriginDisplacement asks the variable table for, by base.
TEST(SetOriginDisplacement, NamesTheVariablesFromTheBase) {
  using Names = std::vector<std::string>;
  struct Case {
    int32_t base;
    Names names;
    std::optional<Names> earlier = std::nullopt;  // where the earlier generation's names differ
  };
  const std::vector<std::string> ten = {"#1", "#2", "#3", "#4", "#5",
                                        "#6", "#7", "#8", "#9", "#10"};
  const Case cases[] = {
      {0, ten},
      {-11, {"#-10", "#-9", "#-8", "#-7", "#-6", "#-5", "#-4", "#-3", "#-2", "#-1"}},
      // Later: five characters with the NUL keep the first four of a longer number.
      {9995,
       {"#9996", "#9997", "#9998", "#9999", "#1000", "#1000", "#1000", "#1000", "#1000", "#1000"},
       Names{"#9996", "#9997", "#9998", "#9999", "#10000", "#10001", "#10002", "#10003", "#10004",
             "#10005"}},
      {10000,
       {"#1000", "#1000", "#1000", "#1000", "#1000", "#1000", "#1000", "#1000", "#1000", "#1001"},
       Names{"#10001", "#10002", "#10003", "#10004", "#10005", "#10006", "#10007", "#10008",
             "#10009", "#10010"}},
      {-1000,
       {"#-999", "#-998", "#-997", "#-996", "#-995", "#-994", "#-993", "#-992", "#-991", "#-990"}},
      {-1011,
       {"#-101", "#-100", "#-100", "#-100", "#-100", "#-100", "#-100", "#-100", "#-100", "#-100"},
       Names{"#-1010", "#-1009", "#-1008", "#-1007", "#-1006", "#-1005", "#-1004", "#-1003",
             "#-1002", "#-1001"}},
      // Earlier: eight characters with the NUL keep the first seven.
      {9999995,
       {"#9999", "#9999", "#9999", "#9999", "#1000", "#1000", "#1000", "#1000", "#1000", "#1000"},
       Names{"#9999996", "#9999997", "#9999998", "#9999999", "#1000000", "#1000000", "#1000000",
             "#1000000", "#1000000", "#1000000"}},
      // base + i is computed in 64 bits: no base overflows.
      {INT32_MAX - 5,
       {"#2147", "#2147", "#2147", "#2147", "#2147", "#2147", "#2147", "#2147", "#2147", "#2147"},
       Names{"#2147483", "#2147483", "#2147483", "#2147483", "#2147483", "#2147483", "#2147483",
             "#2147483", "#2147483", "#2147483"}},
      {INT32_MIN,
       {"#-214", "#-214", "#-214", "#-214", "#-214", "#-214", "#-214", "#-214", "#-214", "#-214"},
       Names{"#-214748", "#-214748", "#-214748", "#-214748", "#-214748", "#-214748", "#-214748",
             "#-214748", "#-214748", "#-214748"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    Host host;
    ChannelConfig config;
    config.transformations = {"T1"};
    auto* channel = host.AddChannel(config);
    CommandMapper mapper;
    Outcome outcome = RunCommand(host, mapper, channel, "SetOriginDisplacement",
                                 {ArgValue::String("T1"), ArgValue::Integer(c.base)});
    EXPECT_EQ(outcome.status, 0);
    std::vector<std::string> names;
    for (const std::string& line : outcome.calls) {
      const std::string prefix = "VariableTable.FindVariable(\"";
      if (line.rfind(prefix, 0) == 0) {
        names.push_back(line.substr(prefix.size(), line.find('"', prefix.size()) - prefix.size()));
      }
    }
    EXPECT_EQ(names, kEarlier && c.earlier ? *c.earlier : c.names);
  }
}

// With the base 10000 the later names of components 1 to 9 are all cut to #1000; the earlier names
// are whole, and #10005 is component 5's alone.
TEST(SetOriginDisplacement, ComponentsOfCutNamesShareOneVariable) {
  using Components = std::vector<int>;
  struct Case {
    const char* variable;  // the one variable that the table holds
    Components components;
    std::optional<Components> earlier =
        std::nullopt;  // where the earlier generation's components differ
  };
  const Case cases[] = {
      {"#1000", {1, 2, 3, 4, 5, 6, 7, 8, 9}, Components{}},
      {"#10005", {}, Components{5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    Host host;
    ChannelConfig config;
    config.transformations = {"T1"};
    config.variables = {{c.variable, ArgValue::Real(2.5)}};
    auto* channel = host.AddChannel(config);
    CommandMapper mapper;
    Outcome outcome = RunCommand(host, mapper, channel, "SetOriginDisplacement",
                                 {ArgValue::String("T1"), ArgValue::Integer(10000)});
    EXPECT_EQ(outcome.status, 0);
    std::vector<std::string> components;
    for (const std::string& line : host.CallTexts("NCChannel")) {
      if (line.find("SetTransformationComponent") != std::string::npos) components.push_back(line);
    }
    std::vector<std::string> expected;
    for (int i : kEarlier&& c.earlier ? *c.earlier : c.components) {
      expected.push_back("NCChannel.SetTransformationComponent(\"T1\", " + std::to_string(i) +
                         ", 2.5) = true");
    }
    EXPECT_EQ(components, expected);
  }
}

TEST(ActivateToolCorrection, PutsTheToolLengthOnTheToolAxis) {
  auto zAxis = [](ChannelConfig& c) {
    c.transformations = {"T1"};
    c.toolLength = 25.0;
    c.toolAxisZ = 1;
  };
  auto lastJoint = [](ChannelConfig& c) {
    c.transformations = {"T1"};
    c.toolLength = 25.0;
    c.axes.push_back({"W", 5});
  };
  const char* const readT1 = "INCValue[o].GetString() = 0 -> \"T1\"";
  RunCases({
      Call("tool axis Z, whatever the last joint", "ActivateToolCorrection",
           {ArgValue::String("T1")})
          .Channel(zAxis)
          .LastJoint("W")
          .Gives(Succeeded({kArgument0, readT1, "NCChannel.IsToolAxisZ() = 1",
                            "NCChannel.GetToolLength() = 0 -> 25.0",
                            "NCChannel.SetTransformationState(\"T1\", {suspend}) = true",
                            "NCChannel.ResetTransformation(\"T1\") = true",
                            "NCChannel.GetAxisIndex(\"Z\") = 0 -> 2",
                            "NCChannel.SetTransformationComponent(\"T1\", 2, 25.0) = true",
                            "NCChannel.SetTransformationState(\"T1\", {activate}) = true"})),
      Call("the last joint W", "ActivateToolCorrection", {ArgValue::String("T1")})
          .Channel(lastJoint)
          .LastJoint("W")
          .Gives(Succeeded({kArgument0, readT1, "NCChannel.IsToolAxisZ() = 0",
                            "NCChannel.GetControllerState() = \"ControllerState\"",
                            "NCChannel.GetToolLength() = 0 -> 25.0",
                            "NCChannel.SetTransformationState(\"T1\", {suspend}) = true",
                            "NCChannel.ResetTransformation(\"T1\") = true",
                            "NCChannel.GetAxisIndex(\"W\") = 0 -> 5",
                            "NCChannel.SetTransformationComponent(\"T1\", 5, 25.0) = true",
                            "NCChannel.SetTransformationState(\"T1\", {activate}) = true"})),
      Call("no joint set yet: reset and activated without the length", "ActivateToolCorrection",
           {ArgValue::String("T1")})
          .Channel(lastJoint)
          .Gives(Succeeded({kArgument0, readT1, "NCChannel.IsToolAxisZ() = 0",
                            "NCChannel.GetControllerState() = \"ControllerState\"",
                            "NCChannel.GetToolLength() = 0 -> 25.0",
                            "NCChannel.SetTransformationState(\"T1\", {suspend}) = true",
                            "NCChannel.ResetTransformation(\"T1\") = true",
                            "NCChannel.GetAxisIndex(\"\") = 1",
                            "NCChannel.SetTransformationState(\"T1\", {activate}) = true"})),
      Call("a tool without a defined length", "ActivateToolCorrection", {ArgValue::String("T1")})
          .Channel([](ChannelConfig& c) { c.transformations = {"T1"}; })
          .LastJoint("X")
          .Gives(Failed("A tool without a defined length was initialized.",
                        {kArgument0, readT1, "NCChannel.IsToolAxisZ() = 0",
                         "NCChannel.GetControllerState() = \"ControllerState\"",
                         "NCChannel.GetToolLength() = 1"})),
      Call("an unknown transformation", "ActivateToolCorrection", {ArgValue::String("T9")})
          .Channel(zAxis)
          .Gives(Failed("Invalid transformation! There is no transformation by the name of 'T9'.",
                        {kArgument0, "INCValue[o].GetString() = 0 -> \"T9\"",
                         "NCChannel.IsToolAxisZ() = 1", "NCChannel.GetToolLength() = 0 -> 25.0",
                         "NCChannel.SetTransformationState(\"T9\", {suspend}) = false"})),
      Call("no controller state", "ActivateToolCorrection", {ArgValue::String("T1")})
          .Channel([](ChannelConfig& c) {
            c.toolLength = 25.0;
            c.controllerState = false;
          })
          .LastJoint("X")
          .Gives(Failed(kInternal, {kArgument0, readT1, "NCChannel.IsToolAxisZ() = 0",
                                    "NCChannel.GetControllerState() = null"})),
      Call("a number as the name", "ActivateToolCorrection", {ArgValue::Real(1.0)})
          .Channel(zAxis)
          .Gives(Failed(kWrongType, {kArgument0, kNotAString})),
      Call("no arguments", "ActivateToolCorrection", {})
          .Channel(zAxis)
          .Gives(Failed(kWrongCount, {kNoArgument0})),
  });
}

// SetJointValue writes the channel's last joint and ActivateToolCorrection reads it.
TEST(CommandMapper, TheLastJointCarriesFromCommandToCommand) {
  Host host;
  ChannelConfig config;
  config.transformations = {"T1"};
  config.toolLength = 4.0;
  auto* channel = host.AddChannel(config);
  ControllerState state;
  host.SetControllerState(0, &state);
  CommandMapper mapper;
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
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "NCChannel.SetTransformationComponent(\"T1\", 1, 4.0) = true"),
            calls.end());
}

TEST(CommandMapper, UnknownNamesAreReportedWithTheName) {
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
    EXPECT_TRUE(outcome.calls.empty());
  }
}

// The host-allocator blocks of a registry: allocated while it is made, freed while it is
// destroyed, each in order.
struct RegistryBlocks {
  std::vector<void*> allocated;
  std::vector<void*> freed;
};
RegistryBlocks* watched = nullptr;

template <class Registry>
RegistryBlocks WatchRegistry() {
  RegistryBlocks blocks;
  watched = &blocks;
  Halvo::Tolv::Standin::SetBlockObserver([](bool allocated, void* block) {
    (allocated ? watched->allocated : watched->freed).push_back(block);
  });
  Registry* registry = Halvo::TolvStandard::Create<Registry>();
  const std::size_t made = blocks.allocated.size();
  delete registry;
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
  ASSERT_EQ(commands.allocated.size(), 9u);
  const auto& c = commands.allocated;
  // Key order: ActivateToolCorrection, SetJointValue (no key storage), SetOriginDisplacement,
  // SuspendOriginDisplacement.
  const std::vector<void*> commandOrder = {c[7], c[2], c[3], c[5], c[8], c[4], c[6], c[1], c[0]};
  EXPECT_EQ(commands.freed, commandOrder);

  const RegistryBlocks methods = WatchRegistry<Halvo::TolvStandard::MethodMapper>();
  ASSERT_EQ(methods.allocated.size(), 4u);
  const auto& m = methods.allocated;
  const std::vector<void*> methodOrder = {m[2], m[3], m[1], m[0]};
  EXPECT_EQ(methods.freed, methodOrder);
}

// The constructor's allocations, in order: the registry, the map's block, then for each command
// its object and, for a name longer than a host string holds inline, its key. A command whose
// object was not obtained is an unknown name; without the map every name is; a key whose storage
// was not obtained is the host string's exhaustion, its exception passes on.
TEST(CommandMapper, AllocationFailuresInTheConstructor) {
  const char* const names[] = {"SetJointValue", "SetOriginDisplacement",
                               "SuspendOriginDisplacement", "ActivateToolCorrection"};
  enum class Made { kNothing, kRegistry, kException };
  struct Case {
    int64_t failing;
    Made made;
    std::vector<std::string> unknown;  // the names that the registry made does not know
  };
  const Case cases[] = {
      {1, Made::kNothing, {}},
      {2, Made::kRegistry, {names[0], names[1], names[2], names[3]}},
      {3, Made::kRegistry, {"SetJointValue"}},
      {4, Made::kRegistry, {"SetOriginDisplacement"}},
      {5, Made::kException, {}},
      {6, Made::kRegistry, {"SuspendOriginDisplacement"}},
      {7, Made::kException, {}},
      {8, Made::kRegistry, {"ActivateToolCorrection"}},
      {9, Made::kException, {}},
      {10, Made::kRegistry, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    const int64_t before = LiveBlocks();
    {
      Host host;
      auto* channel = host.AddChannel();
      Halvo::Tolv::Standin::FailAllocation(c.failing);
      CommandMapper* mapper = nullptr;
      if (c.made == Made::kException) {
        EXPECT_THROW(mapper = Halvo::TolvStandard::Create<CommandMapper>(), std::bad_alloc);
      } else {
        mapper = Halvo::TolvStandard::Create<CommandMapper>();
      }
      Halvo::Tolv::Standin::ClearAllocationFailures();
      EXPECT_EQ(mapper != nullptr, c.made == Made::kRegistry);
      for (size_t i = 0; mapper && i < 4; ++i) {
        const bool unknown =
            std::find(c.unknown.begin(), c.unknown.end(), names[i]) != c.unknown.end();
        // With no arguments a registered command fails at once, before any channel call.
        Outcome outcome = RunCommand(host, *mapper, channel, names[i], {});
        EXPECT_EQ(outcome.status, unknown ? 3 : 2) << names[i];
        EXPECT_EQ(outcome.errorMessage,
                  unknown ? "Unknown command ('" + std::string(names[i]) + "') was encountered."
                          : AsReported(kWrongCount));
      }
      delete mapper;
    }
    EXPECT_EQ(LiveBlocks(), before);
  }
}

}  // namespace
}  // namespace kestrin_test
