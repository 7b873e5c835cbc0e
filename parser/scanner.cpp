// The scanner's rule table, in priority order (the longest match wins, then the higher rule):
//
//   1-3 a number (NumberShape)    INTEGER_NUMBER without a point (beyond the int range:
//                                  UNDEFINED_TOKEN), REAL_NUMBER with one
//   4  ";" up to a line feed       COMMENT
//   4a "##LANGUAGE"                LANGUAGE_KEYWORD (earlier host only)
//   4b "AC"                        AC_KEYWORD (earlier host only)
//   5-8 D E F H S T, I J K, A B C U V W X Y Z, L P    the letter tokens with the letter's index
//   9  a line feed or a carriage return                END_OF_LINE
//   10 blanks and tabs             skipped
//   11 any other character         its own code; a NUL is UNDEFINED_TOKEN
//
// A character is taken from the parse context's text only when matching needs one that is not
// held, so when a token is returned the text read ends right after it if it cannot grow, and one
// character further if it can (a number, a comment, a run of blanks, a ".", and in the earlier
// build an "A" or a "#"): that character starts the next token. The text read so far is what a
// parse error quotes, so this order of taking characters is part of the host contract. The
// characters are matched where they stand in the text; the scanner's buffer only keeps the room
// and the growth that a buffer holding the token would have (scanner.h).
#include "parser/scanner.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fast_float/fast_float.h>

#include "frame/generation.h"
#include "frame/host_memory.h"
#include "parser/parse_context.h"

