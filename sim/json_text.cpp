#include "json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// The decimal of at most 15 digits and 9 decimals that reads back as value, written at to as
// DoubleText writes it, when there is one and DoubleText's form is the fixed one; the end of what
// it wrote then, nullptr otherwise. Such a decimal is the shortest that reads back as value (no
// two decimals of at most 15 digits read back as the same double), so it is the one that the
// shortest round-trip conversion finds; of the fixed and the scientific form that conversion
// takes the shorter, the fixed one on a tie, which for D digits times 10^E is the fixed one when
// -(D + 3) <= E <= 5 (-3 <= E <= 4 for one digit).
char* WriteShortDecimal(char* to, double value) {
  constexpr double kLimit = 1e15;  // digits of the decimal at most 15
  const double size = std::fabs(value);
  if (!(size < kLimit)) return nullptr;  // NaNs and infinities among them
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
  if (static_cast<double>(digits) / kPowers[step] != size) return nullptr;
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
  if (!fixed) return nullptr;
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
  return to;
}

// An unsigned integer of 128 bits as two halves, for the exact products of WriteLongDecimal (the
// 32-bit tree has no wider integer type).
struct Wide {
  std::uint64_t high, low;
};

Wide Multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xffffffffu)};
}

// a * 2^shift, 0 < shift < 64.
Wide Shifted(std::uint64_t a, int shift) {
  return {a >> (64 - shift), a << shift};
}

Wide Add(Wide a, Wide b) {
  return {a.high + b.high + (a.low + b.low < a.low ? 1 : 0), a.low + b.low};
}

Wide Subtract(Wide a, Wide b) {
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

bool Less(Wide a, Wide b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}

// The count decimal digits of digits written before end, two at a time and in 32-bit steps where
// they can be, since the conversion's time goes on its digits.
void WriteDigits(char* end, std::uint64_t digits, int count) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839404142434445"
      "46474849"
      "50515253545556575859606162636465666768697071727374757677787980818283848586878889909192939495"
      "96979899";
  auto pairs = [&](std::uint32_t part, int digitsOfPart) {
    for (; digitsOfPart >= 2; digitsOfPart -= 2, part /= 100) {
      end -= 2;
      std::memcpy(end, kPairs + 2 * (part % 100), 2);
    }
    if (digitsOfPart == 1) *--end = static_cast<char>('0' + part);
  };
  for (; count > 8; count -= 8, digits /= 100000000)
    pairs(static_cast<std::uint32_t>(digits % 100000000), 8);
  pairs(static_cast<std::uint32_t>(digits), count);
}

