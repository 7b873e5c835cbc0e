// The LR driver (parser/lr_driver.h) against bison's own yacc.c driver, on one small grammar made
// by both (test_grammar.y.in): for every input, each token read, each action, each destructor
// call, the error message, the result and the host allocations must be the same, in the same
// order. The inputs are every short token string, the same with each action made to fail, and
// nesting that grows the stacks past their first room and up to their limit, with each growth's
// allocation failing in turn. The driver's trace (KESTRIN_PARSE_TRACE) must be yacc.c's trace.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dunmere_control.h"
#include "parser/parse_stack.h"
#include "tests/driver/test_grammar.h"

namespace TestGrammar {

Run run;

int Lex(Halvo::TolvStandard::SemanticValue& value) {
  const int token = run.next < run.tokens.size() ? run.tokens[run.next] : 0;
  run.log += "L" + std::to_string(run.next++);
  if (token == NUM) value.integer = run.nextValue++;
  return token;
}

void Error(const char* message) {
  run.log += std::string(" E:") + message;
}

bool Act(int rule, std::initializer_list<int32_t> in, int32_t* out) {
  run.log += " A" + std::to_string(rule) + "(";
  for (int32_t value : in) run.log += std::to_string(value) + ",";
  run.log += ")";
  if (++run.actions == run.failingAction) return false;
  if (out) *out = run.nextValue++;
  return true;
}

int32_t Pass(int32_t value) {
  run.log += " P" + std::to_string(value);
  return value;
}

void Destroy(int32_t value) {
  run.log += " D" + std::to_string(value);
}

}  // namespace TestGrammar

