// The scanner on its own, fed from the parse context's text fields: the tokens of the rule table,
// where the text read stands after each token, the buffer, and the fatal errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fast_float/fast_float.h>

#include "dunmere_control.h"
#include "frame/generation.h"
#include "parser/parse_context.h"
#include "parser/scanner.h"

namespace {

using namespace Halvo::TolvStandard;
namespace Token = Halvo::TolvStandard::Token;

constexpr bool kEarlier = Generation::kEarlier;

// Points the parse context at `text` as a parse would (the text must outlive the scanning).
void Feed(std::string& text) {
  ParseContext.inputText = text.data();
  ParseContext.inputLength = static_cast<int32_t>(text.size());
  ParseContext.inputPosition = 0;
}

std::string Describe(int token, const SemanticValue& value) {
  auto letter = [&](const char* letters) { return std::string(1, letters[value.integer]); };
  switch (token) {
    case Token::END_OF_INPUT:
      return "END";
    case Token::UNDEFINED_TOKEN:
      return "UNDEF";
    case Token::LETTER_LP:
      return letter(kLettersLP);
    case Token::LETTER_DEFHST:
      return letter(kLettersDEFHST);
    case Token::LETTER_IJK:
      return letter(kLettersIJK);
    case Token::LETTER_ABCUVWXYZ:
      return letter(kLettersABCUVWXYZ);
    case Token::INTEGER_NUMBER:
      return "int:" + std::to_string(value.integer);
    case Token::REAL_NUMBER: {
      char digits[64];
      char* end = std::to_chars(digits, digits + sizeof digits, value.number).ptr;
      return "real:" + std::string(digits, end);
    }
    case Token::COMMENT:
      return "COMMENT";
    case Token::END_OF_LINE:
      return "EOL";
  }
  if constexpr (kEarlier) {
    if (token == Token::LANGUAGE_KEYWORD) return "LANGUAGE";
    if (token == Token::AC_KEYWORD) return "AC";
  }
  if (token > 32 && token < 127) return std::string{'\'', static_cast<char>(token), '\''};
  return "#" + std::to_string(token);
}

// Every token up to the end of input, each with the text read when it was returned:
// "'G'@1 int:1@4 ... END@9".
std::string Scan(Scanner& scanner, std::string text) {
  Feed(text);
  std::string tokens;
  for (;;) {
    SemanticValue value{};
    const int token = scanner.NextToken(value);
    if (!tokens.empty()) tokens += ' ';
    tokens += Describe(token, value) + "@" + std::to_string(ParseContext.inputPosition);
    if (token == Token::END_OF_INPUT) return tokens;
  }
}

// One text, in both generations: its tokens, and `earlier` where the earlier scanner's differ.
struct ScanCase {
  std::string text;
  std::string tokens;
  std::optional<std::string> earlier = std::nullopt;
};

TEST(Scanner, CutsTextsIntoTokensTakingOnlyTheCharactersItNeeds) {
  const ScanCase cases[] = {
      {"G01 X-1.5", "'G'@1 int:1@4 X@5 '-'@6 real:1.5@9 END@9"},
      {"X.5Y12.", "X@1 real:0.5@4 Y@4 real:12@7 END@7"},
      {"N10 ;note", "'N'@1 int:10@4 COMMENT@9 END@9"},
      {"x10", "'x'@1 int:10@3 END@3"},
      {"X.", "X@1 '.'@2 END@2"},
      {"R12", "'R'@1 int:12@3 END@3"},
      {"R 12", "'R'@1 int:12@4 END@4"},
      {"1.2.3", "real:1.2@4 real:0.3@5 END@5"},
      // After blanks, the tokens that only the full matching reads: it starts again at the blanks.
      {"G1 \t;c\n", "'G'@1 int:1@3 COMMENT@7 EOL@7 END@7"},
      {" .5 .", "real:0.5@4 '.'@5 END@5"},
      {"X 1.000000000000000000001", "X@1 real:1@25 END@25"},
      {" 99999999999999999999", "UNDEF@21 END@21"},
      {"007", "int:7@3 END@3"},
      {"\r\n", "EOL@1 EOL@2 END@2"},
      {";\r\n", "COMMENT@3 EOL@3 END@3"},
      {";", "COMMENT@1 END@1"},
      {"", "END@0"},
      {" \t  ", "END@4"},
      {"\xE9", "#233@1 END@1"},
      {"\f\v", "#12@1 #11@2 END@2"},
      {"GMNR+-*/=()", "'G'@1 'M'@2 'N'@3 'R'@4 '+'@5 '-'@6 '*'@7 '/'@8 '='@9 '('@10 ')'@11 END@11"},
      {"LPDEFHSTIJKBCUVWXYZOQ",
       "L@1 P@2 D@3 E@4 F@5 H@6 S@7 T@8 I@9 J@10 K@11 B@12 C@13 U@14 V@15 W@16 X@17 Y@18 Z@19 "
       "'O'@20 'Q'@21 END@21"},
      // The int range: beyond it a digit string is a token that no grammar accepts.
      {"2147483647", "int:2147483647@10 END@10"},
      {"0000000000002147483647", "int:2147483647@22 END@22"},
      {"2147483648 99999999999", "UNDEF@11 UNDEF@22 END@22"},
      // A NUL is such a token too, except inside a comment.
      {std::string("X\0"
                   "1",
                   3),
       "X@1 UNDEF@2 int:1@3 END@3"},
      {std::string(";a\0b\nG", 6), "COMMENT@5 EOL@5 'G'@6 END@6"},
      // After an "A" the earlier scanner looks for a "C"; after a "#", for "##LANGUAGE".
      {"A", "A@1 END@1"},
      {"A1", "A@1 int:1@2 END@2", "A@2 int:1@2 END@2"},
      {"XAC", "X@1 A@2 C@3 END@3", "X@1 AC@3 END@3"},
      {"#1", "'#'@1 int:1@2 END@2", "'#'@2 int:1@2 END@2"},
      {"##LANGUAGE AC", "'#'@1 '#'@2 L@3 A@4 'N'@5 'G'@6 U@7 A@8 'G'@9 E@10 A@12 C@13 END@13",
       "LANGUAGE@10 AC@13 END@13"},
      {"##LANGUAGX", "'#'@1 '#'@2 L@3 A@4 'N'@5 'G'@6 U@7 A@8 'G'@9 X@10 END@10",
       "'#'@10 '#'@10 L@10 A@10 'N'@10 'G'@10 U@10 A@10 'G'@10 X@10 END@10"},
      {"##LANG", "'#'@1 '#'@2 L@3 A@4 'N'@5 'G'@6 END@6", "'#'@6 '#'@6 L@6 A@6 'N'@6 'G'@6 END@6"},
      {"##language", "'#'@1 '#'@2 'l'@3 'a'@4 'n'@5 'g'@6 'u'@7 'a'@8 'g'@9 'e'@10 END@10",
       "'#'@3 '#'@3 'l'@3 'a'@4 'n'@5 'g'@6 'u'@7 'a'@8 'g'@9 'e'@10 END@10"},
      {";##LANGUAGE AC", "COMMENT@14 END@14"},
  };
  for (const ScanCase& c : cases) {
    const std::string& expected = kEarlier && c.earlier ? *c.earlier : c.tokens;
    EXPECT_EQ(Scan(BlockScanner, c.text), expected) << "text: " << c.text;
  }
}

TEST(Scanner, RealNumbersAreCorrectlyRounded) {
  struct Case {
    std::string text;
    const char* tokens;
  };
  const Case cases[] = {
      {"0.1", "real:0.1@3 END@3"},
      {"123456789012345678901234567890.5", "real:1.2345678901234568e+29@32 END@32"},
      {"1" + std::string(399, '0') + ".", "real:inf@401 END@401"},
      {"." + std::string(400, '0') + "1", "real:0@402 END@402"},
      {"." + std::string(323, '0') + "5", "real:5e-324@325 END@325"},
      {"0.", "real:0@2 END@2"},
      // A quotient of two exact doubles, rounded once (not first to the x87's wider format).
      {"0.560363", "real:0.560363@8 END@8"},
      {"0.859153", "real:0.859153@8 END@8"},
      // Halfway between two doubles: to the even one.
      {"9007199254740993.0", "real:9007199254740992@18 END@18"},
      // Digits beyond the first buffer.
      {"1." + std::string(20000, '0'), "real:1@20002 END@20002"},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(BlockScanner, c.text), c.tokens) << c.text;
}

// Every digit string read as one token, checked bit for bit against fast_float (an implementation
// of its own of the correctly rounded conversion) and against the int range: the texts around the
// scanner's limits of an exact mantissa (19 digits, 2^53, the exact powers of ten), then a seeded
// sweep of numbers of every shape, alone and followed by a character.
TEST(Scanner, EveryNumberHasTheValueOfItsDigits) {
  std::vector<std::string> texts = {
      "0.", ".0", "5.", ".5", "00.00", "0.560363", "0.859153", "1.7976931348623157",
      // 19 digits, and 20: leading zeros keep the mantissa small.
      "000000000000000001.5", "0000000000000000001.5", "1234567890123456789.",
      "12345678901234567890.", ".0000000000000000001", ".00000000000000000001",
      "999999999999999999.9", "9999999999999999999.",
      // The mantissa's limit 2^53, and one beyond (halfway: to the even neighbour).
      "9007199254740992.", "9007199254740993.", "900719925474099.2", "900719925474099.3",
      "4503599627370497.5", "9007199254740991.0",
      // Fraction digits up to the largest exact power of ten, 10^22, and beyond.
      ".1234567890123456789", ".0000000000000000000000001", "1.0000000000000000000000",
      "1.00000000000000000000000", "0.0000000000000000000001", "0.00000000000000000000001",
      // Integer tokens at the int range's edge, with leading zeros beyond 19 digits.
      "2147483647", "2147483648", "00000000000000000002147483647", "00000000000000000002147483648",
      "9223372036854775807", "18446744073709551616", "18446744073709551615999"};
  std::mt19937 random(20261218);
  auto digits = [&random](int count, bool leadingZeros) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      const bool zero = leadingZeros && random() % 2 == 0;
      text += static_cast<char>('0' + (zero ? 0 : random() % 10));
    }
    return text;
  };
  for (int i = 0; i < 20000; ++i) {
    const int before = static_cast<int>(random() % 24);
    const int after = static_cast<int>(random() % 24);
    const bool point = random() % 4 != 0 || before == 0;
    std::string text = digits(before, random() % 3 == 0);
    if (point) text += '.' + digits(before == 0 && after == 0 ? 1 : after, false);
    texts.push_back(text);
  }

  // Alone, after blanks, and followed by the end of the text or by a character.
  const char* const endings[] = {"", "X", " ", "\n", "."};
  int round = 0;
  for (const std::string& digitString : texts) {
    for (const char* ending : endings) {
      const std::string blanks = ++round % 3 == 0 ? " \t" : "";
      std::string text = blanks + digitString + ending;
      // A point after an integer belongs to it.
      const bool real = text.find('.') != std::string::npos;
      const bool pointAfter = real && digitString.find('.') == std::string::npos;
      const std::string number = pointAfter ? digitString + "." : digitString;
      Feed(text);
      SemanticValue value{};
      const int token = BlockScanner.NextToken(value);
      const auto end = static_cast<int32_t>(blanks.size() + number.size());
      EXPECT_EQ(ParseContext.inputPosition, std::min(end + 1, static_cast<int32_t>(text.size())))
          << text;
      if (real) {
        double expected = 0.0;
        fast_float::from_chars(number.data(), number.data() + number.size(), expected);
        ASSERT_EQ(token, Token::REAL_NUMBER) << text;
        EXPECT_EQ(std::memcmp(&value.number, &expected, sizeof expected), 0)
            << text << ": " << value.number << " for " << expected;
      } else {
        const std::size_t significant = std::min(number.find_first_not_of('0'), number.size());
        const std::string kept = number.substr(significant);
        const bool inRange = kept.size() < 10 || (kept.size() == 10 && kept <= "2147483647");
        if (inRange) {
          ASSERT_EQ(token, Token::INTEGER_NUMBER) << text;
          EXPECT_EQ(value.integer, kept.empty() ? 0 : std::stoi(kept)) << text;
        } else {
          EXPECT_EQ(token, Token::UNDEFINED_TOKEN) << text;
        }
      }
      BlockScanner.Flush();
    }
  }
}

