/*
 * Turns raw bytes and doubles into strings for markup and JSON, byte by byte and without shared
 * state; the plain byte escapes and the shortest route for doubles come from Halvo::Sim.
 */
#include "text.h"

#include <cmath>
#include <cstdio>

#include <text_forms.h>

namespace Halvo::Preview {

std::string EscapeMarkup(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
      case '\\':
        out += c;
        break;
      default:
        Halvo::Sim::AppendEscapedByte(out, c);
    }
  }
  return out;
}

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    // Unsigned, because a negative char would pass the range test below wrongly and print
    // sign-extended digits.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  if (std::isnan(value)) return "null";  // never written: the evaluator keeps every value finite
  return Halvo::Sim::DoubleText(value);
}

std::string Fixed(double value, int decimals) {
  // As long as the value needs: the largest double has 309 digits before the point.
  int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  // The extra one is for the terminator, which lands on the null that the string already keeps
  // after its last character.
  std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, value);
  // At three decimals -0.0004 prints as "-0.000" and loses its sign, while "-0.001" has a 1 and
  // keeps it.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

}  // namespace Halvo::Preview
