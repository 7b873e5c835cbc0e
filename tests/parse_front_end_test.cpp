// The front end: the steps around both grammars, the parse context's references, and what a parse
// leaves behind when the host allocator fails or a host operation throws.
#include <string>
#include <vector>

#include "parse_support.h"
#include "parser/scanner.h"

namespace {

using namespace ParseSupport;
using Halvo::TolvStandard::BlockScanner;
using Halvo::TolvStandard::ExpressionScanner;

TEST(ProgramParser, AsksForTheProviderAndTheFactoriesFirst) {
  WarmUp();
  Halvo::Sim::Host host;
  Halvo::TolvStandard::ProgramParser parser;
  int32_t errorCode = -1;
  HostString errorMessage;
  ASSERT_EQ(parser.ParseBlock(ToHost("M3"), host.Target(), errorCode, errorMessage), 0);
  SmartPointer<INCObjectExpression> result;
  ASSERT_EQ(parser.ParseExpression(ToHost("1"), host.Provider(), result, errorCode, errorMessage),
            0);
  const std::vector<std::string> expected = {
      "BlockTarget.GetFactoryProvider() = p1",       "FactoryProvider.GetValueFactory() = o1",
      "FactoryProvider.GetExpressionFactory() = o2", R"(BlockTarget.AddCommand("M3", null, false))",
      "FactoryProvider.GetValueFactory() = o1",      "FactoryProvider.GetExpressionFactory() = o2",
      "ValueFactory.CreateRealValue(1.0) -> o3",     "ExpressionFactory.CreateConstant(o3) -> o4",
  };
  EXPECT_EQ(host.CallTexts(), expected);
  EXPECT_EQ(host.Tree(result.get()), "Const(Real(1.0))");
  result = nullptr;
  Halvo::TolvStandard::ReleaseParseContext();
  EXPECT_TRUE(host.TakeAudit().HoldsNothing());
}

TEST(ProgramParser, StartsEveryParseFromAFreshScanner) {
  // Each failure leaves a character held (the X, the parenthesis); the next text must not see it
  // ("X3" and "(R1)" would parse).
  EXPECT_EQ(RunBlock("L2.5X").errorMessage, ParseErrorAfter("L2.5X"));
  EXPECT_EQ(RunBlock("3").errorMessage, ParseErrorAfter("3"));
  EXPECT_EQ(RunExpression("1 2(").errorMessage, ParseErrorAfter("1 2("));
  EXPECT_EQ(RunExpression("R1)").errorMessage, ParseErrorAfter("R1)"));
  EXPECT_EQ(RunBlock("G1").status, 0);
}

TEST(ProgramParser, KeepsTheTwoScannersApart) {
  WarmUp();
  const int32_t blockCapacity = BlockScanner.BufferCapacity();
  const Outcome outcome = RunExpression("1;" + std::string(40000, 'c'));
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(ExpressionScanner.BufferCapacity(), 65536);
  EXPECT_EQ(BlockScanner.BufferCapacity(), blockCapacity);
}

// Every host allocation that a parse makes, failed in turn: the text copy and an argument list
// fail the parse with the parse-error message; the simulated factories, and the formatting of a
// parse error, throw std::bad_alloc through it. Either way nothing stays held or allocated, and
// the same text then parses as if nothing had happened.
template <class Run>
void FailEveryAllocation(const std::string& text, Run run, const char* heldAfterwards) {
  const Outcome clean = run(text, 0);
  int failures = 0;
  for (int64_t k = 1;; ++k) {
    const Outcome failed = run(text, k);
    if (failed.failedAllocations == 0) {
      EXPECT_EQ(failed.status, clean.status) << text << ", allocation " << k;
      break;
    }
    ++failures;
    if (!failed.threw) {
      EXPECT_EQ(failed.status, 2) << text << ", allocation " << k;
      EXPECT_EQ(failed.errorCode, 0) << text << ", allocation " << k;
      EXPECT_EQ(failed.errorMessage.rfind("Parse error after reading '", 0), 0u)
          << text << ", allocation " << k;
    }
    // An expression's root is kept only once the whole expression has been built.
    if (failed.held != kFactoriesHeld) {
      EXPECT_EQ(failed.held, heldAfterwards) << text << ", allocation " << k;
    }
    EXPECT_TRUE(failed.faults.empty()) << text << ", allocation " << k;
    EXPECT_EQ(failed.blocksLeft, 0) << text << ", allocation " << k;

    const Outcome again = run(text, 0);
    EXPECT_EQ(again.status, clean.status) << text << ", after allocation " << k;
    EXPECT_EQ(again.errorMessage, clean.errorMessage) << text << ", after allocation " << k;
    EXPECT_EQ(again.calls, clean.calls) << text << ", after allocation " << k;
    ExpectClean(again, heldAfterwards, text);
  }
  EXPECT_GT(failures, 4) << text;
}

TEST(ProgramParser, LeavesNothingBehindWhenTheHostRunsOutOfMemory) {
  FailEveryAllocation("/N7 X10 R1=-(R2+2.5)*3 M3 ;end", RunBlock, kFactoriesHeld);
  FailEveryAllocation("X=(R1+2 ;a rejected block", RunBlock, kFactoriesHeld);
  FailEveryAllocation("-(R2+2.5)*3/R1", RunExpression, kFactoriesAndResultHeld);
  FailEveryAllocation("-(R2+2.5)*3/R1 X", RunExpression, kFactoriesAndResultHeld);
}

TEST(ProgramParser, FailsWithNothingReadWhenTheTextCannotBeCopied) {
  // The copy of the text is the first allocation of a parse.
  const Outcome block = RunBlock("G1 X10", 1);
  EXPECT_FALSE(block.threw);
  EXPECT_EQ(block.status, 2);
  EXPECT_EQ(block.errorCode, 0);
  EXPECT_EQ(block.errorMessage, ParseErrorAfter(""));
  EXPECT_TRUE(block.calls.empty());
  ExpectClean(block, kFactoriesHeld, "G1 X10");

  const Outcome expression = RunExpression("R1", 1);
  EXPECT_EQ(expression.status, 2);
  EXPECT_EQ(expression.errorMessage, ParseErrorAfter(""));
  EXPECT_EQ(expression.tree, "Var(\"(host)\")");
}

TEST(ProgramParser, FailsLikeAFullStackWhenNoArgumentListIsToBeHad) {
  // X10: the text copy, the value, the constant, then the list.
  const Outcome outcome = RunBlock("X10 Y2", 4);
  EXPECT_FALSE(outcome.threw);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.errorMessage, ParseErrorAfter("X10 "));
  const std::vector<std::string> calls = {"ValueFactory.CreateIntegerValue(10) -> o3",
                                          "ExpressionFactory.CreateConstant(o3) -> o4"};
  EXPECT_EQ(outcome.calls, calls);
  ExpectClean(outcome, kFactoriesHeld, "X10 Y2");
}

