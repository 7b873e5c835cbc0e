# The two grammars: one bison source per language for both host generations, each with the part
# that both share (shared_grammar.y.in) spliced in. In a line that begins with @EARLIER_ONLY@ or
# @LATER_ONLY@ the mark becomes nothing in its own generation and a comment in the other; the
# tokens come from the token list (tokens.cmake).
find_package(BISON 3.8 REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/tokens.cmake)

if(KESTRIN_EARLIER)
  set(EARLIER_ONLY "")
  set(LATER_ONLY "//")
else()
  set(EARLIER_ONLY "//")
  set(LATER_ONLY "")
endif()
kestrin_token_texts(${KESTRIN_GENERATION})
set(KESTRIN_SHARED_GRAMMAR ${CMAKE_CURRENT_LIST_DIR}/shared_grammar.y.in)
# bison writes both grammars through our skeleton, for the driver of lr_driver.h.
set(KESTRIN_SKELETON ${CMAKE_CURRENT_LIST_DIR}/lr_skeleton.m4)

# kestrin_add_grammar(NAME SCANNER): NAME.y.in of the current folder becomes NAME.cpp in
# kestrin_core. NAME is PREFIX_grammar, and bison's names get the prefix PREFIX; SCANNER is the
# scanner instance that the grammar reads from.
function(kestrin_add_grammar name scanner)
  string(REGEX REPLACE "_grammar$" "" prefix ${name})
  string(TOUPPER ${prefix} GRAMMAR_PREFIX)
  set(GRAMMAR_SCANNER ${scanner})
  # bison takes a skeleton's path as relative to the grammar file's folder.
  file(RELATIVE_PATH GRAMMAR_SKELETON ${CMAKE_CURRENT_BINARY_DIR} ${KESTRIN_SKELETON})
  # The shared part: its declarations up to the line %%, then its rules.
  file(READ ${KESTRIN_SHARED_GRAMMAR} shared)
  # Its opening comment is about the fragment itself, not about the grammar it goes into.
  string(REGEX REPLACE "^(//[^\n]*\n)+\n" "" shared "${shared}")
  string(CONFIGURE "${shared}" shared @ONLY)
  string(FIND "${shared}" "\n%%\n" split)
  string(SUBSTRING "${shared}" 0 ${split} SHARED_DECLARATIONS)
  math(EXPR rules "${split} + 4")
  string(SUBSTRING "${shared}" ${rules} -1 SHARED_RULES)
  string(CONFIGURE "${KESTRIN_TOKEN_CHECKS}" SHARED_CHECKS @ONLY)

  set(grammar ${CMAKE_CURRENT_BINARY_DIR}/${name}.y)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTRIN_SHARED_GRAMMAR})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${name}.y.in ${grammar} @ONLY)
  bison_target(${name} ${grammar} ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp COMPILE_FLAGS "-Wall -Werror")
  add_custom_command(OUTPUT ${BISON_${name}_OUTPUT_SOURCE} APPEND DEPENDS ${KESTRIN_SKELETON})
  # The rule that runs bison lives in this folder, kestrin_core in the top one: a target here
  # brings it to kestrin_core.
  add_custom_target(${name}_source DEPENDS ${BISON_${name}_OUTPUTS})
  add_dependencies(kestrin_core ${name}_source)
  target_sources(kestrin_core PRIVATE ${BISON_${name}_OUTPUTS})
endfunction()
