// The parse context: the one process-wide record that the front end fills before a parse, the
// scanners take their characters from, the grammars find their factories and target in, and the
// front end hands the error and the result back from. Unguarded: one parse at a time, and no host
// operation that a running parse calls may start another.
#pragma once

#include <cstdint>

#include <velbrook.h>

#include "frame/first_use.h"
#include "parser/parse_stack.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::BlockTarget;
using Halvo::Tolv::ExpressionFactory;
using Halvo::Tolv::HostString;
using Halvo::Tolv::ValueFactory;

struct ParseContextRecord {
  ParseContextRecord() noexcept = default;
  ParseContextRecord(const ParseContextRecord&) = delete;
  ParseContextRecord& operator=(const ParseContextRecord&) = delete;
  // Library unload: the result and the factories are released.
  ~ParseContextRecord();

  // A private, NUL-terminated copy of the text being parsed (inputLength + 1 characters from the
  // host allocator); valid only during a parse.
  char* inputText = nullptr;
  int32_t inputLength = 0;
  // Index of the next character a scanner takes; never beyond inputLength. The front end sets it
  // to 0 before each parse; within a parse only the scanner's cursor (Scanner::Cursor, scanner.h)
  // moves it, once for each token returned. The characters are taken one at a time, only as
  // matching needs them.
  int32_t inputPosition = 0;
  // 0 from the start of each parse; handed back on failure.
  int32_t errorCode = 0;
  // "Parse error." from the start of each parse, replaced by ReportParseError. Built empty by the
  // first parse, not at load, since making a host string calls the host.
  FirstUse<HostString> errorMessage;
  // errorMessage holds "Parse error." already: set where the front end writes that text, cleared
  // wherever anything else is written there or the message is destroyed.
  bool errorMessageIsReset = false;
  // The factories of the last parse, held until the next parse replaces them.
  SmartPointer<ValueFactory> valueFactory;
  SmartPointer<ExpressionFactory> expressionFactory;
  // The root that the expression grammar built, held until the next expression parse.
  SmartPointer<INCObjectExpression> expressionResult;
  // The target of the last block parse; borrowed, no reference held.
  BlockTarget* blockTarget = nullptr;
  // The references of the running parse's value-stack nodes.
  NodeStack nodes;
};

extern ParseContextRecord ParseContext;

// The error routine of the grammars (through yyerror) and of the front end when the text cannot be
// copied: "Parse error after reading '%s'." with the text before inputPosition into errorMessage
// (the quotation ends at a NUL inside that text, and is empty when there is no copy). errorCode is
// left alone. The message argument is bison's generic text and is not used. Returns 0.
int ReportParseError(const char* message);

// The unload step: releases the result and the factories and destroys the error message. Test
// programs, which link the plug-in statically, call it before their host goes away.
void ReleaseParseContext();

}  // namespace Halvo::TolvStandard
