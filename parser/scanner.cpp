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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fast_float/fast_float.h>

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

// The digits of a number, taken in as the scanner takes them: their integer from the first
// non-zero digit on (leading zeros do not count), and how many digits that integer has. Both stop
// at kCountedDigits digits: beyond 10 the integer is out of range, so only that there are more
// counts.
constexpr int32_t kCountedDigits = 16;
static_assert(10 < kCountedDigits, "an int has at most 10 digits");
struct DigitValue {
  uint64_t integer = 0;
  int32_t significant = 0;

  // The character belongs to the digit string.
  bool operator()(char c) {
    if (!IsDigit(c)) return false;
    if (significant < kCountedDigits) {
      integer = integer * 10 + static_cast<uint64_t>(c - '0');
      if (integer != 0) ++significant;
    }
    return true;
  }
};

// The value of a digit string, or -1 beyond the int range.
int64_t IntegerValue(const DigitValue& digits) {
  if (digits.significant > 10 || digits.integer > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int64_t>(digits.integer);
}

// The correctly rounded double of digits "." digits (text, either side may be empty, not both),
// in no locale's terms. Too large is +infinity; too small to be anything but zero is 0.
double RealValue(const char* text, int32_t length) {
  double value = 0.0;
  fast_float::from_chars(text, text + length, value);
  return value;
}

}  // namespace

// The matching of one token, with copies of the scanner's fields: the buffer, the number of
// characters held and the input position are not reloaded after every character, as the fields
// themselves would be (a store through the char buffer could change any of them). The token being
// matched starts at buffer[0]; Accept stores the copies back.
class Scanner::Match {
 public:
  explicit Match(Scanner& scanner) noexcept
      : scanner_(scanner),
        buffer_(scanner.buffer_),
        held_(scanner.held_),
        full_(scanner.capacity_ - 1),
        endPending_(scanner.endPending_) {}
  Match(const Match&) = delete;
  Match& operator=(const Match&) = delete;

  // The token's character at `length` is held, taken from the text if need be (it is then the
  // next one after those held); false when the text has run out.
  bool Hold(int32_t length) { return length < held_ || Take(); }
  // Whether that character is held already, without taking one.
  bool Held(int32_t length) const { return length < held_; }
  char At(int32_t length) const { return buffer_[length]; }
  const char* Text() const { return buffer_; }

  // The token so far has `length` characters; it grows for as long as the next character
  // satisfies `belongs`, and its length is returned. The first character that does not belong
  // stays held. Characters are taken as Take() takes them, one at a time, but the checks for a
  // full buffer and for the end of the text are made once for each run that can be taken without
  // either: this is the loop of the long tokens (digit strings, comments, blanks).
  template <class Belongs>
  int32_t HoldWhile(int32_t length, Belongs&& belongs) {
    for (; length < held_; ++length) {
      if (!belongs(At(length))) return length;
    }
    while (!endPending_) {
      if (held_ >= full_) Grow();
      int32_t room = full_ - held_;
      if (input_.Remaining() < room) room = input_.Remaining();
      if (room == 0) {
        endPending_ = true;
        break;
      }
      const InputReader::Run run = input_.TakeWhile(buffer_ + held_, room, belongs);
      held_ += run.taken;
      if (run.ended) return held_ - 1;
    }
    return held_;
  }

  // Ends the token at its first `length` characters: the rest stays held for the next one.
  int Accept(int32_t length, int token) {
    if (length > held_) EndWithFatalScannerError(kEndOfBufferMissedMessage);
    buffer_[held_] = '\0';
    buffer_[held_ + 1] = '\0';
    scanner_.held_ = held_;
    scanner_.start_ = length;
    scanner_.endPending_ = endPending_;
    return token;
  }

  // Drops the first `length` characters (a run of blanks): what is held after them begins the
  // next token.
  void Skip(int32_t length) {
    if (length > held_) EndWithFatalScannerError(kEndOfBufferMissedMessage);
    held_ -= length;
    for (int32_t i = 0; i < held_; ++i) buffer_[i] = buffer_[length + i];
  }

 private:
  // Before a character is taken, a buffer that the token fills grows.
  bool Take() {
    if (endPending_) return false;
    if (held_ >= full_) Grow();
    const int c = input_.Take();
    if (c == kEndOfText) {
      endPending_ = true;
      return false;
    }
    buffer_[held_++] = static_cast<char>(c);
    return true;
  }
  void Grow() {
    buffer_ = scanner_.GrowBuffer(held_);
    full_ = scanner_.capacity_ - 1;
  }

  Scanner& scanner_;
  char* buffer_;
  int32_t held_;
  int32_t full_;  // the capacity - 1: a token that holds this many grows the buffer
  bool endPending_;
  InputReader input_;
};

