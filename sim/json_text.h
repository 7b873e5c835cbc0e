// How the host side writes JSON: kestrin-host's JSON lines (the trace, program's events) and the
// preview's all append their strings and numbers here, so that a byte or a double reads the same
// in every line. Each appends to a line that its caller builds, without a string of its own.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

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

inline void AppendJsonInteger(std::string& out, int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace Halvo::Sim
