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

constexpr std::uint64_t kTens[] = {1,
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

// The digits of 0 to 99, two at a time.
constexpr char kPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546"
    "4748495051525354555657585960616263646566676869707172737475767778798081828384858687888990919293"
    "949596979899";

// The eight decimal digits of n < 10^8, leading zeros too, as the bytes of an integer, the first
// digit the lowest: the halves, then the quarters, then the digits of n worked out side by side in
// its lanes, since the conversion's time goes on its digits.
inline std::uint64_t EightDigits(std::uint32_t n) {
  // Lanes of 32 bits: the first four digits and the last four.
  std::uint64_t x = n / 10000 | std::uint64_t{n % 10000} << 32;
  // Of 16 bits, each lane's first two digits and last two: v * 10486 >> 20 is v / 100 for
  // v < 10^4, and the products stay within their lanes.
  const std::uint64_t hundreds = (x * 10486 >> 20) & 0x0000007f0000007fu;
  x = hundreds | (x - hundreds * 100) << 16;
  // Of 8 bits, each digit: v * 103 >> 10 is v / 10 for v < 100.
  const std::uint64_t tens = (x * 103 >> 10) & 0x000f000f000f000fu;
  x = tens | (x - tens * 10) << 8;
  return x + 0x3030303030303030u;  // '0' in each byte
}

// The bytes of EightDigits at to, the lowest first: one store of the integer, its bytes turned
// first where the machine's order is the other one.
void PutEight(char* to, std::uint64_t eight) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  eight = __builtin_bswap64(eight);
#endif
  std::memcpy(to, &eight, sizeof eight);
}

// digits 10^exponent in the fixed form at to, from the count (1 to 17) digits at digits, after
// which 16 more bytes are readable; the end of the number. It is put together in line from copies
// of fixed size, each of all the digits that it needs and of whatever follows them, the next copy
// over that; then the sign and 24 bytes of line go to to, the room that it has.
inline char* PutFixed(char* to, bool negative, const char* digits, int count, int exponent) {
  char line[48];
  int length;
  if (exponent >= 0) {  // at most 5 zeros
    std::memcpy(line, digits, 17);
    std::memcpy(line + count, "00000000", 8);
    std::memcpy(line + count + exponent, ".0", 2);
    length = count + exponent + 2;
  } else if (count + exponent > 0) {
    const int integer = count + exponent;  // 1 to 16 digits before the point, the rest after it
    std::memcpy(line, digits, 16);
    std::memcpy(line + integer + 1, digits + integer, 16);
    line[integer] = '.';
    length = count + 1;
  } else {
    const int zeros = -(count + exponent);  // at most 3 after the point
    std::memcpy(line, "0.000000", 8);
    std::memcpy(line + 2 + zeros, digits, 17);
    length = 2 + zeros + count;
  }
  if (negative) *to++ = '-';
  std::memcpy(to, line, 24);
  return to + length;
}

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
  // The digits, the last two first, before end in text, with room after them for PutFixed's
  // copies.
  char text[48];
  char* const end = text + 24;
  char* at = end;
  std::uint64_t rest = digits;
  for (; rest >= 100; rest /= 100) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * (rest % 100), 2);
  }
  if (rest >= 10) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * rest, 2);
  } else {
    *--at = static_cast<char>('0' + rest);
  }
  const int count = static_cast<int>(end - at);
  int trailingZeros = 0;  // of an integer: a decimal with decimals has none, or fewer would do
  if (decimals == 0 && digits != 0)
    while (end[-1 - trailingZeros] == '0') ++trailingZeros;
  const int significant = digits == 0 ? 1 : count - trailingZeros;
  const int exponent = trailingZeros - decimals;
  const bool fixed = significant == 1 ? -3 <= exponent && exponent <= 4
                                      : -(significant + 3) <= exponent && exponent <= 5;
  if (!fixed) return nullptr;
  return PutFixed(to, std::signbit(value), at, count, -decimals);
}

// The unsigned integers of 128 bits that WriteLongDecimal computes with, as two 64-bit halves (the
// 32-bit tree has no wider integer type) or, where the compiler has one, as its own: the same
// results either way.
struct Halves {
  struct Wide {
    std::uint64_t high, low;
  };
  static Wide Multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xffffffffu)};
  }
  // a * 2^shift and a / 2^shift (below 2^64), 0 < shift < 64.
  static Wide Shifted(std::uint64_t a, int shift) { return {a >> (64 - shift), a << shift}; }
  static std::uint64_t Whole(Wide a, int shift) {
    return (a.high << (64 - shift)) | (a.low >> shift);
  }
  static std::uint64_t Low(Wide a) { return a.low; }
  static Wide Small(std::uint64_t a) { return {0, a}; }
  static Wide Add(Wide a, Wide b) {
    return {a.high + b.high + (a.low + b.low < a.low ? 1 : 0), a.low + b.low};
  }
  static Wide Subtract(Wide a, Wide b) {
    return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
  }
  static bool Less(Wide a, Wide b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }
};

