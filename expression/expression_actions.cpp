/*
 * Takes the finished root off the value stack and keeps it as the parse's result.
 */
#include "expression/expression_actions.h"

#include "parser/parse_context.h"

namespace Halvo::TolvStandard {

void StoreExpressionResult(INCObjectExpression* root) {
  const SmartPointer<INCObjectExpression> node = ParseContext.nodes.Pop(root);
  ParseContext.expressionResult = node;
}

}  // namespace Halvo::TolvStandard
