// The LR driver of both grammars. bison computes each grammar's LALR(1) automaton and writes it,
// with the rule actions and the %destructor, through our skeleton (parser/lr_skeleton.m4) as a
// grammar record; Parse<Grammar> runs that automaton. The driver keeps every host-visible step of
// bison's own yacc.c driver (when a token is read, what is released on each way out, how the
// stacks grow) and leaves out the work per step that our grammars do not need.
//
// From bison's compressed tables the compiler derives, once, dense ones:
//   onEntry[state]          what a state does before it looks at a token: reduce by its default
//                           rule without reading one (BuildAutomaton says when and why), read a
//                           token, accept (the final state) or fail without a token;
//   action[state][code]     for a state that reads: shift to a state, reduce by a rule, or fail,
//                           indexed by the scanner's token code itself (0 the end of input, 1 to
//                           255 a character, then the Token:: codes), so no code is translated;
//   go[row + state]         the state after a reduction to a nonterminal from the state below,
//                           in one row of kStates entries per nonterminal (each rule knows the
//                           row of its left-hand side).
// Every entry is what yacc.c would find in the compressed tables for the same state and token,
// its default reduction included, so the automaton and its points of reading a token are bison's.
// Parse runs them as code of its own for every state and rule, with their entries as constants
// (below), so that most steps read no table.
//
// A grammar record G (made by the skeleton) has bison's numbers (kFinalState, kLast, kTokens,
// kNonterminals, kRules, kStates, kMaxCode, kPactNinf, kTableNinf), its tables verbatim (pact,
// defact, pgoto, defgoto, table, check, stos, r1, r2, translate; with the trace, below, also rline
// and names) and four functions:
//   int Lex(SemanticValue&)                the next token's code
//   void Error(const char*)                the grammar's yyerror
//   bool Reduce(int rule, SemanticValue*)  the rule's action, given the value slot of the rule's
//                                          first symbol, which its result ($$) takes over; false
//                                          when the action ended the parse by YYNOMEM;
//                                          inline, so that a constant rule leaves its action only
//   void Destroy(int symbol, SemanticValue*)  the %destructor of a grammar symbol's value
// Host exceptions pass through Parse: nothing here is noexcept, and what a parse holds is released
// by ReleaseParseStacks in the front end.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#ifdef KESTRIN_PARSE_TRACE
#include <cstdio>
#include <cstdlib>
#endif

#include "parser/parse_stack.h"
#include "parser/tokens.h"

namespace Halvo::TolvStandard::LrDriver {

// onEntry values other than a rule number (bison's rule numbers are positive).
inline constexpr int kReadsToken = 0;
inline constexpr int kAccepts = -1;
inline constexpr int kFailsWithoutToken = -2;

// bison's error token, which no rule of ours uses and the scanner never returns.
inline constexpr int kErrorSymbol = 1;
inline constexpr int kErrorCode = 256;
// bison's symbol of a code beyond the token list.
inline constexpr int kUndefinedSymbol = 2;

template <class G>
struct Automaton {
  // Narrow entries: the rows that one parse touches stay in a few cache lines.
  using Action = std::conditional_t<(G::kStates <= 127 && G::kRules <= 127), int8_t, int16_t>;
  using State = std::conditional_t<(G::kStates <= 256), uint8_t, uint16_t>;
  struct Rule {
    uint16_t length;  // symbols on the right-hand side
    uint16_t goRow;   // where the row of the left-hand side begins in `go`
  };

