// The scanner of both languages: a longest-match scanner over one rule table, fed one character
// at a time from the parse context. Two instances: BlockScanner for the block grammar and
// ExpressionScanner for the expression grammar; they share nothing but the parse context.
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
  // context.
  void Flush() noexcept;

  // Characters that the buffer holds without growing; 0 before the instance's first token.
  int32_t BufferCapacity() const noexcept { return capacity_; }

 private:
  class Match;
  void MoveTokenToFront() noexcept;
  void CreateBuffer();
  char* GrowBuffer(int32_t held);
  int ScanNumber(Match& match, SemanticValue& value);
  int ScanLanguageKeyword(Match& match);

  // The characters taken from the text and not yet consumed, at buffer_[start_] to
  // buffer_[held_ - 1]: the token being matched and what matching it has looked at beyond it.
  // capacity_ + 2 bytes from the host allocator; two zero bytes follow the last held character.
  char* buffer_ = nullptr;
  int32_t capacity_ = 0;
  int32_t held_ = 0;
  int32_t start_ = 0;
  // The text ran out while a token was being matched: no character is asked for again until the
  // instance is flushed.
  bool endPending_ = false;
};

extern Scanner BlockScanner;
extern Scanner ExpressionScanner;

}  // namespace Halvo::TolvStandard
