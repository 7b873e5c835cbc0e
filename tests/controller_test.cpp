// The method registry with ResetControllerState, and the controller state, against the simulated
// host.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "controller/controller_state.h"
#include "controller/method_mapper.h"
#include "dunmere_control.h"
#include "frame/host_memory.h"
#include "tests/plugin_harness.h"

namespace kestrin_test {
namespace {

using Halvo::Sim::ChannelConfig;
using Halvo::Tolv::INCObject;
using Halvo::Tolv::SmartPointer;
using Halvo::Tolv::Standin::LiveBlocks;
using Halvo::TolvStandard::ControllerState;
using Halvo::TolvStandard::Create;
using Halvo::TolvStandard::MethodMapper;

// The lookup compares whole names and minds their case: a lower-case spelling, a name one letter
// short or one letter long, and the empty name are all unknown.
TEST(MethodMapper, AnswersWhetherAMethodExists) {
  enum class Method { kKnown, kUnknown };
  struct Case {
    const char* name;
    Method method;
  };
  const Case cases[] = {
      {"ResetControllerState", Method::kKnown},
      {"resetcontrollerstate", Method::kUnknown},
      {"", Method::kUnknown},
      {"ResetControllerStat", Method::kUnknown},
      {"ResetControllerStateX", Method::kUnknown},
  };
  MethodMapper mapper;
  for (const Case& c : cases) {
    EXPECT_EQ(mapper.HasMethod(HostString(c.name)), c.method == Method::kKnown) << c.name;
  }
  // QueryMethod is false for the registered name as well as for the empty one, with a null or a
  // real pointer, so its answer does not tell whether a method exists; HasMethod's does.
  EXPECT_FALSE(mapper.QueryMethod(HostString("ResetControllerState"), 0, nullptr));
  EXPECT_FALSE(mapper.QueryMethod(HostString(""), 3, &mapper));
}

// ExecuteMethod with the host's error slot and a result slot that holds an object or nothing.
// After the call the arguments have their count from before, and the plug-in holds nothing.
TEST(MethodMapper, ExecutesResetControllerStateAndRejectsUnknownNames) {
  enum class Slot { kHoldsAnObject, kEmpty };
  struct Case {
    const char* name;
    Slot slot;
    int32_t status;
    const char* message;  // null: the error slot stays as the host filled it
    std::vector<std::string> calls;
  };
  // The reference is asked for before the pointer, and the comparison below holds that order. An
  // unknown name expects no calls at all: the lookup has to fail before the environment is
  // touched.
  const std::vector<std::string> environment = {
      "MethodEnvironment.GetEnvironmentReference() = o",
      "MethodEnvironment.GetEnvironmentPointer() = \"pointer\""};
  const Case cases[] = {
      {"ResetControllerState", Slot::kHoldsAnObject, 0, nullptr, environment},
      {"ResetControllerState", Slot::kEmpty, 0, nullptr, environment},
      {"resetcontrollerstate",
       Slot::kHoldsAnObject,
       2,
       "An unknown method ('resetcontrollerstate') was encountered.",
       {}},
      {"", Slot::kHoldsAnObject, 2, "An unknown method ('') was encountered.", {}},
  };
  for (const Case& c : cases) {
    const bool slotHolds = c.slot == Slot::kHoldsAnObject;
    SCOPED_TRACE(std::string(c.name) + (slotHolds ? ", slot holds an object" : ""));
    Host host;
    MethodMapper mapper;
    // Neither -1 nor "(host)" is a value that ExecuteMethod writes in these cases, so a slot left
    // alone can be told from one that was set.
    int32_t errorCode = -1;
    HostString errorMessage("(host)");
    {
      SmartPointer<INCObject> arguments = host.MakeObject(ArgValue::Object("args"));
      // This second reference keeps the object alive when the slot lets go of it, so its count can
      // still be read afterwards.
      SmartPointer<INCObject> previous = host.MakeObject(ArgValue::Object("previous"));
      SmartPointer<INCObject> slot;
      if (slotHolds) slot = previous;
      const int32_t argumentCount = arguments->refCount;
      // Taken after the slot was filled, so it includes the slot's reference: a successful call
      // must lower it by one when the slot held the object, and by nothing when the slot was
      // empty.
      const int32_t previousCount = previous->refCount;
      // Drops what the setup recorded, so that only the calls of ExecuteMethod are compared.
      host.ClearCalls();
      EXPECT_EQ(mapper.ExecuteMethod(HostString(c.name), arguments, host.Environment(), &slot,
                                     errorCode, errorMessage),
                c.status);
      EXPECT_EQ(arguments->refCount, argumentCount);
      if (c.status == 0) {
        // The slot is emptied; its object has lost the slot's reference.
        EXPECT_EQ(slot.get(), nullptr);
        EXPECT_EQ(previous->refCount, previousCount - (slotHolds ? 1 : 0));
      } else {
        EXPECT_EQ(slot.get(), slotHolds ? previous.get() : nullptr);
        EXPECT_EQ(previous->refCount, previousCount);
      }
    }
    // An unknown name is reported by the returned status 2 and the message, while the error code
    // is set to 0. Success writes neither slot, so the code is still -1.
    EXPECT_EQ(errorCode, c.message ? 0 : -1);
    EXPECT_EQ(Text(errorMessage), c.message ? c.message : "(host)");
    EXPECT_EQ(WithoutIds(host.CallTexts()), c.calls);
    // The block above has ended by now, so the test's own references are gone before the audit is
    // taken.
    auto audit = host.TakeAudit();
    EXPECT_TRUE(audit.HoldsNothing()) << audit.Compact();
  }
}

// The constructor's allocations, in order: the registry, the map's block, the method object, its
// key (longer than a host string holds inline). A method whose object was not obtained is an
// unknown name, and so is every name without the map; the key's exhaustion is the host string's,
// its exception passes on.
TEST(MethodMapper, AllocationFailuresInTheConstructor) {
  enum class Made { kNothing, kRegistryWithoutTheMethod, kRegistry, kException };
  struct Case {
    int64_t failing;
    Made made;
  };
  // The fifth allocation lies beyond the constructor's four, so that row shows a complete registry
  // and proves that the count of four is right.
  const Case cases[] = {
      {1, Made::kNothing},
      {2, Made::kRegistryWithoutTheMethod},
      {3, Made::kRegistryWithoutTheMethod},
      {4, Made::kException},
      {5, Made::kRegistry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    const int64_t before = LiveBlocks();
    {
      Host host;
      // Set after the host is made, so that the host's own allocations do not shift the numbering.
      Halvo::Tolv::Standin::FailAllocation(c.failing);
      MethodMapper* mapper = nullptr;
      if (c.made == Made::kException) {
        // The throw comes before the assignment, so mapper stays null and the checks on a made
        // registry are skipped.
        EXPECT_THROW(mapper = Create<MethodMapper>(), std::bad_alloc);
      } else {
        mapper = Create<MethodMapper>();
      }
      // This must come before the name below is built: its 20 characters need storage, which in
      // the last row would be the fifth allocation and would fail in the test itself.
      Halvo::Tolv::Standin::ClearAllocationFailures();
      const bool known = c.made == Made::kRegistry;
      EXPECT_EQ(mapper != nullptr, known || c.made == Made::kRegistryWithoutTheMethod);
      if (mapper) {
        const HostString name("ResetControllerState");
        EXPECT_EQ(mapper->HasMethod(name), known);
        int32_t errorCode = -1;
        HostString errorMessage("(host)");
        SmartPointer<INCObject> slot;
        // The arguments may be null for this method, and the result slot starts empty. Without the
        // method the status is 2, the same as for a name that was never registered.
        EXPECT_EQ(mapper->ExecuteMethod(name, nullptr, host.Environment(), &slot, errorCode,
                                        errorMessage),
                  known ? 0 : 2);
        EXPECT_EQ(Text(errorMessage), known ? "(host)"
                                            : "An unknown method ('ResetControllerState') was "
                                              "encountered.");
        // The registry has to go before the audit and the block count, also when it was made
        // without its method.
        delete mapper;
      }
      EXPECT_TRUE(host.TakeAudit().HoldsNothing());
    }
    EXPECT_EQ(LiveBlocks(), before);
  }
}

TEST(ControllerState, ConfiguresTheVariableTable) {
  // The expected calls in their order: the mode first, then switch A, then switch B. They pass
  // through ForThisGeneration before the comparison, since the text of the mode call holds a
  // placeholder.
  const std::vector<std::string> settings = {
      "NCChannel.GetProgramContext() = p1",          "ProgramContext.GetVariableTable() = p2",
      "VariableTable.SetTableMode({tableMode}) = 0", "VariableTable.SetTableSwitchA(true) = true",
      "VariableTable.SetTableSwitchB(true) = true",
  };
  for (bool table : {true, false}) {
    SCOPED_TRACE(table ? "with a variable table" : "without one");
    Host host;
    ChannelConfig config;
    config.variableTable = table;
    auto* channel = host.AddChannel(config);
    ControllerState state;
    state.lastJointName = "X";
    // A second call repeats the same calls.
    for (int call = 0; call < 2; ++call) {
      host.ClearCalls();
      // Without a table the call gives 2 and stops at the null answer, so no setter is recorded.
      // Either way the joint name must survive, as checked after the loop.
      EXPECT_EQ(state.ConfigureVariableTable(channel), table ? 0 : 2);
      const std::vector<std::string> expected =
          table ? ForThisGeneration(settings)
                : std::vector<std::string>{"NCChannel.GetProgramContext() = p1",
                                           "ProgramContext.GetVariableTable() = null"};
      EXPECT_EQ(host.CallTexts(), expected);
      EXPECT_TRUE(host.TakeAudit().HoldsNothing());
    }
    EXPECT_EQ(Text(state.lastJointName), "X");
  }
}

TEST(ControllerState, CreateStateMakesAnIndependentEmptyState) {
  const int64_t before = LiveBlocks();
  ControllerState state;
  state.lastJointName = "X";
  // The cast gives access to lastJointName, which the test reads and changes on the new object.
  auto* made = static_cast<ControllerState*>(state.CreateState());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Text(made->lastJointName), "");
  EXPECT_EQ(Text(state.lastJointName), "X");
  // Long enough to need storage of its own, so the block count below also shows that the made
  // state frees its string.
  made->lastJointName = "a joint name longer than fifteen";
  EXPECT_EQ(Text(state.lastJointName), "X");
  // Deleted through the interface, so the virtual destructor has to reach the whole object. The
  // count can match while `state` still lives because its "X" takes no block.
  delete static_cast<Halvo::Tolv::IControllerState*>(made);
  EXPECT_EQ(LiveBlocks(), before);

  Halvo::Tolv::Standin::FailAllocation(1);
  // A failed allocation is answered with null, not with an exception, and leaves no block behind.
  EXPECT_EQ(state.CreateState(), nullptr);
  Halvo::Tolv::Standin::ClearAllocationFailures();
  EXPECT_EQ(LiveBlocks(), before);
}

}  // namespace
}  // namespace kestrin_test
