# -*- Autoconf -*-
# The bison skeleton of both grammars (selected by %skeleton in shared_grammar.y.in). It writes
# what bison computed, and only that: the token kinds, bison's parser tables as they are, the
# rule actions and the %destructor, gathered in one grammar record that parser/lr_driver.h runs;
# for the driver's trace of a debug build (KESTRIN_PARSE_TRACE) also the rules' lines and the
# symbols' names.
# The driver itself is plain C++ in that header; this file only arranges bison's output for it.
#
# The record's functions (lr_driver.h says what the driver expects of them):
#   Lex      the grammar's yylex, which fills the look-ahead's value
#   Error    the grammar's yyerror
#   Reduce   the rule actions: $$ is the value slot of the rule's first symbol, $N the slot N - 1
#            above it; YYNOMEM ends the parse with "memory exhausted". YYACCEPT, YYABORT, YYERROR
#            and error recovery are not offered (the grammars use none of them).
#   Destroy  the %destructor of each symbol kind

m4_include(b4_skeletonsdir/[c.m4])

# $$ and $N in the rule actions.
m4_define([b4_lhs_value],
[b4_symbol_value([(*yyslot)], [$1], [$2])])
m4_define([b4_rhs_value],
[b4_symbol_value([yyslot@{b4_subtract([$2], [1])@}], [$3], [$4])])

# A table of the grammar record: bison's table yyNAME as the record's member NAME, under the
# comment that bison's C skeletons print on it (COMMENT), so that the record reads as yacc.c's
# tables do. bison has no comment on yycheck; ours says what yacc.c reads it for.
m4_define([kestrin_table_define],
[m4_if([$1], [check],
[b4_comment([[YYCHECK[YYPACT[STATE-NUM] + SYMBOL-NUM] -- SYMBOL-NUM where that entry of
YYTABLE is STATE-NUM's action on SYMBOL-NUM, else the entry belongs
to another state and the default applies.  Likewise
YYCHECK[YYPGOTO[NTERM-NUM] + STATE-NUM] is STATE-NUM where that entry
of YYTABLE is the goto on NTERM-NUM from STATE-NUM, else
YYDEFGOTO[NTERM-NUM] applies.]], [    ])
],
[m4_ifvaln([$3], [b4_comment([$3], [    ])])])dnl
    static constexpr b4_int_type_for([$2]) $1[[]] = {
      $2
    };
])

# The token kinds, for the grammars' checks that bison's codes are those of tokens.h.
m4_define([kestrin_declarations],
[b4_percent_code_get([[requires]])[
]b4_token_enums[
]b4_percent_code_get([[provides]])[]dnl
])

b4_header_if([[
]b4_output_begin([b4_spec_header_file])[
// The token kinds of ]b4_file_name[, made by bison with parser/lr_skeleton.m4.
]b4_cpp_guard_open([b4_spec_mapped_header_file])[
]kestrin_declarations[
]b4_cpp_guard_close([b4_spec_mapped_header_file])[
]b4_output_end[
]])

b4_output_begin([b4_parser_file_name])[
// The parser of ]b4_file_name[, made by bison with parser/lr_skeleton.m4: bison's tables, the
// rule actions and the destructors, run by the driver of parser/lr_driver.h.
]b4_percent_code_get([[top]])[
]b4_user_pre_prologue[
]kestrin_declarations[
]b4_user_post_prologue[
]b4_percent_code_get[
#include <type_traits>

#include "parser/lr_driver.h"

namespace {

]b4_declare_symbol_enum[
static_assert(std::is_same_v<]b4_percent_define_get([[api.value.type]])[, Halvo::TolvStandard::SemanticValue>,
              "the driver's stacks hold SemanticValue");

// The grammar record that LrDriver::Parse runs.
struct yyGrammar {
  using SemanticValue = Halvo::TolvStandard::SemanticValue;

  static constexpr int kFinalState = ]b4_final_state_number[;
  static constexpr int kLast = ]b4_last[;
  static constexpr int kTokens = ]b4_tokens_number[;
  static constexpr int kNonterminals = ]b4_nterms_number[;
  static constexpr int kRules = ]b4_rules_number[;
  static constexpr int kStates = ]b4_states_number[;
  static constexpr int kMaxCode = ]b4_code_max[;
  static constexpr int kPactNinf = ]b4_pact_ninf[;
  static constexpr int kTableNinf = ]b4_table_ninf[;

]b4_integral_parser_tables_map([kestrin_table_define])[
]kestrin_table_define([translate], [b4_translate],
     [[YYTRANSLATE[TOKEN-NUM] -- Symbol number corresponding to TOKEN-NUM
as returned by yylex.]])[
#ifdef KESTRIN_PARSE_TRACE
    // What only the trace of a debug build prints (KESTRIN_PARSE_TRACE, lr_driver.h): the rules'
    // lines in the grammar file and the symbols' names, as yacc.c has them with YYDEBUG on.
]kestrin_table_define([rline], [b4_rline],
     [[YYRLINE[YYN] -- Source line where rule number YYN was defined.]])[
#define YY_NULLPTR nullptr
]b4_comment([[YYTNAME[SYMBOL-NUM] -- String name of the symbol SYMBOL-NUM.
First, the terminals, then, starting at YYNTOKENS, nonterminals.]], [    ])[
    static constexpr const char* names[] = {
      ]b4_tname[
    };
#undef YY_NULLPTR
#endif

  static int Lex(SemanticValue& value) { return yylex(value); }
  static void Error(const char* message) { yyerror(message); }

  // Inline wherever the driver reduces: with the rule a constant there, only its action is left.
  [[gnu::always_inline]] static bool Reduce(int yyrule, SemanticValue* yyslot) {
#define YYNOMEM return false
    switch (yyrule) {
]b4_user_actions[
      default:
        break;
    }
#undef YYNOMEM
    static_cast<void>(yyslot);
    return true;
  }

  static void Destroy(int yykind, SemanticValue* yyvaluep) {
    static_cast<void>(yyvaluep);
    ]b4_symbol_actions([destructor], [yykind])[
  }
};

int yyparse() { return Halvo::TolvStandard::LrDriver::Parse<yyGrammar>(); }

}  // namespace
]b4_percent_code_get([[epilogue]])[]dnl
b4_epilogue[]dnl
b4_output_end
