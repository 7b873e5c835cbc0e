// The LR driver of both grammars. bison computes each grammar's LALR(1) automaton and writes it,
// with the rule actions and the %destructor, through our skeleton (parser/lr_skeleton.m4) as a
// grammar record; Parse<Grammar> runs that automaton. The driver keeps every host-visible step of
// bison's own yacc.c driver (when a token is read, what is released on each way out, how the
// stacks grow) and leaves out the work per step that our grammars do not need.
//
// From bison's compressed tables the compiler derives, once, dense ones:
//   onEntry[state]          what a state does before it looks at a token: reduce by its default
//                           rule (bison's default reduction, the state then reads no token),
//                           read a token, accept (the final state) or fail without a token;
//   action[state][code]     for a state that reads: shift to a state, reduce by a rule, or fail,
//                           indexed by the scanner's token code itself (0 the end of input, 1 to
//                           255 a character, then the Token:: codes), so no code is translated;
//   go[row + state]         the state after a reduction to a nonterminal from the state below,
//                           in one row of kStates entries per nonterminal (each rule knows the
//                           row of its left-hand side).
// Every entry is what yacc.c would find in the compressed tables for the same state and token,
// its default reduction included, so the automaton and its points of reading a token are bison's.
//
// A grammar record G (made by the skeleton) has bison's numbers (kFinalState, kLast, kTokens,
// kNonterminals, kRules, kStates, kMaxCode, kPactNinf, kTableNinf), its tables verbatim (pact,
// defact, pgoto, defgoto, table, check, stos, r1, r2, translate) and four functions:
//   int Lex(SemanticValue&)                the next token's code
//   void Error(const char*)                the grammar's yyerror
//   bool Reduce(int rule, SemanticValue*)  the rule's action, given the value slot of the rule's
//                                          first symbol, which its result ($$) takes over; false
//                                          when the action ended the parse by YYNOMEM
//   void Destroy(int symbol, SemanticValue*)  the %destructor of a grammar symbol's value
// Host exceptions pass through Parse: nothing here is noexcept, and what a parse holds is released
// by ReleaseParseStacks in the front end.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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
  // False when bison's tables hold something this driver does not do (an error token that some
  // state shifts, an entry of rule 0); checked at compile time.
  bool supported;
};

// yacc.c's lookup of the action in `state` on the symbol `symbol`, after the state has read a
// token: the entry of yytable when yycheck confirms it, else the state's default reduction.
// Returns the driver's action entry (shift > 0, reduce < 0, error 0); *valid is cleared for what
// yacc.c would do and this driver does not.
template <class G>
constexpr int CompressedAction(int state, int symbol, bool* valid) {
  const int base = G::pact[state];
  if (base != G::kPactNinf) {
    const int index = base + symbol;
    if (0 <= index && index <= G::kLast && G::check[index] == symbol) {
      const int entry = G::table[index];
      if (entry > 0) return entry;
      if (entry == G::kTableNinf) return 0;
      if (entry == 0) *valid = false;  // a reduction by rule 0, which does not exist
      return entry;
    }
  }
  return -static_cast<int>(G::defact[state]);
}

