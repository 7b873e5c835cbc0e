// The block target and the channel of the earlier host generation, with the operations that it
// alone declares (the channel mode, the tool axis object and its check, the transformation count;
// the language directive); core.cpp makes them through the two functions at the end. The build
// takes this file from sim/<generation>/.
#include <memory>

#include "core.h"

namespace Halvo::Sim {

namespace {

class HostChannel final : public HostChannelShared {
 public:
  using HostChannelShared::HostChannelShared;

  int32_t GetChannelMode() override {
    CallScope call(core_.Observer(), "NCChannel.GetChannelMode", nullptr);
    return call.Return(int32_t{0});
  }

  int32_t CheckToolAxisObject(uint32_t toolAxisObject) override {
    CallScope call(core_.Observer(), "NCChannel.CheckToolAxisObject", nullptr, toolAxisObject);
    return call.Return(config_.checkToolAxisObject);
  }

  int32_t GetTransformationCount() override {
    CallScope call(core_.Observer(), "NCChannel.GetTransformationCount", nullptr);
    return call.Return(static_cast<int32_t>(config_.transformations.size()));
  }

  uint32_t GetToolAxisObject() override {
    CallScope call(core_.Observer(), "NCChannel.GetToolAxisObject", nullptr);
    return call.Return(config_.toolAxisObject);
  }
};

class HostTarget final : public HostTargetShared {
 public:
  using HostTargetShared::HostTargetShared;

  void AddDirective(const HostString& name,
                    SmartPointer<ArgumentExpressionList> arguments) override {
    CallScope call(core_.Observer(), "BlockTarget.AddDirective", nullptr, name, arguments.get());
  }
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
