# cmake -DLIBRARY=libkestrin.so -DNM=nm -P dynamic_symbols.cmake
# Fails unless the library's dynamic symbol table defines exactly the two exports, none of them a
# unique symbol (which would keep the library loaded after the host closes it).
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    message(FATAL_ERROR "unexpected nm line: ${line}")
  endif()
  if(CMAKE_MATCH_1 STREQUAL "u")
    message(FATAL_ERROR "unique symbol pins the library: ${CMAKE_MATCH_2}")
  endif()
  list(APPEND names "${CMAKE_MATCH_2}")
endforeach()
list(SORT names)
if(NOT names STREQUAL "CreateChannelObjects;CreateMachineObjects")
  message(FATAL_ERROR "dynamic symbols of ${LIBRARY}: ${names}")
endif()
