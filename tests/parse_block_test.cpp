// ParseBlock end to end against the simulated host: the host calls of each block in order, the
// exact text that a rejection quotes, the stack limit, and what every parse leaves behind.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parse_support.h"
#include "parser/scanner.h"

namespace {

using namespace ParseSupport;

// What a block must give: accepted, or rejected with the text that the message quotes; and the
// host calls.
struct Parse {
  // The quoted text is what was read of the block, up to and including the offending token: for
  // "G1 N10" it is "G1 N", without the 10.
  const char* read;  // null: accepted
  // Objects are labelled in the order of their creation, and the first one that a block creates is
  // o3 in these cases. A changed order of creation therefore changes the labels as well as the
  // order of the calls.
  std::vector<std::string> calls;
};
// The null pointer is what ExpectBlock later takes as the sign of success.
Parse Accepted(std::vector<std::string> calls) {
  return {nullptr, std::move(calls)};
}
// A rejected block has calls too: words that were complete before the offending token have already
// reached the host.
Parse Rejected(const char* read, std::vector<std::string> calls) {
  return {read, std::move(calls)};
}

// One block, in both generations; `earlier` where the earlier build's outcome differs.
struct BlockCase {
  // A std::string and not a C string, so that a case can hold a NUL in the middle of its text.
  std::string text;
  Parse parse;
  // Left empty, it means that both builds must give the outcome in `parse`, not that the earlier
  // build is skipped.
  std::optional<Parse> earlier = std::nullopt;
};

// Runs one block and checks the status, the error slot, the host calls and what is left held. Each
// message carries the block's text, since a table of cases shares these lines.
void ExpectBlock(const BlockCase& c) {
  // Falls back to the common outcome unless this is the earlier build and the case has an outcome
  // of its own for it.
  const Parse& expected = kEarlier && c.earlier ? *c.earlier : c.parse;
  const char* read = expected.read;
  const std::vector<std::string>& calls = expected.calls;
  const Outcome outcome = RunBlock(c.text);
  // A rejection gives status 2 and stores 0 with the message, so the status tells of the failure
  // and not the error code. On success the slot must read -1 and "(host)", which differs from what
  // a reported error stores.
  if (read) {
    EXPECT_EQ(outcome.status, 2) << "text: " << c.text;
    EXPECT_EQ(outcome.errorCode, 0) << "text: " << c.text;
    EXPECT_EQ(outcome.errorMessage, ParseErrorAfter(read)) << "text: " << c.text;
  } else {
    EXPECT_EQ(outcome.status, 0) << "text: " << c.text;
    EXPECT_EQ(outcome.errorCode, -1) << "text: " << c.text;
    EXPECT_EQ(outcome.errorMessage, "(host)") << "text: " << c.text;
  }
  // Checked on both paths, so a rejection that loses or repeats a word reported earlier fails as
  // well.
  EXPECT_EQ(outcome.calls, calls) << "text: " << c.text;
  ExpectClean(outcome, kFactoriesHeld, c.text);
}

// The call for a plain G1: no argument list, and true as the last argument, where an M word passes
// false.
const std::string kG1 = R"(BlockTarget.AddCommand("G1", null, true))";

// A number directly after the letter keeps its kind: X10 makes an integer 10. In an expression
// after "=" a constant is real, so X=10 makes 10.0. A sign directly after the letter goes into the
// constant (L-3 makes one integer -3), while the minus in X=-R1*2 makes a unary node.
TEST(ParseBlock, ReportsEachWordFromLeftToRight) {
  // Operands are made before the operator that joins them, and the last number of CreateBinary is
  // 0 for plus, 1 for minus, 2 for times and 3 for a division. X=4/2 thus makes the constants o4
  // and o6, joins them as o7 with operator 3, and puts o7 in the list o8. An N word differs: it
  // sets the label, creates its list before its value, and is also reported as a command. Its
  // leading zeros go, so N0010 gives N10.
  const BlockCase cases[] = {
      {"", Accepted({})},
      {"G1", Accepted({kG1})},
      {"M3", Accepted({R"(BlockTarget.AddCommand("M3", null, false))"})},
      {"/", Accepted({"BlockTarget.SetBlockDelete(-1)"})},
      {"/N0010 G01",
       Accepted({"BlockTarget.SetBlockDelete(-1)", R"(BlockTarget.SetBlockLabel("N10"))",
                 "ArgumentExpressionList.Create() = o3",
                 "ValueFactory.CreateIntegerValue(10) -> o4",
                 "ExpressionFactory.CreateConstant(o4) -> o5",
                 R"(ArgumentExpressionList[o3].RegisterMapArgument("Value", o5) = true)",
                 R"(BlockTarget.AddCommand("N", o3, true))", kG1})},
      {"X10", Accepted({"ValueFactory.CreateIntegerValue(10) -> o3",
                        "ExpressionFactory.CreateConstant(o3) -> o4",
                        "ArgumentExpressionList.Create() = o5",
                        R"(ArgumentExpressionList[o5].RegisterMapArgument("Value", o4) = true)",
                        R"(BlockTarget.AddCommand("X", o5, true))"})},
      {"X=10", Accepted({"ValueFactory.CreateRealValue(10.0) -> o3",
                         "ExpressionFactory.CreateConstant(o3) -> o4",
                         "ArgumentExpressionList.Create() = o5",
                         R"(ArgumentExpressionList[o5].RegisterMapArgument("Value", o4) = true)",
                         R"(BlockTarget.AddCommand("X", o5, true))"})},
      {"X-.5", Accepted({"ValueFactory.CreateRealValue(-0.5) -> o3",
                         "ExpressionFactory.CreateConstant(o3) -> o4",
                         "ArgumentExpressionList.Create() = o5",
                         R"(ArgumentExpressionList[o5].RegisterMapArgument("Value", o4) = true)",
                         R"(BlockTarget.AddCommand("X", o5, true))"})},
      // A negated real constant keeps its sign, zero included.
      {"F-0.0", Accepted({"ValueFactory.CreateRealValue(-0.0) -> o3",
                          "ExpressionFactory.CreateConstant(o3) -> o4",
                          "ArgumentExpressionList.Create() = o5",
                          R"(ArgumentExpressionList[o5].RegisterMapArgument("Value", o4) = true)",
                          R"(BlockTarget.AddCommand("F", o5, true))"})},
      {"L-3", Accepted({"ValueFactory.CreateIntegerValue(-3) -> o3",
                        "ExpressionFactory.CreateConstant(o3) -> o4",
                        "ArgumentExpressionList.Create() = o5",
                        R"(ArgumentExpressionList[o5].RegisterMapArgument("Value", o4) = true)",
                        R"(BlockTarget.AddCommand("L", o5, true))"})},
      {"R1=R2+3 Y=R1",
       Accepted(
           {R"(ExpressionFactory.CreateVariable("R1") -> o3)",
            R"(ExpressionFactory.CreateVariable("R2") -> o4)",
            "ValueFactory.CreateRealValue(3.0) -> o5", "ExpressionFactory.CreateConstant(o5) -> o6",
            "ExpressionFactory.CreateBinary(o4, o6, 0) -> o7", "BlockTarget.AddAssignment(o3, o7)",
            R"(ExpressionFactory.CreateVariable("R1") -> o8)",
            "ArgumentExpressionList.Create() = o9",
            R"(ArgumentExpressionList[o9].RegisterMapArgument("Value", o8) = true)",
            R"(BlockTarget.AddCommand("Y", o9, true))"})},
      // Inside an expression a slash divides; blanks may split it; unary minus binds tightest.
      {"X=4/2",
       Accepted(
           {"ValueFactory.CreateRealValue(4.0) -> o3", "ExpressionFactory.CreateConstant(o3) -> o4",
            "ValueFactory.CreateRealValue(2.0) -> o5", "ExpressionFactory.CreateConstant(o5) -> o6",
            "ExpressionFactory.CreateBinary(o4, o6, 3) -> o7",
            "ArgumentExpressionList.Create() = o8",
            R"(ArgumentExpressionList[o8].RegisterMapArgument("Value", o7) = true)",
            R"(BlockTarget.AddCommand("X", o8, true))"})},
      {"X=1 -2",
       Accepted(
           {"ValueFactory.CreateRealValue(1.0) -> o3", "ExpressionFactory.CreateConstant(o3) -> o4",
            "ValueFactory.CreateRealValue(2.0) -> o5", "ExpressionFactory.CreateConstant(o5) -> o6",
            "ExpressionFactory.CreateBinary(o4, o6, 1) -> o7",
            "ArgumentExpressionList.Create() = o8",
            R"(ArgumentExpressionList[o8].RegisterMapArgument("Value", o7) = true)",
            R"(BlockTarget.AddCommand("X", o8, true))"})},
      {"X=-R1*2", Accepted({R"(ExpressionFactory.CreateVariable("R1") -> o3)",
                            "ExpressionFactory.CreateUnary(o3, 0) -> o4",
                            "ValueFactory.CreateRealValue(2.0) -> o5",
                            "ExpressionFactory.CreateConstant(o5) -> o6",
                            "ExpressionFactory.CreateBinary(o4, o6, 2) -> o7",
                            "ArgumentExpressionList.Create() = o8",
                            R"(ArgumentExpressionList[o8].RegisterMapArgument("Value", o7) = true)",
                            R"(BlockTarget.AddCommand("X", o8, true))"})},
      {"P=(R007)",
       Accepted({R"(ExpressionFactory.CreateVariable("R7") -> o3)",
                 "ArgumentExpressionList.Create() = o4",
                 R"(ArgumentExpressionList[o4].RegisterMapArgument("Value", o3) = true)",
                 R"(BlockTarget.AddCommand("P", o4, true))"})},
      {"R1=2 R2=3",
       Accepted(
           {R"(ExpressionFactory.CreateVariable("R1") -> o3)",
            "ValueFactory.CreateRealValue(2.0) -> o4", "ExpressionFactory.CreateConstant(o4) -> o5",
            "BlockTarget.AddAssignment(o3, o5)", R"(ExpressionFactory.CreateVariable("R2") -> o6)",
            "ValueFactory.CreateRealValue(3.0) -> o7", "ExpressionFactory.CreateConstant(o7) -> o8",
            "BlockTarget.AddAssignment(o6, o8)"})},
      {"X1 X2",
       Accepted(
           {"ValueFactory.CreateIntegerValue(1) -> o3",
            "ExpressionFactory.CreateConstant(o3) -> o4", "ArgumentExpressionList.Create() = o5",
            R"(ArgumentExpressionList[o5].RegisterMapArgument("Value", o4) = true)",
            R"(BlockTarget.AddCommand("X", o5, true))", "ValueFactory.CreateIntegerValue(2) -> o6",
            "ExpressionFactory.CreateConstant(o6) -> o7", "ArgumentExpressionList.Create() = o8",
            R"(ArgumentExpressionList[o8].RegisterMapArgument("Value", o7) = true)",
            R"(BlockTarget.AddCommand("X", o8, true))"})},
      {"G1 M30 ;move", Accepted({kG1, R"(BlockTarget.AddCommand("M30", null, false))"})},
      {std::string("G1 ;a\0b", 7), Accepted({kG1})},
  };
  // No row here has an outcome of its own for the earlier build, so both must make the same calls.
  for (const BlockCase& c : cases) ExpectBlock(c);

  // Every letter token names its own command.
  std::vector<std::string> names;
  // The words follow each other without blanks, so each letter must end the number before it. G,
  // M, N and R have forms of their own and are tested elsewhere, as is X.
  for (const std::string& call : RunBlock("D1E1F1H1S1T1I1J1K1A1B1C1U1V1W1Y1Z1L1P1").calls) {
    // The creation of values, constants and lists is passed over. The prefix is 24 characters
    // long, so position 24 holds the first letter of the name.
    if (call.rfind("BlockTarget.AddCommand(\"", 0) == 0) names.push_back(call.substr(24, 1));
  }
  // The same order as in the text, so a letter reported under another's name or out of turn shows
  // here.
  EXPECT_EQ(names, (std::vector<std::string>{"D", "E", "F", "H", "S", "T", "I", "J", "K", "A", "B",
                                             "C", "U", "V", "W", "Y", "Z", "L", "P"}));
}

// The names made from a number ("N%d", "G%d", "M%d", "R%d") at every width of the number, the
// cached ones below 100 and the largest: the text is the number as written without leading zeros.
TEST(ParseBlock, NamesNumbersOfEveryWidth) {
  // 99 and 100 lie on either side of the cache's limit, 9, 10, 99, 100 and the like change the
  // width, and 2147483647 is the largest 32-bit int.
  for (const char* digits :
       {"0", "7", "10", "99", "100", "999", "1000", "65535", "100000", "999999", "1000000",
        "12345678", "100000000", "999999999", "1000000000", "2147483647"}) {
    SCOPED_TRACE(digits);
    const std::string number = digits;
    // The extra zero in front must vanish: G0100 gives G100, and G00 gives G0 and not an empty
    // number.
    const std::vector<std::string> g = RunBlock("G0" + number).calls;
    EXPECT_EQ(g,
              std::vector<std::string>{"BlockTarget.AddCommand(\"G" + number + "\", null, true)"});
    const std::vector<std::string> m = RunBlock("M" + number).calls;
    EXPECT_EQ(m,
              std::vector<std::string>{"BlockTarget.AddCommand(\"M" + number + "\", null, false)"});
    // Just the first call is compared, because the list, the value and the command of the N word
    // follow it.
    const std::vector<std::string> n = RunBlock("N" + number).calls;
    // Stops the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n.front(), "BlockTarget.SetBlockLabel(\"N" + number + "\")");
    // The "=1" makes the word an assignment. Its left side is created before the value, so the
    // variable is the first call and gets o3.
    const std::vector<std::string> r = RunBlock("R" + number + "=1").calls;
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front(), "ExpressionFactory.CreateVariable(\"R" + number + "\") -> o3");
  }
}

