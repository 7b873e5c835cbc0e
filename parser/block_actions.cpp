#include "parser/block_actions.h"

#include "frame/host_memory.h"
#include "parser/node_actions.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::ArgumentExpressionList;
using Halvo::Tolv::INCValue;

namespace {

using Node = SmartPointer<INCObjectExpression>;
using List = SmartPointer<ArgumentExpressionList>;

// Made once: every address word and sequence number registers its value under this name.
const HostString kValueName("Value");

// A command with the value under the name "Value" in its own new list.
void AddValueCommand(const HostString& name, const List& list, const Node& value) {
  list->RegisterMapArgument(kValueName, value);
  ParseContext.blockTarget->AddCommand(name, list, true);
}

void AddNumberedCommand(const char* prefix, int32_t number, bool flag) {
  char name[kNameRoom];
  const uint32_t length = FormatName(name, prefix, number);
  ParseContext.blockTarget->AddCommand(HostString(name, length), nullptr, flag);
}

}  // namespace

void ReportBlockDelete() {
  ParseContext.blockTarget->SetBlockDelete(-1);
}

bool ReportSequenceNumber(int32_t number) {
  char label[kNameRoom];
  const uint32_t length = FormatName(label, "N", number);
  ParseContext.blockTarget->SetBlockLabel(HostString(label, length));
  const List list = Create<ArgumentExpressionList>();
  if (!list) return false;
  SmartPointer<INCValue> value;
  ParseContext.valueFactory->CreateIntegerValue(number, value);
  Node constant;
  ParseContext.expressionFactory->CreateConstant(value, constant);
  AddValueCommand(HostString("N"), list, constant);
  return true;
}

bool ReportAddressWord(const char* letters, int32_t index, INCObjectExpression* value) {
  const Node valueNode = ParseContext.nodes.Pop(value);
  const List list = Create<ArgumentExpressionList>();
  if (!list) return false;
  AddValueCommand(HostString(letters + index, 1), list, valueNode);
  return true;
}

void ReportGCode(int32_t number) {
  AddNumberedCommand("G", number, true);
}

void ReportMCode(int32_t number) {
  AddNumberedCommand("M", number, false);
}

void ReportAssignment(INCObjectExpression* parameter, INCObjectExpression* value) {
  const Node valueNode = ParseContext.nodes.Pop(value);
  const Node parameterNode = ParseContext.nodes.Pop(parameter);
  ParseContext.blockTarget->AddAssignment(parameterNode, valueNode);
}

}  // namespace Halvo::TolvStandard