// Factories of the test's own, to see when the parse context lets go of a parse's factories.
class PlainValue final : public Halvo::Tolv::INCValue {
 public:
  int32_t GetValueKind() override { return 0; }
  int32_t GetInteger(int32_t&) override { return 1; }
  int32_t GetNumber(double&) override { return 1; }
  int32_t GetString(HostString&) override { return 1; }
};

class PlainNode final : public INCObjectExpression {
 public:
  int32_t GetExpressionKind() override { return 0; }
};

class PlainValueFactory final : public Halvo::Tolv::ValueFactory {
 public:
  // Called while the next parse runs.
  void (*onCreate)() = nullptr;
  void CreateIntegerValue(int32_t, SmartPointer<Halvo::Tolv::INCValue>& result) override {
    result = new PlainValue;
  }
  void CreateRealValue(double, SmartPointer<Halvo::Tolv::INCValue>& result) override {
    if (onCreate) onCreate();
    result = new PlainValue;
  }
  void CreateStringValue(const HostString&, SmartPointer<Halvo::Tolv::INCValue>&) override {}
};

class PlainExpressionFactory final : public Halvo::Tolv::ExpressionFactory {
 public:
  using Node = SmartPointer<INCObjectExpression>;
  void CreateConstant(SmartPointer<Halvo::Tolv::INCValue>, Node& result) override {
    result = new PlainNode;
  }
  void CreateVariable(const HostString&, Node& result) override { result = new PlainNode; }
  void CreateUnary(Node, int32_t, Node& result) override { result = new PlainNode; }
  void CreateBinary(Node, Node, int32_t, Node& result) override { result = new PlainNode; }
  void CreateCall(const HostString&, SmartPointer<Halvo::Tolv::ArgumentExpressionList>,
                  Node&) override {}
};

class PlainProvider final : public Halvo::Tolv::FactoryProvider {
 public:
  SmartPointer<PlainValueFactory> values = new PlainValueFactory;
  SmartPointer<PlainExpressionFactory> expressions = new PlainExpressionFactory;
  SmartPointer<Halvo::Tolv::ValueFactory> GetValueFactory() override { return values; }
  SmartPointer<Halvo::Tolv::ExpressionFactory> GetExpressionFactory() override {
    return expressions;
  }
};

PlainProvider* firstProvider = nullptr;
int32_t firstCountsDuringNextParse = 0;

