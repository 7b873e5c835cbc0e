# Writes OUT, a header that holds the text of IN (forms/manual.txt) as one raw string literal,
# kManualText, for command_line.cpp to make the help texts from. The text starts with a line feed,
# so that every section heading follows one.
#   cmake -DIN=manual.txt -DOUT=manual_text.h -P embed_manual.cmake
file(READ "${IN}" text)
string(FIND "${text}" ")MANUAL\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds )MANUAL\", which would end the literal early")
endif()
set(header "// Made by forms/embed_manual.cmake from forms/manual.txt; edit that instead.
#pragma once

namespace Halvo::Conformance {

inline constexpr char kManualText[] = R\"MANUAL(
${text})MANUAL\";

}  // namespace Halvo::Conformance
")
# Written only when it changed, so that an unchanged manual recompiles nothing.
file(WRITE "${OUT}.new" "${header}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
