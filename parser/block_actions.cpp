#include "parser/block_actions.h"

#include "frame/host_memory.h"
#include "parser/node_actions.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::ArgumentExpressionList;
using Halvo::Tolv::INCValue;

namespace {

using Node = SmartPointer<INCObjectExpression>;
using List = SmartPointer<ArgumentExpressionList>;

// The names that do not depend on the text, made once: every address word and sequence number
// registers its value under "Value", a sequence number is the command "N", and an address word is
// the command of its one letter.
const HostString kValueName("Value");
const HostString kSequenceName("N");

class LetterNames {
 public:
  LetterNames() {
    for (char letter = 'A'; letter <= 'Z'; ++letter) names_[letter - 'A'] = HostString(&letter, 1);
  }
  // letter is an upper-case letter.
  const HostString& Of(char letter) const { return names_[letter - 'A']; }

 private:
  HostString names_[26];
};
const LetterNames kLetterNames;

NameCache gCodeNames("G");
NameCache mCodeNames("M");

// A command with the value under the name "Value" in its own new list; the value's reference goes
// to the list with the call.
void AddValueCommand(const HostString& name, const List& list, Node&& value) {
  list->RegisterMapArgument(kValueName, std::move(value));
  ParseContext.blockTarget->AddCommand(name, list, true);
}

void AddNumberedCommand(NameCache& names, const char* prefix, int32_t number, bool flag) {
  if (const HostString* name = names.Find(number)) {
    ParseContext.blockTarget->AddCommand(*name, nullptr, flag);
    return;
  }
  char text[kNameRoom];
  const uint32_t length = FormatName(text, prefix, number);
  ParseContext.blockTarget->AddCommand(HostString(text, length), nullptr, flag);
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
  ParseContext.expressionFactory->CreateConstant(std::move(value), constant);
  AddValueCommand(kSequenceName, list, std::move(constant));
  return true;
}

bool ReportAddressWord(const char* letters, int32_t index, INCObjectExpression* value) {
  Node valueNode = ParseContext.nodes.Pop(value);
  const List list = Create<ArgumentExpressionList>();
  if (!list) return false;
  AddValueCommand(kLetterNames.Of(letters[index]), list, std::move(valueNode));
  return true;
}

void ReportGCode(int32_t number) {
  AddNumberedCommand(gCodeNames, "G", number, true);
}

void ReportMCode(int32_t number) {
  AddNumberedCommand(mCodeNames, "M", number, false);
}

// The nodes' references go to the target with the call.
void ReportAssignment(INCObjectExpression* parameter, INCObjectExpression* value) {
  Node valueNode = ParseContext.nodes.Pop(value);
  Node parameterNode = ParseContext.nodes.Pop(parameter);
  ParseContext.blockTarget->AddAssignment(std::move(parameterNode), std::move(valueNode));
}

}  // namespace Halvo::TolvStandard