TEST(ProgramParser, ReleasesTheLastFactoriesWhenTheNextParseStarts) {
  WarmUp();
  PlainProvider first;
  PlainProvider second;
  Halvo::TolvStandard::ProgramParser parser;
  SmartPointer<INCObjectExpression> result;
  int32_t errorCode = -1;
  HostString errorMessage;
  ASSERT_EQ(parser.ParseExpression(ToHost("1"), &first, result, errorCode, errorMessage), 0);
  // The parse context keeps a reference to each factory, and to the result, after the call.
  EXPECT_EQ(first.values->refCount, 2);
  EXPECT_EQ(first.expressions->refCount, 2);
  EXPECT_EQ(result->refCount, 2);

  firstProvider = &first;
  second.values->onCreate = [] {
    firstCountsDuringNextParse =
        firstProvider->values->refCount * 10 + firstProvider->expressions->refCount;
  };
  ASSERT_EQ(parser.ParseExpression(ToHost("2"), &second, result, errorCode, errorMessage), 0);
  EXPECT_EQ(firstCountsDuringNextParse, 11);  // released before the grammar ran
  EXPECT_EQ(second.values->refCount, 2);
  EXPECT_EQ(result->refCount, 2);

  Halvo::TolvStandard::ReleaseParseContext();
  EXPECT_EQ(second.values->refCount, 1);
  EXPECT_EQ(second.expressions->refCount, 1);
  EXPECT_EQ(result->refCount, 1);
}

}  // namespace

namespace {

// The reference count of every counted argument as the host saw it inside the call, for the
// calls that have one: an action passes a counted copy of each node and value and releases the
// stack's or its own reference only after the call, so the host sees 2.
std::vector<std::string> CountsSeen(const Halvo::Sim::Host& host) {
  std::vector<std::string> seen;
  for (const Halvo::Sim::CallEvent& event : host.Calls()) {
    if (event.counts.empty()) continue;
    std::string line = event.call;
    for (int32_t count : event.counts) line += " " + std::to_string(count);
    seen.push_back(line);
  }
  return seen;
}

TEST(ProgramParser, HandsEveryNodeAndValueOverAsACountedCopy) {
  WarmUp();
  Halvo::Sim::Host host;
  Halvo::TolvStandard::ProgramParser parser;
  int32_t errorCode = -1;
  HostString errorMessage;
  ASSERT_EQ(parser.ParseBlock(ToHost("/N10 X=R1+2 R2=-3"), host.Target(), errorCode, errorMessage),
            0);
  const std::vector<std::string> block = {
      "ExpressionFactory.CreateConstant 2",  // N10
      "ArgumentExpressionList.RegisterMapArgument 2",
      "BlockTarget.AddCommand 2",
      "ExpressionFactory.CreateConstant 2",  // 2
      "ExpressionFactory.CreateBinary 2 2",
      "ArgumentExpressionList.RegisterMapArgument 2",
      "BlockTarget.AddCommand 2",
      "ExpressionFactory.CreateConstant 2",  // 3
      "ExpressionFactory.CreateUnary 2",
      "BlockTarget.AddAssignment 2 2",
  };
  EXPECT_EQ(CountsSeen(host), block);
  host.ClearCalls();
  SmartPointer<INCObjectExpression> result;
  ASSERT_EQ(
      parser.ParseExpression(ToHost("R1*-2"), host.Provider(), result, errorCode, errorMessage), 0);
  const std::vector<std::string> expression = {
      "ExpressionFactory.CreateConstant 2",
      "ExpressionFactory.CreateUnary 2",
      "ExpressionFactory.CreateBinary 2 2",
  };
  EXPECT_EQ(CountsSeen(host), expression);
  result = nullptr;
  Halvo::TolvStandard::ReleaseParseContext();
  EXPECT_TRUE(host.TakeAudit().HoldsNothing());
}

// What the parse context holds across a sequence of parses: the result of a successful
// expression parse until the next expression parse starts (not until it succeeds), and the
// factories of the last parse.
TEST(ProgramParser, KeepsTheLastResultOnlyUntilTheNextExpressionParse) {
  WarmUp();
  Halvo::Sim::Host host;
  Halvo::TolvStandard::ProgramParser parser;
  int32_t errorCode = -1;
  HostString errorMessage;
  SmartPointer<INCObjectExpression> result;
  ASSERT_EQ(parser.ParseExpression(ToHost("R1"), host.Provider(), result, errorCode, errorMessage),
            0);
  const SmartPointer<INCObjectExpression> first = result;
  result = nullptr;
  Halvo::Sim::Audit audit = host.TakeAudit();
  // The test's own reference and the context's.
  EXPECT_EQ(HeldKinds(audit), "ValueFactory 1, ExpressionFactory 1, INCObjectExpression 2");

  ASSERT_EQ(parser.ParseExpression(ToHost("+3"), host.Provider(), result, errorCode, errorMessage),
            2);
  EXPECT_EQ(result.get(), nullptr);
  audit = host.TakeAudit();
  EXPECT_EQ(HeldKinds(audit), "ValueFactory 1, ExpressionFactory 1, INCObjectExpression 1");
  EXPECT_EQ(first->refCount, 1) << "the old result is still in the parse context";

  ASSERT_EQ(parser.ParseBlock(ToHost("G1"), host.Target(), errorCode, errorMessage), 0);
  audit = host.TakeAudit();
  EXPECT_EQ(HeldKinds(audit), "ValueFactory 1, ExpressionFactory 1, INCObjectExpression 1");
  EXPECT_TRUE(audit.faults.empty());
  Halvo::TolvStandard::ReleaseParseContext();
}

}  // namespace
