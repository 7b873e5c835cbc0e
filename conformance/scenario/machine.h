// One simulated machine driven through the host interfaces: the objects that the plug-in's exports
// hand out, the simulated channels they act on, and one function per host operation. Each
// operation presets the error slot and the out-parameters as the host does, runs, and then reports
// the plug-in's calls, its operation event and the audit.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "io/plugin.h"
#include "scenario/report.h"
#include "scenario/scenario.h"
#include "sim.h"

namespace Halvo::Conformance {

// The run cannot go on, for instance because a step needs an object that the plug-in did not
// give. The message is for people; kestrin-host ends with exit status 2.
struct HostProblem : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Exit status contributions, combined by taking the larger.
enum Status : int { kSucceeded = 0, kFailed = 1, kFault = 2 };

class Machine {
 public:
  // Borrows all three for the machine's lifetime.
  Machine(Plugin& plugin, Halvo::Sim::Host& host, Reporter& reporter);
  // Destroys every object that the plug-in handed out, through its virtual destructor.
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The first call gives the machine its parser and registries; later calls only test the export
  // (their objects are kept until the machine is destroyed).
  Status CreateMachineObjects(const ExportCall& call = {});
  // A new simulated channel and its controller state from CreateChannelObjects.
  Status AddChannel(const Halvo::Sim::ChannelConfig& config);
  Status CreateChannelObjects(const ExportCall& call);

  // Into the host's own block target, or into the target given (which must hand the host's calls
  // on to Target() for the trace to show them).
  Status ParseBlock(std::string_view text, Halvo::Tolv::BlockTarget* target = nullptr);
  Status ParseExpression(std::string_view text);
  Status ExecuteCommand(int channel, std::string_view name,
                        const std::vector<Halvo::Sim::ArgValue>& arguments);
  Status ExecuteMethod(std::string_view name, const Halvo::Sim::ArgValue& arguments,
                       const Halvo::Sim::ArgValue& resultSlot);
  Status HasMethod(std::string_view name);
  Status QueryMethod();
  Status ConfigureVariableTable(int channel);
  Status CreateState(int channel);

  Status Run(const Step& step);

  // The machine's parser; null until CreateMachineObjects gave one.
  IProgramParser* ProgramParser() const { return parser_; }

  // What the last operation with an error slot returned and left in its message.
  int32_t LastResult() const { return lastResult_; }
  const std::string& LastErrorMessage() const { return lastMessage_; }

 private:
  struct Channel {
    Halvo::Tolv::NCChannel* channel;
    IControllerState* state;  // null when CreateChannelObjects gave none
  };

  // Reports the calls, the event and the audit; an audit fault makes the status kFault.
  Status Finish(Json event, bool failed);
  IProgramParser* Parser();
  ICommandMapper* Commands();
  IMethodMapper* Methods();
  Channel& ChannelAt(int index);
  IControllerState* StateOf(int index);

  Plugin& plugin_;
  Halvo::Sim::Host& host_;
  Reporter& reporter_;

  bool machineMade_ = false;
  IProgramParser* parser_ = nullptr;
  ICommandMapper* commands_ = nullptr;
  IMethodMapper* methods_ = nullptr;
  std::vector<Channel> channels_;

  // Everything that the plug-in handed out, owned until the machine is destroyed.
  std::vector<IProgramParser*> ownedParsers_;
  std::vector<ICommandMapper*> ownedCommands_;
  std::vector<IMethodMapper*> ownedMethods_;
  std::vector<IControllerState*> ownedStates_;

  int32_t lastResult_ = 0;
  std::string lastMessage_;
};

}  // namespace Halvo::Conformance