  Action onEntry[G::kStates];
  // > 0 shift to that state, < 0 reduce by the rule -entry, 0 a syntax error.
  Action action[G::kStates][G::kMaxCode + 1];
  // Row n (the nonterminal n, counted from the first one) from entry n * kStates.
  State go[G::kNonterminals * G::kStates];
  Rule rules[G::kRules + 1];
  // What bison's tables may hold and this driver does not do, one flag each; Parse refuses each
  // at compile time with a message of its own.
  struct {
    // Some state shifts bison's error token: the grammar uses error recovery, which the driver
    // does not have (its syntax error unwinds the whole stack).
    bool errorRecovery = false;
    // An entry of yytable reduces by rule 0, which bison never makes.
    bool ruleZero = false;
    // A rule's left-hand side is a token, which bison never makes.
    bool tokenOnTheLeft = false;
    // The gotos, kNonterminals * kStates entries, reach beyond the 16 bits of Rule::goRow.
    bool gotosBeyondRows = false;
  } unsupported;
};

// yacc.c's lookup of the action in `state` on the symbol `symbol`, after the state has read a
// token: the entry of yytable when yycheck confirms it, else the state's default reduction.
// Returns the driver's action entry (shift > 0, reduce < 0, error 0); *ruleZero is set for a
// reduction by rule 0.
template <class G>
constexpr int CompressedAction(int state, int symbol, bool* ruleZero) {
  const int base = G::pact[state];
  if (base != G::kPactNinf) {
    const int index = base + symbol;
    if (0 <= index && index <= G::kLast && G::check[index] == symbol) {
      const int entry = G::table[index];
      if (entry > 0) return entry;
      if (entry == G::kTableNinf) return 0;
      if (entry == 0) *ruleZero = true;
      return entry;
    }
  }
  return -static_cast<int>(G::defact[state]);
}

template <class G>
constexpr Automaton<G> BuildAutomaton() {
  Automaton<G> a{};
  auto& unsupported = a.unsupported;
  for (int state = 0; state < G::kStates; ++state) {
    // bison's default reductions, as yacc.c takes them: a state whose yypact entry is the default
    // (its only action is one reduction, or an error) takes it without reading a token. So how
    // much of the text the scanner has read when an error is found, and with it the text that the
    // error message quotes, is decided here, by bison's tables; every grammar relies on it.
    if (state == G::kFinalState) {
      a.onEntry[state] = kAccepts;
    } else if (G::pact[state] == G::kPactNinf) {
      a.onEntry[state] = G::defact[state] != 0 ? G::defact[state] : kFailsWithoutToken;
    } else {
      a.onEntry[state] = kReadsToken;
    }
    for (int code = 0; code <= G::kMaxCode; ++code) {
      const int symbol = G::translate[code];
      a.action[state][code] = static_cast<typename Automaton<G>::Action>(
          CompressedAction<G>(state, symbol, &unsupported.ruleZero));
    }
    // No state may shift the error token: then a syntax error unwinds the whole stack, as
    // yacc.c's error recovery does when no state takes the error token.
    if (G::pact[state] != G::kPactNinf &&
        CompressedAction<G>(state, kErrorSymbol, &unsupported.ruleZero) > 0) {
      unsupported.errorRecovery = true;
    }
  }
  for (int n = 0; n < G::kNonterminals; ++n) {
    for (int state = 0; state < G::kStates; ++state) {
      const int index = G::pgoto[n] + state;
      const bool listed = 0 <= index && index <= G::kLast && G::check[index] == state;
      a.go[n * G::kStates + state] =
          static_cast<typename Automaton<G>::State>(listed ? G::table[index] : G::defgoto[n]);
    }
  }
  // bison numbers the rules from 1 (rule 1 is its accept rule, never reduced: the final state
  // accepts); entry 0 of its rule tables is unused.
  for (int rule = 1; rule <= G::kRules; ++rule) {
    a.rules[rule].length = static_cast<uint16_t>(G::r2[rule]);
    a.rules[rule].goRow = static_cast<uint16_t>((G::r1[rule] - G::kTokens) * G::kStates);
    if (G::r1[rule] < G::kTokens) unsupported.tokenOnTheLeft = true;
  }
  unsupported.gotosBeyondRows = G::kNonterminals * G::kStates > 65535;
  return a;
}

template <class G>
inline constexpr Automaton<G> kAutomaton = BuildAutomaton<G>();

// The one state from which the automaton enters its final state, or -1 when there is not exactly
// one such state or the final state is entered by a goto. bison's final state is entered by
// shifting the end of input in the state that the start symbol leads to from state 0, and by
// nothing else, so a parse that accepts has exactly these two entries above the bottom one.
template <class G>
constexpr int FindBelowFinalState() {
  int below = -1;
  for (int state = 0; state < G::kStates; ++state) {
    for (int code = 0; code <= G::kMaxCode; ++code) {
      if (kAutomaton<G>.action[state][code] != G::kFinalState) continue;
      if (below != -1 && below != state) return -1;
      below = state;
    }
  }
  for (int entry = 0; entry < G::kNonterminals * G::kStates; ++entry) {
    if (kAutomaton<G>.go[entry] == G::kFinalState) return -1;
  }
  return below;
}
template <class G>
inline constexpr int kBelowFinalState = FindBelowFinalState<G>();

#ifdef KESTRIN_PARSE_TRACE
// The parse trace of a debug build (the CMake option KESTRIN_PARSE_TRACE, the preset debug-trace):
// every step that yacc.c's trace prints with YYDEBUG on and yydebug set, in its words and its
// order, so that a trace of the driver and one of yacc.c on the same grammar can be diffed while a
// grammar change is debugged. Values print as "()", as yacc.c's do without a %printer. Without
// the option none of this is compiled, and Parse is the same code. The trace goes to
// traceStream: stderr when the process starts with KESTRIN_PARSE_TRACE in its environment, else
// nowhere; a test may point it elsewhere.
inline std::FILE* traceStream = std::getenv("KESTRIN_PARSE_TRACE") != nullptr ? stderr : nullptr;

// yacc.c's yy_stack_print: the state stack from the bottom entry to the top one.
template <class State>
void TraceStack(const State* bottom, const State* top) {
  std::fputs("Stack now", traceStream);
  for (; bottom <= top; ++bottom) std::fprintf(traceStream, " %d", static_cast<int>(*bottom));
  std::fputs("\n", traceStream);
}

// yacc.c's yysetstate, in which every push of a state ends.
template <class State>
void TraceEnter(std::size_t state, const State* bottom, const State* top) {
  std::fprintf(traceStream, "Entering state %d\n", static_cast<int>(state));
  TraceStack(bottom, top);
}

// yacc.c's YY_SYMBOL_PRINT: the title, then the symbol as yy_symbol_print writes it.
template <class G>
void TraceSymbol(const char* title, int symbol) {
  std::fprintf(traceStream, "%s %s %s ()\n", title, symbol < G::kTokens ? "token" : "nterm",
               G::names[symbol]);
}

// The symbol of the scanner's code `token`, as YYTRANSLATE makes it.
template <class G>
int TraceTokenSymbol(int token) {
  return token >= 0 && token <= G::kMaxCode ? G::translate[token] : kUndefinedSymbol;
}

// What yacc.c prints of the look-ahead in a state that reads: its end of input, or the token.
template <class G>
void TraceLookahead(int token) {
  if (token == 0) {
    std::fputs("Now at end of input.\n", traceStream);
  } else {
    TraceSymbol<G>("Next token is", TraceTokenSymbol<G>(token));
  }
}

// yacc.c's yy_reduce_print, before the action: the rule (bison's own numbering in its report,
// counted from 0), its line, and each symbol of its right-hand side on the stack below `top`.
template <class G, class State>
void TraceReduce(int rule, const State* top) {
  const int length = G::r2[rule];
  std::fprintf(traceStream, "Reducing stack by rule %d (line %d):\n", rule - 1,
               static_cast<int>(G::rline[rule]));
  for (int i = 0; i < length; ++i) {
    std::fprintf(traceStream, "   $%d = ", i + 1);
    const int symbol = G::stos[top[i + 1 - length]];
    std::fprintf(traceStream, "%s %s ()\n", symbol < G::kTokens ? "token" : "nterm",
                 G::names[symbol]);
  }
}

// A trace statement of Parse, run when the trace has somewhere to go.
#define KESTRIN_LR_TRACE(...)                                      \
  do {                                                             \
    if (::Halvo::TolvStandard::LrDriver::traceStream != nullptr) { \
      __VA_ARGS__;                                                 \
    }                                                              \
  } while (false);
#else
#define KESTRIN_LR_TRACE(...)
#endif

// The most states and rules that a grammar may have (the driver's code has labels for these).
inline constexpr int kMostCases = 256;

// A row of the dense tables (a state's actions over the token codes, a nonterminal's gotos over
// the states below) that holds one entry almost everywhere: the places that differ, at most
// `mostCompared` of them (kMostCompared, kMostGotosCompared below), else `count` -1. The driver
// then switches over those places with the entries as constants in place of reading the table, so
// that what follows is a constant, and its code is jumped to directly.
inline constexpr int kMostCompared = 64;
// The same for a rule's gotos, which switch on the state below: the states whose gotos differ are
// spread over the state numbers, so a switch of more than a couple of them becomes a jump table (a
// range check, a load, an indirect jump, then the jump to the state's code), which costs more than
// reading the dense goto and jumping through the table of the states' code.
inline constexpr int kMostGotosCompared = 2;
struct FewEntries {
  int count = -1;
  int at[kMostCompared] = {};
  int entry[kMostCompared] = {};
  int otherwise = 0;
};

template <class Entry>
constexpr FewEntries FindFewEntries(const Entry* row, int size, int mostCompared) {
  FewEntries few;
  // The entry of most places is the one that no comparison gives. Entries are state numbers and
  // negated rule numbers, both below kMostCases.
  int places[2 * kMostCases] = {};
  for (int i = 0; i < size; ++i) ++places[row[i] + kMostCases];
  int most = 0;
  for (int i = 0; i < size; ++i) {
    if (places[row[i] + kMostCases] > most) {
      most = places[row[i] + kMostCases];
      few.otherwise = row[i];
    }
  }
  if (size - most > mostCompared) return few;
  few.count = 0;
  for (int i = 0; i < size; ++i) {
    if (row[i] == few.otherwise) continue;
    few.at[few.count] = i;
    few.entry[few.count] = row[i];
    ++few.count;
  }
  return few;
}

// A reading state's actions, and a rule's gotos (the row of its left-hand side). Numbers beyond
// the grammar's (the cases that the driver has and the grammar does not) give state 0 and rule 1.
template <class G, int S>
inline constexpr FewEntries kFewActions =
    FindFewEntries(kAutomaton<G>.action[S < G::kStates ? S : 0], G::kMaxCode + 1, kMostCompared);
template <class G, int R>
inline constexpr FewEntries kFewGotos =
    FindFewEntries(kAutomaton<G>.go + kAutomaton<G>.rules[R >= 1 && R <= G::kRules ? R : 1].goRow,
                   G::kStates, kMostGotosCompared);

// X(n) for every state number and every rule number that a grammar may have, 0 to 255, as
// literals: the driver's code for state n is at the label kestrin_state_n, for rule n at
// kestrin_rule_n, and the numbers beyond the grammar's are discarded at compile time.
// clang-format off
#define KESTRIN_LR_EACH(X) \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) \
    X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) \
    X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(40) X(41) X(42) X(43) X(44) X(45) X(46) \
    X(47) X(48) X(49) X(50) X(51) X(52) X(53) X(54) X(55) X(56) X(57) X(58) X(59) X(60) X(61) \
    X(62) X(63) X(64) X(65) X(66) X(67) X(68) X(69) X(70) X(71) X(72) X(73) X(74) X(75) X(76) \
    X(77) X(78) X(79) X(80) X(81) X(82) X(83) X(84) X(85) X(86) X(87) X(88) X(89) X(90) X(91) \
    X(92) X(93) X(94) X(95) X(96) X(97) X(98) X(99) X(100) X(101) X(102) X(103) X(104) X(105) \
    X(106) X(107) X(108) X(109) X(110) X(111) X(112) X(113) X(114) X(115) X(116) X(117) X(118) \
    X(119) X(120) X(121) X(122) X(123) X(124) X(125) X(126) X(127) X(128) X(129) X(130) X(131) \
    X(132) X(133) X(134) X(135) X(136) X(137) X(138) X(139) X(140) X(141) X(142) X(143) X(144) \
    X(145) X(146) X(147) X(148) X(149) X(150) X(151) X(152) X(153) X(154) X(155) X(156) X(157) \
    X(158) X(159) X(160) X(161) X(162) X(163) X(164) X(165) X(166) X(167) X(168) X(169) X(170) \
    X(171) X(172) X(173) X(174) X(175) X(176) X(177) X(178) X(179) X(180) X(181) X(182) X(183) \
    X(184) X(185) X(186) X(187) X(188) X(189) X(190) X(191) X(192) X(193) X(194) X(195) X(196) \
    X(197) X(198) X(199) X(200) X(201) X(202) X(203) X(204) X(205) X(206) X(207) X(208) X(209) \
    X(210) X(211) X(212) X(213) X(214) X(215) X(216) X(217) X(218) X(219) X(220) X(221) X(222) \
    X(223) X(224) X(225) X(226) X(227) X(228) X(229) X(230) X(231) X(232) X(233) X(234) X(235) \
    X(236) X(237) X(238) X(239) X(240) X(241) X(242) X(243) X(244) X(245) X(246) X(247) X(248) \
    X(249) X(250) X(251) X(252) X(253) X(254) X(255)
