// The expression grammar's entry, for the front end.
#pragma once

namespace Halvo::TolvStandard::ExpressionParser {

// Parses the parse context's text as one expression and leaves its root in expressionResult:
// 0 when the whole text is one expression; 1 after a syntax error; 2 when the stacks were full.
// On 1 and 2 the error message is in the parse context and ExpressionScanner has been flushed.
int Run();

}  // namespace Halvo::TolvStandard::ExpressionParser
