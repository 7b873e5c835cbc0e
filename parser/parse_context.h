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
  // Index of the next character a scanner receives; never beyond inputLength.
  int32_t inputPosition = 0;
  // 0 from the start of each parse; handed back on failure.
  int32_t errorCode = 0;
  // "Parse error." from the start of each parse, replaced by ReportParseError. Built empty by the
  // first parse, not at load, since making a host string calls the host.
  FirstUse<HostString> errorMessage;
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

// The one way characters reach a scanner. Take() yields the character at inputPosition (0 to 255),
// which then moves on by one, or kEndOfText when the text is exhausted. A reader keeps the
// position in a register while a scanner matches one token, and stores it back when it goes out
// of scope; nothing reads inputPosition in between.
inline constexpr int kEndOfText = -1;
class InputReader {
 public:
  InputReader() noexcept
      : text_(ParseContext.inputText),
        length_(ParseContext.inputLength),
        position_(ParseContext.inputPosition) {}
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;
  ~InputReader() { ParseContext.inputPosition = position_; }

  int Take() noexcept {
    if (position_ >= length_) return kEndOfText;
    return static_cast<unsigned char>(text_[position_++]);
  }
  int32_t Remaining() const noexcept { return length_ - position_; }

  // A run of characters for one long token: they are taken as Take() takes them, one after the
  // other into to[0], to[1], ..., for as long as each satisfies `belongs`, and at most `most` of
  // them (most <= Remaining(): the check for the end of the text is made once for the run). The
  // first character that does not belong is taken too, and ends the run.
  struct Run {
    int32_t taken;
    bool ended;  // the last character taken does not belong
  };
  template <class Belongs>
  Run TakeWhile(char* to, int32_t most, Belongs&& belongs) noexcept {
    const char* const from = text_ + position_;
    int32_t taken = 0;
    bool ended = false;
    while (taken < most) {
      const char c = from[taken];
      to[taken++] = c;
      if (!belongs(c)) {
        ended = true;
        break;
      }
    }
    position_ += taken;
    return {taken, ended};
  }

 private:
  const char* text_;
  int32_t length_;
  int32_t position_;
};

// The grammars' error routine: "Parse error after reading '%s'." with the text before
// inputPosition into errorMessage (the quotation ends at a NUL inside that text). errorCode is
// left alone. The message argument is bison's generic text and is not used. Returns 0.
int ReportParseError(const char* message);

// The unload step: releases the result and the factories and destroys the error message. Test
// programs, which link the plug-in statically, call it before their host goes away.
void ReleaseParseContext();

}  // namespace Halvo::TolvStandard
