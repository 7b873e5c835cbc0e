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

// The digits of a number are taken in as they are matched, integer and fraction digits alike, into
// one mantissa. Up to kExactDigits digits it cannot wrap, so it is the digit string's value; an
// INTEGER_NUMBER of more digits (leading zeros) is read again from its text.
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

// The correctly rounded double of digits "." digits (text, either side may be empty, not both), in
// no locale's terms and with no rounding twice on any floating-point unit. Too large is +infinity;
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

}  // namespace

// NextToken takes kSingle and kLetter, the classes that come first, as the one-character tokens.
static_assert(Scanner::kSingle == 0 && Scanner::kLetter == 1);
constexpr CharacterTable Scanner::kCharacters = MakeCharacterTable();

// The reading position of one NextToken call: the parse context's text (NUL-terminated), its
// length and input position, with the start of the token being matched and the end-pending flag,
// held in locals while the token is matched and stored back once, when the token is returned
// (Accept, End). The token starts at text[start_]; its characters held are text[start_] to
// text[position_ - 1].
//
// Taking a character is what the host can see: it moves the input position, which a parse error
// quotes, and before it a buffer that held the token would grow once the token fills it
// (capacity - 1 characters held).
class Scanner::Cursor {
 public:
  explicit Cursor(Scanner& scanner) noexcept
      : scanner_(scanner),
        text_(ParseContext.inputText),
        length_(ParseContext.inputLength),
        position_(ParseContext.inputPosition),
        start_(position_ - scanner.held_),
        endPending_(scanner.endPending_) {}
  // The same with the token's start and the input position given: what NextToken has worked out,
  // with the token's first character held.
  Cursor(Scanner& scanner, int32_t start, int32_t position) noexcept
      : scanner_(scanner),
        text_(ParseContext.inputText),
        length_(ParseContext.inputLength),
        position_(position),
        start_(start),
        endPending_(scanner.endPending_) {}
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // The token's character at `index` is held, taken from the text if need be (it is then the next
  // one after those held); false when the text has run out.
  bool Hold(int32_t index) { return start_ + index < position_ || Take(); }
  // Hold(0): a token that holds no character cannot fill the buffer, so its first character is
  // taken without the check for a full one.
  bool HoldFirst() {
    if (start_ < position_) return true;
    if (endPending_ || position_ >= length_) return false;
    ++position_;
    return true;
  }
  char At(int32_t index) const { return text_[start_ + index]; }
  const char* TokenText() const { return text_ + start_; }

  // The token so far has `index` characters (a ";"); it grows up to a line feed or the end of the
  // text (a NUL belongs too), and its length is returned. The line feed is taken and stays held.
  // Characters are taken as Take() takes them, but the checks for the end of the text and for a
  // full buffer are made once for the run.
  int32_t HoldToLineEnd(int32_t index) {
    int32_t at = start_ + index;
    for (; at < position_; ++at) {
      if (text_[at] == '\n') return at - start_;
    }
    if (endPending_) return at - start_;
    while (at < length_ && text_[at] != '\n') ++at;
    TakeUpTo(at);
    return at - start_;
  }

  // The index of the first character from text[at] on that is not a digit, with the digits' value
  // taken into mantissa (mod 2^64). Characters beyond those held are looked at, not taken: the
  // caller takes them with TakeThrough. Once the text has run out (endPending_) the characters
  // held end at the text's NUL, which ends the run, so nothing beyond them is looked at.
  int32_t MatchDigits(int32_t at, uint64_t& mantissa) const {
    const char* c = text_ + at;
    for (;; ++c) {
      const uint64_t digit = static_cast<unsigned char>(*c) - uint64_t{'0'};
      if (digit > 9) return static_cast<int32_t>(c - text_);
      mantissa = mantissa * 10 + digit;
    }
  }
  // Drops the run of blanks that the held first character starts, taking the character after it,
  // which begins the next token. kQuick: false, with nothing taken, where the buffer would have to
  // grow.
  template <bool kQuick>
  bool SkipBlanks() {
    int32_t at = start_ + 1;
    while (IsBlank(text_[at])) ++at;
    if (!TakeThrough<kQuick>(at)) return false;
    Skip(at - start_);
    return true;
  }
  // The token ends before text[at], which is held afterwards: where it is not held yet, the
  // characters up to it are taken as Take() would take them one by one, the first to the last,
  // with the growth of the buffer that they bring (TakeUpTo). kQuick: false, with nothing taken,
  // where the buffer would have to grow.
  template <bool kQuick>
  bool TakeThrough(int32_t at) {
    if (at < position_ || endPending_) return true;
    if (kQuick && at - start_ >= scanner_.capacity_ - 1) return false;
    TakeUpTo<kQuick>(at);
    return true;
  }
  // Accept(1, token) for a character that HoldFirst holds.
  int AcceptFirst(int token) {
    scanner_.held_ = position_ - start_ - 1;
    return StoreBack(token);
  }

