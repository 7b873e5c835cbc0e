# The dynamic symbol table of a library as nm lists it, for the checks that read it (included by
# tests/load/dynamic_symbols.cmake, tests/contract/imports.cmake and host_defines.cmake).
#
#   nm_dynamic_symbols(PREFIX LIBRARY WHICH)
#
# Runs ${NM} -D WHICH on LIBRARY (WHICH: --defined-only or --undefined-only) and sets three lists
# in the caller's scope, one entry per symbol in nm's order, to be walked together with
# foreach(... IN ZIP_LISTS ...):
#   PREFIX_KINDS     nm's letter for the symbol: T, U, w, u (unique), ...
#   PREFIX_NAMES     its name without the version
#   PREFIX_VERSIONS  the version that it binds to or defines (after "@" or "@@"), empty for none
# A line that is not a symbol, or a failure of nm, is a fatal error.
function(nm_dynamic_symbols prefix library which)
  execute_process(COMMAND ${NM} -D ${which} ${library}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  # Built by hand rather than with list(APPEND), which drops an empty first entry.
  set(kinds "")
  set(names "")
  set(versions "")
  set(separator "")
  foreach(line IN LISTS lines)
    # An address (blank for an undefined symbol), the kind, the name and its version.
    if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^@ ]+)(@+([^ ]+))?$")
      message(FATAL_ERROR "unexpected nm line: ${line}")
    endif()
    string(APPEND kinds "${separator}${CMAKE_MATCH_1}")
    string(APPEND names "${separator}${CMAKE_MATCH_2}")
    string(APPEND versions "${separator}${CMAKE_MATCH_4}")
    set(separator ";")
  endforeach()
  set(${prefix}_KINDS "${kinds}" PARENT_SCOPE)
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(${prefix}_VERSIONS "${versions}" PARENT_SCOPE)
endfunction()