TEST(Scanner, ACommaDecimalLocaleChangesNothing) {
  const std::string kept = std::setlocale(LC_ALL, nullptr);
  const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"};
  bool found = false;
  for (const char* name : commaLocales) found = found || std::setlocale(LC_ALL, name) != nullptr;
  if (!found) GTEST_SKIP() << "no comma-decimal locale installed";
  ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
  EXPECT_EQ(Scan(BlockScanner, "1.5 X.25 3,5"),
            "real:1.5@4 X@5 real:0.25@9 int:3@11 ','@11 int:5@12 END@12");
  std::setlocale(LC_ALL, kept.c_str());
}

TEST(Scanner, ALongCommentIsOneTokenInAGrownBuffer) {
  // Instances of the test's own; like the plug-in's two they keep their buffers for the process.
  static Scanner scanner;
  EXPECT_EQ(scanner.BufferCapacity(), 0);
  const std::string comment = ";" + std::string(19999, 'c');
  EXPECT_EQ(Scan(scanner, comment + "\nG"), "COMMENT@20001 EOL@20001 'G'@20002 END@20002");
  EXPECT_EQ(scanner.BufferCapacity(), 32768);

  // The buffer grows only when a token fills it: 16382 characters still fit, a token of 16383
  // grows the 16384 buffer.
  static Scanner other;
  EXPECT_EQ(Scan(other, ";" + std::string(16381, 'c')), "COMMENT@16382 END@16382");
  EXPECT_EQ(other.BufferCapacity(), 16384);
  EXPECT_EQ(Scan(other, ";" + std::string(16382, 'c')), "COMMENT@16383 END@16383");
  EXPECT_EQ(other.BufferCapacity(), 32768);
}

