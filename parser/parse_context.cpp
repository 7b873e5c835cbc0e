#include "parser/parse_context.h"

#include "frame/messages.h"

namespace Halvo::TolvStandard {

ParseContextRecord ParseContext;

ParseContextRecord::~ParseContextRecord() {
  expressionResult = nullptr;
  valueFactory = nullptr;
  expressionFactory = nullptr;
}

int ReportParseError(const char*) {
  ParseContextRecord& context = ParseContext;
  context.errorMessageIsReset = false;
  if (!context.inputText) {
    // The text was never copied: nothing has been read.
    context.errorMessage.Get() = FormatErrorMessage(kParseErrorAfter, "");
    return 0;
  }
  // The copy is private and the parse is over, so the text read so far is cut off in place.
  char* end = context.inputText + context.inputPosition;
  const char kept = *end;
  *end = '\0';
  context.errorMessage.Get() = FormatErrorMessage(kParseErrorAfter, context.inputText);
  *end = kept;
  return 0;
}

void ReleaseParseContext() {
  ParseContextRecord& context = ParseContext;
  context.expressionResult = nullptr;
  context.valueFactory = nullptr;
  context.expressionFactory = nullptr;
  context.errorMessage.Reset();
  context.errorMessageIsReset = false;
}

}  // namespace Halvo::TolvStandard