  // Ends the token at its first `length` characters: the rest stays held for the next one.
  int Accept(int32_t length, int token) {
    if (start_ + length > position_) EndWithFatalScannerError(kEndOfBufferMissedMessage);
    scanner_.held_ = position_ - start_ - length;
    return StoreBack(token);
  }
  // The text has run out with nothing held: the end of input, and the instance flushed.
  int End() {
    scanner_.held_ = 0;
    endPending_ = false;
    return StoreBack(Token::END_OF_INPUT);
  }

  // Returned by the quick matching (kQuick) where the token needs a call: a buffer to grow,
  // fast_float, a long integer, the rarer tokens. Nothing is stored then, and Match matches the
  // token again from the start.
  static constexpr int kCallNeeded = -1;

  // The next token, as NextToken returns it. Quick (in NextToken): without any call, or else
  // kCallNeeded.
  template <bool kQuick>
  [[gnu::always_inline]] int MatchToken(SemanticValue& value) {
    for (;;) {
      if (!HoldFirst()) return End();
      const auto first = static_cast<unsigned char>(At(0));
      const CharacterClass kind = kCharacters.classOf[first];
      switch (kind) {
        case kSingle:
          return AcceptFirst(kCharacters.tokenOf[first]);
        case kLetter:
          value.integer = kCharacters.indexOf[first];
          return AcceptFirst(kCharacters.tokenOf[first]);
        case kDigit:
          return Number<kQuick>(value);
        case kBlank:
          if (!SkipBlanks<kQuick>()) return kCallNeeded;
          continue;
        default:
          break;
      }
      if (kQuick) return kCallNeeded;
      switch (kind) {
        case kPoint:
          if (!Hold(1) || !IsDigit(At(1))) return Accept(1, '.');
          return Number<kQuick>(value);
        case kSemicolon:
          return Accept(HoldToLineEnd(1), Token::COMMENT);
        case kLetterA:
          if (Hold(1) && At(1) == 'C') return Accept(2, Token::AC_KEYWORD);
          value.integer = kCharacters.indexOf[first];
          return Accept(1, Token::LETTER_ABCUVWXYZ);
        case kNumberSign:
          return LanguageKeyword();
        default:
          break;
      }
      EndWithFatalScannerError(kNoActionMessage);
    }
  }

  // The quick matching of a token whose first character is held and of class `kind`, neither
  // kSingle nor kLetter: a number, or the blanks before a token; else kCallNeeded.
  [[gnu::always_inline]] int QuickToken(SemanticValue& value, CharacterClass kind) {
    if (kind == kDigit) return Number<true>(value);
    if (kind != kBlank || !SkipBlanks<true>()) return kCallNeeded;
    return MatchToken<true>(value);
  }