Scanner::~Scanner() {
  ReleaseBlock(buffer_);
}

void Scanner::Flush() noexcept {
  held_ = 0;
  start_ = 0;
  endPending_ = false;
  if (buffer_) buffer_[0] = buffer_[1] = '\0';
}

// What the last token left held (usually nothing, or the one character that ended it) moves to
// the front, where the next token starts.
inline void Scanner::MoveTokenToFront() noexcept {
  if (start_ == 0) return;
  char* const buffer = buffer_;
  const char* const token = buffer + start_;
  const int32_t held = held_ - start_;
  for (int32_t i = 0; i < held; ++i) buffer[i] = token[i];
  held_ = held;
  start_ = 0;
}

void Scanner::CreateBuffer() {
  buffer_ = AllocateBlock<char>(std::size_t{kFirstCapacity} + 2);
  if (!buffer_) EndWithFatalScannerError(kNoBufferMessage);
  capacity_ = kFirstCapacity;
  Flush();
}

// The held token, `held` characters at the front of the buffer, fills it: the capacity doubles,
// or grows by an eighth where doubling would leave the int range. Returns the new buffer.
char* Scanner::GrowBuffer(int32_t held) {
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
  std::memcpy(moved, buffer_, static_cast<std::size_t>(held));
  ReleaseBlock(buffer_);
  buffer_ = moved;
  capacity_ = grown;
  return moved;
}

int Scanner::NextToken(SemanticValue& value) {
  if (!buffer_) CreateBuffer();
  MoveTokenToFront();
  Match match(*this);
  for (;;) {
    if (!match.Hold(0)) {
      Flush();
      return Token::END_OF_INPUT;
    }
    const auto first = static_cast<unsigned char>(match.At(0));
    switch (kCharacters.classOf[first]) {
      case kDigit:
        return ScanNumber(match, value);
      case kPoint:
        if (match.Hold(1) && IsDigit(match.At(1))) return ScanNumber(match, value);
        return match.Accept(1, '.');
      case kSemicolon:
        return match.Accept(match.HoldWhile(1, IsInComment), Token::COMMENT);
      case kBlank:
        match.Skip(match.HoldWhile(1, IsBlank));
        continue;
      case kLineEnd:
        return match.Accept(1, Token::END_OF_LINE);
      case kNul:
        return match.Accept(1, Token::UNDEFINED_TOKEN);
      case kOther:
        return match.Accept(1, first);
      case kLetterLP:
        value.integer = kCharacters.indexOf[first];
        return match.Accept(1, Token::LETTER_LP);
      case kLetterDEFHST:
        value.integer = kCharacters.indexOf[first];
        return match.Accept(1, Token::LETTER_DEFHST);
      case kLetterIJK:
        value.integer = kCharacters.indexOf[first];
        return match.Accept(1, Token::LETTER_IJK);
      case kLetterABCUVWXYZ:
        value.integer = kCharacters.indexOf[first];
        return match.Accept(1, Token::LETTER_ABCUVWXYZ);
      case kLetterA:
        if (match.Hold(1) && match.At(1) == 'C') return match.Accept(2, Token::AC_KEYWORD);
        value.integer = kCharacters.indexOf[first];
        return match.Accept(1, Token::LETTER_ABCUVWXYZ);
      case kNumberSign:
        return ScanLanguageKeyword(match);
    }
    EndWithFatalScannerError(kNoActionMessage);
  }
}

// A token that starts with a digit, or with a point and a digit (rules 1 to 3).
int Scanner::ScanNumber(Match& match, SemanticValue& value) {
  DigitValue digits;
  int32_t length = match.HoldWhile(0, digits);
  if (match.Held(length) && match.At(length) == '.') {
    const int32_t point = length;
    length = match.HoldWhile(point + 1, digits);
    value.number = RealValue(match.Text(), length);
    return match.Accept(length, Token::REAL_NUMBER);
  }
  const int64_t integer = IntegerValue(digits);
  if (integer < 0) return match.Accept(length, Token::UNDEFINED_TOKEN);
  value.integer = static_cast<int32_t>(integer);
  return match.Accept(length, Token::INTEGER_NUMBER);
}

// Earlier host: "##LANGUAGE", or else the "#" alone. Characters are taken for as long as those
// read still begin the keyword; when the match breaks off, those after the "#" stay held and are
// scanned again without being taken again.
int Scanner::ScanLanguageKeyword(Match& match) {
  int32_t length = 1;
  while (length < kLanguageKeywordLength && match.Hold(length) &&
         match.At(length) == kLanguageKeyword[length]) {
    ++length;
  }
  if (length == kLanguageKeywordLength) return match.Accept(length, Token::LANGUAGE_KEYWORD);
  return match.Accept(1, '#');
}

}  // namespace Halvo::TolvStandard
