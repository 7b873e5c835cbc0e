# End-to-end cases: each file in cases/ is one ctest that runs kestrin-host of this tree (with the
# plug-in beside it) through kestrin-host-check and compares its JSON lines and exit statuses.
add_executable(kestrin-host-check ${CMAKE_CURRENT_LIST_DIR}/check.cpp)
target_compile_options(kestrin-host-check PRIVATE ${KESTRIN_WARNINGS})
target_link_libraries(kestrin-host-check PRIVATE nlohmann_json::nlohmann_json)

file(GLOB conformance_cases CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cases/*.json)
foreach(case ${conformance_cases})
  get_filename_component(name ${case} NAME_WE)
  add_test(NAME conformance.${name}
    COMMAND kestrin-host-check
      --host $<TARGET_FILE:kestrin-host>
      --generation ${KESTRIN_GENERATION}
      --source ${CMAKE_SOURCE_DIR}
      --tree ${CMAKE_BINARY_DIR}
      ${case})
endforeach()

# Plug-ins with one deliberate defect each, beside the real one, for the cases that show how
# kestrin-host reports it: all from one source, the defect named by a compile definition.
set(faulty_plugins kestrin_faulty kestrin_faulty_leak kestrin_faulty_kept kestrin_faulty_unquoted
  kestrin_faulty_value)
set(faulty_defects kReleasedTwice kLeakedBlock kKeptReference kUnquotedMessage kLeakedValue)
# A plug-in of the earlier generation carries its own operations on the host string, as the real
# one does (frame/earlier/).
file(GLOB faulty_generation_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/frame/${KESTRIN_GENERATION}/*.cpp)
foreach(target defect IN ZIP_LISTS faulty_plugins faulty_defects)
  add_library(${target} SHARED ${CMAKE_CURRENT_LIST_DIR}/faulty_plugin.cpp
    ${faulty_generation_sources})
  target_compile_definitions(${target} PRIVATE KESTRIN_PLUGIN_DEFECT=${defect})
  target_include_directories(${target} PRIVATE ${KESTRIN_HOST_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE ${KESTRIN_WARNINGS})
  target_link_libraries(${target} PRIVATE velbrook dunmere)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endforeach()

# kestrin-host's reading of inputs and writing of outputs, on their own.
kestrin_add_test(conformance_files_test ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp)
target_link_libraries(conformance_files_test PRIVATE kestrin_program)
