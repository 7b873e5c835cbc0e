#include "json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "text_forms.h"

namespace Halvo::Sim {

void AppendJsonString(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7f) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string JsonString(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  AppendJsonString(out, bytes);
  return out;
}

namespace {

// The decimal of at most 15 digits and 9 decimals that reads back as value, written as
// DoubleText writes it, when there is one and DoubleText's form is the fixed one; false
// otherwise, with nothing written. Such a decimal is the shortest that reads back as value (no
// two decimals of at most 15 digits read back as the same double), so it is the one that the
// shortest round-trip conversion finds; of the fixed and the scientific form that conversion
// takes the shorter, the fixed one on a tie, which for D digits times 10^E is the fixed one when
// -(D + 3) <= E <= 5 (-3 <= E <= 4 for one digit).
bool AppendShortDecimal(std::string& out, double value) {
  constexpr double kLimit = 1e15;  // digits of the decimal at most 15
  const double size = std::fabs(value);
  if (!(size < kLimit)) return false;  // NaNs and infinities among them
  // The most decimals (of 9, 6, 3, 0) that keep the digits within the limit: a decimal of
  // fewer decimals is one of these with zeros after it.
  static constexpr double kPowers[] = {1e9, 1e6, 1e3, 1e0};
  static constexpr int kDecimals[] = {9, 6, 3, 0};
  int step = 0;
  while (!(size * kPowers[step] < kLimit)) ++step;
  int decimals = kDecimals[step];
  const double scaled = size * kPowers[step];
  // scaled is below 2^52, so adding a half and truncating rounds it to the nearest integer.
  std::uint64_t digits = static_cast<std::uint64_t>(scaled + 0.5);
  // Both exact, so the quotient is the double that the decimal digits / 10^decimals reads as.
  if (static_cast<double>(digits) / kPowers[step] != size) return false;
  // Its zeros after the point dropped, three at a time while it can.
  while (decimals >= 3 && digits % 1000 == 0) {
    digits /= 1000;
    decimals -= 3;
  }
  while (decimals > 0 && digits % 10 == 0) {
    digits /= 10;
    --decimals;
  }
  // The digits, last first, at the end of text; then the form before them.
  char text[40];
  char* const end = text + sizeof text;
  char* at = end;
  std::uint64_t rest = digits;
  do {
    *--at = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  const int count = static_cast<int>(end - at);
  int trailingZeros = 0;  // of an integer: a decimal with decimals has none, or fewer would do
  if (decimals == 0 && digits != 0)
    while (end[-1 - trailingZeros] == '0') ++trailingZeros;
  const int significant = digits == 0 ? 1 : count - trailingZeros;
  const int exponent = trailingZeros - decimals;
  const bool fixed = significant == 1 ? -3 <= exponent && exponent <= 4
                                      : -(significant + 3) <= exponent && exponent <= 5;
  if (!fixed) return false;
  char form[48];
  char* to = form;
  if (std::signbit(value)) *to++ = '-';
  if (decimals == 0) {
    to = std::copy(at, end, to);
    *to++ = '.';
    *to++ = '0';
  } else if (count > decimals) {
    to = std::copy(at, end - decimals, to);
    *to++ = '.';
    to = std::copy(end - decimals, end, to);
  } else {
    *to++ = '0';
    *to++ = '.';
    to = std::fill_n(to, decimals - count, '0');
    to = std::copy(at, end, to);
  }
  out.append(form, static_cast<std::size_t>(to - form));
  return true;
}

}  // namespace

void AppendJsonNumber(std::string& out, double value) {
  if (AppendShortDecimal(out, value)) return;
  if (std::isnan(value)) {
    out += "null";  // no host value is a NaN, nor any that the preview computes
    return;
  }
  if (std::isinf(value)) {
    out += DoubleText(value);
    return;
  }
  // DoubleText's conversion, written straight into out.
  char text[32];
  char* end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
  for (const char* at = text; at != end; ++at)
    if (*at == '.' || *at == 'e') return;
  out += ".0";
}

std::string JsonNumber(double value) {
  std::string text;
  AppendJsonNumber(text, value);
  return text;
}

}  // namespace Halvo::Sim