// clang-format on
// Where the driver goes next: to the code of a state or of a rule, by its number, through the
// table of their code's addresses (labels as values, a GNU extension of GCC and Clang). With the
// number a constant the compiler makes this one jump; with a number known at run time it is the
// dispatch.
#define KESTRIN_LR_STATE_ADDRESS(n) &&kestrin_state_##n,
#define KESTRIN_LR_RULE_ADDRESS(n) &&kestrin_rule_##n,
#define KESTRIN_LR_GO_STATE(number) goto* kStateCode[number];
#define KESTRIN_LR_GO_RULE(number) goto* kRuleCode[number];

// The token's action `taken` (a constant) in a reading state: shift, fail or reduce.
#define KESTRIN_LR_TAKE(taken)                                                 \
  {                                                                            \
    constexpr int kTaken = taken;                                              \
    if constexpr (kTaken > 0) {                                                \
      KESTRIN_LR_TRACE(TraceSymbol<G>("Shifting", TraceTokenSymbol<G>(token))) \
      *++top = static_cast<State>(kTaken);                                     \
      KESTRIN_LR_TRACE(TraceEnter(kTaken, stacks.states, top))                 \
      *++valueTop = lookahead;                                                 \
      token = kNoToken;                                                        \
      if (top == stacks.last) {                                                \
        state = kTaken;                                                        \
        goto grow;                                                             \
      }                                                                        \
      KESTRIN_LR_GO_STATE(kTaken)                                              \
    } else if constexpr (kTaken == 0) {                                        \
      goto syntaxError;                                                        \
    } else {                                                                   \
      KESTRIN_LR_GO_RULE(-kTaken)                                              \
    }                                                                          \
  }

