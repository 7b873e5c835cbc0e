#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "commands/commands.h"
#include "frame/generation.h"
#include "frame/messages.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::NCVariable;
using Halvo::Tolv::VariableTable;

namespace {

constexpr const char* kSuspendName = "SuspendOriginDisplacement";
constexpr const char* kSetName = "SetOriginDisplacement";

// The variables #base+1 to #base+10 give components 1 to 10.
constexpr int32_t kComponentCount = 10;

// Writes number in decimal, as "%d" does, into buffer, cut to what fits with its NUL; a failure
// of the formatting leaves it empty.
template <std::size_t kCapacity>
void WriteVariableNumber(char (&buffer)[kCapacity], long long number) {
  int written;
  if constexpr (Generation::kHostFormatsBounded) {
    // Later host contract: the host's bounded routine. The call depends on the buffer, so only
    // the later tree, whose dunmere declares the routine, compiles it.
    using namespace Halvo::Tolv;
    written = HostFormatBounded(buffer, kCapacity, "%lld", number);
  } else {
    // Earlier host contract: its dunmere has no bounded routine; the C runtime's bounded
    // formatting keeps a longer number within the buffer.
    written = std::snprintf(buffer, kCapacity, "%lld", number);
  }
  if (written < 0) buffer[0] = '\0';
}

// "#" and the number of the variable for component i. base + i is computed in 64 bits, so no
// base overflows.
HostString VariableName(int32_t base, int32_t i) {
  char number[Generation::kVariableNumberBuffer];
  WriteVariableNumber(number, static_cast<long long>(int64_t{base} + i));
  HostString name("#");
  name.Append(number);
  return name;
}

// The transformation name from argument 0; false after a failure, which is in the error slot.
bool ReadTransformationName(const SmartPointer<ArgumentTable>& arguments, const char* command,
                            HostString& name, int32_t& errorCode, HostString& errorMessage) {
  SmartPointer<INCValue> argument =
      GetValueArgument(arguments, 0, command, errorCode, errorMessage);
  if (!argument) return false;
  if (argument->GetString(name) != 0) {
    ReportError(errorCode, errorMessage, kWrongArgumentType, command);
    return false;
  }
  return true;
}

}  // namespace

bool SuspendOriginDisplacementCommand::Execute(SmartPointer<ArgumentTable> arguments,
                                               NCChannel* channel, int32_t& errorCode,
                                               HostString& errorMessage) {
  HostString name;
  if (!ReadTransformationName(arguments, kSuspendName, name, errorCode, errorMessage)) {
    return false;
  }
  // No transformation of that name: false, and the error slot stays as it was.
  return channel->SetTransformationState(name, Generation::kSuspend.activate,
                                         Generation::kSuspend.suspend);
}

bool SetOriginDisplacementCommand::Execute(SmartPointer<ArgumentTable> arguments,
                                           NCChannel* channel, int32_t& errorCode,
                                           HostString& errorMessage) {
  HostString name;
  if (!ReadTransformationName(arguments, kSetName, name, errorCode, errorMessage)) return false;
  SmartPointer<INCValue> baseArgument =
      GetValueArgument(arguments, 1, kSetName, errorCode, errorMessage);
  if (!baseArgument) return false;
  int32_t base = 0;
  if (baseArgument->GetInteger(base) != 0) {
    ReportError(errorCode, errorMessage, kWrongArgumentType, kSetName);
    return false;
  }
  // The result is not looked at: the command goes on for a name that is no transformation.
  channel->SetTransformationState(name, Generation::kSuspend.activate,
                                  Generation::kSuspend.suspend);
  channel->ResetTransformation(name);
  VariableTable* variables = channel->GetProgramContext()->GetVariableTable();
  if (!variables) {
    // The transformation stays suspended and reset.
    ReportError(errorCode, errorMessage, kInternalError);
    return false;
  }
  // A variable that is missing or holds no number leaves its component as the reset left it.
  for (int32_t i = 1; i <= kComponentCount; ++i) {
    SmartPointer<NCVariable> variable;
    if (variables->FindVariable(VariableName(base, i), &variable) != 0 || !variable) continue;
    SmartPointer<INCValue> content;
    variable->GetVariableValue(&content);
    double number = 0.0;
    if (!content || content->GetNumber(number) != 0) continue;
    channel->SetTransformationComponent(name, i, number);
  }
  channel->SetTransformationState(name, Generation::kActivate.activate,
                                  Generation::kActivate.suspend);
  return true;
}

}  // namespace Halvo::TolvStandard
