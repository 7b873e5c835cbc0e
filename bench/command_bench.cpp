// Each controller command through the command registry (ExecuteCommand by name) on the bench
// channel, with the arguments that a program passes; every call succeeds and leaves the channel
// as it was, so each iteration is the same call.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include <dunmere_control.h>
#include <velbrook.h>

#include "figures.h"
#include "exports/exports.h"
#include "bench_host.h"

namespace Bench {

namespace {

// Makes two calls ahead of the timed loop: the first shows that the command succeeds and takes any
// first-use allocations, the second alone is measured for allocations.
void RunCommand(benchmark::State& state, const char* name, const std::vector<ArgValue>& arguments) {
  Halvo::Tolv::IControllerState* controllerState = nullptr;
  if (CreateChannelObjects(&controllerState) != 0) {
    state.SkipWithError("no controller state");
    return;
  }
  HostCore host;
  Halvo::Tolv::NCChannel* channel = host.AddChannel(BenchChannel());
  host.SetControllerState(0, controllerState);
  // Built once and passed to every call, so making the arguments is in neither the time nor the
  // allocation count.
  const SmartPointer<ArgumentTable> table = host.MakeArgumentTable(arguments);
  const HostString commandName(name);
  ICommandMapper& commands = *Plugin().commands;
  HostString message;
  int32_t errorCode = -1;
  if (commands.ExecuteCommand(commandName, table, channel, errorCode, message) != 0) {
    state.SkipWithError((std::string(name) + " failed: " + message.CStr()).c_str());
    // The state is owned by this function, so each return after its creation has to delete it.
    delete controllerState;
    return;
  }
  const int64_t before = Halvo::Tolv::Standin::AllocationCount();
  commands.ExecuteCommand(commandName, table, channel, errorCode, message);
  const double allocations = static_cast<double>(Halvo::Tolv::Standin::AllocationCount() - before);
  // Constructed right before the loop to keep the setup and the two calls above out of the time.
  LoopTimer timer;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        commands.ExecuteCommand(commandName, table, channel, errorCode, message));
  }
  // Zero bytes per iteration leaves out the per-byte figure. The "command:" prefix is how
  // PrintSummary finds the rows of its command table.
  ReportLoop(state, std::string("command:") + name, timer, 0, 1, "call", allocations);
  delete controllerState;
}

void SetJointValue(benchmark::State& state) {
  // W is one of the axes that BenchChannel defines, as TOOL below is its one transformation.
  RunCommand(state, "SetJointValue", {ArgValue::String("W"), ArgValue::Real(10.5)});
}
void SetOriginDisplacement(benchmark::State& state) {
  RunCommand(state, "SetOriginDisplacement", {ArgValue::String("TOOL"), ArgValue::Integer(100)});
}
void SuspendOriginDisplacement(benchmark::State& state) {
  RunCommand(state, "SuspendOriginDisplacement", {ArgValue::String("TOOL")});
}
void ActivateToolCorrection(benchmark::State& state) {
  RunCommand(state, "ActivateToolCorrection", {ArgValue::String("TOOL")});
}

BENCHMARK(SetJointValue);
BENCHMARK(SetOriginDisplacement);
BENCHMARK(SuspendOriginDisplacement);
BENCHMARK(ActivateToolCorrection);

}  // namespace

}  // namespace Bench