// The push of the state `next` (a constant) after a reduction by a rule of `length` symbols.
// Only an empty rule makes the stacks taller, so only its push can reach `last`.
#define KESTRIN_LR_PUSH_GOTO(next, length)                  \
  {                                                         \
    constexpr int kNext = next;                             \
    *++top = static_cast<State>(kNext);                     \
    KESTRIN_LR_TRACE(TraceEnter(kNext, stacks.states, top)) \
    if constexpr ((length) == 0) {                          \
      if (top == stacks.last) {                             \
        state = kNext;                                      \
        goto grow;                                          \
      }                                                     \
    }                                                       \
    KESTRIN_LR_GO_STATE(kNext)                              \
  }

// The cases of a row of few entries (kFew, in a state's or a rule's code), in a switch on the
// token or on the state below: each code whose action differs, each state whose goto differs.
// The cases beyond kFew.count take numbers that never come (beyond the row) and are discarded.
// clang-format off
#define KESTRIN_LR_EACH_FEW(X) \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) \
    X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) \
    X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(40) X(41) X(42) X(43) X(44) X(45) X(46) \
    X(47) X(48) X(49) X(50) X(51) X(52) X(53) X(54) X(55) X(56) X(57) X(58) X(59) X(60) X(61) \
    X(62) X(63)