namespace {

using namespace Halvo::Tolv::Standin;
using TestGrammar::NUM;

struct Outcome {
  int result = -1;
  std::string log;
  int actions = 0;
  int64_t allocations = 0;
  int64_t failedAllocations = 0;
  std::string trace;  // with a trace asked for
};

Outcome Parse(int (*parse)(), const std::vector<int>& tokens, int failingAction,
              int64_t failingAllocation, bool traced = false) {
  TestGrammar::run = TestGrammar::Run{};
  TestGrammar::run.tokens = tokens;
  TestGrammar::run.failingAction = failingAction;
  char* trace = nullptr;
  std::size_t traceSize = 0;
  if (traced) TestGrammar::run.trace = open_memstream(&trace, &traceSize);
  if (failingAllocation > 0) FailAllocation(failingAllocation);
  const int64_t before = AllocationCount();
  Outcome outcome;
  outcome.result = parse();
  Halvo::TolvStandard::ReleaseParseStacks();
  outcome.allocations = AllocationCount() - before;
  outcome.failedAllocations = FailedAllocations();
  ClearAllocationFailures();
  outcome.log = TestGrammar::run.log;
  outcome.actions = TestGrammar::run.actions;
  if (traced) {
    std::fclose(TestGrammar::run.trace);
    outcome.trace.assign(trace, traceSize);
    std::free(trace);
  }
  return outcome;
}

std::string Describe(const std::vector<int>& tokens) {
  std::string text;
  for (int token : tokens) text += token == NUM ? std::string("n") : std::string(1, char(token));
  return text.size() > 60 ? text.substr(0, 30) + "..." + std::to_string(text.size()) : text;
}

// Both drivers on one input; returns yacc.c's outcome. The callers stop at the first difference.
// traced: both with their traces on, the driver as the debug tree builds it, and the traces the
// same text.
Outcome ExpectSame(const std::vector<int>& tokens, int failingAction = 0,
                   int64_t failingAllocation = 0, bool traced = false) {
  const Outcome yacc =
      Parse(TestGrammar::YaccParse, tokens, failingAction, failingAllocation, traced);
  const Outcome driver = Parse(traced ? TestGrammar::TraceParse : TestGrammar::DriverParse, tokens,
                               failingAction, failingAllocation, traced);
  const std::string where = Describe(tokens) + " failing action " + std::to_string(failingAction) +
                            " failing allocation " + std::to_string(failingAllocation);
  if (traced) {
    EXPECT_EQ(driver.trace, yacc.trace) << where;
  }
  EXPECT_EQ(driver.result, yacc.result) << where;
  EXPECT_EQ(driver.log, yacc.log) << where;
  EXPECT_EQ(driver.allocations, yacc.allocations) << where;
  EXPECT_EQ(driver.failedAllocations, yacc.failedAllocations) << where;
  EXPECT_EQ(LiveBlocks(), 0) << where;
  return yacc;
}

// The grammar's tokens, an undefined character and the scanner's undefined token.
const std::vector<int> kAlphabet = {NUM, 'x', 'y', '(', ')', '[', ']', '+', '-', '!', 'z', 257};

TEST(LrDriver, EveryShortInputAsYacc) {
  // Every string of up to 5 tokens; up to 4, also with each of its actions failing.
  std::vector<std::vector<int>> inputs = {{}};
  for (std::size_t from = 0; from < inputs.size(); ++from) {
    if (inputs[from].size() == 5) continue;
    for (int token : kAlphabet) {
      std::vector<int> longer = inputs[from];
      longer.push_back(token);
      inputs.push_back(longer);
    }
  }
  int ends[3] = {};  // parses accepted, ended by a syntax error, ended by YYNOMEM
  for (const std::vector<int>& tokens : inputs) {
    const Outcome outcome = ExpectSame(tokens);
    ++ends[outcome.result];
    if (tokens.size() <= 4) {
      for (int k = 1; k <= outcome.actions; ++k) ++ends[ExpectSame(tokens, k).result];
    }
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_GT(ends[0], 100);
  EXPECT_GT(ends[1], 100);
  EXPECT_GT(ends[2], 100);
}

TEST(LrDriver, LongerRandomInputsAsYacc) {
  std::mt19937 random(20261218);
  for (int i = 0; i < 20000 && !testing::Test::HasFailure(); ++i) {
    std::vector<int> tokens(random() % 40);
    // Mostly well-formed pieces, so that the parses get far.
    for (int& token : tokens) token = kAlphabet[random() % (random() % 2 ? 5 : kAlphabet.size())];
    const Outcome outcome = ExpectSame(tokens);
    if (outcome.actions > 0) ExpectSame(tokens, 1 + static_cast<int>(random() % outcome.actions));
  }
}

std::vector<int> Repeat(std::initializer_list<int> piece, int times,
                        std::initializer_list<int> end = {}) {
  std::vector<int> tokens;
  for (int i = 0; i < times; ++i) tokens.insert(tokens.end(), piece);
  tokens.insert(tokens.end(), end);
  return tokens;
}

// The driver with its trace compiled in and on against yacc.c with YYDEBUG and yydebug: the same
// trace, line for line, and the same parse.
TEST(LrDriver, TraceAsYacc) {
  // yacc.c's own words, so that a trace of each can be diffed with the other.
  const std::string opening =
      "Starting parse\n"
      "Entering state 0\n"
      "Stack now 0\n"
      "Reading a token\n"
      "Next token is token NUM ()\n"
      "Shifting token NUM ()\n"
      "Entering state 1\n"
      "Stack now 0 1\n"
      "Reading a token\n"
      "Now at end of input.\n"
      "Reducing stack by rule 4 (line ";
  EXPECT_EQ(ExpectSame({NUM}, 0, 0, true).trace.substr(0, opening.size()), opening);
  // Every input of up to 3 tokens, with each of its actions failing: shifts, default and looked-up
  // reductions, syntax errors with their pops, YYNOMEM, the clean-up.
  std::vector<std::vector<int>> inputs = {{}};
  for (std::size_t from = 0; from < inputs.size(); ++from) {
    if (inputs[from].size() == 3) continue;
    for (int token : kAlphabet) {
      std::vector<int> longer = inputs[from];
      longer.push_back(token);
      inputs.push_back(longer);
    }
  }
  for (const std::vector<int>& tokens : inputs) {
    const Outcome outcome = ExpectSame(tokens, 0, 0, true);
    for (int k = 1; k <= outcome.actions; ++k) ExpectSame(tokens, k, 0, true);
    if (testing::Test::HasFailure()) return;
  }
  // Growth: grown by a shift and by an empty rule's push, and a growth that fails.
  for (const std::vector<int>& tokens : {Repeat({'['}, 250, {']'}), Repeat({'x'}, 250)}) {
    const Outcome grown = ExpectSame(tokens, 0, 0, true);
    EXPECT_NE(grown.trace.find("Stack size increased to 400\n"), std::string::npos);
    ExpectSame(tokens, 0, 1, true);
  }
}

TEST(LrDriver, DeepInputsGrowTheStacksAsYacc) {
  // Around each growth (200, 400, 800 ... entries) and the limit (10000), a stack filled by a
  // shift, by an empty rule's push and by a reduction's goto; each growth's host allocations made
  // to fail in turn.
  const std::vector<int> counts = {96,   97,   98,   99,   100,  101,  195,  196,   197,  198,
                                   199,  200,  201,  202,  398,  399,  400,  401,   4997, 4998,
                                   4999, 5000, 5001, 9996, 9997, 9998, 9999, 10000, 10001};
  for (int n : counts) {
    std::vector<std::vector<int>> inputs = {
        Repeat({NUM}, n),                   // a list of n items, ended by the empty list
        Repeat({'x'}, n),                   // each item with its empty opt
        Repeat({'['}, n, {']'}),            // unclosed nesting of lists
        Repeat({'-'}, n, {NUM, '!'}),       // nested negation
        Repeat({'('}, n, {NUM, ')'}),       // nesting that closes too early
        Repeat({'[', NUM}, n, {NUM, '+'}),  // nesting that ends in a syntax error
    };
    for (const std::vector<int>& tokens : inputs) {
      const Outcome outcome = ExpectSame(tokens);
      for (int64_t k = 1; k <= outcome.allocations && k <= 7; ++k) ExpectSame(tokens, 0, k);
      ExpectSame(tokens, outcome.actions / 2 + 1);
      if (testing::Test::HasFailure()) return;
    }
  }
  // A nesting closed in full, grown twice, accepted.
  std::vector<int> closed = Repeat({'['}, 300);
  closed.insert(closed.end(), 300, ']');
  const Outcome outcome = ExpectSame(closed);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_GT(outcome.allocations, 0);
}

}  // namespace
