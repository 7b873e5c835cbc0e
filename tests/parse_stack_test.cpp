// The parse stacks' room: bison's own arrays at first, then room from the host allocator for the
// one parse that grew them, given back when that parse ends, whichever way it ends.
#include <string>

#include "parse_support.h"

namespace {

using namespace ParseSupport;

// 195 parentheses after X= fill the 200 entries of bison's own arrays.
const std::string kDeep = "X=" + std::string(250, '(') + "R1" + std::string(250, ')');
const std::string kReadWhenFull = "X=" + std::string(195, '(');

TEST(ParseStacks, GrowForOneParseAndGiveTheRoomBack) {
  WarmUp(false);  // the scanners only
  // Every growth of a parse takes room for the node stack, the states and the values, in this
  // order, after the text copy. When any of them is not to be had the parse fails as for a full
  // stack, and what was taken goes back.
  for (int64_t failing : {2, 3, 4}) {
    SCOPED_TRACE(failing);
    const Outcome noRoom = RunBlock(kDeep, failing);
    EXPECT_EQ(noRoom.status, 2);
    EXPECT_EQ(noRoom.errorMessage, ParseErrorAfter(kReadWhenFull));
    EXPECT_EQ(noRoom.failedAllocations, 1);
    ExpectClean(noRoom, kFactoriesHeld, "no room for the stacks");
  }

  // Grown twice over (200 -> 400 -> 800), then back: the same parse twice allocates the same.
  const std::string deeper = "X=" + std::string(500, '(') + "R1" + std::string(500, ')');
  const Outcome grown = RunBlock(deeper);
  EXPECT_EQ(grown.status, 0);
  ExpectClean(grown, kFactoriesHeld, "a grown block");
  EXPECT_EQ(RunBlock(deeper).allocations, grown.allocations);

  const Outcome expression = RunExpression(std::string(250, '(') + "R1" + std::string(250, ')'));
  EXPECT_EQ(expression.status, 0);
  ExpectClean(expression, kFactoriesAndResultHeld, "a grown expression");

  // A syntax error after the growth, and a full stack at the limit.
  const Outcome failed = RunBlock(kDeep + "Q");
  EXPECT_EQ(failed.status, 2);
  ExpectClean(failed, kFactoriesHeld, "a grown block that fails");
  const Outcome full = RunBlock("X=" + std::string(9993, '(') + "1" + std::string(9993, ')'));
  EXPECT_EQ(full.status, 2);
  ExpectClean(full, kFactoriesHeld, "a full stack");
}

TEST(ParseStacks, AHostExceptionGivesTheRoomBackToo) {
  WarmUp(false);
  // Allocations 1 to 4 are the text copy and the grown stacks; the 5th is the host's node for R1,
  // which the exhausted host reports by its exception.
  const Outcome threw = RunBlock(kDeep, 5);
  EXPECT_TRUE(threw.threw);
  EXPECT_EQ(threw.failedAllocations, 1);
  EXPECT_EQ(threw.blocksLeft, 0);
  EXPECT_TRUE(threw.faults.empty());
}

}  // namespace
