// The host string across the boundary. The plug-in's side is HostString's own members (in the
// earlier tree the plug-in's frame/earlier/host_string.cpp); the host's side is HostText, the
// host's own string code. Each side must read, fill, grow and free what the other made. The
// earlier record's layout is tested in earlier/host_string_record_test.cpp.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <string_view>

#include "dunmere_control.h"
#include "host_text.h"

namespace {

using Halvo::Tolv::HostString;
using Halvo::Tolv::Standin::HostText;
using Halvo::Tolv::Standin::LiveBlocks;

constexpr std::string_view kLong = "a text well beyond the fifteen characters of the buffer";

// The plug-in side's view of a string.
std::string PluginView(const HostString& s) {
  return std::string(s.CStr(), s.Size());
}

class HostStringTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(LiveBlocks(), start_); }

 private:
  int64_t start_ = LiveBlocks();
};

TEST_F(HostStringTest, PluginStringFilledByTheHost) {
  for (std::string_view text : {std::string_view(""), std::string_view("X"), kLong}) {
    HostString s("(host)");
    HostText::AssignTo(s, text);
    EXPECT_EQ(PluginView(s), text);
    EXPECT_EQ(s.CStr()[s.Size()], '\0');

    // The plug-in copies, grows and frees storage that the host allocated.
    HostString copy(s);
    s.Append("+more");
    EXPECT_EQ(PluginView(s), std::string(text) + "+more");
    EXPECT_EQ(HostText::ViewOf(s), PluginView(s));
    EXPECT_EQ(PluginView(copy), text);
  }
  // A long string that the host refills with a longer one, then a short one.
  HostString s(kLong.data());
  std::string longer = std::string(kLong) + std::string(kLong);
  HostText::AssignTo(s, longer);
  EXPECT_EQ(PluginView(s), longer);
  HostText::AssignTo(s, "G1");
  EXPECT_EQ(PluginView(s), "G1");
  s = HostString("N10");
  EXPECT_EQ(HostText::ViewOf(s), "N10");
}

TEST_F(HostStringTest, HostStringAssignedByThePlugin) {
  HostText t("(host)");
  t.Get() = HostString(kLong.data());  // storage of the plug-in's, freed by the host
  EXPECT_EQ(t.View(), kLong);
  t.Get().Append("!");
  EXPECT_EQ(t.View(), std::string(kLong) + "!");
  t.Get() = "short";
  EXPECT_EQ(t.View(), "short");

  HostText grown;
  for (int i = 0; i < 6; ++i) grown.Get().Append("0123");
  EXPECT_EQ(grown.View(), "012301230123012301230123");
  HostString moved(std::move(grown.Get()));
  EXPECT_EQ(PluginView(moved), "012301230123012301230123");
  EXPECT_EQ(grown.View(), "");
  grown.Assign(kLong);
  HostText copy(grown);
  EXPECT_EQ(copy.View(), kLong);
  EXPECT_EQ(PluginView(copy.Get()), kLong);
}

TEST_F(HostStringTest, ExhaustionLeavesTheStringAsItWas) {
  HostString s("kept");
  Halvo::Tolv::Standin::FailAllocation(1);
  EXPECT_THROW(HostText::AssignTo(s, kLong), std::bad_alloc);
  Halvo::Tolv::Standin::FailAllocation(1);
  EXPECT_THROW(s = kLong.data(), std::bad_alloc);
  Halvo::Tolv::Standin::FailAllocation(1);
  EXPECT_THROW(s.Append(kLong.data()), std::bad_alloc);
  Halvo::Tolv::Standin::ClearAllocationFailures();
  EXPECT_EQ(PluginView(s), "kept");
}

TEST_F(HostStringTest, ComparesByteByByteThenByLength) {
  struct Case {
    std::string_view left;
    std::string_view right;
    int order;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"", "", 0},
      {"abc", "abd", -1},
      {"abd", "abc", 1},
      {"ab", "abc", -1},
      {"B", "a", -1},
      {"a\x80", "a\x7f", 1},  // bytes compare unsigned
      {"a\0b"sv, "a", 1},     // a NUL is a byte like any other
      {"a\0"sv, "a\x01"sv, -1},
      {kLong, kLong, 0},
      {kLong.substr(0, 16), kLong, -1},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    // The left string comes from the host, the right one from the plug-in.
    HostText left(c.left);
    HostString right(c.right.data(), static_cast<uint32_t>(c.right.size()));
    EXPECT_EQ(sign(left.Get().Compare(right)), c.order) << c.left << " ? " << c.right;
    EXPECT_EQ(sign(right.Compare(left.Get())), -c.order) << c.right << " ? " << c.left;
    EXPECT_EQ(left.Get() == right, c.order == 0);
    EXPECT_EQ(left.Get() < right, c.order < 0);
  }
}

}  // namespace
