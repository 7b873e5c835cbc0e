// The plug-in as the host meets it: opened from the built library by its file, the two exports
// bound by name, every object driven and destroyed through the host interfaces, and the library
// closed again, after which nothing of it stays loaded or held. This binary links only the
// simulated host and the stand-in host libraries, never the plug-in's objects.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <velbrook.h>

#include "dunmere_control.h"
#include "host_text.h"
#include "exports/exports.h"
#include "sim.h"

namespace {

using Halvo::Sim::ArgValue;
using Halvo::Sim::ChannelConfig;
using Halvo::Sim::Host;
using Halvo::Tolv::ICommandMapper;
using Halvo::Tolv::IControllerState;
using Halvo::Tolv::IMethodMapper;
using Halvo::Tolv::INCObject;
using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::IProgramParser;
using Halvo::Tolv::SmartPointer;
// The host makes its strings with its own code: in the earlier generation the plug-in's string
// operations are inside the plug-in, which this binary does not link.
using Halvo::Tolv::Standin::HostText;

template <class Function>
Function Bind(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

TEST(Load, OpensDrivesAndClosesThePlugin) {
  const int64_t before = Halvo::Tolv::Standin::LiveBlocks();
  {
    Host host;
    ChannelConfig config;
    config.transformations = {"T1"};
    config.toolLength = 2.5;
    config.variables = {{"#101", ArgValue::Real(1.0)}};
    auto* channel = host.AddChannel(config);

    void* library = dlopen(KESTRIN_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto createMachine = Bind<CreateMachineObjectsFunction>(library, "CreateMachineObjects");
    auto createChannel = Bind<CreateChannelObjectsFunction>(library, "CreateChannelObjects");
    ASSERT_NE(createMachine, nullptr);
    ASSERT_NE(createChannel, nullptr);

    IProgramParser* parser = nullptr;
    ICommandMapper* commands = nullptr;
    IMethodMapper* methods = nullptr;
    IControllerState* state = nullptr;
    ASSERT_EQ(createMachine(&parser, &commands, &methods), 0);
    ASSERT_EQ(createChannel(&state), 0);
    host.SetControllerState(0, state);

    // Each command and the method leave nothing held.
    struct Command {
      const char* name;
      std::vector<ArgValue> arguments;
    };
    const Command run[] = {
        {"SetJointValue", {ArgValue::String("X"), ArgValue::Real(10.5)}},
        {"SetOriginDisplacement", {ArgValue::String("T1"), ArgValue::Integer(100)}},
        {"SuspendOriginDisplacement", {ArgValue::String("T1")}},
        {"ActivateToolCorrection", {ArgValue::String("T1")}},
    };
    for (const Command& command : run) {
      int32_t errorCode = -1;
      HostText errorMessage("(host)");
      EXPECT_EQ(commands->ExecuteCommand(HostText(command.name).Get(),
                                         host.MakeArgumentTable(command.arguments), channel,
                                         errorCode, errorMessage.Get()),
                0)
          << command.name;
      auto audit = host.TakeAudit();
      EXPECT_TRUE(audit.HoldsNothing()) << command.name << ": " << audit.Compact();
    }
    {
      int32_t errorCode = -1;
      HostText errorMessage("(host)");
      SmartPointer<INCObject> slot;
      EXPECT_TRUE(methods->HasMethod(HostText("ResetControllerState").Get()));
      EXPECT_EQ(methods->ExecuteMethod(HostText("ResetControllerState").Get(),
                                       host.MakeObject(ArgValue::Object("args")),
                                       host.Environment(), &slot, errorCode, errorMessage.Get()),
                0);
    }
    EXPECT_TRUE(host.TakeAudit().HoldsNothing());
    EXPECT_EQ(state->ConfigureVariableTable(channel), 0);
    IControllerState* another = state->CreateState();
    ASSERT_NE(another, nullptr);
    delete another;

    // A block and an expression through the parser; the parse context keeps the factories and
    // the expression until the library is closed.
    int32_t errorCode = -1;
    HostText errorMessage("(host)");
    EXPECT_EQ(
        parser->ParseBlock(HostText("G1 X10").Get(), host.Target(), errorCode, errorMessage.Get()),
        0);
    {
      SmartPointer<INCObjectExpression> result = host.MakeMarkerNode();
      EXPECT_EQ(parser->ParseExpression(HostText("R1+2").Get(), host.Provider(), result, errorCode,
                                        errorMessage.Get()),
                0);
      EXPECT_EQ(host.Tree(result.get()), "Binary(Var(\"R1\"),Const(Real(2.0)),0)");
    }

    delete parser;
    delete commands;
    delete methods;
    delete state;
    EXPECT_EQ(dlclose(library), 0) << dlerror();
    // Nothing pins the library: it is gone, and what the parse context held is released.
    EXPECT_EQ(dlopen(KESTRIN_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr);
    auto audit = host.TakeAudit();
    EXPECT_TRUE(audit.HoldsNothing()) << audit.Compact();
  }
  EXPECT_EQ(Halvo::Tolv::Standin::LiveBlocks(), before);
}

}  // namespace
