#include "parser/block_actions.h"

#include "frame/host_memory.h"
#include "parser/node_actions.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::ArgumentExpressionList;
using Halvo::Tolv::INCValue;

namespace {

using Node = SmartPointer<INCObjectExpression>;
using List = SmartPointer<ArgumentExpressionList>;

// The names that do not depend on the text, made on first use and kept: every address word and
// sequence number registers its value under "Value", a sequence number is the command "N", and an
// address word is the command of its one letter. Nothing is made at load.
FirstUse<HostString> valueName;
FirstUse<HostString> sequenceName;

class LetterNames {
 public:
  constexpr LetterNames() noexcept = default;
  // letter is an upper-case letter. The name's text is put together only for the name's first use.
  const HostString& Of(char letter) {
    FirstUse<HostString>& name = names_[letter - 'A'];
    if (!name.Built()) Make(name, letter);
    return name.Get();
  }

 private:
  [[gnu::noinline]] static void Make(FirstUse<HostString>& name, char letter) {
    const char text[2] = {letter, '\0'};
    name.Get(text);
  }

  FirstUse<HostString> names_[26];
};
LetterNames letterNames;

NameCache gCodeNames("G");
NameCache mCodeNames("M");

// A command with the value under the name "Value" in its own new list. The list and the target get
// counted copies; the caller releases its own references after. Inline in both callers, which are
// little more than this.
[[gnu::always_inline]] inline void AddValueCommand(const HostString& name, const List& list,
                                                   const Node& value) {
  list->RegisterMapArgument(valueName.Get("Value"), value);
  ParseContext.blockTarget->AddCommand(name, list, true);
}

// AddCommand(prefix + "%d", null, flag). Inline in both callers, which are nothing else.
[[gnu::always_inline]] inline void AddNumberedCommand(NameCache& names, const char* prefix,
                                                      int32_t number, bool flag) {
  if (const HostString* name = names.Find(number)) {
    ParseContext.blockTarget->AddCommand(*name, nullptr, flag);
    return;
  }
  char text[kNameRoom];
  FormatName(text, prefix, number);
  ParseContext.blockTarget->AddCommand(HostString(text), nullptr, flag);
}

}  // namespace

void ReportBlockDelete() {
  ParseContext.blockTarget->SetBlockDelete(-1);
}

bool ReportSequenceNumber(int32_t number) {
  char label[kNameRoom];
  FormatName(label, "N", number);
  ParseContext.blockTarget->SetBlockLabel(HostString(label));
  const List list = Create<ArgumentExpressionList>();
  if (!list) return false;
  SmartPointer<INCValue> value;
  ParseContext.valueFactory->CreateIntegerValue(number, value);
  Node constant;
  ParseContext.expressionFactory->CreateConstant(value, constant);
  AddValueCommand(sequenceName.Get("N"), list, constant);
  return true;
}

bool ReportAddressWord(const char* letters, int32_t index, INCObjectExpression* value) {
  const Node valueNode = ParseContext.nodes.Pop(value);
  const List list = Create<ArgumentExpressionList>();
  if (!list) return false;
  AddValueCommand(letterNames.Of(letters[index]), list, valueNode);
  return true;
}

void ReportGCode(int32_t number) {
  AddNumberedCommand(gCodeNames, "G", number, true);
}

void ReportMCode(int32_t number) {
  AddNumberedCommand(mCodeNames, "M", number, false);
}

// The target gets counted copies of the nodes; the stack's references are released after the call.
void ReportAssignment(INCObjectExpression* parameter, INCObjectExpression* value) {
  const Node valueNode = ParseContext.nodes.Pop(value);
  const Node parameterNode = ParseContext.nodes.Pop(parameter);
  ParseContext.blockTarget->AddAssignment(parameterNode, valueNode);
}

}  // namespace Halvo::TolvStandard
