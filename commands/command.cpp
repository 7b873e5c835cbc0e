/*
 * Fetches one command argument by index and narrows it to a value, so that a failed lookup, a null
 * object and a wrong type end in one error.
 */
#include "commands/command.h"

#include "frame/messages.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::INCObject;

SmartPointer<INCValue> GetValueArgument(SmartPointer<ArgumentTable> arguments, int32_t index,
                                        const char* commandName, int32_t& errorCode,
                                        HostString& errorMessage) {
  SmartPointer<INCObject> argument;
  INCValue* value = nullptr;
  if (arguments->GetArgument(index, &argument) && argument) {
    value = dynamic_cast<INCValue*>(argument.get());
  }
  if (!value) {
    ReportError(errorCode, errorMessage, kWrongArgumentCount, commandName);
    return nullptr;
  }
  // The result takes its reference before the local argument releases its own, so the object
  // outlives this return.
  return SmartPointer<INCValue>(value);
}

}  // namespace Halvo::TolvStandard
