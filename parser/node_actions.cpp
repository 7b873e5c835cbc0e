#include "parser/node_actions.h"

#include <utility>

#include "parser/parse_context.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::INCValue;

namespace {

using Node = SmartPointer<INCObjectExpression>;

// The factory gets a counted copy of the value; the caller releases its own reference after.
// Inline in both callers, which are little more than this.
[[gnu::always_inline]] inline INCObjectExpression* MakeConstant(
    const SmartPointer<INCValue>& value) {
  Node constant;
  ParseContext.expressionFactory->CreateConstant(value, constant);
  return ParseContext.nodes.Push(std::move(constant));
}

NameCache variableNames("R");

}  // namespace

void NameCache::Make(FirstUse<HostString>& name, int32_t number) {
  char text[kNameRoom];
  FormatName(text, prefix_, number);
  name.Get(text);
}

INCObjectExpression* MakeIntegerConstant(int32_t value) {
  SmartPointer<INCValue> hostValue;
  ParseContext.valueFactory->CreateIntegerValue(value, hostValue);
  return MakeConstant(hostValue);
}

INCObjectExpression* MakeRealConstant(double value) {
  SmartPointer<INCValue> hostValue;
  ParseContext.valueFactory->CreateRealValue(value, hostValue);
  return MakeConstant(hostValue);
}

INCObjectExpression* MakeVariable(int32_t number) {
  Node variable;
  if (const HostString* name = variableNames.Find(number)) {
    ParseContext.expressionFactory->CreateVariable(*name, variable);
  } else {
    char text[kNameRoom];
    FormatName(text, "R", number);
    ParseContext.expressionFactory->CreateVariable(HostString(text), variable);
  }
  return ParseContext.nodes.Push(std::move(variable));
}

// The factory gets counted copies of the operands; the stack's references are released after the
// call.
INCObjectExpression* MakeUnary(INCObjectExpression* operand, int32_t op) {
  const Node operandNode = ParseContext.nodes.Pop(operand);
  Node unary;
  ParseContext.expressionFactory->CreateUnary(operandNode, op, unary);
  return ParseContext.nodes.Push(std::move(unary));
}

INCObjectExpression* MakeBinary(INCObjectExpression* left, INCObjectExpression* right, int32_t op) {
  const Node rightNode = ParseContext.nodes.Pop(right);
  const Node leftNode = ParseContext.nodes.Pop(left);
  Node binary;
  ParseContext.expressionFactory->CreateBinary(leftNode, rightNode, op, binary);
  return ParseContext.nodes.Push(std::move(binary));
}

void DropNode(INCObjectExpression* node) {
  ParseContext.nodes.Pop(node);
}

}  // namespace Halvo::TolvStandard
