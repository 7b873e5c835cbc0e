# The two grammars: one bison source per language for both host generations. The generation's
# rules and token codes are chosen by configure_file: in a line that begins with @EARLIER_ONLY@ or
# @LATER_ONLY@ the mark becomes nothing in its own generation and a comment in the other.
find_package(BISON 3.8 REQUIRED)

if(KESTRIN_EARLIER)
  set(EARLIER_ONLY "")
  set(LATER_ONLY "//")
  # The earlier scanners' two keywords take 265 and 266.
  set(END_OF_LINE_CODE 267)
  set(UNARY_MINUS_CODE 268)
else()
  set(EARLIER_ONLY "//")
  set(LATER_ONLY "")
  set(END_OF_LINE_CODE 265)
  set(UNARY_MINUS_CODE 266)
endif()

# kestrin_add_grammar(NAME): NAME.y.in of the current folder becomes NAME.cpp in kestrin_core.
function(kestrin_add_grammar name)
  set(grammar ${CMAKE_CURRENT_BINARY_DIR}/${name}.y)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${name}.y.in ${grammar} @ONLY)
  bison_target(${name} ${grammar} ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp COMPILE_FLAGS "-Wall -Werror")
  # The rule that runs bison lives in this folder, kestrin_core in the top one: a target here
  # brings it to kestrin_core.
  add_custom_target(${name}_source DEPENDS ${BISON_${name}_OUTPUTS})
  add_dependencies(kestrin_core ${name}_source)
  target_sources(kestrin_core PRIVATE ${BISON_${name}_OUTPUTS})
endfunction()
