// The two exports: the order in which they make and store their objects, the null out pointer,
// and the objects that could not be allocated.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_mapper.h"
#include "controller/controller_state.h"
#include "controller/method_mapper.h"
#include "dunmere_control.h"
#include "exports/exports.h"
#include "parser/program_parser.h"
#include "tests/plugin_harness.h"

namespace kestrin_test {
namespace {

using Halvo::Tolv::ICommandMapper;
using Halvo::Tolv::IControllerState;
using Halvo::Tolv::IMethodMapper;
using Halvo::Tolv::IProgramParser;
using Halvo::Tolv::Standin::AllocationCount;
using Halvo::Tolv::Standin::LiveBlocks;
using Halvo::TolvStandard::ControllerState;

// The host's marker in an out pointer before the call.
template <class T>
T* Marker() {
  static char marker;
  return reinterpret_cast<T*>(&marker);
}

struct MachineObjects {
  IProgramParser* parser = Marker<IProgramParser>();
  ICommandMapper* commands = Marker<ICommandMapper>();
  IMethodMapper* methods = Marker<IMethodMapper>();

  int Create() { return CreateMachineObjects(&parser, &commands, &methods); }
  // Every object that was stored, through its interface.
  void Destroy() {
    if (parser && parser != Marker<IProgramParser>()) delete parser;
    if (commands && commands != Marker<ICommandMapper>()) delete commands;
    if (methods && methods != Marker<IMethodMapper>()) delete methods;
  }
};

// The command registry works: an unknown name gives 3, a known one runs.
void ExpectWorkingCommands(Host& host, ICommandMapper* commands) {
  ASSERT_NE(commands, nullptr);
  auto* channel = host.Channel(0);
  EXPECT_EQ(RunCommand(host, *commands, channel, "Foo", {}).status, 3);
  EXPECT_EQ(RunCommand(host, *commands, channel, "SetJointValue",
                       {ArgValue::String("X"), ArgValue::Real(1.0)})
                .status,
            0);
}

TEST(CreateMachineObjects, MakesTheParserAndBothRegistries) {
  const int64_t before = LiveBlocks();
  {
    Host host;
    host.AddChannel();
    ControllerState state;
    host.SetControllerState(0, &state);
    MachineObjects objects;
    ASSERT_EQ(objects.Create(), 0);
    EXPECT_NE(dynamic_cast<Halvo::TolvStandard::ProgramParser*>(objects.parser), nullptr);
    EXPECT_NE(dynamic_cast<Halvo::TolvStandard::CommandMapper*>(objects.commands), nullptr);
    EXPECT_NE(dynamic_cast<Halvo::TolvStandard::MethodMapper*>(objects.methods), nullptr);
    ExpectWorkingCommands(host, objects.commands);
    EXPECT_TRUE(objects.methods->HasMethod(HostString("ResetControllerState")));

    // A second machine has registries of its own: the first one's end leaves them working.
    MachineObjects second;
    ASSERT_EQ(second.Create(), 0);
    EXPECT_NE(second.commands, objects.commands);
    EXPECT_NE(second.methods, objects.methods);
    objects.Destroy();
    ExpectWorkingCommands(host, second.commands);
    EXPECT_TRUE(second.methods->HasMethod(HostString("ResetControllerState")));
    second.Destroy();
  }
  EXPECT_EQ(LiveBlocks(), before);
}

TEST(CreateMachineObjects, ANullOutPointerWritesAndAllocatesNothing) {
  for (int null = 0; null < 3; ++null) {
    SCOPED_TRACE(null);
    MachineObjects objects;
    const int64_t allocations = AllocationCount();
    EXPECT_EQ(CreateMachineObjects(null == 0 ? nullptr : &objects.parser,
                                   null == 1 ? nullptr : &objects.commands,
                                   null == 2 ? nullptr : &objects.methods),
              2);
    EXPECT_EQ(AllocationCount(), allocations);
    EXPECT_EQ(objects.parser, Marker<IProgramParser>());
    EXPECT_EQ(objects.commands, Marker<ICommandMapper>());
    EXPECT_EQ(objects.methods, Marker<IMethodMapper>());
  }
}

// The allocations of one call, in order: the parser (1), the command registry (2) and its
// contents (3 to 10), the method registry (11) and its contents (12 to 14). An object that was
// not obtained leaves null in its out pointer and the others are made all the same.
TEST(CreateMachineObjects, AnObjectNotObtainedIsNullAndTheOthersAreMade) {
  struct Case {
    std::vector<int64_t> failing;
    const char* notObtained;  // the objects left null, in the order made
  };
  const Case cases[] = {
      {{1}, "parser"},
      {{2}, "commands"},
      {{11}, "methods"},
      {{1, 11}, "parser methods"},
      // Without the command registry's contents the method registry is allocation 3.
      {{1, 2, 3}, "parser commands methods"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.failing));
    const int64_t before = LiveBlocks();
    {
      Host host;
      host.AddChannel();
      ControllerState state;
      host.SetControllerState(0, &state);
      MachineObjects objects;
      Halvo::Tolv::Standin::FailAllocations(c.failing.data(), static_cast<int>(c.failing.size()));
      EXPECT_EQ(objects.Create(), 4);
      Halvo::Tolv::Standin::ClearAllocationFailures();
      std::string notObtained;
      for (auto [object, name] : {std::pair<const void*, const char*>{objects.parser, "parser"},
                                  {objects.commands, "commands"},
                                  {objects.methods, "methods"}}) {
        if (object) continue;
        if (!notObtained.empty()) notObtained += ' ';
        notObtained += name;
      }
      EXPECT_EQ(notObtained, c.notObtained);
      if (objects.commands) ExpectWorkingCommands(host, objects.commands);
      if (objects.methods) {
        EXPECT_TRUE(objects.methods->HasMethod(HostString("ResetControllerState")));
      }
      objects.Destroy();
    }
    EXPECT_EQ(LiveBlocks(), before);
  }
}

// A key's storage not obtained is the host string's exhaustion: its exception passes on, the
// registry's memory goes back, and the out pointer written before it stays written.
TEST(CreateMachineObjects, AConstructorsHostExceptionPassesOn) {
  const int64_t before = LiveBlocks();
  MachineObjects objects;
  Halvo::Tolv::Standin::FailAllocation(6);  // the key "SetOriginDisplacement"
  EXPECT_THROW(objects.Create(), std::bad_alloc);
  Halvo::Tolv::Standin::ClearAllocationFailures();
  EXPECT_NE(dynamic_cast<Halvo::TolvStandard::ProgramParser*>(objects.parser), nullptr);
  EXPECT_EQ(objects.commands, Marker<ICommandMapper>());
  EXPECT_EQ(objects.methods, Marker<IMethodMapper>());
  objects.Destroy();
  EXPECT_EQ(LiveBlocks(), before);
}

TEST(CreateChannelObjects, MakesAnEmptyControllerState) {
  const int64_t before = LiveBlocks();
  IControllerState* state = nullptr;
  ASSERT_EQ(CreateChannelObjects(&state), 0);
  auto* made = dynamic_cast<ControllerState*>(state);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->lastJointName.Size(), 0u);
  EXPECT_EQ(made->lastJointName.CStr()[0], '\0');
  delete state;
  EXPECT_EQ(LiveBlocks(), before);

  const int64_t allocations = AllocationCount();
  EXPECT_EQ(CreateChannelObjects(nullptr), 2);
  EXPECT_EQ(AllocationCount(), allocations);

  state = Marker<IControllerState>();
  Halvo::Tolv::Standin::FailAllocation(1);
  EXPECT_EQ(CreateChannelObjects(&state), 4);
  Halvo::Tolv::Standin::ClearAllocationFailures();
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(LiveBlocks(), before);
}

}  // namespace
}  // namespace kestrin_test
