// The controller state of one channel: the name of the axis that SetJointValue set last, which
// ActivateToolCorrection reads.
#pragma once

#include <cstdint>

#include <velbrook.h>

namespace Halvo::TolvStandard {

using Halvo::Tolv::HostString;
using Halvo::Tolv::NCChannel;

// Not counted: the host owns it and destroys it through the virtual destructor.
class ControllerState final : public Halvo::Tolv::IControllerState {
 public:
  // A new, independent state with an empty lastJointName, owned by the caller; null when the
  // host allocator yields no memory.
  IControllerState* CreateState() override;
  // 0 when the channel's variable table got its three settings, 2 when there is none.
  int32_t ConfigureVariableTable(NCChannel* channel) override;

  // Written by SetJointValue, read by ActivateToolCorrection; no operation of the state itself
  // touches it.
  HostString lastJointName;
};

}  // namespace Halvo::TolvStandard
