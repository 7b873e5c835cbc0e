# The layers of the library, checked over its sources' #include lines:
#
#   cmake -DSOURCE=DIR [-DFILES=FILE;... -DPLACES=PATH;...] -P layers.cmake
#
# The library is host/, frame/, commands/, controller/, parser/, expression/ and exports/. Its
# layers, from the bottom:
#   declarations  host/: the host's interfaces, types and objects; they include only each other
#                 (by file name, through the generation's include path) and the standard library
#   base          what every subsystem uses: frame/ (messages, host allocation, the name map, the
#                 generation table, first_use.h, the earlier host string's code)
#   subsystems    commands/, controller/, parser/, expression/
#   exports       exports/: the top; nothing includes exports/exports.h but exports/exports.cpp
# A source may include its own layer and those below it, by root-relative name ("parser/tokens.h"),
# the host declarations by file name (<velbrook.h>), the standard library, and in parser/ the
# header-only fast_float. Everything else (the simulated host, a stand-in's test controls, test
# code, the conformance host, the previewing host, a relative path) fails the check.
#
# FILES (default: every library source) names the files to check; PLACES, when given, the
# root-relative path that each of them is checked as (the check's own test uses it).

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE)
  message(FATAL_ERROR "layers.cmake: -DSOURCE=<source folder> is required")
endif()

set(library_folders host frame commands controller parser expression exports)
# The host declarations by file name: whatever host/ declares, in either generation.
file(GLOB_RECURSE host_files RELATIVE ${SOURCE}/host ${SOURCE}/host/*.h)
set(host_headers)
foreach(host_file ${host_files})
  get_filename_component(host_name ${host_file} NAME)
  list(APPEND host_headers ${host_name})
endforeach()
set(standard_headers
  algorithm any array atomic bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
  climits clocale cmath codecvt complex condition_variable csetjmp csignal cstdarg cstddef cstdint
  cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
  iterator limits list locale map memory memory_resource mutex new numeric optional ostream queue
  random ratio regex scoped_allocator set shared_mutex sstream stack stdexcept streambuf string
  string_view system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set
  utility valarray variant vector version)

# The layer of a library file, by its root-relative path: 0 declarations, 1 base, 2 subsystems,
# 3 exports.
function(layer_of path out)
  if(path MATCHES "^host/")
    set(${out} 0 PARENT_SCOPE)
  elseif(path MATCHES "^exports/")
    set(${out} 3 PARENT_SCOPE)
  elseif(path MATCHES "^frame/")
    set(${out} 1 PARENT_SCOPE)
  else()
    set(${out} 2 PARENT_SCOPE)
  endif()
endfunction()

if(NOT FILES)
  set(FILES)
  foreach(folder ${library_folders})
    file(GLOB_RECURSE found ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp ${SOURCE}/${folder}/*.y.in)
    # A check over no files would pass whatever the sources include.
    if(NOT found)
      message(FATAL_ERROR "layers.cmake: no sources in ${SOURCE}/${folder}")
    endif()
    list(APPEND FILES ${found})
  endforeach()
endif()

set(faults)
set(index 0)
foreach(file ${FILES})
  if(PLACES)
    list(GET PLACES ${index} path)
    math(EXPR index "${index} + 1")
  else()
    file(RELATIVE_PATH path ${SOURCE} ${file})
  endif()
  layer_of(${path} layer)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(name ${CMAKE_MATCH_1})
      if(name IN_LIST standard_headers OR name IN_LIST host_headers)
        continue()
      endif()
      if(name STREQUAL "fast_float/fast_float.h" AND path MATCHES "^parser/")
        continue()
      endif()
      list(APPEND faults "${path}: <${name}> is neither the standard library nor a host declaration")
    elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(name ${CMAKE_MATCH_1})
      string(REGEX MATCH "^[^/]+" folder "${name}")
      # A header that the build generates from a template of the library counts as the library's.
      if(NOT folder IN_LIST library_folders OR NOT name MATCHES "/"
         OR NOT (EXISTS ${SOURCE}/${name} OR EXISTS ${SOURCE}/${name}.in))
        list(APPEND faults "${path}: \"${name}\" is not a library header by its root-relative name")
        continue()
      endif()
      layer_of(${name} included)
      if(layer EQUAL 0)
        list(APPEND faults "${path}: \"${name}\": host declarations include only each other, by file name")
      elseif(included EQUAL 3 AND NOT path STREQUAL "exports/exports.cpp")
        list(APPEND faults "${path}: \"${name}\": nothing includes the exports")
      elseif(included GREATER layer)
        list(APPEND faults "${path}: \"${name}\" is of a layer above it")
      endif()
    else()
      list(APPEND faults "${path}: an #include that names no header: ${line}")
    endif()
  endforeach()
endforeach()

list(LENGTH FILES checked)
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The library's layers are broken:\n  ${text}")
endif()
message(STATUS "${checked} library sources keep to their layers")
