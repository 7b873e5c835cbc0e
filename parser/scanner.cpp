// The scanner's rule table, in priority order (the longest match wins, then the higher rule):
//
//   1  digits                      INTEGER_NUMBER (beyond the int range: UNDEFINED_TOKEN)
//   2  digits "." digits*          REAL_NUMBER
//   3  "." digits                  REAL_NUMBER
//   4  ";" up to a line feed       COMMENT
//   4a "##LANGUAGE"                LANGUAGE_KEYWORD (earlier host only)
//   4b "AC"                        AC_KEYWORD (earlier host only)
//   5-8 D E F H S T, I J K, A B C U V W X Y Z, L P    the letter tokens with the letter's index
//   9  a line feed or a carriage return                END_OF_LINE
//   10 blanks and tabs             skipped
//   11 any other character         its own code; a NUL is UNDEFINED_TOKEN
//
// A character is taken from the parse context only when matching needs one that is not held, so
// when a token is returned the text read ends right after it if it cannot grow, and one character
// further if it can (a number, a comment, a run of blanks, a ".", and in the earlier build an "A"
// or a "#"): that character starts the next token. The text read so far is what a parse error
// quotes, so this order of taking characters is part of the host contract.
#include "parser/scanner.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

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
constexpr char kNoBufferMessage[] = "out of dynamic memory in yy_create_buffer()";
constexpr char kBufferOverflowMessage[] = "fatal error - scanner input buffer overflow";
constexpr char kEndOfBufferMissedMessage[] =
    "fatal flex scanner internal error--end of buffer missed";
constexpr char kNoActionMessage[] = "fatal flex scanner internal error--no action found";

// What the first character of a token starts.
enum CharacterClass : unsigned char {
  kOther,
  kDigit,
  kPoint,
  kSemicolon,
  kBlank,
  kLineEnd,
  kNul,
  kLetterLP,
  kLetterDEFHST,
  kLetterIJK,
  kLetterABCUVWXYZ,
  kLetterA,     // earlier host: "A" or the keyword "AC"
  kNumberSign,  // earlier host: "#" or the keyword "##LANGUAGE"
};

struct CharacterTable {
  CharacterClass classOf[256];
  unsigned char indexOf[256];  // a letter's index in its letter token
};

constexpr void AddLetters(CharacterTable& table, const char* letters, CharacterClass letterClass) {
  for (unsigned char index = 0; letters[index] != '\0'; ++index) {
    const auto letter = static_cast<unsigned char>(letters[index]);
    table.classOf[letter] = letterClass;
    table.indexOf[letter] = index;
  }
}

constexpr CharacterTable MakeCharacterTable() {
  CharacterTable table{};
  for (int c = '0'; c <= '9'; ++c) table.classOf[c] = kDigit;
  table.classOf[static_cast<unsigned char>('.')] = kPoint;
  table.classOf[static_cast<unsigned char>(';')] = kSemicolon;
  table.classOf[static_cast<unsigned char>(' ')] = kBlank;
  table.classOf[static_cast<unsigned char>('\t')] = kBlank;
  table.classOf[static_cast<unsigned char>('\n')] = kLineEnd;
  table.classOf[static_cast<unsigned char>('\r')] = kLineEnd;
  table.classOf[0] = kNul;
  AddLetters(table, kLettersLP, kLetterLP);
  AddLetters(table, kLettersDEFHST, kLetterDEFHST);
  AddLetters(table, kLettersIJK, kLetterIJK);
  AddLetters(table, kLettersABCUVWXYZ, kLetterABCUVWXYZ);
  // The earlier host's scanners know the keywords of the language directive (rules 4a, 4b).
  if constexpr (Generation::kLanguageDirective) {
    table.classOf[static_cast<unsigned char>('A')] = kLetterA;
    table.classOf[static_cast<unsigned char>('#')] = kNumberSign;
  }
  return table;
}

constexpr CharacterTable kCharacters = MakeCharacterTable();

constexpr char kLanguageKeyword[] = "##LANGUAGE";
constexpr int32_t kLanguageKeywordLength = sizeof kLanguageKeyword - 1;

