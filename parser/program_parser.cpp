#include "parser/program_parser.h"

#include <cstring>

#include "expression/expression_parser.h"
#include "frame/host_memory.h"
#include "parser/block_parser.h"
#include "parser/parse_context.h"
#include "parser/scanner.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::ExpressionFactory;
using Halvo::Tolv::ValueFactory;

namespace {

// The text copy and the grown stack room of one parse, given back however the parse ends, and
// what a parse leaves half done when a host exception passes through it: the references of the
// node stack and the characters its scanner holds. On a normal return those are already gone.
class RunningParse {
 public:
  explicit RunningParse(Scanner& scanner) noexcept : scanner_(scanner) {}
  RunningParse(const RunningParse&) = delete;
  RunningParse& operator=(const RunningParse&) = delete;
  ~RunningParse() {
    // Most parses end with no node reference held and their stacks never grown (stack room is
    // grown only after the node stack's room), so the call has nothing to do and is left out.
    const NodeStack& nodes = ParseContext.nodes;
    if (nodes.Count() != 0 || nodes.Grown()) ReleaseParseStacks();
    scanner_.Flush();
    ReleaseBlock(ParseContext.inputText);
    ParseContext.inputText = nullptr;
  }

 private:
  Scanner& scanner_;
};

// Sets the parse context's error message to its reset text. After a parse that succeeded it holds
// that text already, and is left as it is.
void ResetErrorMessage(ParseContextRecord& context) {
  if (context.errorMessageIsReset) return;
  context.errorMessage.Get() = "Parse error.";
  context.errorMessageIsReset = true;
}

// The steps shared by both parses, up to the copy of the text. False when the copy could not be
// allocated; the parse has then failed with nothing read. Inline in both entry points, which are
// little more than this and the parse.
[[gnu::always_inline]] inline bool PrepareParse(
    const HostString& text, const SmartPointer<ValueFactory>& values,
    const SmartPointer<ExpressionFactory>& expressions) {
  ParseContextRecord& context = ParseContext;
  context.expressionFactory = expressions;
  context.valueFactory = values;
  context.inputPosition = 0;
  ResetErrorMessage(context);
  context.errorCode = 0;
  context.inputLength = static_cast<int32_t>(text.Size());
  context.inputText = AllocateBlock<char>(static_cast<std::size_t>(context.inputLength) + 1);
  if (!context.inputText) {
    ReportParseError("memory exhausted");
    return false;
  }
  std::memcpy(context.inputText, text.CStr(), static_cast<std::size_t>(context.inputLength) + 1);
  return true;
}

int32_t ReportFailure(int32_t& errorCode, HostString& errorMessage) {
  errorCode = ParseContext.errorCode;
  errorMessage = ParseContext.errorMessage.Get();
  return 2;
}

}  // namespace

int32_t ProgramParser::ParseBlock(const HostString& text, BlockTarget* target, int32_t& errorCode,
                                  HostString& errorMessage) {
  FactoryProvider* provider = target->GetFactoryProvider();
  SmartPointer<ValueFactory> values = provider->GetValueFactory();
  SmartPointer<ExpressionFactory> expressions = provider->GetExpressionFactory();
  ParseContext.blockTarget = target;
  if (!PrepareParse(text, values, expressions)) return ReportFailure(errorCode, errorMessage);
  int status = 0;
  {
    RunningParse running(BlockScanner);
    status = BlockParser::Run();
  }
  if (status != 0) return ReportFailure(errorCode, errorMessage);
  return 0;
}

int32_t ProgramParser::ParseExpression(const HostString& text, FactoryProvider* provider,
                                       SmartPointer<INCObjectExpression>& result,
                                       int32_t& errorCode, HostString& errorMessage) {
  SmartPointer<ValueFactory> values = provider->GetValueFactory();
  SmartPointer<ExpressionFactory> expressions = provider->GetExpressionFactory();
  if (!PrepareParse(text, values, expressions)) return ReportFailure(errorCode, errorMessage);
  int status = 0;
  {
    RunningParse running(ExpressionScanner);
    ParseContext.expressionResult = nullptr;
    status = ExpressionParser::Run();
  }
  if (status != 0) return ReportFailure(errorCode, errorMessage);
  result = ParseContext.expressionResult;
  return 0;
}

}  // namespace Halvo::TolvStandard
