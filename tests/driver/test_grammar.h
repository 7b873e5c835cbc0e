// What the driver test's grammar (test_grammar.y.in) calls, in both of its builds: every call
// is written to the running test's log, so that two drivers of the same tables can be compared
// step by step.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "parser/tokens.h"

namespace TestGrammar {

// Tokens of the grammar beyond the characters.
inline constexpr int NUM = 258;

struct Run {
  std::vector<int> tokens;  // what Lex returns, then END_OF_INPUT
  std::size_t next = 0;
  int failingAction = 0;  // the action (counted from 1) that ends the parse by YYNOMEM
  int actions = 0;
  int32_t nextValue = 1;
  std::string log;
  // Where the builds with a trace write it; none when null.
  std::FILE* trace = nullptr;
};
extern Run run;

// The next token; a NUM carries a value of its own, other tokens leave `value` as it is.
int Lex(Halvo::TolvStandard::SemanticValue& value);
void Error(const char* message);
// An action of rule `rule` over the values `in`: sets *out to a new value and is true, or, when
// it is the failing action, false without setting it.
bool Act(int rule, std::initializer_list<int32_t> in, int32_t* out);
// Records `value` and returns it: an action that cannot fail.
int32_t Pass(int32_t value);
void Destroy(int32_t value);

// The builds of the grammar: bison's yacc.c, our driver, and our driver with its trace.
int YaccParse();
int DriverParse();
int TraceParse();

}  // namespace TestGrammar