#define KESTRIN_LR_FEW_CASE(i, beyond) \
  case (i) < kFew.count ? kFew.at[(i) < kFew.count ? (i) : 0] : (beyond) + (i):
// clang-format on
#define KESTRIN_LR_TAKE_AT(i)                               \
  KESTRIN_LR_FEW_CASE(i, G::kMaxCode + 1)                   \
  if constexpr ((i) < kFew.count) {                         \
    KESTRIN_LR_TAKE(kFew.entry[(i) < kFew.count ? (i) : 0]) \
  } else {                                                  \
    __builtin_unreachable();                                \
  }
#define KESTRIN_LR_GOTO_AT(i)                                             \
  KESTRIN_LR_FEW_CASE(i, G::kStates)                                      \
  if constexpr ((i) < kFew.count) {                                       \
    KESTRIN_LR_PUSH_GOTO(kFew.entry[(i) < kFew.count ? (i) : 0], kLength) \
  } else {                                                                \
    __builtin_unreachable();                                              \
  }

// Runs the grammar's automaton over the scanner's tokens, as yacc.c's yyparse does: 0 when the
// text was accepted, 1 after a syntax error, 2 when the stacks were full or an action ran out of
// memory (YYNOMEM). On 1 and 2 Error has been called once, with "syntax error" or "memory
// exhausted".
//
// Every state and every rule has code of its own, in which its table entries are constants: a
// state that reduces by default jumps to its rule's code without a look at a table; a rule knows
// its length and its action; where a state's actions or a rule's gotos are few (FewEntries), a
// switch gives them as constants, and the next state's or rule's code is jumped to directly. A
// chain of default reductions so runs without a dispatch; only the other actions and gotos are
// read from the dense tables, with one jump through the table of the code of the state or rule
// that they give. The addresses of labels and the jumps to them are GNU C++, which -Wpedantic
// would warn of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
template <class G>
int Parse() {
  static_assert(!kAutomaton<G>.unsupported.errorRecovery,
                "a state shifts the error token: the driver has no error recovery");
  static_assert(!kAutomaton<G>.unsupported.ruleZero,
                "an entry of bison's yytable reduces by rule 0, which the driver has no code for");
  static_assert(!kAutomaton<G>.unsupported.tokenOnTheLeft,
                "a rule's left-hand side is a token: the driver's gotos are by nonterminal");
  static_assert(!kAutomaton<G>.unsupported.gotosBeyondRows,
                "the gotos of every nonterminal from every state reach beyond 16-bit rows");
  static_assert(kBelowFinalState<G> >= 0,
                "the final state is entered from more than one state or by a goto");
  static_assert(G::kStates <= kMostCases && G::kRules < kMostCases,
                "more states or rules than the driver has code for");
  using State = typename Automaton<G>::State;

  // The stacks: entry i of the value stack belongs to entry i of the state stack; the value of the
  // bottom entry (state 0) is never used. They start in these arrays (see GrowParseStacks).
  State stateArray[kInitialStackRoom];
  SemanticValue valueArray[kInitialStackRoom];
  // Where the stacks are and how far they reach, with the last entry of the room: a push that
  // reaches it fills the stacks. Only the growth and the ways out need more than `last`, so these
  // stay in memory (GrowParseStacks takes their addresses) and the loop keeps its registers for
  // the top entries and the token; `last` is compared from memory.
  struct {
    State* states;
    SemanticValue* values;
    std::ptrdiff_t room;
    State* last;
  } stacks = {stateArray, valueArray, kInitialStackRoom, stateArray + kInitialStackRoom - 1};
  // The top entries.
  State* top = stacks.states;
  SemanticValue* valueTop = stacks.values;

  constexpr int kNoToken = -1;
  int token = kNoToken;
  SemanticValue lookahead;
  int result = 0;
  // A state known only at run time, for the dispatch and the growth. Of the pointer's width, so
  // that indexing the tables needs no widening of a signed value.
  std::size_t state = 0;
  *top = 0;
  KESTRIN_LR_TRACE(std::fputs("Starting parse\n", traceStream); TraceEnter(0, top, top))
  // The code of every state and every rule by its number.
  static const void* const kStateCode[kMostCases] = {KESTRIN_LR_EACH(KESTRIN_LR_STATE_ADDRESS)};
  static const void* const kRuleCode[kMostCases] = {KESTRIN_LR_EACH(KESTRIN_LR_RULE_ADDRESS)};
  goto kestrin_state_0;

  // The code of state S, entered with S the top entry and the stacks not full: reduce by its
  // default rule, read a token and take its action, accept, or fail without a token.
#define KESTRIN_LR_STATE(S)                                                               \
  kestrin_state_##S : {                                                                   \
    if constexpr ((S) < G::kStates) {                                                     \
      constexpr int kState = (S) < G::kStates ? (S) : 0;                                  \
      constexpr int kOnEntry = kAutomaton<G>.onEntry[kState];                             \
      if constexpr (kOnEntry > 0) {                                                       \
        KESTRIN_LR_GO_RULE(kOnEntry)                                                      \
      } else if constexpr (kOnEntry == kAccepts) {                                        \
        goto accepted;                                                                    \
      } else if constexpr (kOnEntry == kFailsWithoutToken) {                              \
        goto syntaxError;                                                                 \
      } else {                                                                            \
        if (token == kNoToken) {                                                          \
          KESTRIN_LR_TRACE(std::fputs("Reading a token\n", traceStream))                  \
          token = G::Lex(lookahead);                                                      \
          /* Every code of the scanner has its column: END_OF_INPUT, a character 1 to 255 \
             or a Token:: code. The error token (256) is bison's own; the scanner never   \
             returns it. */                                                               \
          assert(token >= 0 && token <= G::kMaxCode && token != kErrorCode);              \
        }                                                                                 \
        KESTRIN_LR_TRACE(TraceLookahead<G>(token))                                        \
        constexpr FewEntries kFew = kFewActions<G, kState>;                               \
        if constexpr (kFew.count >= 0) {                                                  \
          switch (token) {                                                                \
            KESTRIN_LR_EACH_FEW(KESTRIN_LR_TAKE_AT)                                       \
            default:                                                                      \
              KESTRIN_LR_TAKE(kFew.otherwise)                                             \
          }                                                                               \
        } else {                                                                          \
          /* The action from the table: shift, fail or reduce. */                         \
          const std::ptrdiff_t entry = kAutomaton<G>.action[kState][token];               \
          if (entry > 0) {                                                                \
            KESTRIN_LR_TRACE(TraceSymbol<G>("Shifting", TraceTokenSymbol<G>(token)))      \
            state = static_cast<std::size_t>(entry);                                      \
            *++top = static_cast<State>(state);                                           \
            KESTRIN_LR_TRACE(TraceEnter(state, stacks.states, top))                       \
            *++valueTop = lookahead;                                                      \
            token = kNoToken;                                                             \
            if (top == stacks.last) goto grow;                                            \
            KESTRIN_LR_GO_STATE(state)                                                    \
          }                                                                               \
          if (entry == 0) goto syntaxError;                                               \
          KESTRIN_LR_GO_RULE(-entry)                                                      \
        }                                                                                 \
      }                                                                                   \
    } else {                                                                              \
      __builtin_unreachable();                                                            \
    }                                                                                     \
  }
  KESTRIN_LR_EACH(KESTRIN_LR_STATE)