TEST(Scanner, EveryLongTokenGrowsTheBufferWhenItFillsIt) {
  // A token grows the buffer when a character is asked for while it holds capacity - 1 (16383)
  // characters, also when the answer is the end of the text.
  struct Case {
    std::string text;
    int32_t capacity;
  };
  const Case cases[] = {
      {std::string(16382, ' '), 16384},
      {std::string(16383, ' '), 32768},
      {std::string(16382, ' ') + "G", 16384},
      {std::string(16383, ' ') + "G", 32768},
      // Blanks after a token: the quick matching leaves the growth to the full one.
      {"G" + std::string(16382, ' ') + "1", 16384},
      {"G" + std::string(16383, ' ') + "1", 32768},
      {std::string(16382, '7') + "X", 16384},
      {std::string(16383, '7') + "X", 32768},
      {std::string(16381, '7') + ".", 16384},
      {std::string(16381, '7') + ".5", 32768},
      {"." + std::string(16382, '5'), 32768},
      {";" + std::string(16380, 'c') + "\n", 16384},
      {";" + std::string(16382, 'c') + "\n", 32768},
      {";" + std::string(40000, 'c'), 65536},
  };
  // Instances of the test's own, one for each case.
  static Scanner scanners[sizeof cases / sizeof cases[0]];
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    std::string text = cases[i].text;
    Feed(text);
    SemanticValue value{};
    while (scanners[i].NextToken(value) != Token::END_OF_INPUT) {
    }
    EXPECT_EQ(ParseContext.inputPosition, static_cast<int32_t>(text.size())) << "case " << i;
    EXPECT_EQ(scanners[i].BufferCapacity(), cases[i].capacity) << "case " << i;
  }
}

