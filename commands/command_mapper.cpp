#include "commands/command_mapper.h"

#include "commands/commands.h"
#include "frame/generation.h"
#include "frame/messages.h"

namespace Halvo::TolvStandard {

namespace {

constexpr uint32_t kCommandCount = 4;

}  // namespace

// In the order of registration; the map keeps them in name order.
CommandMapper::CommandMapper() : commands_(kCommandCount) {
  commands_.Insert("SetJointValue", Create<SetJointValueCommand>());
  commands_.Insert("SetOriginDisplacement", Create<SetOriginDisplacementCommand>());
  commands_.Insert("SuspendOriginDisplacement", Create<SuspendOriginDisplacementCommand>());
  commands_.Insert("ActivateToolCorrection", Create<ActivateToolCorrectionCommand>());
}

int32_t CommandMapper::ExecuteCommand(const HostString& name, SmartPointer<ArgumentTable> arguments,
                                      NCChannel* channel, int32_t& errorCode,
                                      HostString& errorMessage) {
  ICommand* command = commands_.Find(name);
  if (!command) {
    ReportError(errorCode, errorMessage, kUnknownCommand, name.CStr());
    return 3;
  }
  if (command->Execute(arguments, channel, errorCode, errorMessage)) return 0;
  if constexpr (Generation::kFailedCallIsInternalError) {
    // Earlier host contract: every failed command reaches the host as "Internal error.", in place
    // of what the command left in the error slot.
    ReportError(errorCode, errorMessage, kInternalError);
  }
  return 2;
}

}  // namespace Halvo::TolvStandard
