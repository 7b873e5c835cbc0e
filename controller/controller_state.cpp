#include "controller/controller_state.h"

#include "frame/generation.h"
#include "frame/host_memory.h"

namespace Halvo::TolvStandard {

Halvo::Tolv::IControllerState* ControllerState::CreateState() {
  return Create<ControllerState>();
}

int32_t ControllerState::ConfigureVariableTable(NCChannel* channel) {
  Halvo::Tolv::VariableTable* table = channel->GetProgramContext()->GetVariableTable();
  if (!table) return 2;
  // The three settings in this order; their results mean nothing to the plug-in.
  table->SetTableMode(Generation::kVariableTableMode);
  table->SetTableSwitchA(true);
  table->SetTableSwitchB(true);
  return 0;
}

}  // namespace Halvo::TolvStandard