// The shortest decimal that reads back as value, written at to as DoubleText writes it, when it
// has 16 or 17 digits and 2^-9 <= |value| < 2^53 (a coordinate that a turn or a unit's conversion
// made); the end of what it wrote then, nullptr otherwise, with nothing written.
//
// value is m 2^q exactly, and the decimals that read back as it are those strictly between the
// midpoints to its neighbours, or on them too when m is even (reading rounds a tie to the even
// one). Scaled by 10^k to 17 digits before the point, all of these are exact integers over
// 2^shift. No decimal of 15 digits or fewer may be in the interval (those are left to the general
// conversion); then of the one or two decimals of 16 digits nearest to value those in the
// interval are the candidates, the nearer one taken (the even one on a tie), else the nearest
// decimal of 17 digits, which always is in it. That is the shortest round-trip conversion's choice;
// in this range its form is always the fixed one.
char* WriteLongDecimal(char* to, double value) {
  static constexpr std::uint64_t kTens[] = {1,
                                            10,
                                            100,
                                            1000,
                                            10000,
                                            100000,
                                            1000000,
                                            10000000,
                                            100000000,
                                            1000000000,
                                            10000000000,
                                            100000000000,
                                            1000000000000,
                                            10000000000000,
                                            100000000000000,
                                            1000000000000000,
                                            10000000000000000,
                                            100000000000000000,
                                            1000000000000000000,
                                            10000000000000000000u};
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const int q = biased - 1075;
  if (q < -61 || q > 0) return nullptr;  // |value| below 2^-9 or at least 2^53
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  // value = scaled / 2^shift, its neighbours' midpoints (scaled +- 2) / 2^shift, the lower one
  // (scaled - 1) / 2^shift where m is a power of two and the neighbour below is nearer.
  const std::uint64_t scaled = 4 * m;
  const int shift = 2 - q;
  const bool inclusive = m % 2 == 0;
  // k with 10^16 <= value 10^k < 10^17: floor(log10 value) is floor(n log10 2) or one more, for
  // n = floor(log2 value); 1233 / 4096 is log10 2 closely enough for these n.
  const int n = q + 52;
  int k = 16 - (n >= 0 ? (n * 1233) >> 12 : -((-n * 1233 + 4095) >> 12));
  Wide exact = Multiply(scaled, kTens[k]);
  std::uint64_t whole = (exact.high << (64 - shift)) | (exact.low >> shift);
  if (whole >= kTens[17]) {
    --k;
    exact = Multiply(scaled, kTens[k]);
    whole = (exact.high << (64 - shift)) | (exact.low >> shift);
  }
  if (whole < kTens[16] || whole >= kTens[17]) return nullptr;
  const Wide ten{0, kTens[k]}, gap = Add(ten, ten);
  const Wide upper = Add(exact, gap);
  const Wide lower = Subtract(exact, m == std::uint64_t{1} << 52 ? ten : gap);
  // No decimal further than reach from whole is in the interval: the gap to a midpoint is below
  // reach, and value is whole and a fraction.
  const std::uint64_t reach = ((gap.high << (64 - shift)) | (gap.low >> shift)) + 1;
  auto inside = [&](std::uint64_t decimal) {
    if (decimal + reach < whole || decimal > whole + reach) return false;
    Wide at = Shifted(decimal, shift);
    return inclusive ? !Less(at, lower) && !Less(upper, at) : Less(lower, at) && Less(at, upper);
  };
  if (inside(whole / 100 * 100) || inside((whole / 100 + 1) * 100)) return nullptr;
  std::uint64_t digits;
  int count;
  const std::uint64_t below = whole / 10, above = below + 1;
  const bool belowIn = inside(below * 10), aboveIn = inside(above * 10);
  if (belowIn || aboveIn) {
    count = 16;
    digits = aboveIn ? above : below;
    if (belowIn && aboveIn) {
      Wide fromBelow = Subtract(exact, Shifted(below * 10, shift));
      Wide toAbove = Subtract(Shifted(above * 10, shift), exact);
      if (Less(fromBelow, toAbove) || (!Less(toAbove, fromBelow) && below % 2 == 0)) digits = below;
    }
  } else {
    count = 17;
    const std::uint64_t rest = exact.low & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    digits = whole;
    if (rest > half || (rest == half && whole % 2 != 0)) ++digits;
    if (!inside(digits)) return nullptr;
  }
  if (digits % 10 == 0 || digits >= kTens[count]) return nullptr;
  // digits 10^exponent, fixed: -(count + 3) <= exponent <= 5 holds throughout this range.
  const int exponent = (17 - count) - k;
  char text[20];
  char* const end = text + count;
  WriteDigits(end, digits, count);
  if (std::signbit(value)) *to++ = '-';
  if (exponent >= 0) {
    to = std::copy(text, end, to);
    to = std::fill_n(to, exponent, '0');
    *to++ = '.';
    *to++ = '0';
  } else if (count + exponent > 0) {
    to = std::copy(text, end + exponent, to);
    *to++ = '.';
    to = std::copy(end + exponent, end, to);
  } else {
    *to++ = '0';
    *to++ = '.';
    to = std::fill_n(to, -(count + exponent), '0');
    to = std::copy(text, end, to);
  }
  return to;
}

}  // namespace

char* WriteJsonNumber(char* to, double value) {
  if (char* end = WriteShortDecimal(to, value)) return end;
  if (char* end = WriteLongDecimal(to, value)) return end;
  if (std::isnan(value) || std::isinf(value)) {
    // No host value is a NaN, nor any that the preview computes; infinities as DoubleText's.
    const char* text = std::isnan(value) ? "null" : value < 0 ? "-1e999" : "1e999";
    return std::copy(text, text + std::strlen(text), to);
  }
  // DoubleText's conversion: the shortest form, at most 24 bytes, and ".0" after it where it has
  // neither a point nor an exponent (then at most 23, the scientific form being longer).
  char* end = std::to_chars(to, to + 24, value).ptr;
  for (const char* at = to; at != end; ++at)
    if (*at == '.' || *at == 'e') return end;
  *end++ = '.';
  *end++ = '0';
  return end;
}

void AppendJsonNumber(std::string& out, double value) {
  char text[kJsonNumberBytes];
  out.append(text, static_cast<std::size_t>(WriteJsonNumber(text, value) - text));
}

char* JsonNumberTexts::Write(char* to, double value) {
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  // Fibonacci hashing: the top bits of the product depend on all of the double's bits.
  Entry& entry = entries_[(bits * 0x9e3779b97f4a7c15u) >> (64 - kIndexBits)];
  if (entry.length == 0 || entry.bits != bits) {
    entry.bits = bits;
    entry.length = static_cast<std::uint8_t>(WriteJsonNumber(entry.text, value) - entry.text);
  }
  return std::copy_n(entry.text, entry.length, to);
}

std::string JsonNumber(double value) {
  std::string text;
  AppendJsonNumber(text, value);
  return text;
}

}  // namespace Halvo::Sim
