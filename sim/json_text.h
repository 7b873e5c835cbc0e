// How the host side writes JSON: kestrin-host's JSON lines (the trace, program's events) and the
// preview's all append their strings and numbers here, so that a byte or a double reads the same
// in every line. Each appends to a line that its caller builds, without a string of its own.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text_forms.h"

namespace Halvo::Sim {

// A JSON string of bytes: each byte 0x80 to 0xFF as the code point of the same number (\u0080 to
// \u00ff), the quote and the backslash escaped, \b \f \n \r \t for those control characters and
// \u00XX for the other ones and for 0x7f; the result is ASCII.
void AppendJsonString(std::string& out, std::string_view bytes);
std::string JsonString(std::string_view bytes);

// A JSON number that always has a fraction or an exponent and reads back as the same double: the
// text of text_forms.h's DoubleText (infinities as 1e999 and -1e999), a NaN as null. The usual
// coordinates (at most nine decimals and fifteen digits) go without the general conversion.
void AppendJsonNumber(std::string& out, double value);
std::string JsonNumber(double value);

// The most bytes that a number of AppendJsonNumber takes: 24 for a sign, 17 digits, the point and
// "e-308"; 25 for a sign, 22 digits and ".0", where an integer's form is as short as "e+21"'s.
constexpr std::size_t kJsonNumberBytes = 25;
// The number of AppendJsonNumber written at to, which has room for kJsonNumberBytes, all of which
// it may write over; returns the end of the number.
char* WriteJsonNumber(char* to, double value);
// The same text, with the long decimals' 128-bit products worked out in 64-bit halves as the
// 32-bit tree works them out, where WriteJsonNumber may use the compiler's wider type: for tests
// that the two agree.
char* WriteJsonNumberInHalves(char* to, double value);

// The texts of the numbers written last, by the bits of their doubles, for a writer whose values
// come again (a feed, a coordinate that several moves keep): each is converted once while it stays
// in the table, and the text is the one WriteJsonNumber gives, since it is a function of the bits.
class JsonNumberTexts {
 public:
  // As WriteJsonNumber: to has room for kJsonNumberBytes, and all of it may be written over.
  char* Write(char* to, double value);

 private:
  struct Entry {
    std::uint64_t bits = 0;
    std::uint8_t length = 0;  // 0 while the entry holds no text
    char text[kJsonNumberBytes];
  };
  static constexpr int kIndexBits = 8;
  Entry entries_[1 << kIndexBits] = {};
};

inline void AppendJsonInteger(std::string& out, int64_t value) {
  AppendDecimal(out, value);
}

}  // namespace Halvo::Sim
