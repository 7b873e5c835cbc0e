// The earlier host's 28-byte string record, as the plug-in's operations (frame/earlier/) and the
// host's own string code (HostText) leave it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "dunmere_control.h"
#include "host_text.h"

namespace {

using Halvo::Tolv::HostString;
using Halvo::Tolv::Standin::HostText;
using Halvo::Tolv::Standin::LiveBlocks;

constexpr std::string_view kLong = "a text well beyond the fifteen characters of the buffer";

class HostStringTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(LiveBlocks(), start_); }

 private:
  int64_t start_ = LiveBlocks();
};

using Halvo::Tolv::HostStringRecord;

const HostStringRecord& RecordOf(const HostString& s) {
  return *reinterpret_cast<const HostStringRecord*>(&s);
}

// Both sides agree on the 28-byte record: an empty string has size 0, capacity 15 and a NUL in
// the first byte of the buffer; a longer one keeps its characters in storage of its own.
TEST_F(HostStringTest, EarlierRecordLayout) {
  HostString plugin;
  HostText host;
  HostString movedFrom(kLong.data());
  HostString taker(std::move(movedFrom));
  for (const HostString* empty : {&plugin, &host.Get(), &movedFrom}) {
    const HostStringRecord& r = RecordOf(*empty);
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(r.capacity, HostStringRecord::kInlineCapacity);
    EXPECT_EQ(r.buffer.text[0], '\0');
  }
  HostText::AssignTo(plugin, "fifteen chars!!");
  EXPECT_EQ(RecordOf(plugin).capacity, 15u);
  EXPECT_EQ(std::string_view(RecordOf(plugin).buffer.text, 16),
            std::string_view("fifteen chars!!\0", 16));
  host.Get() = "sixteen chars!!!";
  const HostStringRecord& r = RecordOf(host.Get());
  EXPECT_EQ(r.size, 16u);
  EXPECT_GE(r.capacity, 16u);
  EXPECT_EQ(std::string_view(r.buffer.storage, 17), std::string_view("sixteen chars!!!\0", 17));
  EXPECT_EQ(RecordOf(taker).size, kLong.size());
}

}  // namespace
