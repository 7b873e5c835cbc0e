// The command registry: the host runs the controller commands by name through it.
#pragma once

#include <velbrook.h>

#include "commands/command.h"
#include "frame/name_map.h"

namespace Halvo::TolvStandard {

// Holds the four commands, filled by the constructor and unchanged afterwards. A name whose
// command object could not be allocated is unknown.
class CommandMapper final : public Halvo::Tolv::ICommandMapper {
 public:
  CommandMapper();
  // 0: the command ran and returned true; 2: it returned false; 3: no such command.
  int32_t ExecuteCommand(const HostString& name, SmartPointer<ArgumentTable> arguments,
                         NCChannel* channel, int32_t& errorCode, HostString& errorMessage) override;

 private:
  NameMap<ICommand> commands_;
};

}  // namespace Halvo::TolvStandard
