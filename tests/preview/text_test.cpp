// The host side's JSON text (sim/json_text.h), which every JSON line writes its strings and numbers
// with: the number form against the host's (sim/text_forms.h's DoubleText), which it must write
// byte for byte: the short decimals that it writes itself, the edges where the fixed form gives way
// to the scientific one, and values that fall back to the general conversion; and each byte of a
// string.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <json_text.h>
#include <text_forms.h>

namespace {

using Halvo::Sim::AppendJsonNumber;
using Halvo::Sim::AppendJsonString;
using Halvo::Sim::DoubleText;
using Halvo::Sim::JsonNumber;
using Halvo::Sim::JsonString;

TEST(JsonNumber, IsTheHostsFormOnEdgeCases) {
  const double cases[] = {
      0.0, -0.0, 1.0, -1.0, 0.5, 47.2, 0.079, -0.159, 1500.0, 3000.0, 0.1, 0.2, 0.3, 1.0 / 3,
      // the fixed form's edges, one digit and several: 10^4 fixed and 10^5 not, 10^-3 and 10^-4
      1e4, 1e5, 12e5, 12e6, 123e5, 123e6, 1e-3, 1e-4, 1.5e-3, 1.5e-4, 1.25e-5, 1.25e-6,
      123456789012345.0, 12345678901234.5, 1234567890123456.0, 999999999999999.0, 1e15, 0.123456789,
      0.0123456789, 1.23456789, 123.000000001, 9.999999999, 0.000001, 0.000000001, 0.1 + 0.2,
      4.898587196589413e-15, 1e-300, 5e-324, 1e300, std::numeric_limits<double>::max(),
      std::numeric_limits<double>::min(), std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity()};
  for (double value : cases) {
    EXPECT_EQ(JsonNumber(value), DoubleText(value)) << DoubleText(value);
    EXPECT_EQ(JsonNumber(-value), DoubleText(-value)) << DoubleText(-value);
  }
  EXPECT_EQ(JsonNumber(std::nan("")), "null");
}

// Decimals of every length as a program gives them (n / 10^k), the same scaled by a turn or a
// unit's conversion (full-length doubles), and doubles of random bits.
TEST(JsonNumber, IsTheHostsFormOnManyValues) {
  std::mt19937_64 random(20270103);
  for (int decimals = 0; decimals <= 12; ++decimals) {
    std::uniform_int_distribution<int64_t> whole(-2000000000000000, 2000000000000000);
    for (int i = 0; i < 20000; ++i) {
      int64_t n = whole(random) >> (random() % 50);
      double value = static_cast<double>(n) / std::pow(10.0, decimals);
      for (double v : {value, value * 25.4, value / 25.4, std::sin(value)}) {
        ASSERT_EQ(JsonNumber(v), DoubleText(v)) << DoubleText(v);
      }
    }
  }
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = random();
    double value;
    static_assert(sizeof value == sizeof bits);
    std::memcpy(&value, &bits, sizeof value);
    if (std::isnan(value)) continue;
    ASSERT_EQ(JsonNumber(value), DoubleText(value)) << DoubleText(value);
  }
  // Appending writes after what is there and only the number.
  std::string text = "[";
  AppendJsonNumber(text, 0.25);
  text += ',';
  AppendJsonNumber(text, 1e-7);
  EXPECT_EQ(text, "[0.25,1e-07");
}

// Every byte of a string is one code point of the same number, and the line stays ASCII: the two
// characters that JSON escapes, its short escapes, the other control characters, DEL and the bytes
// above it.
TEST(JsonString, EscapesEachByteOneWay) {
  struct Case {
    std::string bytes;
    const char* json;
  };
  const Case cases[] = {
      {"G1 X1.5", R"("G1 X1.5")"},
      {"", R"("")"},
      {"\"a\\b\"", R"("\"a\\b\"")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f\x80\xe9\xff", R"("\u007f\u0080\u00e9\u00ff")"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.bytes), c.json) << c.json;
  std::string line = "{\"text\":";
  AppendJsonString(line, "a\x01");
  EXPECT_EQ(line, R"({"text":"a\u0001")");
}

}  // namespace
