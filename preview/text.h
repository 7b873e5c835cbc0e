// Text forms that the writers share.
#pragma once

#include <string>
#include <string_view>

namespace Halvo::Preview {

// Bytes for SVG and HTML: the markup characters as entities, printable ASCII, a backslash and a tab
// as they are, every other byte as the host side shows bytes (\r, \n, \xNN), so no input byte
// can break the page.
std::string EscapeMarkup(std::string_view bytes);
// A JSON string: each byte 0x80 to 0xFF as the code point of the same number, control characters
// escaped; the result is ASCII.
std::string JsonString(std::string_view bytes);
// A JSON number that always has a fraction or an exponent and reads back as the same double: the
// text of sim/text_forms.h's DoubleText, a NaN as null.
std::string JsonNumber(double value);
// JsonNumber(value) appended to out, without a string of its own; the usual coordinates (at most
// nine decimals and fifteen digits) without the general conversion.
void AppendJsonNumber(std::string& out, double value);
// value with a fixed number of decimals, "-0.000" written as "0.000".
std::string Fixed(double value, int decimals);

}  // namespace Halvo::Preview