TEST(Scanner, FlushDiscardsWhatIsHeld) {
  std::string text = "12 X3";
  Feed(text);
  SemanticValue value{};
  ASSERT_EQ(BlockScanner.NextToken(value), Token::INTEGER_NUMBER);
  EXPECT_EQ(ParseContext.inputPosition, 3);  // the blank after 12 is held
  BlockScanner.Flush();
  EXPECT_EQ(BlockScanner.NextToken(value), Token::LETTER_ABCUVWXYZ);
  EXPECT_EQ(ParseContext.inputPosition, 4);
  BlockScanner.Flush();

  // A flushed scanner that had reached the end of one text starts afresh on the next.
  EXPECT_EQ(Scan(BlockScanner, "#"), "'#'@1 END@1");
  EXPECT_EQ(Scan(BlockScanner, "G"), "'G'@1 END@1");
}

TEST(Scanner, TheTwoInstancesShareNothingButTheText) {
  std::string text = "12 34";
  Feed(text);
  SemanticValue value{};
  ASSERT_EQ(BlockScanner.NextToken(value), Token::INTEGER_NUMBER);
  const int32_t blockCapacity = BlockScanner.BufferCapacity();

  // The expression scanner takes the text from where it stands and grows a buffer of its own.
  ASSERT_EQ(ExpressionScanner.NextToken(value), Token::INTEGER_NUMBER);
  EXPECT_EQ(value.integer, 34);
  EXPECT_EQ(ExpressionScanner.NextToken(value), Token::END_OF_INPUT);
  EXPECT_EQ(Scan(ExpressionScanner, ";" + std::string(40000, 'c')), "COMMENT@40001 END@40001");
  EXPECT_EQ(ExpressionScanner.BufferCapacity(), 65536);
  EXPECT_EQ(BlockScanner.BufferCapacity(), blockCapacity);
  // What the block scanner held stood in a text that another scanner has read on: it is dropped,
  // as a parse's error path drops it.
  BlockScanner.Flush();
}

TEST(ScannerDeathTest, NoFirstBufferEndsTheProcess) {
  std::string text = "G1";
  Feed(text);
  Scanner scanner;
  SemanticValue value{};
  EXPECT_EXIT(
      {
        Halvo::Tolv::Standin::FailAllocation(1);
        scanner.NextToken(value);
      },
      testing::ExitedWithCode(2), "^out of dynamic memory in yy_create_buffer\\(\\)\n$");
}

TEST(ScannerDeathTest, NoRoomForALongTokenEndsTheProcess) {
  std::string text = ";" + std::string(20000, 'c');
  Feed(text);
  Scanner scanner;
  SemanticValue value{};
  EXPECT_EXIT(
      {
        Halvo::Tolv::Standin::FailAllocation(2);
        scanner.NextToken(value);
      },
      testing::ExitedWithCode(2), "^fatal error - scanner input buffer overflow\n$");
}

}  // namespace