TEST(ParseBlock, EndsAtALineEndOnlyInTheLaterBuild) {
  // The second outcome in a row is the earlier build's; "\n" alone and "\n\n" have one outcome for
  // both. The later build takes one line end at the end of a block, so in "G1\nG2" it stops at the
  // second G and leaves the 2 unread. A carriage return passes after a comment, as in "G1;c\r\n",
  // but not directly after a word, as in "G1\r\n".
  const BlockCase cases[] = {
      {"\n", Accepted({})},
      {"G1\n", Accepted({kG1}), Rejected("G1\n", {kG1})},
      {"G1;c\r\n", Accepted({kG1}), Rejected("G1;c\r\n", {kG1})},
      {"G1\r\n", Rejected("G1\r\n", {kG1}), Rejected("G1\r", {kG1})},
      {"G1\nG2", Rejected("G1\nG", {kG1}), Rejected("G1\n", {kG1})},
      {"\n\n", Rejected("\n\n", {})},
  };
  for (const BlockCase& c : cases) ExpectBlock(c);
}

// The quoted text shows where a token ends. In "G1.5" the number is read as one token and quoted
// whole, and G is not reported with 1 first. In "G-1" the sign itself is refused, so the quote
// ends there.
TEST(ParseBlock, RejectsAtTheFirstTokenThatCannotContinue) {
  // Two kinds of rows matter most. Where a word is complete, its AddCommand or AddAssignment
  // appears although the block fails later, as in "X1 -2". Where a value is unfinished, as in
  // "X=1+", the calls that made its nodes appear but no report to the target follows. 2147483648
  // is one more than the largest number accepted in NamesNumbersOfEveryWidth. The NUL row passes
  // its length of 4 so that the text does not end at the NUL; the quote does end before it.
  const BlockCase cases[] = {
      {"G1 X", Rejected("G1 X", {kG1})},
      {"G1.5", Rejected("G1.5", {})},
      {"G-1", Rejected("G-", {})},
      {"L2.5", Rejected("L2.5", {})},
      {"XR1", Rejected("XR", {})},
      {"X-(1)", Rejected("X-(", {})},
      {"/N1 /",
       Rejected("/N1 /",
                {"BlockTarget.SetBlockDelete(-1)", R"(BlockTarget.SetBlockLabel("N1"))",
                 "ArgumentExpressionList.Create() = o3", "ValueFactory.CreateIntegerValue(1) -> o4",
                 "ExpressionFactory.CreateConstant(o4) -> o5",
                 R"(ArgumentExpressionList[o3].RegisterMapArgument("Value", o5) = true)",
                 R"(BlockTarget.AddCommand("N", o3, true))"})},
      {"G1 N10", Rejected("G1 N", {kG1})},
      {"g1", Rejected("g", {})},
      {"O1", Rejected("O", {})},
      {"Q1", Rejected("Q", {})},
      {"G1 X\xE9", Rejected("G1 X\xE9", {kG1})},
      // A sign only directly after the letter: the word before is reported.
      {"X1 -2",
       Rejected("X1 -", {"ValueFactory.CreateIntegerValue(1) -> o3",
                         "ExpressionFactory.CreateConstant(o3) -> o4",
                         "ArgumentExpressionList.Create() = o5",
                         R"(ArgumentExpressionList[o5].RegisterMapArgument("Value", o4) = true)",
                         R"(BlockTarget.AddCommand("X", o5, true))"})},
      // A word is reported as soon as it is complete, before the offending token is looked at.
      {"L=1Q",
       Rejected("L=1Q", {"ValueFactory.CreateRealValue(1.0) -> o3",
                         "ExpressionFactory.CreateConstant(o3) -> o4",
                         "ArgumentExpressionList.Create() = o5",
                         R"(ArgumentExpressionList[o5].RegisterMapArgument("Value", o4) = true)",
                         R"(BlockTarget.AddCommand("L", o5, true))"})},
      {"R1=2 Q", Rejected("R1=2 Q", {R"(ExpressionFactory.CreateVariable("R1") -> o3)",
                                     "ValueFactory.CreateRealValue(2.0) -> o4",
                                     "ExpressionFactory.CreateConstant(o4) -> o5",
                                     "BlockTarget.AddAssignment(o3, o5)"})},
      // An incomplete value is not reported; the nodes built for it are released.
      {"X=1+", Rejected("X=1+", {"ValueFactory.CreateRealValue(1.0) -> o3",
                                 "ExpressionFactory.CreateConstant(o3) -> o4"})},
      {"X=(R1*(2", Rejected("X=(R1*(2", {R"(ExpressionFactory.CreateVariable("R1") -> o3)",
                                         "ValueFactory.CreateRealValue(2.0) -> o4",
                                         "ExpressionFactory.CreateConstant(o4) -> o5"})},
      // A digit string beyond the int range and a NUL are tokens that no rule accepts.
      {"G99999999999", Rejected("G99999999999", {})},
      {"X2147483648", Rejected("X2147483648", {})},
      {std::string("G1\0X", 4), Rejected("G1", {kG1})},
  };
  for (const BlockCase& c : cases) ExpectBlock(c);
}

