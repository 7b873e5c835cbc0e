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
    if (HostObserver* o = core_.Observer()) {
      o->Call("NCChannel.GetChannelMode", nullptr, {});
      o->Returned(CallValue::Int(0));
    }
    return 0;
  }

  int32_t CheckToolAxisObject(uint32_t toolAxisObject) override {
    if (HostObserver* o = core_.Observer()) {
      o->Call("NCChannel.CheckToolAxisObject", nullptr, {CallValue::Int(toolAxisObject)});
      o->Returned(CallValue::Int(config_.checkToolAxisObject));
    }
    return config_.checkToolAxisObject;
  }

  int32_t GetTransformationCount() override {
    auto count = static_cast<int32_t>(config_.transformations.size());
    if (HostObserver* o = core_.Observer()) {
      o->Call("NCChannel.GetTransformationCount", nullptr, {});
      o->Returned(CallValue::Int(count));
    }
    return count;
  }

  uint32_t GetToolAxisObject() override {
    if (HostObserver* o = core_.Observer()) {
      o->Call("NCChannel.GetToolAxisObject", nullptr, {});
      o->Returned(CallValue::Int(config_.toolAxisObject));
    }
    return config_.toolAxisObject;
  }
};

class HostTarget final : public HostTargetShared {
 public:
  using HostTargetShared::HostTargetShared;

  void AddDirective(const HostString& name,
                    SmartPointer<ArgumentExpressionList> arguments) override {
    if (HostObserver* o = core_.Observer())
      o->Call("BlockTarget.AddDirective", nullptr,
              {CallValue::String(name), CallValue::Ref(arguments.get())});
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
