// The scanner of both languages: a longest-match scanner over one rule table that takes the
// characters of the parse context's text one at a time, in place. Two instances: BlockScanner for
// the block grammar and ExpressionScanner for the expression grammar; they share nothing but the
// parse context.
#pragma once

#include <cassert>
#include <cstdint>

#include "parser/parse_context.h"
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
  // Inline (below): the one-character tokens are matched where the grammar asks for the token.
  int NextToken(SemanticValue& value);

  // Discards every character held: the next token starts with a fresh character from the parse
  // context's text.
  void Flush() noexcept {
    held_ = 0;
    endPending_ = false;
  }

  // Characters that the buffer holds without growing; 0 before the instance's first token.
  int32_t BufferCapacity() const noexcept { return capacity_; }

  // What the first character of a token starts: the scanner's character table, which NextToken
  // reads inline and scanner.cpp builds.
  enum CharacterClass : unsigned char {
    kSingle,  // a token of this one character: a line end, a NUL, a rule-11 character
    kLetter,  // a letter token of this one letter, with the letter's index
    kDigit,
    kPoint,
    kSemicolon,
    kBlank,
    kLetterA,     // earlier host: "A" or the keyword "AC"
    kNumberSign,  // earlier host: "#" or the keyword "##LANGUAGE"
  };
  struct CharacterTable {
    CharacterClass classOf[256];
    int tokenOf[256];            // the token of a kSingle or kLetter character, or of a letter "A"
    unsigned char indexOf[256];  // a letter's index in its letter token
  };

 private:
  class Cursor;
  static const CharacterTable kCharacters;

  int NoCharacterLeft(SemanticValue& value);
  int MatchLonger(SemanticValue& value, CharacterClass kind, int32_t start, int32_t position);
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

// Most tokens are one character that cannot grow (a letter, an operator, a line end), either held
// already, as the character that ended a number, or the next one of the text. Those are matched
// here, with the few loads and stores that they need, and so is a number of one digit that is not
// the last character of the text; a token that starts with any other
// character goes to MatchLonger with what is worked out here, and the end of the text, or the
// first token of an instance (which makes its buffer), to NoCharacterLeft.
inline int Scanner::NextToken(SemanticValue& value) {
  ParseContextRecord& context = ParseContext;
  const int32_t position = context.inputPosition;
  const int32_t start = position - held_;
  int32_t taken = position;
  if (start == position) {
    // The text runs out only at its end, so an instance whose end is pending is at the end.
    assert(!endPending_ || position >= context.inputLength);
    if (position >= context.inputLength || !buffer_) return NoCharacterLeft(value);
    taken = position + 1;
  }
  const auto first = static_cast<unsigned char>(context.inputText[start]);
  const CharacterClass kind = kCharacters.classOf[first];
  if (kind > kLetter) {
    if (kind == kDigit) {
      // A number of one digit that the text goes on after (R1, G0): the character after it,
      // which ends it, is held (taken here unless it is held already), as Cursor::Number takes
      // it.
      const auto next = static_cast<unsigned char>(context.inputText[start + 1]);
      if (static_cast<unsigned char>(next - '0') > 9 && next != '.' &&
          start + 1 < context.inputLength) {
        const int32_t through = taken > start + 2 ? taken : start + 2;
        value.integer = first - '0';
        held_ = through - start - 1;
        context.inputPosition = through;
        return Token::INTEGER_NUMBER;
      }
    }
    return MatchLonger(value, kind, start, taken);
  }
  if (kind == kLetter) value.integer = kCharacters.indexOf[first];
  held_ = taken - start - 1;
  context.inputPosition = taken;
  return kCharacters.tokenOf[first];
}

}  // namespace Halvo::TolvStandard
