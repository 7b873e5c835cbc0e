// Earlier host generation: the NC channel declares the operations that the plug-in calls in the
// same relative order as the later one, at other positions, with two more (CheckToolAxisObject,
// GetToolAxisObject); the block target has AddDirective right before AddCommand.
#pragma once

#include <velbrook.h>

namespace Halvo::Tolv {

class VELBROOK_API NCChannel {
 public:
  virtual ~NCChannel();
  virtual IControllerState* GetControllerState() = 0;
  virtual int32_t GetChannelNumber() = 0;
  virtual int32_t GetChannelMode() = 0;
  // 0 lets SetJointValue go on.
  virtual int32_t CheckToolAxisObject(uint32_t toolAxisObject) = 0;
  virtual int32_t GetAxisCount() = 0;
  virtual int32_t GetAxisIndex(const HostString& name, int32_t& index) = 0;
  virtual int32_t SetAxisValue(const HostString& name, double value, int32_t mode) = 0;
  virtual int32_t IsToolAxisZ() = 0;
  virtual int32_t GetToolLength(double& length) = 0;
  virtual int32_t GetToolNumber() = 0;
  virtual bool ResetTransformation(const HostString& name) = 0;
  virtual bool SetTransformationState(const HostString& name, bool activate, bool suspend) = 0;
  virtual int32_t GetTransformationCount() = 0;
  virtual bool SetTransformationComponent(const HostString& name, int32_t index, double value) = 0;
  // A 32-bit value that the plug-in passes to CheckToolAxisObject unread.
  virtual uint32_t GetToolAxisObject() = 0;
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
  virtual void AddDirective(const HostString& name,
                            SmartPointer<ArgumentExpressionList> arguments) = 0;
  virtual void AddCommand(const HostString& name, SmartPointer<ArgumentExpressionList> arguments,
                          bool flag) = 0;

 protected:
  ~BlockTarget() = default;
};

}  // namespace Halvo::Tolv