#undef KESTRIN_LR_STATE

  // The code of rule R. The action's result takes over the value slot of the rule's first symbol
  // (for an empty rule, the slot above the top), so no value is copied; a rule without an action
  // keeps $1 there, as bison's $$ = $1 does.
#define KESTRIN_LR_RULE(R)                                                               \
  kestrin_rule_##R : {                                                                   \
    if constexpr ((R) >= 1 && (R) <= G::kRules) {                                        \
      constexpr int kRule = (R) >= 1 && (R) <= G::kRules ? (R) : 1;                      \
      constexpr int kLength = kAutomaton<G>.rules[kRule].length;                         \
      KESTRIN_LR_TRACE(TraceReduce<G>(kRule, top))                                       \
      SemanticValue* slot = valueTop + 1 - kLength;                                      \
      top -= kLength;                                                                    \
      if (!G::Reduce(kRule, slot)) {                                                     \
        /* YYNOMEM: yacc.c drops the rule's symbols without their destructor; the action \
           has dealt with them. */                                                       \
        valueTop = slot - 1;                                                             \
        goto exhausted;                                                                  \
      }                                                                                  \
      valueTop = slot;                                                                   \
      KESTRIN_LR_TRACE(TraceSymbol<G>("-> $$ =", G::r1[kRule]))                          \
      constexpr FewEntries kFew = kFewGotos<G, kRule>;                                   \
      if constexpr (kFew.count >= 0) {                                                   \
        switch (static_cast<int>(*top)) {                                                \
          KESTRIN_LR_EACH_FEW(KESTRIN_LR_GOTO_AT)                                        \
          default:                                                                       \
            KESTRIN_LR_PUSH_GOTO(kFew.otherwise, kLength)                                \
        }                                                                                \
      } else {                                                                           \
        state = kAutomaton<G>.go[std::size_t{kAutomaton<G>.rules[kRule].goRow} + *top];  \
        *++top = static_cast<State>(state);                                              \
        KESTRIN_LR_TRACE(TraceEnter(state, stacks.states, top))                          \
        if constexpr (kLength == 0) {                                                    \
          if (top == stacks.last) goto grow;                                             \
        }                                                                                \
        KESTRIN_LR_GO_STATE(state)                                                       \
      }                                                                                  \
    } else {                                                                             \
      __builtin_unreachable();                                                           \
    }                                                                                    \
  }
  KESTRIN_LR_EACH(KESTRIN_LR_RULE)
