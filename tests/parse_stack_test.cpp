// The parse stacks' room: bison's own arrays at first, then room from the host allocator that is
// kept and reused by every later parse of either grammar. Nothing in this program fills the
// stacks before these tests do.
#include <string>

#include "parse_support.h"

namespace {

using namespace ParseSupport;

TEST(ParseStacks, GrowIntoRoomThatIsKeptAndReused) {
  WarmUp(false);  // the scanners only
  // 195 parentheses after X= fill the 200 entries of bison's own arrays.
  const std::string deep = "X=" + std::string(250, '(') + "R1" + std::string(250, ')');
  const std::string readWhenFull = "X=" + std::string(195, '(');

  // The first growth takes room for the node stack, the states and the values, in this order,
  // after the text copy. When any of them is not to be had the parse fails as for a full stack.
  const Outcome noNodeRoom = RunBlock(deep, 2);
  EXPECT_EQ(noNodeRoom.status, 2);
  EXPECT_EQ(noNodeRoom.errorMessage, ParseErrorAfter(readWhenFull));
  ExpectClean(noNodeRoom, kFactoriesHeld, "no room for the node stack");

  const Outcome noStateRoom = RunBlock(deep, 3);
  EXPECT_EQ(noStateRoom.status, 2);
  EXPECT_EQ(noStateRoom.errorMessage, ParseErrorAfter(readWhenFull));
  EXPECT_EQ(noStateRoom.blocksLeft, 1);  // the node stack's room, kept

  const Outcome noValueRoom = RunBlock(deep, 3);
  EXPECT_EQ(noValueRoom.status, 2);
  EXPECT_EQ(noValueRoom.errorMessage, ParseErrorAfter(readWhenFull));
  EXPECT_EQ(noValueRoom.blocksLeft, 0);
  EXPECT_TRUE(noValueRoom.calls.empty());

  const Outcome grown = RunBlock(deep);
  EXPECT_EQ(grown.status, 0);
  EXPECT_EQ(grown.blocksLeft, 2);  // the states' and the values' room, kept

  // From now on a deep parse of either grammar allocates what a shallow one does.
  const Outcome again = RunBlock(deep);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.allocations, RunBlock("X=R1").allocations);
  ExpectClean(again, kFactoriesHeld, "the deep block again");
  const Outcome expression = RunExpression(std::string(250, '(') + "R1" + std::string(250, ')'));
  EXPECT_EQ(expression.status, 0);
  EXPECT_EQ(expression.allocations, RunExpression("R1").allocations);
  ExpectClean(expression, kFactoriesAndResultHeld, "the deep expression");
}

}  // namespace
