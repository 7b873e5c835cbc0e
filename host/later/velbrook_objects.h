// Later host generation: the NC channel and the block target, whose operations stand at other
// positions (and are partly other operations) in the earlier generation.
#pragma once

#include <velbrook.h>

namespace Halvo::Tolv {

class VELBROOK_API NCChannel {
 public:
  virtual ~NCChannel();
  virtual int32_t GetChannelNumber() = 0;
  virtual IControllerState* GetControllerState() = 0;
  virtual int32_t GetAxisCount() = 0;
  // 0 when the axis exists; index receives its component index in a transformation.
  virtual int32_t GetAxisIndex(const HostString& name, int32_t& index) = 0;
  virtual int32_t GetAxisValue(const HostString& name, double& value) = 0;
  // 0 when the axis was set.
  virtual int32_t SetAxisValue(const HostString& name, double value, int32_t mode) = 0;
  virtual int32_t IsToolAxisZ() = 0;
  virtual int32_t GetToolNumber() = 0;
  // 0 when the active tool has a defined length, written to length.
  virtual int32_t GetToolLength(double& length) = 0;
  virtual bool ResetTransformation(const HostString& name) = 0;
  // True when a transformation of that name exists.
  virtual bool SetTransformationState(const HostString& name, bool activate, bool suspend) = 0;
  virtual bool SetTransformationComponent(const HostString& name, int32_t index, double value) = 0;
  virtual int32_t GetFeedRate(double& feed) = 0;
  virtual ProgramContext* GetProgramContext() = 0;
};

// The host's target of one block, borrowed for the call. GetFactoryProvider is its first virtual
// operation: it declares no virtual destructor, since the plug-in never destroys a target.
class VELBROOK_API BlockTarget {
 public:
  // The provider is borrowed.
  virtual FactoryProvider* GetFactoryProvider() = 0;
  virtual void SetBlockLabel(const HostString& label) = 0;
  virtual void SetBlockDelete(int32_t level) = 0;
  virtual void AddAssignment(SmartPointer<INCObjectExpression> parameter,
                             SmartPointer<INCObjectExpression> value) = 0;
  virtual void AddCommand(const HostString& name, SmartPointer<ArgumentExpressionList> arguments,
                          bool flag) = 0;

 protected:
  ~BlockTarget() = default;
};

}  // namespace Halvo::Tolv
