# cmake -DLIBRARY=libkestrin.so -DNM=nm -DALLOWLIST=imports_later.txt -P imports.cmake
# Fails unless every symbol that the library needs from the host libraries (velbrook, dunmere: the
# Halvo::Tolv names) is on the generation's allowlist, every other strong import is versioned, and
# no import of the C++ runtime asks for more than its base versions: a host loads the plug-in into
# its own process, with its own, possibly old, C++ runtime, and a missing symbol makes dlopen fail.
include(${CMAKE_CURRENT_LIST_DIR}/../nm_symbols.cmake)
nm_dynamic_symbols(imported ${LIBRARY} --undefined-only)
file(STRINGS ${ALLOWLIST} allowed REGEX "^[^#]")

set(faults)
foreach(kind name version IN ZIP_LISTS imported_KINDS imported_NAMES imported_VERSIONS)
  if(name MATCHES "^_Z[A-Z]*N?K?5Halvo4Tolv")
    list(FIND allowed "${name}" position)
    if(position EQUAL -1)
      list(APPEND faults "host symbol not on the allowlist: ${name}")
    endif()
  elseif(kind STREQUAL "w")
    # Weak references bind to nothing when absent.
  elseif(version STREQUAL "")
    list(APPEND faults "unversioned import from outside the host libraries: ${name}")
  elseif(version MATCHES "^GLIBCXX_" AND NOT version STREQUAL "GLIBCXX_3.4")
    list(APPEND faults "C++ runtime symbol newer than GLIBCXX_3.4: ${name}@${version}")
  elseif(version MATCHES "^CXXABI_" AND NOT version STREQUAL "CXXABI_1.3")
    list(APPEND faults "C++ runtime symbol newer than CXXABI_1.3: ${name}@${version}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "imports of ${LIBRARY}:\n  ${text}")
endif()
