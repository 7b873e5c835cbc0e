// The token codes of both languages and the value cell that travels with a token and with each
// grammar symbol. Shared by the scanner and both grammars; each grammar checks at build time that
// the codes bison gives its tokens are these.
#pragma once

#include <cstdint>

#include <velbrook.h>

#include "frame/generation.h"

namespace Halvo::TolvStandard {

namespace Token {

// A single character that has no rule of its own comes as its own code, 1 to 255.
inline constexpr int END_OF_INPUT = 0;
// A token that no rule of either grammar accepts: a digit string beyond the int range, a NUL.
inline constexpr int UNDEFINED_TOKEN = 257;
inline constexpr int LETTER_LP = 258;         // int: 0 L, 1 P
inline constexpr int LETTER_DEFHST = 259;     // int: 0 D, 1 E, 2 F, 3 H, 4 S, 5 T
inline constexpr int LETTER_IJK = 260;        // int: 0 I, 1 J, 2 K
inline constexpr int LETTER_ABCUVWXYZ = 261;  // int: 0 A, 1 B, 2 C, 3 U, 4 V, 5 W, 6 X, 7 Y, 8 Z
inline constexpr int REAL_NUMBER = 262;       // double
inline constexpr int INTEGER_NUMBER = 263;    // int
inline constexpr int COMMENT = 264;
// The earlier host's scanners have two keywords at 265 and 266; the codes after them move up by
// two there.
inline constexpr int LANGUAGE_KEYWORD = 265;  // earlier host only
inline constexpr int AC_KEYWORD = 266;        // earlier host only
inline constexpr int END_OF_LINE = Generation::kLanguageDirective ? 267 : 265;
inline constexpr int UNARY_MINUS = Generation::kLanguageDirective ? 268 : 266;  // precedence only

}  // namespace Token

// The letters that each letter token stands for, indexed by the token's value.
inline constexpr char kLettersLP[] = "LP";
inline constexpr char kLettersDEFHST[] = "DEFHST";
inline constexpr char kLettersIJK[] = "IJK";
inline constexpr char kLettersABCUVWXYZ[] = "ABCUVWXYZ";

// The value of a token (integer for the letter and integer tokens, number for REAL_NUMBER) or of
// a grammar symbol (node for the expression nonterminals: a borrowed view of a reference that the
// parse context's node stack holds).
union SemanticValue {
  int32_t integer;
  double number;
  Halvo::Tolv::INCObjectExpression* node;
};

}  // namespace Halvo::TolvStandard
