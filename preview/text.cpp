#include "text.h"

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
