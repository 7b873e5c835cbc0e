// The method registry: the host asks it whether a method exists and runs methods by name.
#pragma once

#include <cstdint>

#include <velbrook.h>

#include "controller/method.h"
#include "frame/name_map.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::HostString;
using Halvo::Tolv::MethodEnvironment;

// Holds "ResetControllerState", filled by the constructor and unchanged afterwards. A name whose
// method object could not be allocated is unknown.
class MethodMapper final : public Halvo::Tolv::IMethodMapper {
 public:
  MethodMapper();
  bool HasMethod(const HostString& name) override;
  // Always false; the arguments are not read.
  bool QueryMethod(const HostString& name, int32_t argumentCount, void* signature) override;
  // 0: the method ran and returned true; 2: no such method, or it returned false. The
  // environment is borrowed.
  int32_t ExecuteMethod(const HostString& name, SmartPointer<INCObject> arguments,
                        MethodEnvironment* environment, SmartPointer<INCObject>* result,
                        int32_t& errorCode, HostString& errorMessage) override;

 private:
  NameMap<IMethod> methods_;
};

}  // namespace Halvo::TolvStandard
