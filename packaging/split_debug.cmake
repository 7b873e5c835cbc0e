# The binaries' debug information, kept apart from them. The build makes a debug file of every
# binary that ships (objcopy --only-keep-debug, packaging/CMakeLists.txt). At install time, included
# by the install script (OBJCOPY and READELF set to binutils' tools):
#
#   kestrin_strip(INSTALLED DEBUG)...  strips each installed binary and links it to its debug file
#                                      (objcopy --add-gnu-debuglink: the name it is installed under
#                                      and its checksum)
#   kestrin_install_debug(DEBUG...)    installs each debug file as lib/debug/.build-id/XX/YYYY.debug
#                                      (XX the first byte of its build id, YYYY the rest), where
#                                      debuggers look for it
#
# The installed binary and the debug file share the build id: the install changes only the search
# path, and stripping keeps the notes.
# The build id of a debug file as its folder (XX) and name (YYYY.debug) under .build-id/.
function(kestrin_build_id_path folder name debug)
  execute_process(COMMAND "${READELF}" -n "${debug}" OUTPUT_VARIABLE notes
    ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "no build id in ${debug}: it is linked with -Wl,--build-id")
  endif()
  set(${folder} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${name} ${CMAKE_MATCH_2}.debug PARENT_SCOPE)
endfunction()

function(kestrin_strip)
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs installed debug)
    # The link names the file as it is installed (YYYY.debug), so it is linked through a copy of
    # that name.
    kestrin_build_id_path(folder name "${debug}")
    get_filename_component(link_dir "${debug}" DIRECTORY)
    set(link "${link_dir}/link/${name}")
    file(MAKE_DIRECTORY "${link_dir}/link")
    file(COPY_FILE "${debug}" "${link}")
    execute_process(COMMAND "${OBJCOPY}" --strip-unneeded --remove-section=.comment
                            "--add-gnu-debuglink=${link}" "${root}/${installed}"
      RESULT_VARIABLE status)
    file(REMOVE "${link}")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "stripping ${root}/${installed} failed")
    endif()
  endwhile()
endfunction()

function(kestrin_install_debug)
  foreach(debug IN LISTS ARGN)
    kestrin_build_id_path(folder name "${debug}")
    # file(INSTALL) puts DESTDIR in front of the destination itself.
    file(INSTALL "${debug}" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/${folder}"
      RENAME "${name}"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
