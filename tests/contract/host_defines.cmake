# cmake -DHOST="libvelbrook.so;libdunmere.so" -DNM=nm -DALLOWLIST=imports_later.txt -P host_defines.cmake
# The other side of the imports check: fails unless the host libraries HOST, together, define
# every operation on the generation's allowlist, so that the plug-in loads against them. Run on
# the stand-ins by the build, and on a host's own build of its libraries by its integrator.
include(${CMAKE_CURRENT_LIST_DIR}/../nm_symbols.cmake)
file(STRINGS ${ALLOWLIST} wanted REGEX "^[^#]")
set(defined)
foreach(library IN LISTS HOST)
  nm_dynamic_symbols(host ${library} --defined-only)
  list(APPEND defined ${host_NAMES})
endforeach()
set(missing)
foreach(name IN LISTS wanted)
  list(FIND defined ${name} at)
  if(at EQUAL -1)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "not defined by ${HOST}:\n  ${text}")
endif()
