// The helpers that the block grammar's actions call: each reports one part of the block into the
// parse context's block target. Nodes passed in are consumed as in node_actions.h. A helper that
// returns bool yields false when the host allocator had no argument list; the grammar then ends
// the parse as for a full stack.
#pragma once

#include <cstdint>

#include <velbrook.h>

#include "frame/generation.h"
#include "parser/parse_context.h"

namespace Halvo::TolvStandard {

// SetBlockDelete(-1).
void ReportBlockDelete();
// SetBlockLabel("N%d"), then AddCommand("N", list, true) with the integer constant of the number
// registered in a new list as "Value".
bool ReportSequenceNumber(int32_t number);
// AddCommand with the one-letter name letters[index] and the value registered in a new list as
// "Value", flag true.
bool ReportAddressWord(const char* letters, int32_t index, INCObjectExpression* value);
// AddCommand("G%d", null, true).
void ReportGCode(int32_t number);
// AddCommand("M%d", null, false).
void ReportMCode(int32_t number);
// AddAssignment(parameter, value).
void ReportAssignment(INCObjectExpression* parameter, INCObjectExpression* value);

// Earlier host only: BlockTarget::AddDirective("Language_AC", null). A template so that the later
// host's target, which has no such operation, never has to compile the call.
template <class Target = BlockTarget>
void ReportLanguageDirective() {
  if constexpr (Generation::kLanguageDirective) {
    Target* target = ParseContext.blockTarget;
    target->AddDirective(HostString("Language_AC"), nullptr);
  }
}

}  // namespace Halvo::TolvStandard
