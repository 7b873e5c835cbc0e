// ParseExpression end to end against the simulated host: the trees built, the exact text that a
// rejection quotes, the stack limit, and what every parse leaves behind.
#include <string>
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

struct ExpressionCase {
  std::string text;
  // An accepted expression's tree, or for a rejected one the text that the message quotes.
  std::string treeOrRead;
  bool accepted;
  // A rejected text whose leading expression was complete: its root stays in the parse context.
  bool resultKept = false;
  // The earlier build's quotation where it differs.
  const char* earlierRead = nullptr;
};

void ExpectExpression(const ExpressionCase& c) {
  const Outcome outcome = RunExpression(c.text);
  if (c.accepted) {
    EXPECT_EQ(outcome.status, 0) << "text: " << c.text;
    EXPECT_EQ(outcome.tree, c.treeOrRead) << "text: " << c.text;
    EXPECT_EQ(outcome.errorCode, -1) << "text: " << c.text;
    EXPECT_EQ(outcome.errorMessage, "(host)") << "text: " << c.text;
    ExpectClean(outcome, kFactoriesAndResultHeld, c.text);
  } else {
    const std::string read = kEarlier && c.earlierRead ? c.earlierRead : c.treeOrRead;
    EXPECT_EQ(outcome.status, 2) << "text: " << c.text;
    EXPECT_EQ(outcome.tree, kMarker) << "text: " << c.text;
    EXPECT_EQ(outcome.errorCode, 0) << "text: " << c.text;
    EXPECT_EQ(outcome.errorMessage, ParseErrorAfter(read)) << "text: " << c.text;
    ExpectClean(outcome, c.resultKept ? kFactoriesAndResultHeld : kFactoriesHeld, c.text);
  }
}

TEST(ParseExpression, BuildsTheTreeBottomUp) {
  const ExpressionCase cases[] = {
      {"42", "Const(Real(42.0))", true},
      {"2.5", "Const(Real(2.5))", true},
      {"1-2-3", "Binary(Binary(Const(Real(1.0)),Const(Real(2.0)),1),Const(Real(3.0)),1)", true},
      {"1+2*3", "Binary(Const(Real(1.0)),Binary(Const(Real(2.0)),Const(Real(3.0)),2),0)", true},
      {"8/4/2", "Binary(Binary(Const(Real(8.0)),Const(Real(4.0)),3),Const(Real(2.0)),3)", true},
      {"-1*2", "Binary(Unary(Const(Real(1.0)),0),Const(Real(2.0)),2)", true},
      {"2*-3", "Binary(Const(Real(2.0)),Unary(Const(Real(3.0)),0),2)", true},
      {"--3", "Unary(Unary(Const(Real(3.0)),0),0)", true},
      {"-(1+2)", "Unary(Binary(Const(Real(1.0)),Const(Real(2.0)),0),0)", true},
      {"R1/R2-3", R"(Binary(Binary(Var("R1"),Var("R2"),3),Const(Real(3.0)),1))", true},
      {"R 12", R"(Var("R12"))", true},
      {"R007", R"(Var("R7"))", true},
      {" ( R1 )\t ", R"(Var("R1"))", true},
      {"1" + std::string(399, '0') + ".", "Const(Real(1e999))", true},
  };
  for (const ExpressionCase& c : cases) ExpectExpression(c);
}

TEST(ParseExpression, RejectsAtTheFirstTokenThatCannotContinue) {
  const ExpressionCase cases[] = {
      {"", "", false},
      {"   ", "   ", false},
      {"+3", "+", false},
      {"R1.5", "R1.5", false},
      {"r1", "r", false},
      {"(1", "(1", false},
      {"1)", "1)", false, true},
      {"1 2", "1 2", false, true},
      {"1\n", "1\n", false, true},
      {"1 X", "1 X", false, true},
      {"1\x80", "1\x80", false, true},
      {"2*(3+", "2*(3+", false},
      {"R", "R", false},
      {"1;c", "1;c", false, true},
      {"1AC", "1A", false, true, "1AC"},
      {"1##LANGUAGE", "1#", false, true, "1##LANGUAGE"},
      {"2147483648", "2147483648", false},
      {std::string("1+\0"
                   "2",
                   4),
       "1+", false},
  };
  for (const ExpressionCase& c : cases) ExpectExpression(c);
}

TEST(ParseExpression, NestsIn9996Parentheses) {
  auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
  ExpectExpression({nested(9996), "Const(Real(1.0))", true});
  ExpectExpression({nested(9997), std::string(9997, '(') + "1)", false});
  // Each open unary minus holds an entry as well.
  ExpectExpression({std::string(9998, '-') + "1", std::string(9998, '-') + "1", false});
}

}  // namespace
