// The interface of the controller methods, and the one method that the library registers.
#pragma once

#include <velbrook.h>

#include "frame/host_memory.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::INCObject;
using Halvo::Tolv::SmartPointer;

// A controller method that the host calls by name. Objects live in the host allocator.
class IMethod : public HostAllocated {
 public:
  virtual ~IMethod() = default;
  // environmentPointer is passed on from the host unread; environmentReference and arguments
  // are released before the call returns; the method may set *result. True when it did its
  // work.
  virtual bool Execute(void* environmentPointer, SmartPointer<INCObject> environmentReference,
                       SmartPointer<INCObject> arguments, SmartPointer<INCObject>* result) = 0;
};

// "ResetControllerState": empties the result slot and succeeds; it changes no controller or
// channel state and calls no host operation.
class ResetControllerStateMethod final : public IMethod {
 public:
  bool Execute(void* environmentPointer, SmartPointer<INCObject> environmentReference,
               SmartPointer<INCObject> arguments, SmartPointer<INCObject>* result) override;
};

}  // namespace Halvo::TolvStandard
