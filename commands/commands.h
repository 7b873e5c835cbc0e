// The four controller commands. Each has no data; the registry runs them through Execute.
#pragma once

#include "commands/command.h"

namespace Halvo::TolvStandard {

// "SetJointValue"(axis name, value): sets the axis and remembers its name in the channel's
// ControllerState.
class SetJointValueCommand final : public ICommand {
 public:
  bool Execute(SmartPointer<ArgumentTable> arguments, NCChannel* channel, int32_t& errorCode,
               HostString& errorMessage) override;
};

// "SetOriginDisplacement"(transformation name, base variable number): loads components 1 to 10
// of the transformation from the variables #base+1 to #base+10, between a suspend and an
// activate.
class SetOriginDisplacementCommand final : public ICommand {
 public:
  bool Execute(SmartPointer<ArgumentTable> arguments, NCChannel* channel, int32_t& errorCode,
               HostString& errorMessage) override;
};

// "SuspendOriginDisplacement"(transformation name). An unknown transformation gives false with
// the error slot untouched.
class SuspendOriginDisplacementCommand final : public ICommand {
 public:
  bool Execute(SmartPointer<ArgumentTable> arguments, NCChannel* channel, int32_t& errorCode,
               HostString& errorMessage) override;
};

// "ActivateToolCorrection"(transformation name): puts the active tool's length into the
// transformation as the component of the tool axis, and activates it.
class ActivateToolCorrectionCommand final : public ICommand {
 public:
  bool Execute(SmartPointer<ArgumentTable> arguments, NCChannel* channel, int32_t& errorCode,
               HostString& errorMessage) override;
};

}  // namespace Halvo::TolvStandard
