// The scanner of both languages: a longest-match scanner over one rule table that takes the
// characters of the parse context's text one at a time, in place. Two instances: BlockScanner for
// the block grammar and ExpressionScanner for the expression grammar; they share nothing but the
// parse context.
#pragma once

#include <cstdint>

#include "parser/tokens.h"

namespace Halvo::TolvStandard {

class Scanner {
 public:
  constexpr Scanner() noexcept = default;
  // Library unload: the buffer goes back to the host allocator, since nothing can reach it after.
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // The next token's code (a Token:: code, or a character's code 1 to 255); Token::END_OF_INPUT
  // once the text is exhausted, which also leaves the instance flushed for the next text. Sets the
  // integer or number member of `value` for the tokens that carry one, and nothing otherwise.
  int NextToken(SemanticValue& value);

  // Discards every character held: the next token starts with a fresh character from the parse
  // context's text.
  void Flush() noexcept {
    held_ = 0;
    endPending_ = false;
  }

  // Characters that the buffer holds without growing; 0 before the instance's first token.
  int32_t BufferCapacity() const noexcept { return capacity_; }

 private:
  class Cursor;
  int QuickMatch(SemanticValue& value);
  int Match(SemanticValue& value);
  void CreateBuffer();
  void GrowBuffer();

  // The scanner matches its tokens where they stand in the parse context's text, so the buffer
  // holds no characters: it is the room that the host sees a scanner of this kind keep, capacity_
  // + 2 bytes from the host allocator, made by the first token and grown, as a buffer holding the
  // token would be, whenever a token fills it.
  char* buffer_ = nullptr;
  int32_t capacity_ = 0;
  // How many characters before the parse context's input position have been taken from the text
  // and not yet consumed: what matching the last token looked at beyond it, which starts the next.
  int32_t held_ = 0;
  // The text ran out while a token was being matched: no character is asked for again until the
  // instance is flushed.
  bool endPending_ = false;
};

extern Scanner BlockScanner;
extern Scanner ExpressionScanner;

}  // namespace Halvo::TolvStandard
