// ParseExpression end to end against the simulated host: the trees built, the exact text that a
// rejection quotes, the stack limit, and what every parse leaves behind.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <expression_operators.h>

#include "parse_support.h"

namespace {

using namespace ParseSupport;

// The operator names that the grammars pass and host-side programs print stand for the codes of
// the host's ExpressionFactory: binary 0 +, 1 -, 2 *, 3 /; unary 0 negation. The trees below
// spell the codes out, so a grammar that passed another code fails there.
namespace BinaryOperator = Halvo::Tolv::BinaryOperator;
namespace UnaryOperator = Halvo::Tolv::UnaryOperator;
static_assert(BinaryOperator::kAdd == 0 && BinaryOperator::kSubtract == 1 &&
              BinaryOperator::kMultiply == 2 && BinaryOperator::kDivide == 3);
static_assert(UnaryOperator::kNegate == 0);

constexpr char kMarker[] = "Var(\"(host)\")";

// What an expression must give: accepted with its tree, or rejected with the text that the message
// quotes. A rejected text whose leading expression was complete keeps that root in the parse
// context.
struct Parse {
  std::string treeOrRead;
  bool accepted;
  bool resultKept;
};
Parse Accepted(std::string tree) {
  return {std::move(tree), true, false};
}
Parse Rejected(std::string read) {
  return {std::move(read), false, false};
}
Parse RejectedKeepingResult(std::string read) {
  return {std::move(read), false, true};
}

// One expression, in both generations; `earlier` where the earlier build's outcome differs.
struct ExpressionCase {
  std::string text;
  Parse parse;
  std::optional<Parse> earlier = std::nullopt;
};

void ExpectExpression(const ExpressionCase& c) {
  const Parse& expected = kEarlier && c.earlier ? *c.earlier : c.parse;
  const Outcome outcome = RunExpression(c.text);
  if (expected.accepted) {
    EXPECT_EQ(outcome.status, 0) << "text: " << c.text;
    EXPECT_EQ(outcome.tree, expected.treeOrRead) << "text: " << c.text;
    EXPECT_EQ(outcome.errorCode, -1) << "text: " << c.text;
    EXPECT_EQ(outcome.errorMessage, "(host)") << "text: " << c.text;
    ExpectClean(outcome, kFactoriesAndResultHeld, c.text);
  } else {
    EXPECT_EQ(outcome.status, 2) << "text: " << c.text;
    EXPECT_EQ(outcome.tree, kMarker) << "text: " << c.text;
    EXPECT_EQ(outcome.errorCode, 0) << "text: " << c.text;
    EXPECT_EQ(outcome.errorMessage, ParseErrorAfter(expected.treeOrRead)) << "text: " << c.text;
    ExpectClean(outcome, expected.resultKept ? kFactoriesAndResultHeld : kFactoriesHeld, c.text);
  }
}

TEST(ParseExpression, BuildsTheTreeBottomUp) {
  const ExpressionCase cases[] = {
      {"42", Accepted("Const(Real(42.0))")},
      {"2.5", Accepted("Const(Real(2.5))")},
      {"1-2-3", Accepted("Binary(Binary(Const(Real(1.0)),Const(Real(2.0)),1),Const(Real(3.0)),1)")},
      {"1+2*3", Accepted("Binary(Const(Real(1.0)),Binary(Const(Real(2.0)),Const(Real(3.0)),2),0)")},
      {"8/4/2", Accepted("Binary(Binary(Const(Real(8.0)),Const(Real(4.0)),3),Const(Real(2.0)),3)")},
      {"-1*2", Accepted("Binary(Unary(Const(Real(1.0)),0),Const(Real(2.0)),2)")},
      {"2*-3", Accepted("Binary(Const(Real(2.0)),Unary(Const(Real(3.0)),0),2)")},
      {"--3", Accepted("Unary(Unary(Const(Real(3.0)),0),0)")},
      {"-(1+2)", Accepted("Unary(Binary(Const(Real(1.0)),Const(Real(2.0)),0),0)")},
      {"R1/R2-3", Accepted(R"(Binary(Binary(Var("R1"),Var("R2"),3),Const(Real(3.0)),1))")},
      {"R 12", Accepted(R"(Var("R12"))")},
      {"R007", Accepted(R"(Var("R7"))")},
      {" ( R1 )\t ", Accepted(R"(Var("R1"))")},
      {"1" + std::string(399, '0') + ".", Accepted("Const(Real(1e999))")},
  };
  for (const ExpressionCase& c : cases) ExpectExpression(c);
}

TEST(ParseExpression, RejectsAtTheFirstTokenThatCannotContinue) {
  const ExpressionCase cases[] = {
      {"", Rejected("")},
      {"   ", Rejected("   ")},
      {"+3", Rejected("+")},
      {"R1.5", Rejected("R1.5")},
      {"r1", Rejected("r")},
      {"(1", Rejected("(1")},
      {"1)", RejectedKeepingResult("1)")},
      {"1 2", RejectedKeepingResult("1 2")},
      {"1\n", RejectedKeepingResult("1\n")},
      {"1 X", RejectedKeepingResult("1 X")},
      {"1\x80", RejectedKeepingResult("1\x80")},
      {"2*(3+", Rejected("2*(3+")},
      {"R", Rejected("R")},
      {"1;c", RejectedKeepingResult("1;c")},
      {"1AC", RejectedKeepingResult("1A"), RejectedKeepingResult("1AC")},
      {"1##LANGUAGE", RejectedKeepingResult("1#"), RejectedKeepingResult("1##LANGUAGE")},
      {"2147483648", Rejected("2147483648")},
      {std::string("1+\0"
                   "2",
                   4),
       Rejected("1+")},
  };
  for (const ExpressionCase& c : cases) ExpectExpression(c);
}

TEST(ParseExpression, NestsIn9996Parentheses) {
  auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
  ExpectExpression({nested(9996), Accepted("Const(Real(1.0))")});
  ExpectExpression({nested(9997), Rejected(std::string(9997, '(') + "1)")});
  // Each open unary minus holds an entry as well.
  ExpectExpression({std::string(9998, '-') + "1", Rejected(std::string(9998, '-') + "1")});
}

}  // namespace
