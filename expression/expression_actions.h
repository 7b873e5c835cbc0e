// The expression grammar's own action; its other actions are the shared node helpers of
// parser/node_actions.h.
#pragma once

#include <velbrook.h>

namespace Halvo::TolvStandard {

// The top rule: the root goes into the parse context's expressionResult (a counted assignment)
// and the value stack's reference is dropped.
void StoreExpressionResult(Halvo::Tolv::INCObjectExpression* root);

}  // namespace Halvo::TolvStandard
