// How the host side writes bytes and doubles: the trace, program's diagnostics and the preview's
// outputs write a byte outside printable ASCII and a double each one way, so that a CR or a
// coordinate reads the same everywhere.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace Halvo::Sim {

// One byte, visible: printable ASCII (0x20 to 0x7e) as it is, a backslash as \\, a line feed,
// CR and tab as \n, \r and \t, every other byte as \xNN.
inline void AppendEscapedByte(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto byte = static_cast<unsigned char>(c);
  switch (c) {
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      if (byte < 0x20 || byte > 0x7e) {
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xf];
      } else {
        out += c;
      }
  }
}

// Every byte as AppendEscapedByte writes it, appended to out.
inline void AppendEscaped(std::string& out, std::string_view bytes) {
  for (char c : bytes) AppendEscapedByte(out, c);
}

// n's decimal digits, appended to out.
inline void AppendDecimal(std::string& out, int64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

inline std::string Escaped(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendEscaped(out, bytes);
  return out;
}

// A double that is not a NaN, in the shortest form that reads back as the same double, always with
// a fraction or an exponent (10.0, -0.5, 1e+300); infinities as 1e999 and -1e999. What a NaN is
// written as is each caller's.
inline std::string DoubleText(double value) {
  if (std::isinf(value)) return value < 0 ? "-1e999" : "1e999";
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace Halvo::Sim
