// Commands, the method and the controller state with fuzzed names, argument tables and channel
// answers, now and then with an allocation made to fail. Every call returns a status of the
// contract with the error slot as the contract leaves it, host exceptions are the only thing that
// may pass, and after each call the plug-in holds nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "frame/generation.h"
#include "fuzz/fuzz_support.h"

namespace {

using Halvo::Sim::ArgValue;
using Halvo::Sim::ChannelConfig;
using Halvo::Tolv::Standin::HostText;
namespace Generation = Halvo::TolvStandard::Generation;

const char* const kNames[] = {"SetJointValue", "SetOriginDisplacement",
                              "SuspendOriginDisplacement", "ActivateToolCorrection",
                              "ResetControllerState"};
const char* const kWords[] = {"X", "Y", "Z", "W", "T1", "T2", "", "#101", "#1000", "#-1"};

std::string PickName(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return kNames[in.ConsumeIntegralInRange<size_t>(0, 4)];
  return in.ConsumeRandomLengthString(24);
}

ArgValue PickValue(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      return ArgValue::Null();
    case 1:
      return ArgValue::Integer(in.ConsumeIntegral<int32_t>());
    case 2:
      return ArgValue::Real(in.ConsumeFloatingPoint<double>());
    case 3:
      return ArgValue::Object("object");
    case 4:
      return ArgValue::String(in.ConsumeRandomLengthString(20));
    default:
      return ArgValue::String(kWords[in.ConsumeIntegralInRange<size_t>(0, 9)]);
  }
}

ChannelConfig PickChannel(FuzzedDataProvider& in) {
  ChannelConfig config;
  if (in.ConsumeBool()) config.axes.push_back({"W", in.ConsumeIntegralInRange<int32_t>(-2, 12)});
  if (in.ConsumeBool()) config.axes.push_back({"", 5});
  for (int i = in.ConsumeIntegralInRange<int>(0, 3); i > 0; --i)
    config.transformations.push_back(kWords[in.ConsumeIntegralInRange<size_t>(0, 9)]);
  if (in.ConsumeBool()) config.toolLength = in.ConsumeFloatingPoint<double>();
  config.toolAxisZ = in.ConsumeIntegralInRange<int32_t>(-1, 2);
  config.controllerState = in.ConsumeIntegralInRange<int>(0, 7) != 0;
  config.variableTable = in.ConsumeIntegralInRange<int>(0, 7) != 0;
  for (int i = in.ConsumeIntegralInRange<int>(0, 12); i > 0; --i)
    config.variables.push_back(
        {"#" + std::to_string(in.ConsumeIntegralInRange<int>(-12, 10012)), PickValue(in)});
  config.toolAxisObject = in.ConsumeIntegral<uint32_t>();
  config.checkToolAxisObject = in.ConsumeIntegralInRange<int32_t>(0, 1);
  return config;
}

void ExpectStatus(bool good, const char* what, int32_t status) {
  if (!good) Fuzz::Fail(what, "status " + std::to_string(status));
}

void RunOnce(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Halvo::Sim::Host host;
  Halvo::Tolv::NCChannel* channel = host.AddChannel(PickChannel(in));
  Halvo::Tolv::IProgramParser* parser = nullptr;
  Halvo::Tolv::ICommandMapper* commands = nullptr;
  Halvo::Tolv::IMethodMapper* methods = nullptr;
  Halvo::Tolv::IControllerState* state = nullptr;
  int32_t machine = CreateMachineObjects(&parser, &commands, &methods);
  int32_t channelStatus = CreateChannelObjects(&state);
  ExpectStatus(machine == 0 && channelStatus == 0, "exports", machine);
  host.SetControllerState(0, state);

  for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
      Halvo::Tolv::Standin::FailAllocation(in.ConsumeIntegralInRange<int64_t>(1, 6));
    HostText name(PickName(in));
    HostText message("(host)");
    int32_t errorCode = -1;
    try {
      switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
        case 1: {
          std::vector<ArgValue> arguments;
          for (int i = in.ConsumeIntegralInRange<int>(0, 4); i > 0; --i)
            arguments.push_back(PickValue(in));
          auto table = host.MakeArgumentTable(arguments);
          int32_t status =
              commands->ExecuteCommand(name.Get(), table, channel, errorCode, message.Get());
          ExpectStatus(status == 0 || status == 2 || status == 3, "ExecuteCommand", status);
          if (status == 0 && (errorCode != -1 || message.View() != "(host)"))
            Fuzz::Fail("slot after a command's success", std::string(message.View()));
          if (status == 3 && (errorCode != 0 || message.View().rfind("Unknown command ('", 0) != 0))
            Fuzz::Fail("slot after an unknown command", std::string(message.View()));
          if (Generation::kFailedCallIsInternalError && status == 2 &&
              (errorCode != 0 || message.View() != "Internal error."))
            Fuzz::Fail("slot after a failed command", std::string(message.View()));
          break;
        }
        case 2: {
          auto arguments = host.MakeObject(PickValue(in));
          auto slot = host.MakeObject(PickValue(in));
          int32_t status = methods->ExecuteMethod(name.Get(), arguments, host.Environment(),
                                                  &slot, errorCode, message.Get());
          ExpectStatus(status == 0 || status == 2, "ExecuteMethod", status);
          if (status == 0 && (slot || errorCode != -1 || message.View() != "(host)"))
            Fuzz::Fail("after a method's success", std::string(message.View()));
          break;
        }
        case 3:
          methods->HasMethod(name.Get());
          if (methods->QueryMethod(name.Get(), 0, nullptr)) Fuzz::Fail("QueryMethod", "true");
          break;
        case 4: {
          int32_t status = state->ConfigureVariableTable(channel);
          ExpectStatus(status == 0 || status == 2, "ConfigureVariableTable", status);
          break;
        }
        default:
          delete state->CreateState();
          break;
      }
    } catch (const std::bad_alloc&) {
      // The host's own report of exhaustion, passed through unchanged.
    }
    Halvo::Tolv::Standin::ClearAllocationFailures();
    Fuzz::ExpectAudit(host, "");
  }
  delete parser;
  delete commands;
  delete methods;
  delete state;
  Fuzz::ExpectAudit(host, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz::RunTwiceWithStableMemory([&] { RunOnce(data, size); });
  return 0;
}
