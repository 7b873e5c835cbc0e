#include "exports/exports.h"

#include "commands/command_mapper.h"
#include "controller/controller_state.h"
#include "controller/method_mapper.h"
#include "frame/host_memory.h"
#include "parser/program_parser.h"

using Halvo::TolvStandard::CommandMapper;
using Halvo::TolvStandard::ControllerState;
using Halvo::TolvStandard::Create;
using Halvo::TolvStandard::MethodMapper;
using Halvo::TolvStandard::ProgramParser;

// A failed allocation does not stop the later ones; a constructor's host exception passes on,
// with the out pointers written before it.
int CreateMachineObjects(Halvo::Tolv::IProgramParser** parser,
                         Halvo::Tolv::ICommandMapper** commands,
                         Halvo::Tolv::IMethodMapper** methods) {
  if (!parser || !commands || !methods) return 2;
  *parser = Create<ProgramParser>();
  *commands = Create<CommandMapper>();
  *methods = Create<MethodMapper>();
  return *parser && *commands && *methods ? 0 : 4;
}

int CreateChannelObjects(Halvo::Tolv::IControllerState** state) {
  if (!state) return 2;
  *state = Create<ControllerState>();
  return *state ? 0 : 4;
}
