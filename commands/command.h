// The interface of the controller commands, and the one routine through which they read their
// arguments.
#pragma once

#include <cstdint>

#include <velbrook.h>

#include "frame/host_memory.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::ArgumentTable;
using Halvo::Tolv::HostString;
using Halvo::Tolv::INCValue;
using Halvo::Tolv::NCChannel;
using Halvo::Tolv::SmartPointer;

// A controller command that an NC program calls by name. Commands have no data and keep nothing
// between calls: what they change lives in host objects and in the channel's ControllerState.
// Objects live in the host allocator.
class ICommand : public HostAllocated {
 public:
  virtual ~ICommand() = default;
  // The arguments are released before the call returns; the channel is borrowed. True when the
  // command did its work; after false the error slot holds the message, unless the command says
  // otherwise.
  virtual bool Execute(SmartPointer<ArgumentTable> arguments, NCChannel* channel,
                       int32_t& errorCode, HostString& errorMessage) = 0;
};

// The argument at index as a value, holding a reference of its own; null after a failure, which
// is reported into the error slot as a wrong argument count (also for an argument that is no
// value). commandName goes to the message as its argument.
SmartPointer<INCValue> GetValueArgument(SmartPointer<ArgumentTable> arguments, int32_t index,
                                        const char* commandName, int32_t& errorCode,
                                        HostString& errorMessage);

}  // namespace Halvo::TolvStandard