inline bool IsDigit(char c) {
  return static_cast<unsigned char>(c - '0') <= 9;
}
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
inline bool IsInComment(char c) {
  return c != '\n';
}

// The value of a digit string, or -1 beyond the int range. Leading zeros do not count.
int64_t IntegerValue(const char* digits, int32_t length) {
  int32_t i = 0;
  while (i < length && digits[i] == '0') ++i;
  if (length - i > 10) return -1;
  int64_t value = 0;
  for (; i < length; ++i) value = value * 10 + (digits[i] - '0');
  return value <= std::numeric_limits<int32_t>::max() ? value : -1;
}

// The correctly rounded double of digits "." digits (either side may be empty, not both), in no
// locale's terms. Too large is +infinity; too small to be anything but zero is 0.
double RealValue(const char* text, int32_t length) {
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(text, text + length, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Only a number with a non-zero digit before the point can be too large.
    for (const char* c = text; c < text + length && *c != '.'; ++c) {
      if (*c != '0') return std::numeric_limits<double>::infinity();
    }
    return 0.0;
  }
  return value;
}

}  // namespace

Scanner::~Scanner() { ReleaseBlock(buffer_); }

void Scanner::Flush() noexcept {
  held_ = 0;
  start_ = 0;
  endPending_ = false;
  if (buffer_) buffer_[0] = buffer_[1] = '\0';
}

// The character at buffer_[start_ + length] is held, taken from the text if need be (it is then
// the next one after those held); false when the text has run out.
inline bool Scanner::Hold(int32_t length) {
  return start_ + length < held_ || TakeCharacter();
}

inline bool Scanner::TakeCharacter() {
  if (start_ > 0) MoveTokenToFront();
  if (endPending_) return false;
  if (held_ >= capacity_ - 1) GrowBuffer();
  const int c = TakeInputCharacter();
  if (c == kEndOfText) {
    endPending_ = true;
    return false;
  }
  buffer_[held_] = static_cast<char>(c);
  ++held_;
  buffer_[held_] = '\0';
  buffer_[held_ + 1] = '\0';
  return true;
}

void Scanner::MoveTokenToFront() noexcept {
  // Usually one or two characters: the token's first and what ended the one before it.
  const int32_t count = held_ - start_ + 2;  // with the end marks
  for (int32_t i = 0; i < count; ++i) buffer_[i] = buffer_[start_ + i];
  held_ -= start_;
  start_ = 0;
}

// Takes characters into buffer[held] onwards for as long as they satisfy `belongs`, up to
// buffer[full - 1]: the taking part of Scanner::HoldWhile, kept apart so that the buffer, the
// count and the input position stay in registers (a store through a char pointer could otherwise
// change any of the fields they come from).
struct Taken {
  int32_t held;
  enum Stop { kFull, kEndOfText, kNotBelonging } stop;
};
template <class Belongs>
inline Taken TakeWhile(char* buffer, int32_t held, int32_t full, Belongs belongs) {
  InputReader input;
  while (held < full) {
    const int c = input.Take();
    if (c == kEndOfText) return {held, Taken::kEndOfText};
    buffer[held++] = static_cast<char>(c);
    if (!belongs(static_cast<char>(c))) return {held, Taken::kNotBelonging};
  }
  return {held, Taken::kFull};
}

// The token so far has `length` characters; it grows for as long as the next character
// satisfies `belongs`, and its length is returned. The first character that does not belong stays
// held. Hold and At in a loop, for the tokens that can be long (comments, runs of blanks, digit
// strings).
template <class Belongs>
inline int32_t Scanner::HoldWhile(int32_t length, Belongs belongs) {
  for (; start_ + length < held_; ++length) {
    if (!belongs(At(length))) return length;
  }
  if (start_ > 0) MoveTokenToFront();
  if (endPending_) return length;
  // Every held character belongs to the token now: held_ == length.
  for (;;) {
    if (held_ >= capacity_ - 1) GrowBuffer();
    const Taken taken = TakeWhile(buffer_, held_, capacity_ - 1, belongs);
    held_ = taken.held;
    buffer_[held_] = '\0';
    buffer_[held_ + 1] = '\0';
    switch (taken.stop) {
      case Taken::kFull:
        continue;
      case Taken::kEndOfText:
        endPending_ = true;
        return held_;
      case Taken::kNotBelonging:
        return held_ - 1;
    }
  }
}

