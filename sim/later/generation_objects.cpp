// The block target and the channel of the later host generation, with the operations that it
// alone declares (the axis value and the feed rate); core.cpp makes them through the two functions
// at the end. The build takes this file from sim/<generation>/.
#include <memory>
#include <string_view>

#include "core.h"
#include "host_text.h"

namespace Halvo::Sim {

namespace {

using Halvo::Tolv::Standin::HostText;

class HostChannel final : public HostChannelShared {
 public:
  using HostChannelShared::HostChannelShared;

  int32_t GetAxisValue(const HostString& name, double& value) override {
    std::string_view text = HostText::ViewOf(name);
    CallScope call(core_.Observer(), "NCChannel.GetAxisValue", nullptr, text);
    const int axis = FindAxis(text);
    if (axis < 0) return call.Return(kNotFound);
    value = axisValues_[static_cast<std::size_t>(axis)];
    call.Deliver(value);
    return call.Return(kDone);
  }

  int32_t GetFeedRate(double& feed) override {
    CallScope call(core_.Observer(), "NCChannel.GetFeedRate", nullptr);
    feed = 0.0;
    call.Deliver(feed);
    return call.Return(kDone);
  }
};

class HostTarget final : public HostTargetShared {
 public:
  using HostTargetShared::HostTargetShared;
};

}  // namespace

std::unique_ptr<HostTargetShared> MakeGenerationTarget(HostCore& core) {
  return std::make_unique<HostTarget>(core);
}

std::unique_ptr<HostChannelShared> MakeGenerationChannel(HostCore& core, int32_t index,
                                                         const ChannelConfig& config) {
  return std::make_unique<HostChannel>(core, index, config);
}

}  // namespace Halvo::Sim
