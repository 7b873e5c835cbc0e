#include "commands/commands.h"
#include "controller/controller_state.h"
#include "frame/generation.h"
#include "frame/messages.h"

namespace Halvo::TolvStandard {

namespace {

constexpr const char* kName = "SetJointValue";

// The mode with which the command sets an axis.
constexpr int32_t kAxisValueMode = 2;

// Earlier host contract: a channel whose tool axis is Z has its tool axis object checked before an
// axis is set; a non-zero check refuses the command. The later channel has neither operation, so
// the check is a template over the channel type and only the earlier tree instantiates its body.
template <class Channel>
bool ToolAxisObjectRefused(Channel* channel) {
  if constexpr (Generation::kSetJointValueChecksToolAxis) {
    return channel->IsToolAxisZ() != 0 &&
           channel->CheckToolAxisObject(channel->GetToolAxisObject()) != 0;
  } else {
    static_cast<void>(channel);
    return false;
  }
}

}  // namespace

bool SetJointValueCommand::Execute(SmartPointer<ArgumentTable> arguments, NCChannel* channel,
                                   int32_t& errorCode, HostString& errorMessage) {
  SmartPointer<INCValue> axisArgument =
      GetValueArgument(arguments, 0, kName, errorCode, errorMessage);
  if (!axisArgument) return false;
  HostString axisName;
  if (axisArgument->GetString(axisName) != 0) {
    ReportError(errorCode, errorMessage, kWrongArgumentType, kName);
    return false;
  }
  SmartPointer<INCValue> valueArgument =
      GetValueArgument(arguments, 1, kName, errorCode, errorMessage);
  if (!valueArgument) return false;
  double value = 0.0;
  if (valueArgument->GetNumber(value) != 0) {
    ReportError(errorCode, errorMessage, kWrongArgumentType, kName);
    return false;
  }
  if (ToolAxisObjectRefused(channel)) {
    ReportError(errorCode, errorMessage, kInternalError);
    return false;
  }
  if (channel->SetAxisValue(axisName, value, kAxisValueMode) != 0) {
    ReportError(errorCode, errorMessage, kUnknownAxis, axisName.CStr());
    return false;
  }
  // The axis is set from here on, whatever follows.
  Halvo::Tolv::IControllerState* state = channel->GetControllerState();
  if (!state) {
    ReportError(errorCode, errorMessage, kInternalError);
    return false;
  }
  // The channel's controller state is the one that CreateChannelObjects made for it.
  static_cast<ControllerState*>(state)->lastJointName = axisName;
  return true;
}

}  // namespace Halvo::TolvStandard