void Scanner::CreateBuffer() {
  buffer_ = AllocateBlock<char>(std::size_t{kFirstCapacity} + 2);
  if (!buffer_) EndWithFatalScannerError(kNoBufferMessage);
  capacity_ = kFirstCapacity;
  Flush();
}

// The held token fills the buffer: the capacity doubles, or grows by an eighth where doubling
// would leave the int range.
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
  std::memcpy(moved, buffer_, static_cast<std::size_t>(held_) + 2);
  ReleaseBlock(buffer_);
  buffer_ = moved;
  capacity_ = grown;
}

// Ends the token at its first `length` characters: the rest stays held for the next one.
inline int Scanner::Accept(int32_t length, int token) {
  start_ += length;
  if (start_ > held_) EndWithFatalScannerError(kEndOfBufferMissedMessage);
  return token;
}

int Scanner::NextToken(SemanticValue& value) {
  if (!buffer_) CreateBuffer();
  for (;;) {
    if (!Hold(0)) {
      Flush();
      return Token::END_OF_INPUT;
    }
    const auto first = static_cast<unsigned char>(At(0));
    switch (kCharacters.classOf[first]) {
      case kDigit:
        return ScanNumber(value);
      case kPoint:
        if (Hold(1) && IsDigit(At(1))) return ScanNumber(value);
        return Accept(1, '.');
      case kSemicolon:
        return Accept(HoldWhile(1, IsInComment), Token::COMMENT);
      case kBlank:
        Accept(HoldWhile(1, IsBlank), 0);
        continue;
      case kLineEnd:
        return Accept(1, Token::END_OF_LINE);
      case kNul:
        return Accept(1, Token::UNDEFINED_TOKEN);
      case kOther:
        return Accept(1, first);
      case kLetterLP:
        value.integer = kCharacters.indexOf[first];
        return Accept(1, Token::LETTER_LP);
      case kLetterDEFHST:
        value.integer = kCharacters.indexOf[first];
        return Accept(1, Token::LETTER_DEFHST);
      case kLetterIJK:
        value.integer = kCharacters.indexOf[first];
        return Accept(1, Token::LETTER_IJK);
      case kLetterABCUVWXYZ:
        value.integer = kCharacters.indexOf[first];
        return Accept(1, Token::LETTER_ABCUVWXYZ);
      case kLetterA:
        if (Hold(1) && At(1) == 'C') return Accept(2, Token::AC_KEYWORD);
        value.integer = kCharacters.indexOf[first];
        return Accept(1, Token::LETTER_ABCUVWXYZ);
      case kNumberSign:
        return ScanLanguageKeyword();
    }
    EndWithFatalScannerError(kNoActionMessage);
  }
}

// A token that starts with a digit, or with a point and a digit (rules 1 to 3).
int Scanner::ScanNumber(SemanticValue& value) {
  int32_t length = HoldWhile(0, IsDigit);
  const bool real = start_ + length < held_ && At(length) == '.';
  if (real) {
    length = HoldWhile(length + 1, IsDigit);
    value.number = RealValue(buffer_ + start_, length);
    return Accept(length, Token::REAL_NUMBER);
  }
  const int64_t integer = IntegerValue(buffer_ + start_, length);
  if (integer < 0) return Accept(length, Token::UNDEFINED_TOKEN);
  value.integer = static_cast<int32_t>(integer);
  return Accept(length, Token::INTEGER_NUMBER);
}

// Earlier host: "##LANGUAGE", or else the "#" alone. Characters are taken for as long as those
// read still begin the keyword; when the match breaks off, those after the "#" stay held and are
// scanned again without being taken again.
int Scanner::ScanLanguageKeyword() {
  int32_t length = 1;
  while (length < kLanguageKeywordLength && Hold(length) && At(length) == kLanguageKeyword[length])
    ++length;
  if (length == kLanguageKeywordLength) return Accept(length, Token::LANGUAGE_KEYWORD);
  return Accept(1, '#');
}

}  // namespace Halvo::TolvStandard