  // A token that starts with a digit, or with a point and a digit (rules 1 to 3). Its digits are
  // matched in one run over the text and taken in one step after it, up to and including the
  // character that ends the token: the same characters and the same buffer growth as taking them
  // one at a time, since nothing in between can see the input position.
  template <bool kQuick>
  [[gnu::always_inline]] int Number(SemanticValue& value) {
    uint64_t mantissa = 0;
    int32_t at = MatchDigits(start_, mantissa);
    const int32_t digits = at - start_;
    const bool real = text_[at] == '.';
    if (real) at = MatchDigits(at + 1, mantissa);
    const int32_t length = at - start_;
    if (real) {
      const bool exact =
          kExactQuotients && length - 1 <= kExactDigits && mantissa <= kExactMantissa;
      if (kQuick && !exact) return kCallNeeded;
      if (!TakeThrough<kQuick>(at)) return kCallNeeded;
      if (exact) {
        const int32_t fraction = length - 1 - digits;
        value.number = static_cast<double>(static_cast<int64_t>(mantissa)) / kPowersOfTen[fraction];
      } else {
        value.number = RealValue(TokenText(), length);
      }
      return Accept(length, Token::REAL_NUMBER);
    }
    if (kQuick && digits > kExactDigits) return kCallNeeded;
    if (!TakeThrough<kQuick>(at)) return kCallNeeded;
    if (digits > kExactDigits) mantissa = IntegerValue(TokenText(), digits);
    if (mantissa >= kBeyondInt) return Accept(digits, Token::UNDEFINED_TOKEN);
    value.integer = static_cast<int32_t>(mantissa);
    return Accept(digits, Token::INTEGER_NUMBER);
  }

  // Earlier host: "##LANGUAGE", or else the "#" alone. Characters are taken for as long as those
  // read still begin the keyword; when the match breaks off, those after the "#" stay held and
  // are scanned again without being taken again.
  int LanguageKeyword() {
    int32_t length = 1;
    while (length < kLanguageKeywordLength && Hold(length) &&
           At(length) == kLanguageKeyword[length]) {
      ++length;
    }
    if (length == kLanguageKeywordLength) return Accept(length, Token::LANGUAGE_KEYWORD);
    return Accept(1, '#');
  }

  // Drops the first `length` characters (a run of blanks): what is held after them begins the
  // next token.
  void Skip(int32_t length) {
    if (start_ + length > position_) EndWithFatalScannerError(kEndOfBufferMissedMessage);
    start_ += length;
  }

 private:
  bool Take() {
    if (endPending_) return false;
    GrowFor(position_ - start_);
    if (position_ >= length_) {
      endPending_ = true;
      return false;
    }
    ++position_;
    return true;
  }
  // Takes the characters up to text[at], and that one too where the text goes on: one request
  // after the other from position_, the last one with at - start_ characters held. kQuick: the
  // caller has made sure that the buffer does not grow.
  template <bool kQuick = false>
  void TakeUpTo(int32_t at) {
    if (!kQuick) GrowFor(at - start_);
    if (at < length_) {
      position_ = at + 1;
    } else {
      position_ = length_;
      endPending_ = true;
    }
  }
  // A request for a character with `held` characters held: a buffer that the token fills grows
  // first. The requests of one token come with one more character held each time, so a request
  // with many held stands for those before it as well.
  void GrowFor(int32_t held) {
    while (held >= scanner_.capacity_ - 1) scanner_.GrowBuffer();
  }
  int StoreBack(int token) {
    ParseContext.inputPosition = position_;
    scanner_.endPending_ = endPending_;
    return token;
  }

  Scanner& scanner_;
  const char* const text_;
  const int32_t length_;
  int32_t position_;
  int32_t start_;
  bool endPending_;
};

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
// took it, which is stored only with the token): those that need no call (the blanks before a
// token, and the numbers whose value is exact, in a buffer that does not grow) are matched here;
// every other token is left to Match, which starts again from the parse context.
int Scanner::MatchLonger(SemanticValue& value, CharacterClass kind, int32_t start,
                         int32_t position) {
  Cursor cursor(*this, start, position);
  const int token = cursor.QuickToken(value, kind);
  if (token != Cursor::kCallNeeded) return token;
  return Match(value);
}

// Every token.
[[gnu::noinline]] int Scanner::Match(SemanticValue& value) {
  if (!buffer_) CreateBuffer();
  Cursor cursor(*this);
  return cursor.MatchToken<false>(value);
}

}  // namespace Halvo::TolvStandard
