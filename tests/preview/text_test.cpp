// The host side's JSON text (sim/json_text.h), which every JSON line writes its strings and numbers
// with: the number form against the host's (sim/text_forms.h's DoubleText), which it must write
// byte for byte: the short decimals and the 16 and 17 digit ones that it writes itself (with the
// 128-bit products in either arithmetic), the edges where the fixed form gives way to the
// scientific one, and values that fall back to the general conversion, each within its room; the
// table of texts kept by bits; each byte of a string; and the preview's move lines, which take a
// point's text again where its doubles have the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <json_text.h>
#include <text_forms.h>
#include <writers.h>

namespace {

using Halvo::Sim::AppendJsonNumber;
using Halvo::Sim::AppendJsonString;
using Halvo::Sim::DoubleText;
using Halvo::Sim::JsonNumber;
using Halvo::Sim::JsonNumberTexts;
using Halvo::Sim::JsonString;
using Halvo::Sim::kJsonNumberBytes;

double FromBits(uint64_t bits) {
  double value;
  static_assert(sizeof value == sizeof bits);
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The text of value with the long decimals' products in 64-bit halves, which the 32-bit tree
// always takes and the 64-bit tree only here.
std::string InHalves(double value) {
  char text[kJsonNumberBytes];
  return std::string(text, Halvo::Sim::WriteJsonNumberInHalves(text, value));
}

TEST(JsonNumber, IsTheHostsFormOnEdgeCases) {
  const double cases[] = {
      0.0, -0.0, 1.0, -1.0, 0.5, 47.2, 0.079, -0.159, 1500.0, 3000.0, 0.1, 0.2, 0.3, 1.0 / 3,
      // the fixed form's edges, one digit and several: 10^4 fixed and 10^5 not, 10^-3 and 10^-4
      1e4, 1e5, 12e5, 12e6, 123e5, 123e6, 1e-3, 1e-4, 1.5e-3, 1.5e-4, 1.25e-5, 1.25e-6,
      123456789012345.0, 12345678901234.5, 1234567890123456.0, 999999999999999.0, 1e15, 0.123456789,
      0.0123456789, 1.23456789, 123.000000001, 9.999999999, 0.000001, 0.000000001, 0.1 + 0.2,
      4.898587196589413e-15, 21.497503734010703, 0.20396032234538006, 1.8330255799502322, 0x1p-9,
      0x1p53, 0x1p52 + 1, 1.2345678901234567e21, 1e-300, 5e-324, 1e300,
      std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (double value : cases) {
    EXPECT_EQ(JsonNumber(value), DoubleText(value)) << DoubleText(value);
    EXPECT_EQ(JsonNumber(-value), DoubleText(-value)) << DoubleText(-value);
    EXPECT_EQ(InHalves(value), DoubleText(value)) << DoubleText(value);
    EXPECT_LE(JsonNumber(-value).size(), kJsonNumberBytes) << DoubleText(-value);
  }
  EXPECT_EQ(JsonNumber(std::nan("")), "null");
}

// A number goes in copies of fixed size: each form, at its longest, stays within the room of
// kJsonNumberBytes, and the text is the host's.
TEST(JsonNumber, StaysWithinItsRoom) {
  const double cases[] = {-1234567890123456.5,
                          -0.0019531250000000002,
                          -123456789012345.0,
                          -999999999999999.0,
                          -1.0000000000000002,
                          -0.00012345678901234,
                          -1.2345678901234567e21,
                          -5e-324,
                          -1e300};
  for (double value : cases) {
    char room[kJsonNumberBytes + 16];
    std::memset(room, '#', sizeof room);
    char* end = Halvo::Sim::WriteJsonNumber(room, value);
    EXPECT_EQ(std::string(room, end), DoubleText(value));
    EXPECT_EQ(std::string(room + kJsonNumberBytes, 16), std::string(16, '#')) << DoubleText(value);
  }
}

// Decimals of every length as a program gives them (n / 10^k), the same scaled by a turn or a
// unit's conversion (full-length doubles), and doubles of random bits; in either arithmetic.
TEST(JsonNumber, IsTheHostsFormOnManyValues) {
  std::mt19937_64 random(20270103);
  for (int decimals = 0; decimals <= 12; ++decimals) {
    std::uniform_int_distribution<int64_t> whole(-2000000000000000, 2000000000000000);
    for (int i = 0; i < 20000; ++i) {
      int64_t n = whole(random) >> (random() % 50);
      double value = static_cast<double>(n) / std::pow(10.0, decimals);
      for (double v : {value, value * 25.4, value / 25.4, std::sin(value)}) {
        ASSERT_EQ(JsonNumber(v), DoubleText(v)) << DoubleText(v);
        ASSERT_EQ(InHalves(v), DoubleText(v)) << DoubleText(v);
      }
    }
  }
  for (int i = 0; i < 200000; ++i) {
    double value = FromBits(random());
    if (std::isnan(value)) continue;
    ASSERT_EQ(JsonNumber(value), DoubleText(value)) << DoubleText(value);
    ASSERT_EQ(InHalves(value), DoubleText(value)) << DoubleText(value);
    ASSERT_LE(JsonNumber(value).size(), kJsonNumberBytes);
  }
  // Every binary exponent from below 2^-9 to above 2^53, where the digits come exact from the
  // double's bits: the power of two (its neighbour below nearer than the one above), the
  // mantissas next to it and the largest, odd and even ones (a reading's tie goes to the even).
  for (uint64_t biased = 1000; biased <= 1090; ++biased) {
    const uint64_t mantissas[] = {0, 1, 2, 3, (uint64_t{1} << 52) - 1, (uint64_t{1} << 52) - 2};
    for (uint64_t sign : {uint64_t{0}, uint64_t{1} << 63}) {
      for (uint64_t mantissa : mantissas) {
        double v = FromBits(sign | biased << 52 | mantissa);
        ASSERT_EQ(JsonNumber(v), DoubleText(v)) << DoubleText(v);
        ASSERT_EQ(InHalves(v), DoubleText(v)) << DoubleText(v);
      }
      for (int i = 0; i < 2000; ++i) {
        double v = FromBits(sign | biased << 52 | (random() & ((uint64_t{1} << 52) - 1)));
        ASSERT_EQ(JsonNumber(v), DoubleText(v)) << DoubleText(v);
        ASSERT_EQ(InHalves(v), DoubleText(v)) << DoubleText(v);
      }
    }
  }
  // Appending writes after what is there and only the number.
  std::string text = "[";
  AppendJsonNumber(text, 0.25);
  text += ',';
  AppendJsonNumber(text, 1e-7);
  EXPECT_EQ(text, "[0.25,1e-07");
}

// The table of texts gives each double's own text whether it is found, converted or replaced: a
// run of values drawn from a pool larger than the table, so that entries are taken and evicted,
// with the doubles that are equal but differ in their bits (0 and -0).
TEST(JsonNumberTexts, GivesEachDoublesOwnText) {
  std::mt19937_64 random(7);
  std::vector<double> pool = {0.0, -0.0, 3000.0, 360.0, std::nan(""), 1e-7, 8.096};
  while (pool.size() < 1000) pool.push_back(std::ldexp(static_cast<double>(random() >> 11), -50));
  JsonNumberTexts texts;
  for (int i = 0; i < 100000; ++i) {
    double value = pool[random() % pool.size()];
    char text[kJsonNumberBytes];
    std::string written(text, texts.Write(text, value));
    ASSERT_EQ(written, JsonNumber(value));
  }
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

// The move lines: a start that is the last end (its text taken again), one that differs from it in
// one coordinate or only in the bits of a zero, and a rotary point that stays, each written as
// its own numbers.
TEST(JsonLines, WritesEachPointsOwnNumbers) {
  using Halvo::Preview::Move;
  using Halvo::Preview::MoveKind;
  using Halvo::Preview::Point;
  auto moveOf = [](int64_t line, Point start, Point end, Point turn) {
    Move move;
    move.line = line;
    move.kind = MoveKind::kLinear;
    move.start = start;
    move.end = end;
    move.feed = 3000.0;
    move.turned = turn[0] != 0.0;
    move.turnEnd = turn;
    return move;
  };
  const Point a{{1.5, 0.0, 2.0}}, b{{1.5, 0.1 + 0.2, 2.0}}, bNegativeZero{{1.5, 0.1 + 0.2, -0.0}},
      bZero{{1.5, 0.1 + 0.2, 0.0}}, turn{{90.0, 0.0, 0.0}};
  const Move moves[] = {moveOf(1, a, b, turn), moveOf(2, b, a, turn),
                        moveOf(3, bNegativeZero, bZero, {}), moveOf(4, bNegativeZero, a, turn)};
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  {
    Halvo::Preview::JsonLines lines(out);
    for (const Move& move : moves) lines.Moved(move);
    EXPECT_FALSE(lines.Failed());
  }
  std::fclose(out);
  std::string written(text, size);
  std::free(text);
  EXPECT_EQ(written,
            "{\"move\":\"linear\",\"line\":1,\"start\":[1.5,0.0,2.0],\"end\":[1.5,0."
            "30000000000000004,2.0],\"rotary\":[90.0,0.0,0.0],\"feed\":3000.0}\n"
            "{\"move\":\"linear\",\"line\":2,\"start\":[1.5,0.30000000000000004,2.0],\"end\":[1."
            "5,0.0,2.0],\"rotary\":[90.0,0.0,0.0],\"feed\":3000.0}\n"
            "{\"move\":\"linear\",\"line\":3,\"start\":[1.5,0.30000000000000004,-0.0],\"end\":["
            "1.5,0.30000000000000004,0.0],\"feed\":3000.0}\n"
            "{\"move\":\"linear\",\"line\":4,\"start\":[1.5,0.30000000000000004,-0.0],\"end\":["
            "1.5,0.0,2.0],\"rotary\":[90.0,0.0,0.0],\"feed\":3000.0}\n");
}

}  // namespace
