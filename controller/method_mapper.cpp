#include "controller/method_mapper.h"

#include <utility>

#include "frame/generation.h"
#include "frame/messages.h"

namespace Halvo::TolvStandard {

namespace {

constexpr uint32_t kMethodCount = 1;

}  // namespace

MethodMapper::MethodMapper() : methods_(kMethodCount) {
  methods_.Insert("ResetControllerState", Create<ResetControllerStateMethod>());
}

bool MethodMapper::HasMethod(const HostString& name) {
  return methods_.Find(name) != nullptr;
}

bool MethodMapper::QueryMethod(const HostString&, int32_t, void*) {
  return false;
}

int32_t MethodMapper::ExecuteMethod(const HostString& name, SmartPointer<INCObject> arguments,
                                    MethodEnvironment* environment, SmartPointer<INCObject>* result,
                                    int32_t& errorCode, HostString& errorMessage) {
  IMethod* method = methods_.Find(name);
  if (!method) {
    // The environment and the result slot are not touched.
    ReportError(errorCode, errorMessage, kUnknownMethod, name.CStr());
    return 2;
  }
  // In this order: the method's own reference to the arguments, the environment reference, the
  // environment pointer.
  SmartPointer<INCObject> methodArguments = arguments;
  SmartPointer<INCObject> environmentReference = environment->GetEnvironmentReference();
  void* environmentPointer = environment->GetEnvironmentPointer();
  if (method->Execute(environmentPointer, std::move(environmentReference),
                      std::move(methodArguments), result)) {
    return 0;
  }
  if constexpr (Generation::kFailedCallIsInternalError) {
    // Earlier host contract: every failed method reaches the host as "Internal error.", in place
    // of what the method left in the error slot.
    ReportError(errorCode, errorMessage, kInternalError);
  }
  return 2;
}

}  // namespace Halvo::TolvStandard