template <class G>
constexpr Automaton<G> BuildAutomaton() {
  Automaton<G> a{};
  bool valid = true;
  for (int state = 0; state < G::kStates; ++state) {
    if (state == G::kFinalState) {
      a.onEntry[state] = kAccepts;
    } else if (G::pact[state] == G::kPactNinf) {
      a.onEntry[state] = G::defact[state] != 0 ? G::defact[state] : kFailsWithoutToken;
    } else {
      a.onEntry[state] = kReadsToken;
    }
    for (int code = 0; code <= G::kMaxCode; ++code) {
      const int symbol = G::translate[code];
      a.action[state][code] =
          static_cast<typename Automaton<G>::Action>(CompressedAction<G>(state, symbol, &valid));
    }
    // No state may shift the error token: then a syntax error unwinds the whole stack, as
    // yacc.c's error recovery does when no state takes the error token.
    if (G::pact[state] != G::kPactNinf && CompressedAction<G>(state, kErrorSymbol, &valid) > 0) {
      valid = false;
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
    if (G::r1[rule] < G::kTokens || G::kNonterminals * G::kStates > 65535) valid = false;
  }
  a.supported = valid;
  return a;
}

template <class G>
inline constexpr Automaton<G> kAutomaton = BuildAutomaton<G>();

// Runs the grammar's automaton over the scanner's tokens, as yacc.c's yyparse does: 0 when the
// text was accepted, 1 after a syntax error, 2 when the stacks were full or an action ran out of
// memory (YYNOMEM). On 1 and 2 Error has been called once, with "syntax error" or "memory
// exhausted".
template <class G>
int Parse() {
  static_assert(kAutomaton<G>.supported, "bison's tables need what this driver does not do");
  const Automaton<G>& automaton = kAutomaton<G>;
  using State = typename Automaton<G>::State;

  // The stacks: entry i of the value stack belongs to entry i of the state stack; the value of the
  // bottom entry (state 0) is never used. They start in these arrays, as yacc.c's do, and grow
  // into room that GrowParseStacks moves them to.
  State stateArray[kInitialStackRoom];
  SemanticValue valueArray[kInitialStackRoom];
  // Where the stacks are and how far they reach, with the last entry of the room: a push that
  // reaches it fills the stacks. Only the growth and the ways out need more than `last`, so these
  // stay in memory (GrowParseStacks takes their addresses) and the loop keeps its registers for
  // the top entries, the state and the token; `last` is compared from memory.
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
  // Indices are of the pointer's width (state, and the entries below), so that indexing the
  // tables needs no widening of a signed value.
  std::size_t state = 0;
  *top = 0;

  for (;;) {
    // Here `state` is the top entry, and the stacks are not full.
    int rule = automaton.onEntry[state];
    if (rule == kReadsToken) {
      if (token == kNoToken) {
        token = G::Lex(lookahead);
        // Every code of the scanner has its column: END_OF_INPUT, a character 1 to 255 or a
        // Token:: code. The error token (256) is bison's own; the scanner never returns it.
        assert(token >= 0 && token <= G::kMaxCode && token != kErrorCode);
      }
      const std::ptrdiff_t entry = automaton.action[state][token];
      if (entry > 0) {
        state = static_cast<std::size_t>(entry);
        *++top = static_cast<State>(state);
        *++valueTop = lookahead;
        token = kNoToken;
        if (top == stacks.last) goto grow;
        continue;
      }
      if (entry == 0) goto syntaxError;
      rule = static_cast<int>(-entry);
    } else if (rule < 0) {
      if (rule == kAccepts) goto finish;
      goto syntaxError;
    }

    // Reduce: the action's result takes over the value slot of the rule's first symbol (for an
    // empty rule, the slot above the top), so no value is copied; a rule without an action keeps
    // $1 there, as bison's $$ = $1 does.
    {
      const typename Automaton<G>::Rule& r = automaton.rules[rule];
      SemanticValue* slot = valueTop + 1 - r.length;
      top -= r.length;
      if (!G::Reduce(rule, slot)) {
        // YYNOMEM: yacc.c drops the rule's symbols without their destructor; the action has
        // dealt with them.
        valueTop = slot - 1;
        goto exhausted;
      }
      valueTop = slot;
      state = automaton.go[std::size_t{r.goRow} + *top];
      *++top = static_cast<State>(state);
      // Only an empty rule makes the stacks taller, so only its push can reach `last`; one
      // comparison serves every rule.
      if (top != stacks.last) continue;
    }

  grow:
    // The push filled the stacks: they grow as yacc.c's yyoverflow makes them (GrowParseStacks:
    // twice the room, at most kStackLimit); full at the limit, or no room from the host
    // allocator, ends the parse as YYNOMEM does, with the pushed entry on the stack.
    {
      const std::ptrdiff_t used = top - stacks.states + 1;
      if (!GrowParseStacks(&stacks.states, &stacks.values, used, &stacks.room)) goto exhausted;
      top = stacks.states + used - 1;
      valueTop = stacks.values + used - 1;
      stacks.last = stacks.states + stacks.room - 1;
    }
  }

syntaxError:
  // yacc.c reports the error once, then, as no state takes the error token, pops every entry down
  // to the bottom one through its destructor, top first, and ends as YYABORT.
  G::Error("syntax error");
  while (top != stacks.states) {
    G::Destroy(G::stos[*top], valueTop);
    --top;
    --valueTop;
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
    G::Destroy(symbol, &lookahead);
  }
  while (top != stacks.states) {
    G::Destroy(G::stos[*top], valueTop);
    --top;
    --valueTop;
  }
  return result;
}

}  // namespace Halvo::TolvStandard::LrDriver