#undef KESTRIN_LR_RULE

grow:
  // The push filled the stacks, with `state` the top entry: GrowParseStacks grows them; when it
  // cannot, the parse ends as YYNOMEM does, with the pushed entry on the stack.
  {
    const std::ptrdiff_t used = top - stacks.states + 1;
    if (!GrowParseStacks(&stacks.states, &stacks.values, used, &stacks.room)) goto exhausted;
    top = stacks.states + used - 1;
    valueTop = stacks.values + used - 1;
    stacks.last = stacks.states + stacks.room - 1;
    KESTRIN_LR_TRACE(
        std::fprintf(traceStream, "Stack size increased to %ld\n", static_cast<long>(stacks.room)))
  }

  // On in the state `state`, the top entry; the stacks are not full.
  KESTRIN_LR_GO_STATE(state)

syntaxError:
  // yacc.c reports the error once, then, as no state takes the error token, pops every entry down
  // to the bottom one through its destructor, top first, and ends as YYABORT.
  G::Error("syntax error");
  while (top != stacks.states) {
    KESTRIN_LR_TRACE(TraceSymbol<G>("Error: popping", G::stos[*top]))
    G::Destroy(G::stos[*top], valueTop);
    --top;
    --valueTop;
    KESTRIN_LR_TRACE(TraceStack(stacks.states, top))
  }
  result = 1;
  goto finish;

