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

namespace {

// "00" to "99": the digits of a number are written two at a time, from the right.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint32_t kPowersOfTen[] = {10u,      100u,      1000u,      10000u,     100000u,
                                     1000000u, 10000000u, 100000000u, 1000000000u};

}  // namespace

uint32_t FormatName(char (&buffer)[kNameRoom], const char* prefix, int32_t number) {
  uint32_t length = 0;
  while (prefix[length] != '\0') {
    buffer[length] = prefix[length];
    ++length;
  }
  // An unsigned magnitude, so that the int minimum is written too.
  uint32_t magnitude =
      number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  if (number < 0) buffer[length++] = '-';
  uint32_t digits = 1;
  while (digits < 10 && magnitude >= kPowersOfTen[digits - 1]) ++digits;
  length += digits;
  buffer[length] = '\0';
  char* end = buffer + length;
  while (magnitude >= 100) {
    const uint32_t pair = magnitude % 100;
    magnitude /= 100;
    end -= 2;
    end[0] = kDigitPairs[2 * pair];
    end[1] = kDigitPairs[2 * pair + 1];
  }
  if (magnitude >= 10) {
    end[-2] = kDigitPairs[2 * magnitude];
    end[-1] = kDigitPairs[2 * magnitude + 1];
  } else {
    end[-1] = static_cast<char>('0' + magnitude);
  }
  return length;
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
