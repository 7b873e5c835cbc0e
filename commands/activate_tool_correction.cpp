#include "commands/commands.h"
#include "controller/controller_state.h"
#include "frame/generation.h"
#include "frame/messages.h"

namespace Halvo::TolvStandard {

namespace {

constexpr const char* kName = "ActivateToolCorrection";

}  // namespace

// Every check comes before the first change of the channel, which is the suspend.
bool ActivateToolCorrectionCommand::Execute(SmartPointer<ArgumentTable> arguments,
                                            NCChannel* channel, int32_t& errorCode,
                                            HostString& errorMessage) {
  SmartPointer<INCValue> argument = GetValueArgument(arguments, 0, kName, errorCode, errorMessage);
  if (!argument) return false;
  HostString name;
  if (argument->GetString(name) != 0) {
    ReportError(errorCode, errorMessage, kWrongArgumentType, kName);
    return false;
  }
  // The tool axis: Z when the channel says so, else the axis that SetJointValue set last on this
  // channel (empty before the first).
  HostString toolAxis;
  if (channel->IsToolAxisZ() != 0) {
    toolAxis = "Z";
  } else {
    Halvo::Tolv::IControllerState* state = channel->GetControllerState();
    if (!state) {
      ReportError(errorCode, errorMessage, kInternalError);
      return false;
    }
    toolAxis = static_cast<ControllerState*>(state)->lastJointName;
  }
  double length = 0.0;
  if (channel->GetToolLength(length) != 0) {
    ReportError(errorCode, errorMessage, kToolWithoutLength);
    return false;
  }
  if (!channel->SetTransformationState(name, Generation::kSuspend.activate,
                                       Generation::kSuspend.suspend)) {
    ReportError(errorCode, errorMessage, kUnknownTransformation, name.CStr());
    return false;
  }
  channel->ResetTransformation(name);
  // A tool axis that is no axis of the channel gets no component, and no message.
  int32_t index = 0;
  if (channel->GetAxisIndex(toolAxis, index) == 0) {
    channel->SetTransformationComponent(name, index, length);
  }
  channel->SetTransformationState(name, Generation::kActivate.activate,
                                  Generation::kActivate.suspend);
  return true;
}

}  // namespace Halvo::TolvStandard