exhausted:
  G::Error("memory exhausted");
  result = 2;

finish:
  // yacc.c's yyreturnlab: the look-ahead token, then every entry left above the bottom one, top
  // first, through their destructors.
  if (token != kNoToken) {
    const int symbol = token <= G::kMaxCode ? G::translate[token] : kUndefinedSymbol;
    KESTRIN_LR_TRACE(TraceSymbol<G>("Cleanup: discarding lookahead", symbol))
    G::Destroy(symbol, &lookahead);
  }
  KESTRIN_LR_TRACE(TraceStack(stacks.states, top))
  while (top != stacks.states) {
    KESTRIN_LR_TRACE(TraceSymbol<G>("Cleanup: popping", G::stos[*top]))
    G::Destroy(G::stos[*top], valueTop);
    --top;
    --valueTop;
  }
  return result;

accepted:
  // The entries above the bottom one are the state below the final one and the final one (see
  // FindBelowFinalState), and the end of input has been shifted: what `finish` does for them, with
  // their symbols constants, so that a symbol without a destructor costs nothing, not a loop.
  {
    constexpr int kFinalSymbol = G::stos[G::kFinalState];
    constexpr int kBelowSymbol = G::stos[kBelowFinalState<G> >= 0 ? kBelowFinalState<G> : 0];
    assert(token == kNoToken && top == stacks.states + 2 && *top == G::kFinalState &&
           top[-1] == kBelowFinalState<G>);
    KESTRIN_LR_TRACE(TraceStack(stacks.states, top))
    KESTRIN_LR_TRACE(TraceSymbol<G>("Cleanup: popping", kFinalSymbol))
    G::Destroy(kFinalSymbol, valueTop);
    KESTRIN_LR_TRACE(TraceSymbol<G>("Cleanup: popping", kBelowSymbol))
    G::Destroy(kBelowSymbol, valueTop - 1);
    return 0;
  }
}
#pragma GCC diagnostic pop

}  // namespace Halvo::TolvStandard::LrDriver
