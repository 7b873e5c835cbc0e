// The scanner of both languages: a longest-match scanner over one rule table (scanner.cpp) that
// takes the characters of the parse context's text one at a time, in place. Two instances:
// BlockScanner for the block grammar and ExpressionScanner for the expression grammar; they share
// nothing but the parse context.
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
  // Inline (below): the tokens of one character are matched where the grammar asks for the token.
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

// The reading position of one NextToken call, and the one place that moves the parse context's
// input position: a token's end (AcceptFirst, Accept, End) stores it, once for each token. The
// text (NUL-terminated) and the input position are held in locals while a token is matched; the
// token starts at text[start_], and its characters held are text[start_] to text[position_ - 1].
//
// Taking a character is what the host can see: it moves the input position, which a parse error
// quotes, and before it a buffer that held the token would grow once the token fills it
// (capacity - 1 characters held). The steps that NextToken takes inline are defined here, those
// with branches forced inline: NextToken is inlined into every state of the LR driver that reads
// a token, which the compiler does only while NextToken, as it first sees it, is small. The
// matching of the longer tokens, by the rule table, is in scanner.cpp.
class Scanner::Cursor {
 public:
  // The token starts with the characters held, or with the next one of the text.
  explicit Cursor(Scanner& scanner) noexcept
      : Cursor(scanner, ParseContext.inputPosition - scanner.held_, ParseContext.inputPosition) {}
  // The same with the token's start and the input position given.
  Cursor(Scanner& scanner, int32_t start, int32_t position) noexcept
      : scanner_(scanner), text_(ParseContext.inputText), position_(position), start_(start) {}
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  int32_t Start() const { return start_; }
  int32_t Position() const { return position_; }
  // The token's first character is held already, or else taken unless the text is at its end (it
  // runs out only there, so an instance whose end is pending is there too). A token that holds
  // nothing cannot fill the buffer, so it is taken without the check for a full one.
  bool HoldsFirst() const { return start_ < position_; }
  bool AtEnd() const {
    assert(!scanner_.endPending_ || position_ >= Length());
    return position_ >= Length();
  }
  void TakeFirst() { ++position_; }
  char At(int32_t index) const { return TokenText()[index]; }
  const char* TokenText() const { return text_ + start_; }

  // The token of one character that the held first character is (kSingle, kLetter), which the
  // character after it cannot extend: the one place where these tokens are matched.
  [[gnu::always_inline]] int AcceptOne(unsigned char first, SemanticValue& value) {
    if (kCharacters.classOf[first] == kLetter) value.integer = kCharacters.indexOf[first];
    return AcceptFirst(kCharacters.tokenOf[first]);
  }
  // A number's most common shape, "G1", "R5" (the numbers' grammar is in scanner.cpp): one digit,
  // the held first character, that the text goes on after with neither a digit nor a point. That
  // next character, which ends the number, is held (taken unless it is held already), as the
  // numbers' match and take would hold it, and the value is the digit's.
  [[gnu::always_inline]] bool IsOneDigitNumber() const {
    const char next = At(1);
    return static_cast<unsigned char>(next - '0') > 9 && next != '.' && start_ + 1 < Length();
  }
  [[gnu::always_inline]] int AcceptOneDigitNumber(unsigned char first, SemanticValue& value) {
    if (start_ + 1 >= position_) position_ = start_ + 2;
    value.integer = first - '0';
    return AcceptFirst(Token::INTEGER_NUMBER);
  }

  // The quick matching (MatchLonger) of a token whose first character is held and of class
  // `kind`: the tokens that need no call (a number whose value is exact, the blanks before a
  // token, in a buffer that does not grow), else kCallNeeded, with nothing stored.
  static constexpr int kCallNeeded = -1;
  int QuickToken(SemanticValue& value, CharacterClass kind);
  // The full matching (Match): every token, from the characters held on, with the calls it needs.
  int MatchToken(SemanticValue& value);

 private:
  int32_t Length() const { return ParseContext.inputLength; }
  // Ends the token at its first character, which is held: the rest stays held for the next one.
  [[gnu::always_inline]] int AcceptFirst(int token) {
    scanner_.held_ = position_ - start_ - 1;
    ParseContext.inputPosition = position_;
    return token;
  }
  // The same at its first `length` characters.
  int Accept(int32_t length, int token);
  // The text has run out with nothing held: the end of input, and the instance flushed.
  int End();

  template <bool kQuick>
  int Number(SemanticValue& value);
  template <bool kQuick>
  bool SkipBlanks();
  int32_t HoldToLineEnd(int32_t index);
  int LanguageKeyword();
  bool HoldFirst();
  bool Hold(int32_t index);
  bool Take();
  bool Grows(int32_t at) const;
  void TakeThrough(int32_t at);
  void GrowFor(int32_t held);

  Scanner& scanner_;
  const char* const text_;
  int32_t position_;
  int32_t start_;
};

// The scanner's three tiers. Most tokens are one character that cannot grow (a letter, an
// operator, a line end), either held already, as the character that ended a number, or the next
// one of the text, or a number of one digit: those are matched here, inline where the grammar asks
// for the token, with the few loads and stores that they need. Every other token goes to
// MatchLonger with its first character held, which matches what needs no call and leaves the rest
// to Match; the end of the text, and the first token of an instance (which makes its buffer), go
// to NoCharacterLeft.
inline int Scanner::NextToken(SemanticValue& value) {
  Cursor cursor(*this);
  if (!cursor.HoldsFirst()) {
    if (cursor.AtEnd() || !buffer_) return NoCharacterLeft(value);
    cursor.TakeFirst();
  }
  const auto first = static_cast<unsigned char>(cursor.At(0));
  const CharacterClass kind = kCharacters.classOf[first];
  if (kind <= kLetter) return cursor.AcceptOne(first, value);
  if (kind == kDigit && cursor.IsOneDigitNumber()) return cursor.AcceptOneDigitNumber(first, value);
  return MatchLonger(value, kind, cursor.Start(), cursor.Position());
}

}  // namespace Halvo::TolvStandard