namespace Halvo::TolvStandard {

Scanner BlockScanner;
Scanner ExpressionScanner;

namespace {

constexpr int32_t kFirstCapacity = 16384;

// The scanner's four fatal errors: the message and a line feed on the standard error stream, then
// the process ends with status 2. Nothing reaches the host through the parse context.
[[noreturn]] void EndWithFatalScannerError(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::exit(2);
}
// Fixed text the host sees on standard error before the process ends with status 2: never reword.
constexpr char kNoBufferMessage[] = "out of dynamic memory in yy_create_buffer()";
constexpr char kBufferOverflowMessage[] = "fatal error - scanner input buffer overflow";
constexpr char kEndOfBufferMissedMessage[] =
    "fatal flex scanner internal error--end of buffer missed";
constexpr char kNoActionMessage[] = "fatal flex scanner internal error--no action found";

using CharacterTable = Scanner::CharacterTable;

constexpr void AddLetters(CharacterTable& table, const char* letters, int token) {
  for (unsigned char index = 0; letters[index] != '\0'; ++index) {
    const auto letter = static_cast<unsigned char>(letters[index]);
    table.classOf[letter] = Scanner::kLetter;
    table.tokenOf[letter] = token;
    table.indexOf[letter] = index;
  }
}

constexpr CharacterTable MakeCharacterTable() {
  CharacterTable table{};
  for (int c = 0; c < 256; ++c) table.tokenOf[c] = c;  // rule 11
  for (int c = '0'; c <= '9'; ++c) table.classOf[c] = Scanner::kDigit;
  table.classOf[static_cast<unsigned char>('.')] = Scanner::kPoint;
  table.classOf[static_cast<unsigned char>(';')] = Scanner::kSemicolon;
  table.classOf[static_cast<unsigned char>(' ')] = Scanner::kBlank;
  table.classOf[static_cast<unsigned char>('\t')] = Scanner::kBlank;
  table.tokenOf[static_cast<unsigned char>('\n')] = Token::END_OF_LINE;
  table.tokenOf[static_cast<unsigned char>('\r')] = Token::END_OF_LINE;
  table.tokenOf[0] = Token::UNDEFINED_TOKEN;
  AddLetters(table, kLettersLP, Token::LETTER_LP);
  AddLetters(table, kLettersDEFHST, Token::LETTER_DEFHST);
  AddLetters(table, kLettersIJK, Token::LETTER_IJK);
  AddLetters(table, kLettersABCUVWXYZ, Token::LETTER_ABCUVWXYZ);
  // The earlier host's scanners know the keywords of the language directive (rules 4a, 4b).
  if constexpr (Generation::kLanguageDirective) {
    table.classOf[static_cast<unsigned char>('A')] = Scanner::kLetterA;
    table.classOf[static_cast<unsigned char>('#')] = Scanner::kNumberSign;
  }
  return table;
}

constexpr char kLanguageKeyword[] = "##LANGUAGE";
constexpr int32_t kLanguageKeywordLength = sizeof kLanguageKeyword - 1;

inline bool IsDigit(char c) {
  return static_cast<unsigned char>(c - '0') <= 9;
}
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The input that a number (rules 1 to 3) accepts:
//
//   number := digits [ "." [ digits ] ]     digits := one or more of 0-9
//           | "." digits
//
// and nothing more: a sign is a token of its own, and there is no exponent. A "." with no digit
// either side is the token "." (rule 11).
//
// A number is read in three steps. The match (MatchNumber) looks at its characters where they
// stand in the text and takes none; what it finds is the number's shape. The cursor then takes
// them in one step, up to and including the character that ends the number: the same characters
// and the same buffer growth as taking them one at a time, since nothing in between can see the
// input position. The conversion (NumberToken) makes the token and its value from the shape. The
// match and the conversion are forced inline in both matchings: a call would cost about as much.
constexpr int32_t kNoPoint = -1;
struct NumberShape {
  int32_t length;    // of the whole number, its point included
  int32_t fraction;  // the digits after the point; kNoPoint for an integer
  // Every digit, before and after the point, as one integer (mod 2^64).
  uint64_t mantissa;
  // The value follows from the mantissa alone (kExactDigits, kExactQuotients).
  bool exact;
};

// Up to kExactDigits digits the mantissa cannot wrap, so it is the digit string's value; an
// integer of more digits (leading zeros) is read again from its text.
constexpr int32_t kExactDigits = 19;
constexpr uint64_t kBeyondInt = uint64_t{std::numeric_limits<int32_t>::max()} + 1;

// Where the floating-point unit rounds every double operation to double (not on the 32-bit x87,
// which rounds to its wider format first and to double on the store), a real number of at most
// kExactDigits digits whose mantissa is at most 2^53 is mantissa / 10^fraction digits: both are
// exact doubles (10^22 is the largest exact power of ten, and 19 digits leave at most 19 fraction
// digits), and one correctly rounded division is the correctly rounded value of the text. Every
// other real number goes to fast_float.
constexpr bool kExactQuotients = FLT_EVAL_METHOD == 0;
constexpr uint64_t kExactMantissa = uint64_t{1} << 53;
constexpr double kPowersOfTen[kExactDigits + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
    1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
};

// The first character from `text` on that is not a digit, with the digits' value taken into
// mantissa (mod 2^64) and that character less '0' (mod 2^64) into `stop`. The text's NUL ends
// every run.
[[gnu::always_inline]] inline const char* MatchDigits(const char* text, uint64_t& mantissa,
                                                      uint64_t& stop) {
  for (;; ++text) {
    const uint64_t digit = static_cast<unsigned char>(*text) - uint64_t{'0'};
    if (digit > 9) {
      stop = digit;
      return text;
    }
    mantissa = mantissa * 10 + digit;
  }
}

// The match step: the shape of the number that starts at `text`, a digit, or a point and a digit.
// It holds no more than the conversion needs (the fraction's digits, not the point's place and a
// flag as well), and the point is recognised from what ended the digits, not read again: the
// quick matching then keeps nearly all that it needs in the registers that a call may clobber,
// and MatchLonger saves one register on its way in and out, not two and a stack adjustment.
[[gnu::always_inline]] inline NumberShape MatchNumber(const char* text) {
  constexpr uint64_t kPoint = uint64_t{'.'} - uint64_t{'0'};
  uint64_t mantissa = 0;
  uint64_t stop = 0;
  const char* const point = MatchDigits(text, mantissa, stop);
  if (stop != kPoint) {
    const auto length = static_cast<int32_t>(point - text);
    return {length, kNoPoint, mantissa, length <= kExactDigits};
  }
  const char* const end = MatchDigits(point + 1, mantissa, stop);
  const auto length = static_cast<int32_t>(end - text);
  const auto fraction = static_cast<int32_t>(end - point - 1);
  const bool exact = kExactQuotients && length - 1 <= kExactDigits && mantissa <= kExactMantissa;
  return {length, fraction, mantissa, exact};
}

// The correctly rounded double of digits "." digits (either side may be empty, not both), in no
// locale's terms and with no rounding twice on any floating-point unit. Too large is +infinity;
// too small to be anything but zero is 0.
double RealValue(const char* text, int32_t length) {
  double value = 0.0;
  fast_float::from_chars(text, text + length, value);
  return value;
}

// The value of a digit string of any length, as far as an INTEGER_NUMBER needs it: exact up to
// the first value beyond the int range.
uint64_t IntegerValue(const char* text, int32_t length) {
  uint64_t integer = 0;
  for (int32_t i = 0; i < length && integer < kBeyondInt; ++i) {
    integer = integer * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return integer;
}

// The conversion step: the token of the number of this shape whose characters are `text`, with
// its value in `value`; an integer beyond the int range is UNDEFINED_TOKEN.
[[gnu::always_inline]] inline int NumberToken(NumberShape number, const char* text,
                                              SemanticValue& value) {
  if (number.fraction != kNoPoint) {
    value.number = number.exact ? static_cast<double>(static_cast<int64_t>(number.mantissa)) /
                                      kPowersOfTen[number.fraction]
                                : RealValue(text, number.length);
    return Token::REAL_NUMBER;
  }
  const uint64_t integer = number.exact ? number.mantissa : IntegerValue(text, number.length);
  if (integer >= kBeyondInt) return Token::UNDEFINED_TOKEN;
  value.integer = static_cast<int32_t>(integer);
  return Token::INTEGER_NUMBER;
}

}  // namespace

// NextToken takes kSingle and kLetter, the classes that come first, as the one-character tokens.
static_assert(Scanner::kSingle == 0 && Scanner::kLetter == 1);
constexpr CharacterTable Scanner::kCharacters = MakeCharacterTable();

// A token that starts with a digit, or with a point and a digit: matched, taken up to and
// including the character that ends it, converted. The quick matching's one test: the value is
// exact and the buffer does not grow.
template <bool kQuick>
[[gnu::always_inline]] inline int Scanner::Cursor::Number(SemanticValue& value) {
  const NumberShape number = MatchNumber(TokenText());
  const int32_t end = start_ + number.length;
  if (kQuick && (!number.exact || Grows(end))) return kCallNeeded;
  TakeThrough(end);
  return Accept(number.length, NumberToken(number, TokenText(), value));
}

// Drops the run of blanks that the held first character starts, taking the character after it,
// which begins the next token. kQuick: false, with nothing taken, where the buffer would grow.
template <bool kQuick>
[[gnu::always_inline]] inline bool Scanner::Cursor::SkipBlanks() {
  int32_t at = start_ + 1;
  while (IsBlank(text_[at])) ++at;
  if (kQuick && Grows(at)) return false;
  TakeThrough(at);
  if (at > position_) EndWithFatalScannerError(kEndOfBufferMissedMessage);
  start_ = at;
  return true;
}

// The token so far has `index` characters (a ";"); it grows up to a line feed or the end of the
// text (a NUL belongs too), and its length is returned. The line feed is taken and stays held.
// Characters are taken as Take() takes them, but the checks for the end of the text and for a full
// buffer are made once for the run.
inline int32_t Scanner::Cursor::HoldToLineEnd(int32_t index) {
  int32_t at = start_ + index;
  for (; at < position_; ++at) {
    if (text_[at] == '\n') return at - start_;
  }
  if (scanner_.endPending_) return at - start_;
  const int32_t length = Length();
  while (at < length && text_[at] != '\n') ++at;
  TakeThrough(at);
  return at - start_;
}

// Earlier host: "##LANGUAGE", or else the "#" alone. Characters are taken for as long as those read
// still begin the keyword; when the match breaks off, those after the "#" stay held and are
// scanned again without being taken again.
inline int Scanner::Cursor::LanguageKeyword() {
  int32_t length = 1;
  while (length < kLanguageKeywordLength && Hold(length) &&
         At(length) == kLanguageKeyword[length]) {
    ++length;
  }
  if (length == kLanguageKeywordLength) return Accept(length, Token::LANGUAGE_KEYWORD);
  return Accept(1, '#');
}

// The token's first character is held, taken from the text if need be, as NextToken takes it;
// false when the text has run out.
inline bool Scanner::Cursor::HoldFirst() {
  if (HoldsFirst()) return true;
  if (AtEnd()) return false;
  TakeFirst();
  return true;
}

// The token's character at `index` is held, taken from the text if need be (it is then the next
// one after those held); false when the text has run out.
inline bool Scanner::Cursor::Hold(int32_t index) {
  return start_ + index < position_ || Take();
}

// Takes the next character after those held; false when the text has run out.
inline bool Scanner::Cursor::Take() {
  if (scanner_.endPending_) return false;
  GrowFor(position_ - start_);
  if (position_ >= Length()) {
    scanner_.endPending_ = true;
    return false;
  }
  ++position_;
  return true;
}

// Taking the characters up to text[at] would grow the buffer.
inline bool Scanner::Cursor::Grows(int32_t at) const {
  return at >= position_ && !scanner_.endPending_ && at - start_ >= scanner_.capacity_ - 1;
}

// The token ends before text[at], which is held afterwards: where it is not held yet, the
// characters up to it are taken, and that one too where the text goes on, as Take() would take
// them one by one, the first to the last.
inline void Scanner::Cursor::TakeThrough(int32_t at) {
  if (at < position_ || scanner_.endPending_) return;
  GrowFor(at - start_);
  const int32_t length = Length();
  if (at < length) {
    position_ = at + 1;
  } else {
    position_ = length;
    scanner_.endPending_ = true;
  }
}

// A request for a character with `held` characters held: a buffer that the token fills grows
// first. The requests of one token come with one more character held each time, so a request
// with many held stands for those before it as well.
inline void Scanner::Cursor::GrowFor(int32_t held) {
  while (held >= scanner_.capacity_ - 1) scanner_.GrowBuffer();
}

inline int Scanner::Cursor::Accept(int32_t length, int token) {
  if (start_ + length > position_) EndWithFatalScannerError(kEndOfBufferMissedMessage);
  scanner_.held_ = position_ - start_ - length;
  ParseContext.inputPosition = position_;
  return token;
}

inline int Scanner::Cursor::End() {
  scanner_.held_ = 0;
  scanner_.endPending_ = false;
  ParseContext.inputPosition = position_;
  return Token::END_OF_INPUT;
}

// Two matchings of one rule table, which differ only where a call is needed. The quick one
// (QuickToken, kQuick) is all that MatchLonger runs, without a call: where a token needs one (a
// buffer to grow, fast_float, a long integer, the rarer tokens) it gives up before anything is
// stored, and Match matches the token again, from the parse context, with every call it needs.
// What each of them runs is forced inline in it, so that the cursor stays in registers: a cursor
// whose address reached a call would be kept in memory.
[[gnu::always_inline]] inline int Scanner::Cursor::QuickToken(SemanticValue& value,
                                                              CharacterClass kind) {
  for (;;) {
    switch (kind) {
      case kSingle:
      case kLetter:
        return AcceptOne(static_cast<unsigned char>(At(0)), value);
      case kDigit:
        return Number<true>(value);
      case kBlank:
        if (!SkipBlanks<true>()) return kCallNeeded;
        if (!HoldFirst()) return End();
        kind = kCharacters.classOf[static_cast<unsigned char>(At(0))];
        continue;
      default:
        return kCallNeeded;
    }
  }
}

[[gnu::always_inline]] inline int Scanner::Cursor::MatchToken(SemanticValue& value) {
  for (;;) {
    if (!HoldFirst()) return End();
    const auto first = static_cast<unsigned char>(At(0));
    switch (kCharacters.classOf[first]) {
      case kSingle:
      case kLetter:
        return AcceptOne(first, value);
      case kDigit:
        return Number<false>(value);
      case kPoint:
        if (!Hold(1) || !IsDigit(At(1))) return Accept(1, '.');
        return Number<false>(value);
      case kSemicolon:
        return Accept(HoldToLineEnd(1), Token::COMMENT);
      case kBlank:
        SkipBlanks<false>();
        continue;
      case kLetterA:
        if (Hold(1) && At(1) == 'C') return Accept(2, Token::AC_KEYWORD);
        value.integer = kCharacters.indexOf[first];
        return Accept(1, Token::LETTER_ABCUVWXYZ);
      case kNumberSign:
        return LanguageKeyword();
    }
    EndWithFatalScannerError(kNoActionMessage);
  }
}

Scanner::~Scanner() {
  ReleaseBlock(buffer_);
}

void Scanner::CreateBuffer() {
  buffer_ = AllocateBlock<char>(std::size_t{kFirstCapacity} + 2);
  if (!buffer_) EndWithFatalScannerError(kNoBufferMessage);
  capacity_ = kFirstCapacity;
}

// A token fills the buffer: the capacity doubles, or grows by an eighth where doubling would leave
// the int range. The new room replaces the old, as a held token's would.
void Scanner::GrowBuffer() {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  int32_t grown = 0;
  if (capacity_ <= kMax / 2) {
    grown = capacity_ * 2;
  } else if (capacity_ <= kMax - capacity_ / 8) {
    grown = capacity_ + capacity_ / 8;
  } else {
    EndWithFatalScannerError(kBufferOverflowMessage);
  }
  char* moved = AllocateBlock<char>(static_cast<std::size_t>(grown) + 2);
  if (!moved) EndWithFatalScannerError(kBufferOverflowMessage);
  ReleaseBlock(buffer_);
  buffer_ = moved;
  capacity_ = grown;
}

// NextToken with no character held and none taken: the end of the text, or the first token of
// the instance, which makes its buffer.
int Scanner::NoCharacterLeft(SemanticValue& value) {
  if (!buffer_) return Match(value);
  endPending_ = false;
  return Token::END_OF_INPUT;
}

// NextToken's tokens of more than one character, with the first one held (taken where NextToken
// took it, which is stored only with the token).
int Scanner::MatchLonger(SemanticValue& value, CharacterClass kind, int32_t start,
                         int32_t position) {
  Cursor cursor(*this, start, position);
  const int token = cursor.QuickToken(value, kind);
  if (token != Cursor::kCallNeeded) return token;
  return Match(value);
}

// Every token, with every call that it needs.
[[gnu::noinline]] int Scanner::Match(SemanticValue& value) {
  if (!buffer_) CreateBuffer();
  Cursor cursor(*this);
  return cursor.MatchToken(value);
}

}  // namespace Halvo::TolvStandard