TEST(ParseBlock, TakesTheLanguageDirectiveOnlyInTheEarlierBuild) {
  // The directive reaches the target under this fixed name with a null argument, whatever blanks
  // stood between its two parts.
  const std::string kDirective = R"(BlockTarget.AddDirective("Language_AC", null))";
  // What "N5" alone reports. The word is complete before the directive after it is refused, so
  // both builds must make these calls.
  const std::string kN5[] = {
      R"(BlockTarget.SetBlockLabel("N5"))",
      "ArgumentExpressionList.Create() = o3",
      "ValueFactory.CreateIntegerValue(5) -> o4",
      "ExpressionFactory.CreateConstant(o4) -> o5",
      R"(ArgumentExpressionList[o3].RegisterMapArgument("Value", o5) = true)",
      R"(BlockTarget.AddCommand("N", o3, true))"};
  const std::vector<std::string> n5(std::begin(kN5), std::end(kN5));
  // The later build stops at the first "#". The earlier one takes the directive, in capitals and
  // with or without blanks before AC, at the very start of a block: after "N5" or "/" it is
  // refused as soon as ##LANGUAGE is read, before AC. Once complete it is reported, even if a line
  // end or a G word then fails the block. "XAC" shows that the earlier build reads AC as one token
  // wherever it stands, while the later one stops at the A.
  const BlockCase cases[] = {
      {"##LANGUAGE AC", Rejected("#", {}), Accepted({kDirective})},
      {"##LANGUAGEAC", Rejected("#", {}), Accepted({kDirective})},
      {"##LANGUAGE \t  AC", Rejected("#", {}), Accepted({kDirective})},
      {"##LANGUAGE AC ;x", Rejected("#", {}), Accepted({kDirective})},
      {"##LANGUAGE AC\n", Rejected("#", {}), Rejected("##LANGUAGE AC\n", {kDirective})},
      {"##LANGUAGE AC G1", Rejected("#", {}), Rejected("##LANGUAGE AC G", {kDirective})},
      {"N5 ##LANGUAGE AC", Rejected("N5 #", n5), Rejected("N5 ##LANGUAGE", n5)},
      {"/##LANGUAGE AC", Rejected("/#", {"BlockTarget.SetBlockDelete(-1)"}),
       Rejected("/##LANGUAGE", {"BlockTarget.SetBlockDelete(-1)"})},
      {"##language ac", Rejected("#", {}), Rejected("##l", {})},
      {"##LANGUAGX", Rejected("#", {}), Rejected("##LANGUAGX", {})},
      {"XAC", Rejected("XA", {}), Rejected("XAC", {})},
      {"#", Rejected("#", {})},
  };
  for (const BlockCase& c : cases) ExpectBlock(c);
}

