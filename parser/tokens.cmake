# The token codes of both languages in both host generations: the one list from which
# parser/tokens.h (its Token:: constants) and both grammars' %token declarations and the checks of
# bison's codes are made. A character that has no rule of its own comes as its own code, 1 to 255,
# and 0 is the end of input; neither is listed.
#
#   kestrin_token(NAME VALUE LATER EARLIER COMMENT [BISON name])
#     NAME            the name in Token:: and, unless BISON gives another, in the grammars
#     VALUE           the SemanticValue member that the token carries, or - for none
#     LATER, EARLIER  the token's code in each generation, or - where the generation has no such
#                     token (its Token:: name then stands for UNDEFINED_TOKEN, which no rule takes)
#     BISON           the grammars' name of the token, when it is not NAME; a name that begins with
#                     YY is one of bison's own and gets the grammar's prefix in the check
# The order is that of the grammars' symbols: it must not change, or bison's tables do.
set(KESTRIN_TOKENS "")
function(kestrin_token name value later earlier comment)
  cmake_parse_arguments(PARSE_ARGV 5 TOKEN "" "BISON" "")
  if(NOT TOKEN_BISON)
    set(TOKEN_BISON ${name})
  endif()
  set(KESTRIN_TOKEN_${name} "${value}" "${later}" "${earlier}" "${comment}" "${TOKEN_BISON}"
      PARENT_SCOPE)
  set(KESTRIN_TOKENS ${KESTRIN_TOKENS} ${name} PARENT_SCOPE)
endfunction()

kestrin_token(UNDEFINED_TOKEN - 257 257
  "A token that no rule of either grammar accepts: a digit string beyond the int range, a NUL."
  BISON YYUNDEF)
kestrin_token(LETTER_LP integer 258 258 "int: 0 L, 1 P")
kestrin_token(LETTER_DEFHST integer 259 259 "int: 0 D, 1 E, 2 F, 3 H, 4 S, 5 T")
kestrin_token(LETTER_IJK integer 260 260 "int: 0 I, 1 J, 2 K")
kestrin_token(LETTER_ABCUVWXYZ integer 261 261 "int: 0 A, 1 B, 2 C, 3 U, 4 V, 5 W, 6 X, 7 Y, 8 Z")
kestrin_token(REAL_NUMBER number 262 262 "double")
kestrin_token(INTEGER_NUMBER integer 263 263 "int")
kestrin_token(COMMENT - 264 264 "")
kestrin_token(LANGUAGE_KEYWORD - - 265 "earlier host only")
kestrin_token(AC_KEYWORD - - 266 "earlier host only")
kestrin_token(END_OF_LINE - 265 267 "")
kestrin_token(UNARY_MINUS - 266 268 "precedence only: the scanner never returns it")

# kestrin_token_texts(GENERATION): for the generation (later or earlier) sets
#   KESTRIN_TOKEN_CONSTANTS     the Token:: constants of tokens.h
#   KESTRIN_TOKEN_DECLARATIONS  the %token lines of a grammar
#   KESTRIN_TOKEN_CHECKS        a grammar's static_asserts that bison's codes are those constants,
#                               with @GRAMMAR_PREFIX@ for the upper-case prefix of bison's own names
function(kestrin_token_texts generation)
  if(generation STREQUAL "earlier")
    set(column 2)
  else()
    set(column 1)
  endif()
  set(constants "")
  set(declarations "")
  set(checks "")
  foreach(name ${KESTRIN_TOKENS})
    list(GET KESTRIN_TOKEN_${name} 0 value)
    list(GET KESTRIN_TOKEN_${name} ${column} code)
    list(GET KESTRIN_TOKEN_${name} 3 comment)
    list(GET KESTRIN_TOKEN_${name} 4 bison)
    if(code STREQUAL "-")
      set(comment "${comment}: no token of this generation")
    endif()
    if(NOT comment STREQUAL "")
      string(LENGTH "${comment}" width)
      if(width GREATER 50)
        string(APPEND constants "// ${comment}\n")
        set(comment "")
      else()
        set(comment "  // ${comment}")
      endif()
    endif()
    if(code STREQUAL "-")
      string(APPEND constants "inline constexpr int ${name} = UNDEFINED_TOKEN;${comment}\n")
      continue()
    endif()
    string(APPEND constants "inline constexpr int ${name} = ${code};${comment}\n")
    set(tag "")
    if(NOT value STREQUAL "-")
      set(tag " <${value}>")
    endif()
    string(APPEND declarations "%token${tag} ${bison} ${code}\n")
    string(REGEX REPLACE "^YY" "@GRAMMAR_PREFIX@" checked "${bison}")
    string(APPEND checks "static_assert(${checked} == Token::${name});\n")
  endforeach()
  set(KESTRIN_TOKEN_CONSTANTS "${constants}" PARENT_SCOPE)
  set(KESTRIN_TOKEN_DECLARATIONS "${declarations}" PARENT_SCOPE)
  set(KESTRIN_TOKEN_CHECKS "${checks}" PARENT_SCOPE)
endfunction()