#ifdef __SIZEOF_INT128__
struct Native {
  __extension__ typedef unsigned __int128 Wide;  // the compiler's own, so marked for -Wpedantic
  static Wide Multiply(std::uint64_t a, std::uint64_t b) { return Wide{a} * b; }
  static Wide Shifted(std::uint64_t a, int shift) { return Wide{a} << shift; }
  static std::uint64_t Whole(Wide a, int shift) { return static_cast<std::uint64_t>(a >> shift); }
  static std::uint64_t Low(Wide a) { return static_cast<std::uint64_t>(a); }
  static Wide Small(std::uint64_t a) { return a; }
  static Wide Add(Wide a, Wide b) { return a + b; }
  static Wide Subtract(Wide a, Wide b) { return a - b; }
  static bool Less(Wide a, Wide b) { return a < b; }
};
#else
using Native = Halves;
#endif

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
template <class Arithmetic>
char* WriteLongDecimal(char* to, double value) {
  using Wide = typename Arithmetic::Wide;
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
  Wide exact = Arithmetic::Multiply(scaled, kTens[k]);
  std::uint64_t whole = Arithmetic::Whole(exact, shift);
  if (whole >= kTens[17]) {
    --k;
    exact = Arithmetic::Multiply(scaled, kTens[k]);
    whole = Arithmetic::Whole(exact, shift);
  }
  if (whole < kTens[16] || whole >= kTens[17]) return nullptr;
  const Wide ten = Arithmetic::Small(kTens[k]), gap = Arithmetic::Add(ten, ten);
  const Wide upper = Arithmetic::Add(exact, gap);
  const Wide lower = Arithmetic::Subtract(exact, m == std::uint64_t{1} << 52 ? ten : gap);
  // No decimal further than reach from whole is in the interval: the gap to a midpoint is below
  // reach, and value is whole and a fraction.
  const std::uint64_t reach = Arithmetic::Whole(gap, shift) + 1;
  auto inside = [&](std::uint64_t decimal) {
    if (decimal + reach < whole || decimal > whole + reach) return false;
    const Wide at = Arithmetic::Shifted(decimal, shift);
    return inclusive ? !Arithmetic::Less(at, lower) && !Arithmetic::Less(upper, at)
                     : Arithmetic::Less(lower, at) && Arithmetic::Less(at, upper);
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
      const Wide fromBelow = Arithmetic::Subtract(exact, Arithmetic::Shifted(below * 10, shift));
      const Wide toAbove = Arithmetic::Subtract(Arithmetic::Shifted(above * 10, shift), exact);
      if (Arithmetic::Less(fromBelow, toAbove) ||
          (!Arithmetic::Less(toAbove, fromBelow) && below % 2 == 0))
        digits = below;
    }
  } else {
    count = 17;
    const std::uint64_t rest = Arithmetic::Low(exact) & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    digits = whole;
    if (rest > half || (rest == half && whole % 2 != 0)) ++digits;
    if (!inside(digits)) return nullptr;
  }
  if (digits % 10 == 0 || digits >= kTens[count]) return nullptr;
  // The digits in text, the leading one of 17 alone, then two times eight.
  char text[48];
  char* const last8 = text + count - 8;
  const std::uint64_t first = digits / kTens[8];
  text[0] = static_cast<char>('0' + first / kTens[8]);
  PutEight(last8 - 8, EightDigits(static_cast<std::uint32_t>(first % kTens[8])));
  PutEight(last8, EightDigits(static_cast<std::uint32_t>(digits % kTens[8])));
  // digits 10^exponent, fixed: -(count + 3) <= exponent <= 5 holds throughout this range.
  return PutFixed(to, std::signbit(value), text, count, (17 - count) - k);
}

// WriteJsonNumber with the given arithmetic for its long decimals.
template <class Arithmetic>
char* WriteNumber(char* to, double value) {
  if (char* end = WriteShortDecimal(to, value)) return end;
  if (char* end = WriteLongDecimal<Arithmetic>(to, value)) return end;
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

}  // namespace

char* WriteJsonNumber(char* to, double value) {
  return WriteNumber<Native>(to, value);
}

char* WriteJsonNumberInHalves(char* to, double value) {
  return WriteNumber<Halves>(to, value);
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
  // All of the entry's room, a copy of one fixed size: the bytes after the text are written over.
  std::memcpy(to, entry.text, sizeof entry.text);
  return to + entry.length;
}

std::string JsonNumber(double value) {
  std::string text;
  AppendJsonNumber(text, value);
  return text;
}

}  // namespace Halvo::Sim