TEST(ParseBlock, HoldsAtMost9995WordsG1) {
  // Builds the words without blanks: words(3) is "G1G1G1".
  auto words = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "G1";
    return text;
  };
  const Outcome accepted = RunBlock(words(9995));
  EXPECT_EQ(accepted.status, 0);
  // Each word makes exactly one call, so the number of calls is the number of words reported.
  EXPECT_EQ(accepted.calls.size(), 9995u);
  ExpectClean(accepted, kFactoriesHeld, "9995 words");

  // The number of the 9996th word fills the stack at its limit; every word before has been
  // reported.
  const std::string text = words(9996);
  const Outcome full = RunBlock(text);
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.errorCode, 0);
  // The stack fills at the block's last token, so the message quotes the whole text, 9996 times
  // two or 19992 characters.
  EXPECT_EQ(full.errorMessage, ParseErrorAfter(text));
  // One call fewer than there are words: the word that meets the limit is not reported.
  EXPECT_EQ(full.calls.size(), 9995u);
  ExpectClean(full, kFactoriesHeld, "9996 words");
}

// The limit here is on depth and not on length. Each open parenthesis keeps its place on the stack
// until its partner is read.
TEST(ParseBlock, NestsAnAddressExpressionIn9992Parentheses) {
  // nested(2) gives "X=((R1))".
  auto nested = [](int depth) {
    return "X=" + std::string(depth, '(') + "R1" + std::string(depth, ')');
  };
  const Outcome accepted = RunBlock(nested(9992));
  EXPECT_EQ(accepted.status, 0);
  // Parentheses make no node: at this depth too the variable is o3 and the list directly after it
  // is o4.
  EXPECT_EQ(accepted.calls.back(), R"(BlockTarget.AddCommand("X", o4, true))");
  ExpectClean(accepted, kFactoriesHeld, "9992 parentheses");

  const Outcome full = RunBlock(nested(9993));
  EXPECT_EQ(full.status, 2);
  // The quote ends with the first closing parenthesis, the token after R1. One level more than the
  // accepted text is enough to fail.
  EXPECT_EQ(full.errorMessage, ParseErrorAfter("X=" + std::string(9993, '(') + "R1)"));
  // Not even the variable is created: the limit is met before the node for R1 is made.
  EXPECT_TRUE(full.calls.empty());
  ExpectClean(full, kFactoriesHeld, "9993 parentheses");

  // Unary minus holds an entry too; a full stack releases the nodes that it holds.
  std::string minuses = "X=1+" + std::string(9995, '-') + "1";
  const Outcome deep = RunBlock(minuses);
  EXPECT_EQ(deep.status, 2);
  // The value and its constant node. Neither the last 1 nor a unary node is reached, because the
  // stack is full before then.
  EXPECT_EQ(deep.calls.size(), 2u);  // the constant 1 before the minuses
  // A constant still held after the failed parse would show here.
  ExpectClean(deep, kFactoriesHeld, "9995 minuses");
}

TEST(ParseBlock, TakesALongCommentAsOneToken) {
  // The semicolon and 19999 letters make one token of 20000 characters.
  const std::string text = "G1 ;" + std::string(19999, 'c');
  const Outcome outcome = RunBlock(text);
  EXPECT_EQ(outcome.status, 0);
  // The comment gives no call of its own, and the word before it is reported as usual.
  EXPECT_EQ(outcome.calls, std::vector<std::string>{kG1});
  // 32768 is the first power of two that holds the 20000 characters; 16384 is too small. The
  // comparison is exact and the scanner is shared, so a test with a longer token run before this
  // one in the same process could change the result.
  EXPECT_EQ(Halvo::TolvStandard::BlockScanner.BufferCapacity(), 32768);
  ExpectClean(outcome, kFactoriesHeld, "a comment of 20000 characters");
}

}  // namespace
